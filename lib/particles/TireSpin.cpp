/*
 * Turns three inputs, amount, sizeFactor and velocityFactor, into smoke particles. describe() maps
 * script names to fields, and registerAs() enters one object in three registries before
 * configuring it by name. After that manipulateSystem() sets the spawn rate, spawn() shapes a new
 * particle from random draws and manipulate() updates the live ones. The inputs are read at each
 * call, so write them before the step that should show them.
 */
#include "lib/particles/TireSpin.h"

#include "lib/config/VectorConverters.h"
#include "lib/math/Truncate.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&TireSpin::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TireSpin::describe() {
  (void)described;
  // Once the class is cached the call ends here, so the chain below does not add its keys again.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("TireSpin");
  using ParticleEffect::key;
  using T = TireSpin;
  using V = Math::Vector3;
  cls->add(key<V>("minOriginOffset", offsetof(T, minOriginOffset)))
      ->add(key<V>("maxOriginOffset", offsetof(T, maxOriginOffset)))
      ->add(key<V>("minVelocity", offsetof(T, minVelocity)))
      ->add(key<V>("maxVelocity", offsetof(T, maxVelocity)))
      ->add(key<float>("minLifetime", offsetof(T, minLifetime)))
      ->add(key<float>("maxLifetime", offsetof(T, maxLifetime)))
      ->add(key<float>("minEffectLifetime", offsetof(T, minEffectLifetime)))
      ->add(key<float>("maxEffectLifetime", offsetof(T, maxEffectLifetime)))
      ->add(key<float>("startSize", offsetof(T, startSize)))
      ->add(key<float>("endSize", offsetof(T, endSize)))
      ->add(key<float>("speedSize", offsetof(T, speedSize)))
      ->add(key<ColorRGBA8>("startColor", offsetof(T, startColor)))
      ->add(key<ColorRGBA8>("endColor", offsetof(T, endColor)))
      ->add(key<ColorRGBA8>("fadeColor", offsetof(T, fadeColor)))
      ->add(key<float>("fadeTime", offsetof(T, fadeTime)))
      ->add(key<float>("baseSpawnRate", offsetof(T, baseSpawnRate)))
      ->add(key<float>("effectSpawnRate", offsetof(T, effectSpawnRate)))
      ->add(key<V>("gravity", offsetof(T, gravity)));
  return cls;
}
#pragma GCC diagnostic pop

// The base calls need their qualifiers: a bare registerAs(name) would call this method again
// without end.
void TireSpin::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  Particle::SystemManipulator::registerAs(name);
  configure(name);
}

void TireSpin::createAll() { ParticleEffect::createAll<TireSpin>(); }

// With a base of 5, an effect rate of 20 and amount 0.5 the rate is 15; at amount 0 the base rate
// remains.
void TireSpin::manipulateSystem(Particle::System* system, float) {
  system->spawnRate = baseSpawnRate + effectSpawnRate * amount;
}

void TireSpin::spawn(Particle* p, int32_t, int32_t) {
  p->sizeP = p->sizeS = startSize + speedSize * sizeFactor;
  p->colour = startColor;
  // An amount from 0 to 1 keeps the product within the byte.
  p->colour.a = static_cast<uint8_t>(Math::truncToInt(static_cast<float>(startColor.a) * amount));
  const float r1 = Particle::random();
  const float lo = minLifetime + minEffectLifetime * amount, hi = maxLifetime + maxEffectLifetime * amount;
  p->lifetime = lo + (hi - lo) * r1;
  // One draw serves all three axes, so start offsets lie on the segment between the two corners
  // instead of filling a box. r3 does the same for velocity.
  const float r2 = Particle::random();
  const float r3 = Particle::random();
  for (int k = 0; k < 3; ++k) {
    p->position[k] += minOriginOffset[k] + (maxOriginOffset[k] - minOriginOffset[k]) * r2;
    const float vlo = minVelocity[k] * velocityFactor;
    p->velocity[k] += vlo + (maxVelocity[k] * velocityFactor - vlo) * r3;
  }
}

void TireSpin::manipulate(ParticleArray* array, float dt) {
  const bool onePhase = fadeTime >= 1.0f;
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    // Moves by the velocity from before this step's gravity; swapping the order would change the
    // paths.
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
    // Horizontally a positive gravity pushes along the motion, a negative one brakes it.
    p.velocity[0] = p.velocity[0] < 0.0f ? p.velocity[0] - gravity.x * dt : p.velocity[0] + gravity.x * dt;
    p.velocity[1] += gravity.y * dt;
    p.velocity[2] = p.velocity[2] < 0.0f ? p.velocity[2] - gravity.z * dt : p.velocity[2] + gravity.z * dt;
    const float t = p.age / p.lifetime;
    p.sizeP = p.sizeS = startSize + (endSize - startSize) * t;
    p.colour = onePhase || t < fadeTime ? ParticleEffect::blend(startColor, endColor, t)
                                        : ParticleEffect::blend(endColor, fadeColor, t);
    // The colour was blended afresh just above, so amount does not compound between passes: 100 at
    // amount 0.5 stays 50. Older smoke dims too when amount falls.
    p.colour.a = static_cast<uint8_t>(Math::truncToInt(static_cast<float>(p.colour.a) * amount));
  }
}
