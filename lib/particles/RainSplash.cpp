/*
 * Places rain splashes on a plane ahead of the camera and animates their size and colour with age.
 * spawn picks direction, distance and lifetime, then lets RainCommon reject the spot; manipulate
 * later derives the look of each live splash from its age alone, so it keeps no state between
 * frames. The camera direction and field of view have to be set before the system spawns.
 */
#include "lib/particles/RainSplash.h"

#include "lib/config/VectorConverters.h"
#include "lib/math/SineTable.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/RainCommon.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&RainSplash::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* RainSplash::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("RainSplash");
  using ParticleEffect::key;
  using T = RainSplash;
  cls->add(key<Math::Vector3>("cameraDirection", offsetof(T, cameraDirection)))
      ->add(key<float>("minDepth", offsetof(T, minDepth)))
      ->add(key<float>("maxDepth", offsetof(T, maxDepth)))
      ->add(key<float>("minLifetime", offsetof(T, minLifetime)))
      ->add(key<float>("maxLifetime", offsetof(T, maxLifetime)))
      ->add(key<float>("startSize", offsetof(T, startSize)))
      ->add(key<float>("endSize", offsetof(T, endSize)))
      ->add(key<ColorRGBA8>("startColor", offsetof(T, startColor)))
      ->add(key<ColorRGBA8>("endColor", offsetof(T, endColor)));
  return cls;
}
#pragma GCC diagnostic pop

void RainSplash::registerAs(const char* name, RainCommon* common) {
  Particle::Manipulator::registerAs(name);
  Particle::Spawner::registerAs(name);
  configure(name);
  rainCommon = common;
}

void RainSplash::spawn(Particle* p, int32_t, int32_t) {
  float s, c;
  Math::fastSinCos(horizontalFov * (Particle::random() - 0.5f), s, c);
  const float dx = cameraDirection.x * c + cameraDirection.z * s;
  const float dz = cameraDirection.z * c - cameraDirection.x * s;
  // The push shifts the whole band without widening it: with the default depths and a push of 2,
  // distances run from 3 to 12.
  const float d = depthPush + minDepth + (maxDepth - minDepth) * Particle::random();
  // x and z are added to the system's default position, while y is left alone, which keeps the
  // splash on the system's plane.
  p->position[0] += dx * d;
  p->position[2] += dz * d;
  p->sizeP = p->sizeS = startSize;
  p->lifetime = minLifetime + (maxLifetime - minLifetime) * Particle::random();
  p->colour = startColor;
  if (rainCommon) rainCommon->admit(*p, depthPush, dontClip);
}

void RainSplash::manipulate(ParticleArray* array, float) {
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    // System::update kills particles whose age has reached their lifetime before it calls
    // manipulators, so for a positive lifetime t stays below 1.
    const float t = p.age / p.lifetime;
    p.sizeP = p.sizeS = startSize + (endSize - startSize) * t;
    p.colour = ParticleEffect::blend(startColor, endColor, t);
  }
}
