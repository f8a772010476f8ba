/*
 * Advances one car's engine speed, gear, clutch and drive torque. After configuration init() binds
 * the car and derives the limits, reset() puts the engine at idle in neutral, and update() then
 * runs once per step. An update reads wheel speeds, throttle and handbrake from the car, lets the
 * automatic box shift, moves the clutch and engine speed, and leaves the result in driveTorque.
 * Gear, ratio, inverseRatio and finalDrive change together in setGear(), so they always belong to
 * the same shift.
 */
#include "lib/carsim/Engine.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/util/ErrorStream.h"

namespace {

constexpr float kRadPerSecToRpm = 9.549297f;
// The reciprocal of the factor above: 1000 rpm is about 104.7 rad/s.
constexpr float kRpmToRadPerSec = 0.10471975f;

float clampTo(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

Engine::Engine() { setDefaults(); }

void Engine::setDefaults() { config.setDefaults(); }

void Engine::init(CarSim* owner) {
  car = owner;
  const auto ratios = static_cast<int32_t>(config.transmissionRatios.size());
  if (ratios < 3 || config.torqueData.size() < 2)
    FATAL_ERROR("Engine::init - %d gear ratios and %d torque rows: at least 3 and 2 are needed", ratios,
                static_cast<int>(config.torqueData.size()));
  // Reverse and neutral take the first two entries, so the seven default ratios give a top gear of
  // 5.
  topGear = ratios - 2;
  maxRPM = config.torqueData.back().rpm;
  // The result replaces the -1 in the configuration itself; an idle speed of 1000 gives 600.
  if (config.minRPM == -1.0f) config.minRPM = 0.6f * config.idleRPM;
  // The rear wheels' Iz must be set before this runs, since the sum is taken once.
  drivenInertia = config.drivetrainMomentOfInertia + car->wheels[3].Iz + car->wheels[2].Iz;
}

void Engine::reset() {
  rpm = config.idleRPM;
  automatic = true;
  timeSinceShift = 999999.0f;
  lastUpdateTime = SimData::simTime;
  held = false;
  clutch = 0.0f;
  driveTorque = 0.0f;
  setGear(0);
}

float Engine::totalRatio(int32_t forGear) const {
  if (forGear < -1) forGear = -1;
  if (forGear > topGear) forGear = topGear;
  // Gear -1 is entry 0, hence the +1. With the defaults and no boost, gear 2 reads entry 3: 2.105
  // x 4.051, about 8.53.
  return config.transmissionRatios[static_cast<std::size_t>(forGear + 1)] * finalDrive;
}

float Engine::reflectedInertia() const {
  // An inertia turning 1/ratio times as fast as the engine weighs on it with
  // the square of the ratio.
  return drivenInertia * inverseRatio * inverseRatio;
}

void Engine::setGear(int32_t newGear) {
  if (newGear < -1) newGear = -1;
  if (newGear > topGear) newGear = topGear;
  gear = newGear;
  finalDrive = config.transmissionFinal * (1.0f - car->speedBoost() * config.speedBoostGearingFactor);
  ratio = totalRatio(gear);
  inverseRatio = ratio != 0.0f ? 1.0f / ratio : 0.0f;
  timeSinceShift = 0.0f;
}

void Engine::requestGear(int32_t requested) {
  if (requested < -1) requested = -1;
  if (requested > topGear) requested = topGear;
  const float speed = car->forwardSpeed;
  if (automatic || std::fabs(speed) < config.shiftReverseMinSpeed) {
    setGear(requested);
    return;
  }
  // Moving at speed: forward gears while going forward; otherwise only up.
  if ((speed > 0.0f && requested > 0) || requested > gear) setGear(requested);
}

float Engine::torque(float rpmValue, float throttle) const {
  const rt::vector<TorqueData>& rows = config.torqueData;
  // The last row that can start an interval. Beyond the curve's end the final interval is
  // extended, and below its second row the first one is used.
  const std::size_t last = rows.size() - 2;
  std::size_t i = 0;
  if (!(rpmValue < rows[1].rpm))
    while (i < last && rows[i + 1].rpm <= rpmValue) ++i;
  const TorqueData& a = rows[i];
  const TorqueData& b = rows[i + 1];
  const float t = (rpmValue - a.rpm) / (b.rpm - a.rpm);
  const float governed = config.idleRPM + throttle * (maxRPM - config.idleRPM);
  if (rpmValue == governed) return 0.0f;
  if (throttle == 0.0f && rpmValue <= config.idleRPM) return config.idleTorque;
  // With the default curve at 2500 rpm, full-throttle torque is halfway between 275 and 310, or
  // 292.5; at throttle 0.5 the result is 146.25.
  if (rpmValue <= governed) return throttle * (a.fullThrottle + t * (b.fullThrottle - a.fullThrottle));
  const float closed = a.closedThrottle + t * (b.closedThrottle - a.closedThrottle);
  const float excess = (rpmValue - governed) / (maxRPM - config.minRPM) * (1.0f - throttle);
  // Braking starts at a fifth of the closed-throttle torque and grows with the excess speed. With
  // the defaults at 5000 rpm and throttle 0, closed is -200 and excess 4000 / 7400, giving about
  // -126.5.
  return 0.2f * closed + excess * (closed - 0.2f * closed);
}

// Works out the final drive from the present boost, because finalDrive still holds the boost of
// the last shift.
float Engine::topSpeed() const {
  const float top = config.transmissionRatios[static_cast<std::size_t>(topGear + 1)];
  return maxRPM / (top * config.transmissionFinal * (1.0f - car->speedBoost() * config.speedBoostGearingFactor)) *
         kRpmToRadPerSec * car->wheels[3].r;
}

void Engine::shiftAutomatically() {
  // Spinning rear wheels block an upshift: the car must move at more than 0.8 of their rim speed.
  const int32_t up = gear < topGear && car->forwardVelocity > 0.8f * car->rearRimSpeed ? gear + 1 : gear;
  const int32_t down = gear >= 2 ? gear - 1 : gear;
  if (gear == 0 && car->throttle > 0.0f) {
    setGear(1);
    return;
  }
  if (rpm >= maxRPM && timeSinceShift > 1.0f && gear != -1) {
    // Even when `up` is the current gear, setGear() restarts the timer, so the next try waits
    // another second.
    setGear(up);
    return;
  }
  // Without a ratio (neutral) the gear's top speed is unbounded and the rpm
  // in the gear below cannot be told: the tests decide as those values would.
  const bool noRatio = ratio == 0.0f;
  const float gearTop = maxRPM * inverseRatio * kRpmToRadPerSec * car->wheels[3].r;
  const float speed = car->forwardSpeed;
  if (rpm < config.idleRPM) {
    setGear(down);
  } else if (timeSinceShift > 1.0f && (noRatio || speed < 0.5f * gearTop)) {
    setGear(down);
  } else if (timeSinceShift > 1.0f && !noRatio && speed < gearTop) {
    // The engine speed the lower gear would give at the same wheel speed. With the default ratios,
    // 4000 rpm in third becomes about 5775 in second and the shift is made; 5000 becomes about
    // 7219, above 8000 - 1000, and it is not.
    const float downRpm = rpm / ratio * totalRatio(down);
    if (downRpm < maxRPM - 1000.0f) setGear(down);
  }
}

void Engine::update() {
  const float dt = SimData::simTime - lastUpdateTime;
  if (dt == 0.0f) return;
  lastUpdateTime = SimData::simTime;
  const Wheel& rl = car->wheels[2];
  const Wheel& rr = car->wheels[3];
  const float flywheel = config.flywheelMomentOfInertia;

  // The wheels hold the engine back through the clutch.
  const float wheelRpm = std::min(rr.omega, rl.omega) * kRadPerSecToRpm * ratio * 1.05f;
  if (gear >= 2 && !held && wheelRpm < rpm && car->handbrake == 0.0f) rpm += (wheelRpm - rpm) * clutch;
  // Taken after the wheel drag, so the nudge at the end of the step does not undo that drag.
  const float rpmBefore = rpm;
  const int32_t gearBefore = gear;

  timeSinceShift += dt;
  const float boost = 1.0f + car->accelBoost() * config.accelBoostTorqueFactor;
  // Shifting comes before the clutch so that the code below works with the new gear's ratio.
  if (!held && automatic) shiftAutomatically();

  const bool open = gear == 0 || (rr.omega == 0.0f && rl.omega == 0.0f) || car->handbrake > 0.0f;
  if (open) {
    clutch = 0.0f;
    if (rpm < config.idleRPM) rpm += config.idleTorque / flywheel * dt;
  } else {
    const float inertia = flywheel + clutch * reflectedInertia();
    float target =
        (rr.omega * ratio + (rr.longitudinalTorque + rl.longitudinalTorque) * inverseRatio / inertia * dt) *
        kRadPerSecToRpm;
    if (target > maxRPM) target = maxRPM;
    const float low = gear == 1 || gear == -1 ? 2000.0f : config.minRPM;
    float engagement = 1.0f;
    if (target < low) {
      const float f = target / low;
      // The clutch slips at low speed, more so in first and reverse, where `low` is 2000: a target
      // of 1000 gives 0.5 squared, or 0.25.
      engagement = f * f;
    } else if (automatic && target < rpm && car->throttle == 0.0f && target >= 0.75f * rpm) {
      // Off the throttle the clutch lets go as the target nears the engine speed. At 4000 rpm it
      // is full at a target of 3000, half at 3300 and open above 3600.
      engagement = target > 0.9f * rpm ? 0.0f : 1.0f - (target - 0.75f * rpm) / (0.9f * rpm - 0.75f * rpm);
    }
    // Engagement rises by at most 0.05 per update, so going from open to full takes 20 updates;
    // release is immediate.
    clutch += std::min(engagement - clutch, 0.05f);
    rpm += (target - rpm) * clutch;
  }
  rpm = clampTo(rpm, config.minRPM, maxRPM);

  const float inertia = flywheel + (gear != 0 ? clutch * reflectedInertia() : 0.0f);
  const float t = torque(rpm, car->throttle) * boost;
  rpm = clampTo(rpm + t / inertia * dt * kRadPerSecToRpm, config.minRPM, maxRPM);

  // No stalling under power.
  if (rpm < maxRPM && rpm < rpmBefore && gear == gearBefore && t > 0.0f && car->forwardVelocity > 0.0f)
    rpm = rpmBefore + 1.0f;
  driveTorque = t * ratio;
}

void Engine::print(std::ostream& out) const {
  out << "RPM=" << rpm << " gear=" << gear << " R=" << ratio << " T=" << driveTorque << '\n';
}
