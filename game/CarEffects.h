// The rules a car's effects follow each frame, apart from the car so that
// each can be checked on its own values: the wheels' spin, skid and slide
// factors, the tyre smoke's level, push velocity and factors, when spray
// flows and how long sparks last. Car::updateEffects (CarEffects.cpp) reads
// the simulation's wheels and applies them.
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"

namespace TyreEffects {

// The factors' thresholds: CarConfig's class-wide keys.
struct Thresholds {
  float minSpinSlipRatio = 0.2f;
  float minSpinSlipSpeed = 4.4444447f;
  float maxSpinSlipSpeed = 13.333333f;
  float maxSpinCarSpeed = 35.555557f;
  float minSkidSlipRatio = 0.2f;
  float minSkidSlipSpeed = 4.4444447f;
  float maxSkidSlipSpeed = 22.222221f;
  float minSmokeSpinFactor = 0.5f;
  float minSmokeSkidFactor = 0.5f;
  // The values of the CarConfig statics now.
  static Thresholds fromConfig();
};

// Rolling speeds (m/s) beyond which a wheel on the ground throws spray.
constexpr float kSprayBackwards = -0.8888889f;
constexpr float kSprayForwards = 2.222222f;
// Smoke falls by this much per second of frame time.
constexpr float kSmokeFade = 0.5f;
// Marks lie this far above the surface along its normal.
constexpr float kMarkLift = 0.02f;
// Forward speed above which the underside and bottomed wheels spark.
constexpr float kSparkSpeed = 3.0f;

// Wheel `wheel` (0 FR, 1 FL, 2 RL, 3 RR): only the rear wheels spin; a slip
// ratio of exactly +-1 skips the limits (and the factor may be negative).
float spinFactor(const Thresholds& t, int wheel, bool spinning, float slipRatio, float slipSpeed, float carSpeed);
float skidFactor(const Thresholds& t, bool skidding, float slipRatio, float slipSpeed);
// From the angle between the wheel's velocity and its rolling direction,
// above about 12 degrees; 0 in the air, in neutral, held or at rest.
float slideFactor(bool touching, int32_t gear, bool held, const Math::Vector3& velocity,
                  const Math::Vector3& rolling);

// What a wheel's smoke wants this frame before its fade.
struct Smoke {
  float level = 0.0f;
  float size = 1.0f;
  Math::Vector3 push{0, 0, 0};
};
Smoke wantedSmoke(const Thresholds& t, float spin, float skid, float slide, float forwardSpeed, float groundSpeed,
                  const Math::Vector3& forward, const Math::Vector3& wheelVelocity);
// The level shown: the wanted one capped at 1, never below the last level
// faded by kSmokeFade per second.
float fadedLevel(float wanted, float last, float frameTime);
// How much of the push velocity the smoke takes, and its speed factor.
float pushFactor(float push, int32_t gear);
float smokeSpeedFactor(float push, int32_t gear);
// Spray flows while the previous surface's spray is not draining, on the
// ground, rolling backwards or forwards fast enough.
bool spraySpawns(bool draining, bool touching, float groundSpeed);

// Whether sparks spawn: at once for a scrape this frame (stamping
// `lastSparkTime` with the frame clock), else while spawning until `hold`
// seconds after the last one.
bool sparksSpawn(bool sparked, bool spawning, float clock, float hold, float& lastSparkTime);

}  // namespace TyreEffects
