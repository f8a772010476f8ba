// The simulation of one car: its configuration, four wheels, the engine and
// transmission, and the rigid body it drives (owned by the car entity).
//
// Body axes: x forward, y up, z = forward x up (the side axis). Wheels: 0
// "FR" at (b, 0, tr/2), 1 "FL" at (b, 0, -tr/2), 2 "RL" at (-c, 0, -tr/2),
// 3 "RR" at (-c, 0, tr/2); the front ones steer, the rear ones are driven
// and take the handbrake.
//
// Life: construct with the phase and the body; init with the name of the
// car's CarSimConfig script object; the car entity sets the boosts and the
// force height offset, places the car with setTransform and calls reset on
// every reset of the car. Nothing is allocated after init, and no clock is
// read: the simulation's time is SimData's.
#pragma once

#include <cstdint>

#include "lib/carsim/CarSimConfig.h"
#include "lib/carsim/Engine.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/Wheel.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

class GroundQuery;
class GroupCollisionData;
class SimPhase;
namespace Sceno {
class Movable;
}

class CarSim {
 public:
  static constexpr int kWheels = 4;
  // The section type of a pipe, where the body's box shrinks.
  static constexpr int32_t kPipeSection = 8;
  // Above this top speed (m/s) the body runs without its speed cap.
  static constexpr float kUncappedTopSpeed = 133.33333f;
  // Below this forward speed (m/s, either way) the car counts as standing:
  // the automatic box holds it on the brake while no pedal is pressed.
  static constexpr float kStandingSpeed = 2.2222223f;

  // Neither is owned.
  CarSim(SimPhase* phase, RigidBody* body);

  // setupWheels, then reset.
  void init(const char* configName);
  // Defaults of the wheels and the engine, the script object `configName`,
  // the wheels placed, the engine bound, the body's mass properties; the
  // boosts and offsets cleared; the speed cap off for a car faster than
  // kUncappedTopSpeed in top gear.
  void setupWheels(const char* configName);
  // The body at its home pose and at rest, the engine reset, the wheels at
  // rest, every control and state value cleared (dragScale 1,
  // noWheelOnGround 1) and the home pose copied from the body.
  void reset();
  // The home pose of the car and of its body; the frame follows.
  void setTransform(const Math::Vector3& position, const Math::Matrix4& orientation);
  // The axes from the body, the side slip and movingForward from the
  // velocity, and the body's box shrunk on a pipe section (scaled back off it).
  void updateFrame();

  // One physics step (after applyControls): safe pose, engine, the four
  // wheel rays in one query of the shared ray group, suspensions, tyres,
  // drivetrain pitch, drag and downforce on due steps, double gravity while
  // any wheel is off the ground, integration, then the low-speed aids (park,
  // free a stuck car, cap spin and rise). tyreFlag 1 for a human-driven car.
  // Without a ground no wheel finds ground. Returns 0.
  int step(int tyreFlag, Sceno::Movable* owner);
  // Integrates the body, derives the forward speed and the longitudinal
  // acceleration, clears the forces and updates the frame.
  void integrateStage();
  // The controls of one step: gear choice (automatic with auto-reverse and
  // the idle hold, or manual), the pedal rewrites, then the four filters.
  void applyControls(int shiftRequest, int reverseRequest, int controlsFree, int humanDriven, int directSteering,
                     int wheelDevice, float throttleIn, float brakeIn, float handbrakeIn, float steering);
  void setThrottle(float t);
  void setBrake(int humanDriven, float b);
  void setHandbrake(float h) { handbrake = h; }
  void setSteering(int directSteering, int humanDriven, float x);
  // The section type of a surface tag from the ground; a type outside 0 to
  // 13 is reported once per surface and counts as the default.
  int32_t sectionTypeOf(uint32_t surface);
  // The ray group all cars share (made on first use).
  static GroupCollisionData& rayGroup();

  CachedVector& getVelocity() { return body->velocity; }
  float speedBoost() const { return speedBoost_; }
  float brakingBoost() const { return brakingBoost_; }
  float accelBoost() const { return accelBoost_; }
  float handlingBoost() const { return handlingBoost_; }
  void setBoosts(float speed, float braking, float accel, float handling);
  void setForceHeightOffset(float offset) { forceHeightOffset = offset; }
  void requestGear(int32_t gear) { engine.requestGear(gear); }
  void setAutomatic(bool on) { engine.setAutomatic(on); }

  // Over the wheels whose suspension is in contact: the largest slip ratio
  // (at least 0), the smallest (at most 0), the largest |slip angle| in
  // degrees. Over the rear wheels: the slip ratio and the spin rate (omega)
  // of smaller magnitude.
  float maxSlipRatio() const;
  float minSlipRatio() const;
  float maxSlipAngleDegrees() const;
  float rearSlipRatio() const;
  float rearSpinRate() const;

  SimPhase* phase;
  CarSimConfig config;
  // What the wheel rays ask; not owned. Null: no ground.
  GroundQuery* ground = nullptr;

 private:
  float speedBoost_ = 0.0f;
  float brakingBoost_ = 0.0f;
  float accelBoost_ = 0.0f;
  float handlingBoost_ = 0.0f;

 public:
  // When not 0, the drag uses it instead of the configuration's Cx.
  float dragCoefficientOverride = 0.0f;
  // Added to each wheel's linkage offset where its tyre forces apply.
  float forceHeightOffset = 0.0f;
  int32_t joystickAutoReverse = 0;
  int32_t wheelAutoReverse = 0;
  Wheel wheels[kWheels];
  Engine engine;
  RigidBody* body;
  Math::Vector3 groundNormal;  // mean normal under the wheels that found ground; 0 for none
  Math::Vector3 forward;       // body x axis in the world
  Math::Vector3 side;          // forward x up
  Math::Vector3 up;            // body y axis in the world
  Math::Vector3 homePosition;
  Math::Matrix4 homeOrientation;
  // acos(clamp(forward . u)) x ((u x forward) . up) with u the unit velocity;
  // 0 at rest.
  float sideSlip = 0.0f;
  float maxSteerAngle = 0.0f;  // rad, this step's steering limit
  float throttle = 0.0f;       // 0..1, filtered
  float brake = 0.0f;          // 0..1
  float steerShape = 0.0f;     // -1..1; the steering angle is maxSteerAngle x steerShape
  float steerInput = 0.0f;     // -1..1, damped
  float handbrake = 0.0f;
  float forwardSpeed = 0.0f;   // m/s, negative when reversing
  float forwardVelocity = 0.0f;  // m/s, the velocity along forward
  float rearRimSpeed = 0.0f;   // |omega| x r of wheel 3
  float longitudinalAcceleration = 0.0f;  // m/s^2 along the unit velocity
  float dragScale = 1.0f;      // the slipstream factor, squared
  float brakeTime = 0.0f;      // s
  float stuckTime = 0.0f;      // s
  int32_t wheelsOnGround = 0;
  int32_t surfaceType = 0;     // section type under the last wheel, in wheel order, with a surface
  int32_t allWheelsOnGround = 0;
  int32_t noWheelOnGround = 1;
  int32_t kerbStrike = 0;      // set by a suspension striking a kerb; the force feedback clears it
  int32_t movingForward = 0;
  int32_t boxShrunk = 0;
};
