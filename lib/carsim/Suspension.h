// One wheel's suspension between its attachment point on the body and the
// wheel: a ray straight down the body finds the ground, the length follows it
// and the spring and damper push the body at the attachment point. The tyre
// load, the ground and its surface are left for the tyre step.
#pragma once

#include <cstdint>

#include "lib/carsim/SuspensionConfig.h"
#include "lib/math/Vector3.h"

struct CollisionData;
class CarSim;
class Wheel;

class Suspension {
 public:
  // Writes the configuration defaults and returns the record, which the
  // wheel's configuration points at.
  SuspensionConfig* setDefaults();
  // Attaches at the body point; the ray reaches lmin + the wheel radius above it.
  void place(const Math::Vector3& attachment, float wheelRadius);
  // At rest length l0, out of contact, the ground normal up.
  void reset();
  // Fills the wheel's ray of the car's query: from rayOriginWorld down the
  // body's y axis, lmax - lmin + 2 r long, no hit recorded.
  void prepareRay(CarSim& car, CollisionData& ray, int wheelIndex);
  // One step from the ray's result (null: no ray, no hit): contact, the
  // length on the wheel's mass, the spring and damper force with the kerb
  // strike and the clamps, the push on the body and the tyre load; out of
  // contact, while the car was on the ground in the previous step, the
  // anti-roll pull on the lifted corner.
  void update(CarSim& car, const Wheel& wheel, const CollisionData* ray);

  Math::Vector3 attachPoint;     // body coordinates
  Math::Vector3 wheelCentre;     // body: attachPoint lowered by max(length, lmin)
  Math::Vector3 rayOrigin;       // body: attachPoint raised by reach
  Math::Vector3 rayOriginWorld;  // world, this step
  bool inContact = false;
  bool groundDetected = false;
  uint32_t surface = 0;        // the surface under the tyre (its tag); 0 out of contact
  Math::Vector3 hitPoint;      // world
  Math::Vector3 groundNormal;  // world, unit
  SuspensionConfig config;
  float lengthVelocity = 0.0f;  // m/s
  float length = 0.0f;          // m
  float force = 0.0f;           // spring plus damper; negative pushes the body up
  float normalForce = 0.0f;     // the tyre load
  float reach = 0.0f;           // lmin + wheel radius
};
