/*
 * Throws spray particles whose life, velocity and size depend on the wheel's rolling speed.
 * registerAs() puts one object in three registries and configures it through the keys from
 * describe(). manipulateSystem() then sets the spawn rate, spawn() builds a particle from the
 * speed and the car's velocity, and manipulate() ages the live ones. wheelSpeed is shared by all
 * three and its sign matters: spawn() splits it into magnitude and direction, while the other two
 * use it signed.
 */
#include "lib/particles/TireSpray.h"

#include <cmath>

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&TireSpray::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TireSpray::describe() {
  (void)described;
  // A cached class is returned as it is; only the first description runs the chain of keys.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("TireSpray");
  using ParticleEffect::key;
  using T = TireSpray;
  using V = Math::Vector3;
  // Each key's type must match the field at its offset, since the offset alone carries no type.
  // wheelSpeed and carVelocity have no key here, so they come from the setters or direct writes.
  cls->add(key<V>("minOriginOffset", offsetof(T, minOriginOffset)))
      ->add(key<V>("maxOriginOffset", offsetof(T, maxOriginOffset)))
      ->add(key<float>("minLifetime", offsetof(T, minLifetime)))
      ->add(key<float>("maxLifetime", offsetof(T, maxLifetime)))
      ->add(key<float>("minLifetimeSpeedMultiplier", offsetof(T, minLifetimeSpeedMultiplier)))
      ->add(key<float>("maxLifetimeSpeedMultiplier", offsetof(T, maxLifetimeSpeedMultiplier)))
      ->add(key<float>("startSize", offsetof(T, startSize)))
      ->add(key<float>("endSize", offsetof(T, endSize)))
      ->add(key<float>("startSizeSpeedMultiplier", offsetof(T, startSizeSpeedMultiplier)))
      ->add(key<float>("endSizeSpeedMultiplier", offsetof(T, endSizeSpeedMultiplier)))
      ->add(key<float>("sizeVariance", offsetof(T, sizeVariance)))
      ->add(key<float>("initialVelocityMultiplier", offsetof(T, initialVelocityMultiplier)))
      ->add(key<float>("realVelocityMultiplier", offsetof(T, realVelocityMultiplier)))
      ->add(key<ColorRGBA8>("startColor", offsetof(T, startColor)))
      ->add(key<ColorRGBA8>("endColor", offsetof(T, endColor)))
      ->add(key<ColorRGBA8>("fadeColor", offsetof(T, fadeColor)))
      ->add(key<float>("fadeTime", offsetof(T, fadeTime)))
      ->add(key<V>("minSprayVelocity", offsetof(T, minSprayVelocity)))
      ->add(key<V>("maxSprayVelocity", offsetof(T, maxSprayVelocity)))
      ->add(key<V>("minSpeedMultiplier", offsetof(T, minSpeedMultiplier)))
      ->add(key<V>("maxSpeedMultiplier", offsetof(T, maxSpeedMultiplier)))
      ->add(key<bool>("rightSide", offsetof(T, rightSide)))
      ->add(key<float>("baseSpawnRate", offsetof(T, baseSpawnRate)))
      ->add(key<float>("spawnRateSpeedMultiplier", offsetof(T, spawnRateSpeedMultiplier)))
      ->add(key<V>("gravity", offsetof(T, gravity)));
  return cls;
}
#pragma GCC diagnostic pop

void TireSpray::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  Particle::SystemManipulator::registerAs(name);
  configure(name);
}

void TireSpray::createAll() { ParticleEffect::createAll<TireSpray>(); }

// The speed keeps its sign here: with a base of 30 and a multiplier of 2, a speed of 10 gives 50
// and -10 gives 10.
void TireSpray::manipulateSystem(Particle::System* system, float) {
  system->spawnRate = baseSpawnRate + spawnRateSpeedMultiplier * wheelSpeed;
}

void TireSpray::spawn(Particle* p, int32_t, int32_t) {
  const float s = std::fabs(wheelSpeed);
  const bool back = wheelSpeed < 0.0f;
  p->sizeP = p->sizeS = startSize;
  p->colour = startColor;
  const float r1 = Particle::random();
  // The low end may pass the high one: a minimum of 1 + 0.5 * 10 = 6 against a maximum of 2 still
  // interpolates, running from 6 down to 2.
  const float lo = minLifetime + minLifetimeSpeedMultiplier * s, hi = maxLifetime + maxLifetimeSpeedMultiplier * s;
  p->lifetime = lo + (hi - lo) * r1;
  // The order of the draws is part of the result: life first, then offset, then velocity.
  // Reordering them changes what a given seed produces.
  const float r2 = Particle::random();
  const float r3 = Particle::random();
  float spray[3];
  for (int k = 0; k < 3; ++k) {
    p->position[k] += minOriginOffset[k] + (maxOriginOffset[k] - minOriginOffset[k]) * r2;
    const float vlo = minSprayVelocity[k] + minSpeedMultiplier[k] * s;
    const float vhi = maxSprayVelocity[k] + maxSpeedMultiplier[k] * s;
    spray[k] = vlo + (vhi - vlo) * r3;
  }
  // The ranges were built from the speed's magnitude, so direction is applied only now: z is
  // mirrored for the right side, x for a wheel rolling backwards. Position offsets are not
  // mirrored.
  if (rightSide) spray[2] = -spray[2];
  if (back) spray[0] = -spray[0];
  // The particle's own velocity is scaled, not just added to. Incoming 0.5 times 2, car velocity 2
  // times 0.5 and a spray of -10 give 1 + 1 - 10 = -8.
  for (int k = 0; k < 3; ++k)
    p->velocity[k] = p->velocity[k] * initialVelocityMultiplier + carVelocity[k] * realVelocityMultiplier + spray[k];
}

void TireSpray::manipulate(ParticleArray* array, float dt) {
  // Both sizes use the current wheel speed, so a change of speed also resizes particles already in
  // the air. This replaces the plain startSize from spawn().
  const float start = startSize + wheelSpeed * startSizeSpeedMultiplier;
  const float end = endSize + wheelSpeed * endSizeSpeedMultiplier;
  const bool onePhase = fadeTime >= 1.0f;
  const float g[3] = {gravity.x * dt, gravity.y * dt, gravity.z * dt};
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    // The vector unit's mirrored Euler step, in plain code: x and z gravity
    // turn against the motion's direction.
    const float gx = p.velocity[0] < 0.0f ? -g[0] : g[0];
    const float gz = p.velocity[2] < 0.0f ? -g[2] : g[2];
    // The gravity signs were taken from the old velocity, and the position uses it too. With
    // velocity -1, gravity -4 and dt 0.1, x moves by -0.1 and the velocity becomes -0.6.
    for (int k = 0; k < 3; ++k) p.position[k] = p.position[k] + p.velocity[k] * dt;
    p.velocity[0] = p.velocity[0] + gx;
    p.velocity[1] = p.velocity[1] + g[1];
    p.velocity[2] = p.velocity[2] + gz;
    const float t = p.age / p.lifetime;
    p.sizeP = p.sizeS = start + (end - start) * t;
    // t is the fraction of the whole life in both phases. At t = 0.75 with fadeTime 0.5 the mix is
    // a quarter endColor and three quarters fadeColor.
    p.colour = onePhase || t < fadeTime ? ParticleEffect::blend(startColor, endColor, t)
                                        : ParticleEffect::blend(endColor, fadeColor, t);
  }
}
