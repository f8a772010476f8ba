/*
 * Sets a car up from a named configuration, puts it back to its starting state, derives its axes
 * and side slip from the rigid body, and sums up wheel slip for callers. init configures wheels,
 * engine and body before reset clears the running state. The code relies on the wheel order front
 * right, front left, rear left, rear right throughout.
 */
#include "lib/carsim/CarSim.h"

#include <cmath>

using Math::Matrix3;
using Math::Matrix4;
using Math::Vector3;

namespace {

const char* const kWheelNames[CarSim::kWheels] = {"FR", "FL", "RL", "RR"};

}  // namespace

CarSim::CarSim(SimPhase* simPhase, RigidBody* rigidBody)
    : phase(simPhase), body(rigidBody), homeOrientation(Matrix4::identity) {}

void CarSim::init(const char* configName) {
  setupWheels(configName);
  reset();
}

void CarSim::setupWheels(const char* configName) {
  // Defaults go in before the configuration, which receives pointers to these same objects;
  // afterwards they would wipe out its values.
  for (Wheel& wheel : wheels) wheel.setDefaults();
  engine.setDefaults();
  config.setup(configName, &wheels[0], &wheels[1], &wheels[2], &wheels[3], &engine.config);
  const float halfTrack = config.tr * 0.5f;
  // Measured from the body's origin: x is forward and z to the right, so b places the front axle
  // and c the rear one. The order must match kWheelNames and the rear test i >= 2.
  const Vector3 attachments[kWheels] = {
      {config.b, 0.0f, halfTrack},
      {config.b, 0.0f, -halfTrack},
      {-config.c, 0.0f, -halfTrack},
      {-config.c, 0.0f, halfTrack},
  };
  for (int i = 0; i < kWheels; ++i) wheels[i].init(this, kWheelNames[i], i >= 2, attachments[i]);
  engine.init(this);
  body->setMassProperties(Matrix3(config.Ixx, 0.0f, 0.0f, 0.0f, config.Iyy, 0.0f, 0.0f, 0.0f, config.Izz),
                          config.mass);
  setBoosts(0.0f, 0.0f, 0.0f, 0.0f);
  dragCoefficientOverride = 0.0f;
  forceHeightOffset = 0.0f;
  joystickAutoReverse = config.joystickAutoReverse;
  wheelAutoReverse = config.wheelAutoReverse;
  if (engine.topSpeed() > kUncappedTopSpeed) body->speedLimitEnabled = 0;
}

void CarSim::reset() {
  body->reset();
  engine.reset();
  // Comes after the body's reset, so the axes belong to the new pose, and before the wheels, which
  // are handed this car.
  updateFrame();
  for (Wheel& wheel : wheels) wheel.reset(this);
  throttle = brake = steerShape = steerInput = handbrake = 0.0f;
  forwardSpeed = forwardVelocity = rearRimSpeed = longitudinalAcceleration = 0.0f;
  groundNormal = Vector3();
  sideSlip = maxSteerAngle = brakeTime = stuckTime = 0.0f;
  wheelsOnGround = surfaceType = allWheelsOnGround = kerbStrike = movingForward = 0;
  // The box may have been shrunk by the frame update above; the cleared flag
  // must not leave it so.
  if (boxShrunk) body->box.setScale(Vector3(1.0f, 1.0f, 1.0f));
  boxShrunk = 0;
  dragScale = 1.0f;
  noWheelOnGround = 1;
  homePosition = body->homePosition;
  homeOrientation = body->homeOrientation;
}

void CarSim::setTransform(const Vector3& position, const Matrix4& orientation) {
  homePosition = position;
  homeOrientation = orientation;
  body->setHomePose(position, orientation);
  updateFrame();
}

void CarSim::updateFrame() {
  forward = body->bodyToWorldVector(Vector3(1.0f, 0.0f, 0.0f));
  up = body->bodyToWorldVector(Vector3(0.0f, 1.0f, 0.0f));
  // Forward x crossed with up y gives +z, the car's right.
  side = Math::cross(forward, up);
  CachedVector& v = body->velocity;
  if (v.getLength() > 0.0f) {
    const Vector3& u = v.getUnit();
    float c = forward.dot(u);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    // The angle between heading and velocity times its signed sine, not the plain angle. Moving 30
    // degrees to the right gives 0.524 * 0.5 = 0.262, and driving straight backwards gives about
    // 0.
    sideSlip = std::acos(c) * Math::cross(u, forward).dot(up);
    movingForward = c > 0.0f;
  } else {
    sideSlip = 0.0f;
    movingForward = 0;
  }
  // The box is smaller while the car is in a pipe section; the flag lets the full size be restored
  // once on leaving.
  if (surfaceType == kPipeSection) {
    body->box.setScale(Vector3(0.8f, 0.75f, 0.95f));
    boxShrunk = 1;
  } else if (boxShrunk) {
    body->box.setScale(Vector3(1.0f, 1.0f, 1.0f));
    boxShrunk = 0;
  }
}

void CarSim::setBoosts(float speed, float braking, float accel, float handling) {
  speedBoost_ = speed;
  brakingBoost_ = braking;
  accelBoost_ = accel;
  handlingBoost_ = handling;
}

// Starts at zero, so it returns 0 when no wheel touches the ground or when all slip is negative;
// minSlipRatio mirrors this for braking slip.
float CarSim::maxSlipRatio() const {
  float most = 0.0f;
  for (const Wheel& w : wheels)
    if (w.suspensionState.inContact && w.slipRatio > most) most = w.slipRatio;
  return most;
}

float CarSim::minSlipRatio() const {
  float least = 0.0f;
  for (const Wheel& w : wheels)
    if (w.suspensionState.inContact && w.slipRatio < least) least = w.slipRatio;
  return least;
}

float CarSim::maxSlipAngleDegrees() const {
  float most = 0.0f;
  for (const Wheel& w : wheels)
    if (w.suspensionState.inContact && std::fabs(w.slipAngle) > most) most = std::fabs(w.slipAngle);
  return most * 57.295776f;
}

// Picks the rear wheel with the smaller magnitude and keeps its sign: 0.3 and -0.1 give -0.1. One
// wheel spinning alone thus does not show, and ground contact is not checked.
float CarSim::rearSlipRatio() const {
  const float a = wheels[2].slipRatio, b = wheels[3].slipRatio;
  return std::fabs(a) < std::fabs(b) ? a : b;
}

// The same choice on the spin rates, so a locked rear wheel gives 0 even while the other one
// turns.
float CarSim::rearSpinRate() const {
  const float a = wheels[2].omega, b = wheels[3].omega;
  return std::fabs(a) < std::fabs(b) ? a : b;
}
