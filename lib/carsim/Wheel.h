// One wheel of a car: its configuration, its suspension and its run-time
// tyre state. Wheels 0 to 3 are "FR", "FL", "RL" and "RR"; the rear ones are
// driven and take the handbrake. The tyre forces and the suspension's update
// belong to the car step; this is the state they work on.
#pragma once

#include "lib/carsim/Suspension.h"
#include "lib/carsim/WheelConfig.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

class CarSim;

class Wheel : public WheelConfig {
 public:
  // The suspension's defaults, then the wheel's, pointing at them.
  void setDefaults();
  // After configuration: the name ("FR", ...; getName), the rear flag and the
  // attachment point on the body (body coordinates).
  void init(CarSim* car, const char* wheelName, bool isRear, const Math::Vector3& attachment);
  // At rest: the suspension at its rest length, no slip, no force, the
  // smoothed factors at 1.
  void reset(CarSim* car);

  Suspension suspensionState;
  bool rear = false;
  float steerAngle = 0.0f;         // rad, front wheels
  Math::Vector3 contactVelocity;   // body velocity at the contact point, world
  float omega = 0.0f;              // rad/s
  float rotation = 0.0f;           // rad, in [-pi, pi]
  Math::Matrix4 transform;         // wheel to world at the force point
  Math::Matrix4 geometryTransform; // body-space placement of the drawn wheel
  Math::Vector3 force;             // world force on the body this step
  Math::Vector3 forcePoint;        // where it acts, world
  Math::Vector3 forward;           // the wheel's forward axis, world
  float slipRatio = 0.0f;          // -1 to 1
  float slipAngle = 0.0f;          // rad
  float surfaceSpeed = 0.0f;       // omega x r
  float slipSpeed = 0.0f;          // m/s
  float longitudinalTorque = 0.0f; // longitudinalForce x r, passed back to the engine
  float longitudinalForce = 0.0f;  // N
  float lateralForce = 0.0f;       // N
  float loadFactor = 1.0f;         // smoothed weight transfer
  float lateralFactor = 1.0f;      // smoothed lateral grip
  float bumpFactor = 0.0f;
  float effectiveRadius = 0.0f;    // m
  float surfaceSlipFactor = 1.0f;
};
