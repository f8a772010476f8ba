// One wheel's suspension between its attachment point on the body and the
// wheel. This is its state and placement; the ray and the spring and damper
// update belong to the car step.
#pragma once

#include "lib/carsim/SuspensionConfig.h"
#include "lib/math/Vector3.h"

class Suspension {
 public:
  // Writes the configuration defaults and returns the record, which the
  // wheel's configuration points at.
  SuspensionConfig* setDefaults();
  // Attaches at the body point; the ray reaches lmin + the wheel radius above it.
  void place(const Math::Vector3& attachment, float wheelRadius);
  // At rest length l0, out of contact, the ground normal up.
  void reset();

  Math::Vector3 attachPoint;     // body coordinates
  Math::Vector3 wheelCentre;     // body: attachPoint lowered by max(length, lmin)
  Math::Vector3 rayOrigin;       // body: attachPoint raised by reach
  Math::Vector3 rayOriginWorld;  // world, this step
  bool inContact = false;
  bool groundDetected = false;
  Math::Vector3 hitPoint;      // world
  Math::Vector3 groundNormal;  // world, unit
  SuspensionConfig config;
  float lengthVelocity = 0.0f;  // m/s
  float length = 0.0f;          // m
  float force = 0.0f;           // spring plus damper; negative pushes the body up
  float normalForce = 0.0f;     // the tyre load
  float reach = 0.0f;           // lmin + wheel radius
};
