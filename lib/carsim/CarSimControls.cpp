// The car's controls: gear choice, pedal rewrites and the input filters.
#include <cmath>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/SectionType.h"
#include "lib/carsim/SimData.h"

namespace {

// Speeds here are in m/s: 0.8888889 is 3.2 km/h and 4.4444447 is 16 km/h.
constexpr float kCreepSpeed = 0.8888889f;
constexpr float kAssistSpeed = 4.4444447f;
constexpr float kDegrees = 0.0174532924f;

}  // namespace

void CarSim::applyControls(int shiftRequest, int reverseRequest, int controlsFree, int humanDriven,
                           int directSteering, int wheelDevice, float throttleIn, float brakeIn, float handbrakeIn,
                           float steering) {
  const float v = forwardSpeed;
  const int32_t gear = engine.gear;
  bool idle = false;
  if (engine.automatic) {
    const bool autoReverse = (wheelDevice ? wheelAutoReverse : joystickAutoReverse) != 0;
    if (!humanDriven) {
      // A request goes out only when the gear disagrees with the wanted direction. In gear 3 with
      // no reverse request both sides are false, so the box is left to shift by itself.
      if ((reverseRequest != 0) != (gear == -1)) requestGear(reverseRequest ? -1 : 1);
    } else {
      if (autoReverse) {
        // With auto-reverse the brake pedal drives the car backwards, so in gear -1 it is the
        // brake input that tells whether the driver wants to move.
        idle = std::fabs(v) < kStandingSpeed && (gear == -1 ? brakeIn == 0.0f : throttleIn == 0.0f);
        // The direction may change only near standstill and from gears -1, 0 or 1. Throttle is
        // tested first and wins when both pedals are pressed.
        if (!wheelDevice && handbrakeIn == 0.0f && controlsFree && std::abs(gear) <= 1 &&
            (gear == -1 ? v > -kCreepSpeed : v < kCreepSpeed)) {
          if (throttleIn > 0.1f) {
            requestGear(1);
            idle = false;
          } else if (brakeIn > 0.1f) {
            requestGear(-1);
            idle = false;
          }
        }
      } else {
        idle = std::fabs(v) < kStandingSpeed && throttleIn == 0.0f;
        if (shiftRequest == -1 && gear == 1) {
          requestGear(-1);
          idle = false;
        } else if (shiftRequest == 1 && (gear == 0 || gear == -1)) {
          requestGear(1);
          idle = false;
        }
      }
      // The gear is read again, not taken from the copy made at entry, so a change already made by
      // the requests above counts. In reverse a brake input of 0.8 becomes a throttle of 0.8.
      if (autoReverse && engine.gear == -1) {
        const float t = throttleIn;
        throttleIn = brakeIn;
        brakeIn = t;
      }
      // This must follow the pedal swap: a full brake set earlier would be exchanged into full
      // throttle in reverse.
      if (idle) {
        if (autoReverse) requestGear(1);
        brakeIn = 1.0f;
      }
    }
  } else {
    // Shifts between 1 and -1 skip neutral: gear 1 with request -1 gives -1, not 0.
    if (shiftRequest != 0) {
      if (gear == 1 && shiftRequest == -1)
        requestGear(-1);
      else if (gear == -1 && shiftRequest == 1)
        requestGear(1);
      else
        requestGear(gear + shiftRequest);
    }
    if (std::fabs(v) < kStandingSpeed && throttleIn == 0.0f) brakeIn = 1.0f;
  }
  if (handbrakeIn != 0.0f) {
    brakeIn = 1.0f;
    throttleIn = 0.0f;
  }
  setThrottle(throttleIn);
  setBrake(humanDriven, brakeIn);
  setHandbrake(handbrakeIn);
  setSteering(directSteering, humanDriven, steering);
}

// Releasing closes the throttle at once, while pressing closes a quarter of the gap per call: a
// full press from 0 gives 0.25, then 0.4375.
void CarSim::setThrottle(float t) { throttle = t == 0.0f ? 0.0f : throttle + (t - throttle) * 0.25f; }

// A human's brake is taken unfiltered. Otherwise it moves a tenth of the gap per call, and
// brakeTime keeps counting through the fade, so pressing and fading together last about half a
// second before the brake drops to 0.
void CarSim::setBrake(int humanDriven, float b) {
  if (humanDriven) {
    brake = b;
  } else if (b != 0.0f) {
    brake += (b - brake) * 0.1f;
    brakeTime += SimData::stepTime;
  } else if (brakeTime > 0.0f && brakeTime < 0.5f && std::fabs(forwardSpeed) > kAssistSpeed) {
    // A short tap fades out.
    brake += (0.0f - brake) * 0.1f;
    brakeTime += SimData::stepTime;
  } else {
    brake = 0.0f;
    brakeTime = 0.0f;
  }
}

void CarSim::setSteering(int directSteering, int humanDriven, float x) {
  float angle;
  if (!humanDriven) {
    steerInput += (x - steerInput) * 0.2f;
    steerShape = steerInput;
    angle = config.maxSteer * steerInput * kDegrees;
  } else {
    float limit = config.bestSteer;
    bool counter = false;
    if (config.enableCountersteeringAssist && movingForward && forwardSpeed > kAssistSpeed &&
        surfaceType != ST_PIPE) {
      const float drift = sideSlip * 57.2957764f;
      // The assist needs steering input and drift of opposite sign. The limit grows with speed: a
      // 20 degree drift at 8.89 m/s gives k = 0.5 and a limit of 10 degrees.
      if (std::fabs(drift) > config.bestSteer && (x < 0.0f) != (drift < 0.0f)) {
        const float k = forwardSpeed > 13.333333f ? 1.0f : (forwardSpeed - kAssistSpeed) / 8.888888f;
        limit = std::fabs(drift) * k;
        if (limit > 45.0f) limit = 45.0f;
        counter = true;
      }
    }
    float f;
    if (forwardSpeed < config.maxSteerSpeed)
      f = 1.0f;
    else if (forwardSpeed < config.bestSteerSpeed)
      f = 1.0f - (forwardSpeed - config.maxSteerSpeed) / (config.bestSteerSpeed - config.maxSteerSpeed);
    else
      f = 0.0f;
    if (counter || f == 0.0f) {
      maxSteerAngle = limit * kDegrees;
    } else {
      // The blend equals (g - 1) / (h - 1), so f = 1 gives maxSteer and f near 0 gives bestSteer.
      // With limits 4 and 30, exponent 2 and f = 0.5 it is 0.27, about 11 degrees.
      const float g = std::exp(f * config.bestSteerExp);
      const float h = std::exp(config.bestSteerExp);
      maxSteerAngle = (config.bestSteer + (config.maxSteer - config.bestSteer) * (1.0f - (h - g) / (h - 1.0f))) *
                      kDegrees;
    }
    if (directSteering) {
      steerInput = x;
      steerShape = x;
    } else {
      steerInput += (x - steerInput) * config.steeringInputDamping;
      const float e = forwardSpeed < config.maxSteerSpeed
                          ? config.steeringInputExpMin + (config.steeringInputExpMax - config.steeringInputExpMin) *
                                                             forwardSpeed / config.maxSteerSpeed
                          : config.steeringInputExpMax;
      // The curve keeps 0 and 1 fixed and flattens the middle: with e = 4 an input of 0.5 gives
      // about 0.12. The sign is restored afterwards.
      steerShape = (std::exp(std::fabs(steerInput) * e) - 1.0f) / (std::exp(e) - 1.0f);
      if (steerInput < 0.0f) steerShape = -steerShape;
    }
    angle = maxSteerAngle * steerShape;
  }
  wheels[0].steerAngle = angle;
  wheels[1].steerAngle = angle;
}
