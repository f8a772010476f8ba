// What a player feels: the frame's contacts, the change of load on the front
// wheels, kerbs and kicks become a jolt, a strength, a duration and a side,
// for the wheel of the car's controller or else its pad's two motors.
#include <algorithm>
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "lib/carsim/CarSim.h"
#include "lib/input/PSXPad.h"
#include "lib/input/Wheel.h"

using Math::Vector3;

namespace {

// Null when the car has no input device or one of another kind, so callers test the result before
// using it.
PSXPad* padOf(const Car& car) { return dynamic_cast<PSXPad*>(car.ui); }

}  // namespace

// Replay mode 1 silences a human's car and a computer's car is silent by default; a nonzero option
// turns the effects on in both cases.
bool Car::forceFeedbackActive() const { return (replayMode != 1 && isHuman) || forceFeedbackOption != 0; }

void Car::flushWheelCommand() {
  if (forceFeedbackEnabled && held == 0 && wheelDevice && forceFeedbackActive()) wheelDevice->flush();
}

void Car::updateForceFeedback() {
  // This comes before the early return so that a newly connected wheel is told the car's setting
  // even when that setting is off.
  if (wheelSwitchPending && wheelDevice) {
    wheelSwitchPending = false;
    setWheelForceFeedback(wheelDevice, forceFeedbackEnabled, false);
  }
  if (!forceFeedbackEnabled || held != 0 || !forceFeedbackActive() || !carSim) return;
  CarSim& sim = *carSim;

  float maxFriction = 0.0f, maxImpactSpeed = 0.0f, otherMass = 0.0f;
  bool jolt = false;
  for (const Contact& c : getContacts()) {
    // Seen from this car: the friction on it and the other body.
    const bool first = c.bodyA == this;
    const Vector3& v = first ? c.frictionA : c.frictionB;
    const MovableBody* other = first ? c.bodyB : c.bodyA;
    const float length = v.length();
    // Friction counts when it lies within 60 degrees of the car's long axis, forwards or backwards
    // (cosine above 0.5). Testing the length first keeps a zero vector from being divided.
    if (length > 0.0f && std::fabs((v / length).dot(sim.forward)) > 0.5f && length > maxFriction) maxFriction = length;
    if (!other) {
      maxImpactSpeed = std::fmax(maxImpactSpeed, c.normalSpeed);
    } else {
      const RigidBody* rigid = other->getRigidBody();
      otherMass = rigid ? rigid->mass : 1000.0f;
      jolt = true;
    }
  }

  // Friction must pass a floor and also outgrow the last frame's value times a factor, so a rising
  // scrape can jolt where a steady one need not.
  if (maxFriction > CarConfig::actuatorFrictionMin &&
      maxFriction > lastFrictionImpulse * CarConfig::actuatorFrictionDelta)
    jolt = true;
  lastFrictionImpulse = maxFriction;

  const float ownMass = sim.body->mass;
  const float m = otherMass != 0.0f && ownMass > 0.0f ? otherMass / ownMass : 0.0f;
  float s = 0.0f;
  if (maxImpactSpeed != 0.0f)
    s = maxImpactSpeed > CarConfig::actuatorCollisionSpeedMax ? 1.0f
                                                              : maxImpactSpeed / CarConfig::actuatorCollisionSpeedMax;
  const float x = m + s;
  // Any contact starts above 0.2 so that it can be felt: a mass ratio of 0.5 plus a speed share of
  // 0.25 gives 0.75 * 0.8 + 0.2 = 0.8. Sums above 1 give full strength.
  float strength = x == 0.0f ? 0.0f : x > 1.0f ? 1.0f : x * 0.8f + 0.2f;
  int32_t duration = CarConfig::actuatorCollisionDurationMin +
                     static_cast<int32_t>(strength * CarConfig::actuatorCollisionDurationFactor);

  const float forceR = sim.wheels[0].suspensionState.normalForce;
  const float forceL = sim.wheels[1].suspensionState.normalForce;
  const float dR = forceR - lastFrontWheelForces[0];
  const float dL = forceL - lastFrontWheelForces[1];
  const float delta = std::fmax(dR, dL);
  const float side = dL > dR ? -1.0f : 1.0f;

  const bool kerb = sim.kerbStrike != 0;
  // Cleared once read, so one strike gives one jolt.
  sim.kerbStrike = 0;

  // A kick lifts a weak frame to half strength at the minimum duration; a contact already that
  // strong keeps its own values.
  if (forceFeedbackKick) {
    forceFeedbackKick = false;
    if (strength < 0.5f) {
      strength = 0.5f;
      duration = CarConfig::actuatorCollisionDurationMin;
      jolt = true;
    }
  }

  jolt =
      jolt || kerb || (CarConfig::actuatorWheelForceDeltaMin < delta && delta < CarConfig::actuatorWheelForceDeltaMid);
  // Capped from above only: when the load falls on both wheels, d is negative, which gives no
  // wheel strength and a shorter wheel duration, and the maxima below then favour the contact's
  // values.
  const float d = std::fmin(delta, CarConfig::actuatorWheelForceDeltaMax);
  const float wheelStrength =
      kerb || d < CarConfig::actuatorWheelForceDeltaMin ? 0.0f : d / CarConfig::actuatorWheelForceDeltaMax;
  const int32_t wheelDuration =
      CarConfig::actuatorWheelDurationMin +
      static_cast<int32_t>(d / CarConfig::actuatorWheelForceDeltaMax * CarConfig::actuatorWheelDurationFactor);
  strength = std::fmax(strength, wheelStrength);
  duration = std::max(duration, wheelDuration);

  lastFrontWheelForces[0] = forceR;
  lastFrontWheelForces[1] = forceL;

  // A human who has a wheel connected but steers by other means falls through to the pad's motors.
  if (wheelDevice && (inputs.wheelInput != 0 || !isHuman)) {
    const float gripLoss = (sim.wheels[0].surfaceSlipFactor + sim.wheels[1].surfaceSlipFactor) * 0.5f;
    wheelDevice->applyForces(replayMode == 1 || !isHuman, jolt, sim.steerInput, sim.forwardSpeed, gripLoss, strength,
                             static_cast<float>(duration), side);
  } else if (PSXPad* pad = padOf(*this); pad && replayMode != 1) {
    pad->requestSmallMotor(jolt ? 1.0f : 0.0f, CarConfig::actuatorHighFreqDuration);
    pad->requestLargeMotor(strength, duration);
  }
}

void Car::enableForceFeedback(int controller, bool enable, bool pulse, int option) {
  if (controller < 0 || controller >= kControllers) return;
  Car* car = carsByController[controller];
  if (!car) return;
  // The settings are stored even when no device is present; updateForceFeedback passes the switch
  // on to a wheel that connects later.
  car->forceFeedbackOption = option;
  car->forceFeedbackEnabled = enable;
  if (car->wheelDevice)
    setWheelForceFeedback(car->wheelDevice, enable, enable && pulse);
  else if (PSXPad* pad = padOf(*car))
    pad->setVibration(enable, pulse);
}

bool Car::isForceFeedbackEnabled(int controller) {
  if (controller < 0 || controller >= kControllers) return false;
  const Car* car = carsByController[controller];
  return car && car->forceFeedbackEnabled;
}

void Car::stopActuators() {
  for (int i = 0; i < 2; ++i)
    if (Car* car = carsByController[i])
      if (PSXPad* pad = padOf(*car)) pad->stopActuators();
}
