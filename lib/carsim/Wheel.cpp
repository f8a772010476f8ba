/*
 * Turns the ground contact found by the suspension into one tyre force on the body and keeps the
 * wheel's spin. init must run after the configuration is final, because the curves and step work
 * from the reciprocals and slopes it derives. Within step, slip comes from the omega the previous
 * step left; the two force curves turn slip into forces, and only then is omega updated for the
 * next step. loadFactor and lateralFactor also carry over between steps, so a second call in the
 * same step would smooth them twice.
 */
#include "lib/carsim/Wheel.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/SectionType.h"
#include "lib/carsim/SimData.h"

using Math::Matrix4;
using Math::Vector3;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// Below this speed the lateral grip fades.
constexpr float kFadeSpeed = 8.888889f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void Wheel::setDefaults() { WheelConfig::setDefaults(suspensionState.setDefaults()); }

void Wheel::init(CarSim*, const char* newName, bool isRear, const Vector3& attachment) {
  setName(newName ? newName : "");
  rear = isRear;
  suspensionState.place(attachment, r);
  inverseR = 1.0f / r;
  inverseIz = 1.0f / Iz;
  inverseFullSpinSlipSpeed = 1.0f / fullWheelSpinSlipSpeed;
  // Infinity stands for no cut-off. lateralCurve multiplies by it only when sideSlipCutoffSpeed is
  // above 0, so it does not reach a force.
  inverseCutoffSpeed =
      sideSlipCutoffSpeed != 0.0f ? 1.0f / sideSlipCutoffSpeed : std::numeric_limits<float>::infinity();
  inverseOneMinusPeakSr = 1.0f / (1.0f - peakSr);
  inverseMaxYaw = 1.0f / sideSlipMaxYaw.radians;
  inverseMaxAlpha = 1.0f / maxAlpha.radians;
  oneMinusMinSr = 1.0f - minSrForceFactor;
  oneMinusMaxSr = 1.0f - maxSrForceFactor;
  // Halfway between wheelSpinForceFactor and 1: the default 0.4 gives 0.7.
  neutralSpinFactor = 1.0f - (1.0f - wheelSpinForceFactor) * 0.5f;
  // With the defaults the rise is 0.95 / 0.25 = 3.8 and the fall below it 0.3 / 0.75 = 0.4, each
  // per unit of slip ratio.
  riseSlope = (1.0f - minSrForceFactor) / peakSr;
  fallSlope = (1.0f - maxSrForceFactor) / (1.0f - peakSr);
}

void Wheel::reset(CarSim* car) {
  suspensionState.reset();
  lateralFactor = loadFactor = 1.0f;
  slipRatio = slipAngle = surfaceSpeed = slipSpeed = 0.0f;
  longitudinalTorque = longitudinalForce = lateralForce = 0.0f;
  steerAngle = omega = rotation = bumpFactor = 0.0f;
  contactVelocity = Vector3();
  force = Vector3();
  surfaceSlipFactor = 1.0f;
  effectiveRadius = r;
  // A contact has a non-zero surface tag, so 0 here makes the first step in contact look up the
  // bump and slip factors afresh.
  surface = 0;
  updateTransform(car);
  updateGeometryTransform();
  forward = Vector3(1.0f, 0.0f, 0.0f);
  transform.transformVector(forward);
}

void Wheel::updateTransform(CarSim* car) {
  const SuspensionConfig& s = suspensionState.config;
  Matrix4 move, turn;
  // The height is taken from the linkage and not from wheelCentre.y, so suspension travel does not
  // move the force point relative to the body.
  move.setTranslation(Vector3(suspensionState.wheelCentre.x, s.linkageOffset + car->forceHeightOffset,
                              suspensionState.wheelCentre.z));
  turn.setRotationY(Math::Angle(steerAngle));
  Matrix4 placed;
  placed.setProduct(car->body->transform, move);
  transform.setProduct(placed, turn);
  forcePoint = Vector3(transform(0, 3), transform(1, 3), transform(2, 3));
}

void Wheel::updateGeometryTransform() {
  Matrix4 move, turn, roll, turned;
  move.setTranslation(geomOffset + suspensionState.wheelCentre);
  turn.setRotationY(Math::Angle(steerAngle));
  roll.setRotationZ(Math::Angle(-rotation));
  // Roll is the innermost factor: the wheel first rolls about its own axle, is then steered, and
  // is moved out to its place last. Another order would swing it around the body's origin.
  turned.setProduct(move, turn);
  geometryTransform.setProduct(turned, roll);
}

// The result has the sign of sr, positive when the ground outruns the tyre; step negates it when
// it builds the force. With the defaults and a load of 1000, sr 0.1 gives (0.05 + 3.8 * 0.1) *
// 1000 * 3 = 1290, and sr -0.1 gives -1720 because driving uses accelForceFactor 4. Gear -1
// mirrors x, so driving backwards counts as driving too.
float Wheel::longitudinalCurve(CarSim* car, float sr, float load) const {
  if (sr == 0.0f) return 0.0f;
  const float sign = sr < 0.0f ? -1.0f : 1.0f;
  const float a = std::fabs(sr);
  const int32_t gear = car->engine.gear;
  const float x = gear == -1 ? -sr : sr;
  float f;
  // Comparing floats exactly works because step assigns exactly -1 or 1 at full slip and clamps
  // smaller slips to 0.9999999. Full spin below full throttle falls through to the branch past the
  // peak.
  if (x == -1.0f && car->throttle == 1.0f) {
    f = gear >= 1 ? wheelSpinForceFactor : neutralSpinFactor;
  } else if (x == 1.0f) {
    f = wheelLockForceFactor;
  } else if (a > peakSr) {
    // Past the peak the grip drops to 1 - maxSrForceFactor of the range at
    // once, then falls on toward full slip.
    f = minSrForceFactor + oneMinusMinSr * (oneMinusMaxSr + fallSlope * (1.0f - a));
  } else {
    f = minSrForceFactor + riseSlope * a;
  }
  return f * load * sign * (x < 0.0f ? accelForceFactor : decelForceFactor);
}

// Finds a target k for the grip that longitudinal slip leaves over, moves lateralFactor toward it,
// then scales the load linearly by the slip angle. The result takes the sign of angle.
float Wheel::lateralCurve(float& angle, CarSim* car, float sr, float load, float speed) {
  float k = 1.0f;
  const float a = std::fabs(sr);
  if (a > peakSr && (sideSlipCutoffSpeed == 0.0f || speed < sideSlipCutoffSpeed)) {
    // e falls from 1 at the peak to 0 at full slip. With the defaults a slip of 0.625 gives 0.5,
    // so a spinning rear wheel gets k = 0.4 + 0.5 * 0.6 = 0.7.
    const float e = 1.0f - (a - peakSr) * inverseOneMinusPeakSr;
    if (rear && sr < 0.0f) {
      k = wheelSpinForceFactor + e * (1.0f - wheelSpinForceFactor);
    } else if (rear && car->handbrake > 0.0f) {
      k = handBrakeForceFactor + e * (1.0f - handBrakeForceFactor);
    } else {
      const float yaw = std::fabs(car->sideSlip);
      if (yaw > sideSlipMaxYaw.radians) {
        k = 1.0f;
      } else {
        // A car pointing along its path gets the full loss k0, and the loss shrinks to none at
        // sideSlipMaxYaw. At half that yaw a k0 of 0.8 becomes 0.9.
        const float k0 = wheelLockForceFactor + e * (1.0f - wheelLockForceFactor);
        k = k0 + (1.0f - k0) * yaw * inverseMaxYaw;
      }
    }
    // Fades the loss out with speed so that k reaches 1 at the cut-off, where the condition above
    // stops applying, and grip does not jump there.
    if (sideSlipCutoffSpeed > 0.0f) k += (1.0f - k) * speed * inverseCutoffSpeed;
  }
  // The handbrake takes effect at once; otherwise the factor covers a fraction of the gap per
  // call. From 1 toward 0.7 at the default 0.2 it goes to 0.94.
  if (car->handbrake > 0.0f)
    lateralFactor = k;
  else
    lateralFactor += (k - lateralFactor) * (lateralFactor <= k ? sideSlipRiseFactor : sideSlipFallFactor);
  // m runs from 0.3 at rest to 1 at kFadeSpeed and enters squared, so a standing wheel keeps 0.09
  // of the lateral force.
  const float m = std::fabs(speed) > kFadeSpeed ? 1.0f : std::fabs(speed) / kFadeSpeed * 0.7f + 0.3f;
  const float result = load * (std::fabs(angle) * inverseMaxAlpha) * lateralForceFactor * lateralFactor * m * m;
  return angle < 0.0f ? -result : result;
}

void Wheel::step(CarSim* car, int flag) {
  const float dt = SimData::stepTime;
  const float perSecond = SimData::stepsPerSecond;
  Suspension& s = suspensionState;
  const int32_t gear = car->engine.gear;
  const bool engaged = gear != 0 && car->brake == 0.0f && car->handbrake == 0.0f;

  updateTransform(car);
  const float upDot = car->up.y;
  const bool freeRoll = car->brake == 0.0f && car->handbrake == 0.0f && (gear == 0 || !rear);
  const bool inPipe = car->surfaceType == ST_PIPE;
  // Outside a pipe a car on its side or roof has no tyre contact; in a pipe it may ride upside
  // down.
  const bool contact = s.surface != 0 && (upDot > 0.0f || inPipe);

  float vf = 0.0f;
  if (contact) {
    float vs = 0.0f, speed = 0.0f, load = 0.0f, push = 0.0f;
    // A standing wheel that does not turn skips the surface factors.
    bool surfaceFactors = true;
    const Vector3& n = s.groundNormal;
    Vector3 axis(1.0f, 0.0f, 0.0f);
    transform.transformVector(axis);
    // Removing the part along the normal lays the wheel's axis into the ground plane, so vf and vs
    // measure motion along the surface even on a slope.
    forward = axis - n * axis.dot(n);
    forward.normalize();
    side = Math::cross(forward, n);
    contactVelocity = car->body->getPointVelocity(s.hitPoint);
    vf = contactVelocity.dot(forward);
    vs = contactVelocity.dot(side);
    const bool stationary = vf == 0.0f && vs == 0.0f;

    if (!engaged && omega != 0.0f) {
      // Without the clamp this torque would bring omega to 0 in one step, given that stepTime is
      // the reciprocal of stepsPerSecond.
      const float torque = clampf(-omega * Iz * perSecond, -1000.0f, 1000.0f);
      omega += torque * inverseIz * dt;
    }
    surfaceSpeed = omega * r;
    if (stationary && surfaceSpeed == 0.0f) {
      slipRatio = 0.0f;
      loadFactor = 1.0f;
      longitudinalForce = lateralForce = slipSpeed = 0.0f;
      surfaceFactors = false;
    } else {
      // Using the magnitude of vf gives rolling backwards the same angle as rolling forwards. Pure
      // sideways sliding would be a quarter turn and is cut to maxAlpha.
      slipAngle = stationary ? 0.0f : clampf(std::atan2(vs, std::fabs(vf)), -maxAlpha.radians, maxAlpha.radians);
      speed = contactVelocity.length();
      slipSpeed = vf - surfaceSpeed;

      // Weight transfer.
      const float pedal = car->throttle > 0.0f ? car->throttle : -car->brake;
      // Full throttle gives 0, no pedal half of weightTransferFactor and full brake all of it. The
      // front wheels gain this share and the rear ones lose it, except in gear -1, where the rear
      // ones gain it too.
      const float base = (1.0f - pedal) * 0.5f * car->config.weightTransferFactor;
      const bool backward = rear && gear != -1;
      const float target = backward ? 1.0f - base : 1.0f + base;
      // The rise rate applies whenever weight shifts to the front, which for a rear wheel means a
      // falling loadFactor.
      const bool movesForward = backward ? target <= loadFactor : target > loadFactor;
      const float rate = movesForward ? car->config.weightTransferRiseRate : car->config.weightTransferFallRate;
      loadFactor += (target - loadFactor) * rate;
      load = s.normalForce * loadFactor;

      Vector3 direction = forward;
      if (!stationary) {
        // These are wheel axes, not world ones: x is the share along forward and z the share along
        // side.
        direction = Vector3(vf, 0.0f, vs);
        direction.normalize();
      }
      if (!engaged && speed < 1.0f) {
        // Creeping without drive: the tyre holds the car.
        slipRatio = 0.0f;
        omega = 0.0f;
        longitudinalForce = load * direction.x;
        lateralForce = load * direction.z;
      } else {
        if (freeRoll) {
          slipRatio = 0.0f;
          longitudinalForce = 0.0f;
          lateralForce = lateralCurve(slipAngle, car, 0.0f, load, speed);
        } else {
          if (std::fabs(slipSpeed) >= fullWheelSpinSlipSpeed)
            slipRatio = slipSpeed < 0.0f ? -1.0f : 1.0f;
          else
            slipRatio = clampf(slipSpeed * inverseFullSpinSlipSpeed, -0.9999999f, 0.9999999f);
          longitudinalForce = longitudinalCurve(car, slipRatio, load);
          lateralForce = lateralCurve(slipAngle, car, slipRatio, load, speed);
          if (car->brake > 0.0f) longitudinalForce *= 1.0f + car->brakingBoost() * brakingBoostForceFactor;
        }
        if (!inPipe) {
          const float a = n.dot(car->up);
          // Grip fades as the ground normal leans away from the car's up axis: a cosine of 0.8535
          // gives 0.05 + 0.95 * 0.5 = 0.525.
          const float g = a > 0.95f ? 1.0f : (a < 0.707f ? 0.05f : 0.05f + 0.95f * (a - 0.707f) / 0.293f);
          longitudinalForce *= g;
          lateralForce *= g;
        }
        lateralForce *= 1.0f + car->handlingBoost() * handlingBoostForceFactor;
        if (flag == 0) lateralForce *= rear ? 1.5f : 1.25f;
        // The clamp keeps acos defined when rounding puts up.y just past 1. Between about 30 and
        // 45 degrees of tilt the forces fall to a quarter; halfway, 0.625 is left.
        const float tilt = std::acos(clampf(upDot, -1.0f, 1.0f));
        if (tilt > 0.5235834f) {
          const float f = tilt > 0.785375f ? 1.0f : (tilt - 0.5235834f) / 0.2617916f;
          longitudinalForce *= 1.0f - 0.75f * f;
          lateralForce *= 1.0f - 0.75f * f;
        }
      }
    }
    if (surfaceFactors) {
      // The factors are looked up only when the tag changes, so a new value in the lists waits
      // until the wheel meets another surface.
      if (s.surface != surface) {
        surface = s.surface;
        const int32_t type = car->sectionTypeOf(surface);
        bumpFactor = factorFor(bumpFactors, type);
        surfaceSlipFactor = factorFor(slipFactors, type);
      }
      if (globalSlipFactor > 0.0f || surfaceSlipFactor > 0.0f) {
        // The two losses multiply: 0.2 and 0.5 leave 0.8 * 0.5 = 0.4 of the force.
        const float keep = (1.0f - globalSlipFactor) * (1.0f - surfaceSlipFactor);
        longitudinalForce *= keep;
        lateralForce *= keep;
      }
    }
    // Launch push: spinning driven wheels on a standing, upright car turn it.
    const float wheelGround = car->wheels[3].omega * r;
    if (wheelGround > 2.2222223f && speed < 2.2222223f && vf < 0.8888889f && car->up.y > 0.5f) {
      float spin = wheelGround * 0.45f;
      if (spin > 3.0f) spin = 3.0f;
      push = car->steerInput * spin * clampf(load, 3000.0f, 6000.0f) * 4.0f;
      // The front push is opposite to the rear one, so the two axles turn the car instead of
      // shifting it sideways.
      if (!rear) push = -push * (std::fabs(vs) > 0.1f ? 1.0f : (0.1f - std::fabs(vs)) * 10.0f);
    }
    // Both forces exactly 0 (a standing wheel, or one rolling straight
    // without drive): the tyre pushes nothing. Keeping the previous step's
    // force would push a parked car on for ever.
    if (longitudinalForce == 0.0f && lateralForce == 0.0f) {
      force = Vector3();
    } else {
      longitudinalForce = clampf(longitudinalForce, -30000.0f, 30000.0f);
      lateralForce = clampf(lateralForce, -30000.0f, 30000.0f);
      force = forward * -longitudinalForce - side * lateralForce + car->side * push;
      if (freeRoll && !rear && vf > 2.0f) {
        Vector3 bodyForce = car->body->worldToBodyVector(force);
        // Keeps the cornering force of a free front wheel from acting as a strong brake: a body x
        // of -80 becomes 0, and -400 becomes -100.
        if (bodyForce.x > -100.0f && bodyForce.x < 0.0f)
          bodyForce.x = 0.0f;
        else
          bodyForce.x *= 0.25f;
        force = car->body->bodyToWorldVector(bodyForce);
      }
    }
  } else {
    slipRatio = 0.0f;
    forward = Vector3(1.0f, 0.0f, 0.0f);
    transform.transformVector(forward);
    longitudinalForce = lateralForce = slipSpeed = 0.0f;
    bumpFactor = 0.0f;
    surfaceSlipFactor = 1.0f;
    loadFactor = 1.0f;
    surface = 0;
    force = Vector3();
  }

  longitudinalTorque = longitudinalForce * r;

  // Wheel spin.
  if (car->brake == 0.0f && car->handbrake == 0.0f) {
    if (rear && !freeRoll)
      omega = car->engine.drivenWheelSpeed();
    else if (contact)
      omega = vf * inverseR;
  } else if (omega != 0.0f) {
    omega += longitudinalTorque * inverseIz * dt;
    // This s is the sign of the braking torque and hides the suspension reference of the same
    // name.
    const float s = omega > 0.0f ? -1.0f : 1.0f;
    float b = std::fabs(omega) * Iz * perSecond;
    // Uncapped, b would stop the wheel in one step, so a pedal of at most 1 cannot turn it
    // backwards. At 120 steps a second, 10 rad/s with the default Iz of 60 would need 72000, so
    // the cap of 4000 applies.
    if (b > maxBrakeTorque) b = maxBrakeTorque;
    const float pedal = car->handbrake > 0.0f ? car->handbrake : car->brake;
    omega += s * b * pedal * inverseIz * dt;
  }
  if (!engaged && contact && vf == 0.0f) omega = 0.0f;
  // Snapping to exactly 0 lets the test for a standing wheel in the next step succeed.
  if (std::fabs(omega) < 0.0001f) omega = 0.0f;
  surfaceSpeed = omega * r;
  if (contact) {
    if (gear >= 2 && surfaceSpeed > vf + 0.5f * fullWheelSpinSlipSpeed) {
      surfaceSpeed = vf + 0.5f * fullWheelSpinSlipSpeed;
      omega = surfaceSpeed * inverseR;
    }
    if (car->brake > 0.0f && car->forwardSpeed > 0.0f && (!rear || car->handbrake == 0.0f)) {
      // Braking keeps the tyre at the slip of peak grip instead of locking it: at vf 20 and the
      // default peakSr it turns at 15 m/s or faster. The force of this step is already set, so the
      // new omega counts from the next one. A rear wheel under the handbrake is left out and can
      // lock.
      const float lock = vf * (1.0f - peakSr);
      if ((lock < 0.0f && lock < surfaceSpeed) || (lock > 0.0f && surfaceSpeed < lock)) {
        slipSpeed = vf - lock;
        surfaceSpeed = lock;
        omega = lock * inverseR;
        slipRatio = slipSpeed * inverseFullSpinSlipSpeed;
      }
    }
  }

  rotation += omega * dt;
  while (rotation > kPi) rotation -= kTwoPi;
  while (rotation < -kPi) rotation += kTwoPi;

  effectiveRadius = r;
  if (bumpFactor > 0.0f) {
    const auto frac = [](float v) { return v - std::trunc(v); };
    // The phase depends on the place and not on time, so a standing wheel keeps its radius. With
    // the default sizes and a bumpFactor of 1 the radius shrinks by at most 0.04.
    const float phase = frac(forcePoint.x) + frac(forcePoint.z);
    effectiveRadius -= groundBumpMax1 * bumpFactor * (1.0f - std::cos(phase * groundBumpCycles1)) +
                       groundBumpMax2 * bumpFactor * (1.0f - std::cos(phase * groundBumpCycles2));
  }
  updateGeometryTransform();
}

bool Wheel::isSpinning(const CarSim* car) const {
  const bool engaged = car->engine.gear != 0 && car->brake == 0.0f && car->handbrake == 0.0f;
  // slipRatio is negative when the tyre outruns the ground forwards, so opposite signs mean spin.
  // isSkidding tests for equal signs or a stopped wheel, so the two are not true together.
  return suspensionState.surface != 0 && car->up.y > 0.0f && engaged && slipRatio != 0.0f && omega != 0.0f &&
         (slipRatio < 0.0f) != (omega < 0.0f);
}

bool Wheel::isSkidding(const CarSim* car) const {
  return suspensionState.surface != 0 && car->up.y > 0.0f && slipRatio != 0.0f &&
         (omega == 0.0f || (omega < 0.0f) == (slipRatio < 0.0f));
}

void Wheel::print(std::ostream& out) const {
  char line[96];
  std::snprintf(line, sizeof line, "%s sr=%7.3f a=%7.2f om=%7.1f\n", getName().c_str(), slipRatio,
                slipAngle * 57.295776f, omega);
  out << line;
}
