/*
 * Spawns and moves raindrops in a wedge ahead of the camera. In each system update, manipulate
 * moves the existing drops, then manipulateSystem derives the depth range, spawn rate and streak
 * axes, and spawn uses the depths for the new drops. The camera and speed members are inputs and
 * have to be set before that update. depthPush carries over from one drop to the next, because
 * RainCommon adjusts it after each spawn.
 */
#include "lib/particles/Rain.h"

#include <cmath>

#include "lib/config/VectorConverters.h"
#include "lib/math/SineTable.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/System.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Rain::describe>();

constexpr float kTan30 = 0.57735027f;

float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Rain::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Rain");
  using ParticleEffect::key;
  using T = Rain;
  using V = Math::Vector3;
  cls->add(key<float>("baseSpawnRate", offsetof(T, baseSpawnRate)))
      ->add(key<float>("spawnRateSpeedMultiplier", offsetof(T, spawnRateSpeedMultiplier)))
      ->add(key<V>("cameraDirection", offsetof(T, cameraDirection)))
      ->add(key<V>("carVelocity", offsetof(T, carVelocity)))
      ->add(key<float>("carSpeed", offsetof(T, carSpeed)))
      ->add(key<float>("minDepth", offsetof(T, minDepth)))
      ->add(key<float>("minDepthSpeedMultiplier", offsetof(T, minDepthSpeedMultiplier)))
      ->add(key<float>("maxDepth", offsetof(T, maxDepth)))
      ->add(key<float>("maxDepthSpeedMultiplier", offsetof(T, maxDepthSpeedMultiplier)))
      ->add(key<float>("downVelocity", offsetof(T, downVelocity)))
      ->add(key<float>("minY", offsetof(T, minY)))
      ->add(key<float>("maxBend", offsetof(T, maxBend)))
      ->add(key<float>("bendScale", offsetof(T, bendScale)))
      ->add(key<float>("speedScale", offsetof(T, speedScale)))
      ->add(key<float>("minLength", offsetof(T, minLength)))
      ->add(key<float>("maxLength", offsetof(T, maxLength)))
      ->add(key<float>("speedLengthMultiplier", offsetof(T, speedLengthMultiplier)));
  return cls;
}
#pragma GCC diagnostic pop

void Rain::registerAs(const char* name, RainCommon* common) {
  rainCommon = common;
  Particle::Manipulator::registerAs(name);
  Particle::Spawner::registerAs(name);
  Particle::SystemManipulator::registerAs(name);
  configure(name);
}

void Rain::setHorizontalFov(float angle) {
  // The negated test also rejects a NaN angle, which a plain `angle <= 0` would let through.
  if (!(angle > 0.0f)) {
    LOG_MESSAGE(LOG_WARNING, "Rain '" << getName() << "': horizontalFov " << angle << " must be above 0; kept "
                                      << horizontalFov);
    return;
  }
  horizontalFov = angle;
}

void Rain::setVerticalFov(float angle) {
  verticalFov = angle;
  // asin needs an input from -1 to 1, hence the clamp. A level camera with a verticalFov of 1.0
  // gives sin(0.5), about 0.479. The result uses the cameraDirection of this moment, so the
  // direction has to be written before the call.
  topSine = std::sin(std::asin(clampUnit(cameraDirection.y)) + verticalFov * 0.5f);
}

void Rain::manipulateSystem(Particle::System* system, float) {
  const float y = clampUnit(cameraDirection.y);
  Math::Vector3 up(0.0f, std::sqrt(1.0f - y * y), -y);
  const float spread = std::tan(horizontalFov / 2.0f);
  if (carSpeed != 0.0f) {
    absSpeed = std::fabs(carSpeed);
    nearDepth = minDepth + minDepthSpeedMultiplier * absSpeed;
    farDepth = maxDepth + maxDepthSpeedMultiplier * absSpeed;
    // The bend tips the streak axis and is capped on both sides. At speed 50 with a bendScale of
    // 0.01 it is 0.5, which turns an up of (0, 1, 0) into (0, 0.5, -0.5), then about (0, 0.707,
    // -0.707) once normalized.
    float bend = carSpeed * bendScale;
    if (bend > maxBend) bend = maxBend;
    if (bend < -maxBend) bend = -maxBend;
    up.y -= std::fabs(bend);
    up.z -= bend;
    up.normalize();
    system->spawnRate =
        baseSpawnRate * spread * (farDepth * farDepth - nearDepth * nearDepth) + absSpeed * spawnRateSpeedMultiplier;
  } else {
    // At a standstill the depths shrink as the view widens: the far factor is 1 at 60 degrees,
    // while at 90 degrees a maxDepth of 10 becomes about 5.77.
    nearDepth = kTan30 * minDepth / std::tan(0.65f * horizontalFov);
    farDepth = kTan30 * maxDepth / std::tan(0.5f * horizontalFov);
    system->spawnRate = baseSpawnRate * spread * (farDepth * farDepth - nearDepth * nearDepth);
  }
  system->freeAxisP.set(1.0f, 0.0f, 0.0f);
  system->freeAxisS = up;
}

void Rain::spawn(Particle* p, int32_t, int32_t) {
  float s, c;
  Math::fastSinCos(headingLead + horizontalFov * (Particle::random() - 0.5f), s, c);
  const float dx = cameraDirection.x * c + cameraDirection.z * s;
  const float dz = cameraDirection.z * c - cameraDirection.x * s;
  const float lo = nearDepth + depthPush, hi = farDepth + depthPush;
  const float d = lo + (hi - lo) * Particle::random();
  // The ceiling rises with distance: at d = 10 with a topSine of 0.479 and a minY of 0, heights
  // run from 0 to 4.79.
  const float h = minY + (d * topSine - minY) * Particle::random();
  float offset[3] = {dx * d, h, dz * d};
  if (carSpeed == 0.0f) {
    for (int k = 0; k < 3; ++k) offset[k] += positionLead[k];
  } else if (carSpeed < 0.0f) {
    offset[0] += cameraDirection.x * carSpeed * 0.5f;
    offset[2] += cameraDirection.z * carSpeed * 0.5f;
  }
  // Added rather than assigned, because System::update has already put the system's default
  // position here.
  for (int k = 0; k < 3; ++k) p->position[k] += offset[k];
  p->velocity[0] = -speedScale * carVelocity.x;
  p->velocity[1] = downVelocity;
  p->velocity[2] = -speedScale * carVelocity.z;
  p->sizeS = -(minLength + (maxLength - minLength) * Particle::random()) - absSpeed * speedLengthMultiplier;
  // This comes last because it tests the final position and may kill the drop.
  if (rainCommon) rainCommon->admit(*p, depthPush, dontClip);
}

void Rain::manipulate(ParticleArray* array, float dt) {
  for (int32_t i = array->getMaxParticles() - 1; i >= 0; --i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    // The floor test precedes the move, so a drop that crosses the floor in this step dies in the
    // next update.
    if (p.position[1] < minY) {
      p.setAlive(false);
      continue;
    }
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
  }
}
