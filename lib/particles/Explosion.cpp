/*
 * Spawns burst particles and moves them. createAll makes one object per script object, and
 * registerAs enters it in both registries and fills its fields, which spawn and manipulate then
 * only read. spawn builds on what the particle already holds: it adds to the position and mixes
 * part of the old velocity into the new one. manipulate moves the living particles; neither method
 * ages or kills them.
 */
#include "lib/particles/Explosion.h"

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Explosion::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Built on the first call and cached after it. Each key reaches its field by a byte offset, so its
// template type has to match the field's.
Class* Explosion::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Explosion");
  using ParticleEffect::key;
  using T = Explosion;
  using V = Math::Vector3;
  cls->add(key<V>("originRandom", offsetof(T, originRandom)))
      ->add(key<V>("originOffset", offsetof(T, originOffset)))
      ->add(key<float>("initialVelocityPercent", offsetof(T, initialVelocityPercent)))
      ->add(key<V>("direction", offsetof(T, direction)))
      ->add(key<float>("directionPercentage", offsetof(T, directionPercentage)))
      ->add(key<float>("directionVariance", offsetof(T, directionVariance)))
      ->add(key<V>("velocity", offsetof(T, velocity)))
      ->add(key<float>("velocityVariance", offsetof(T, velocityVariance)))
      ->add(key<V>("acceleration", offsetof(T, acceleration)));
  return cls;
}
#pragma GCC diagnostic pop

void Explosion::registerAs(const char* name) {
  Particle::Manipulator::registerAs(name);
  Particle::Spawner::registerAs(name);
  configure(name);
  // Has to follow configure, which may replace `direction`; the variance in spawn is then relative
  // to a length of 1.
  ParticleEffect::normalizeDirection("Explosion", getName(), direction);
}

void Explosion::createAll() { ParticleEffect::createAll<Explosion>(); }

void Explosion::spawn(Particle* p, int32_t, int32_t) {
  for (int k = 0; k < 3; ++k) {
    const double r = Particle::random();
    const float offset = static_cast<float>((0.5 - r) * static_cast<double>(originRandom[k]));
    p->position[k] += offset + originOffset[k];
  }
  // Strictly below: a share of 0 picks `direction` for none, and a share of 1 still leaves out a
  // draw of exactly 1.
  const bool main = Particle::random() < directionPercentage;
  float d[3];
  for (int k = 0; k < 3; ++k) {
    const float r = Particle::random();
    d[k] = main ? direction[k] + directionVariance * (r - 0.5f) : r - 0.5f;
  }
  ParticleEffect::normalizeDrawn(d);
  const float q = Particle::random() - 0.5f;
  // One q serves all axes: with velocity 10, variance 0.4 and q = 0.5 the factor on d is 12.
  for (int k = 0; k < 3; ++k)
    p->velocity[k] = (velocity[k] + velocity[k] * q * velocityVariance) * d[k] + p->velocity[k] * initialVelocityPercent;
}

void Explosion::manipulate(ParticleArray* array, float dt) {
  const float a[3] = {acceleration.x * dt, acceleration.y * dt, acceleration.z * dt};
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) {
      p.position[k] = p.position[k] + p.velocity[k] * dt;
      p.velocity[k] = p.velocity[k] + a[k];
    }
  }
}
