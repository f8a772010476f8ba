/*
 * Spreads leaves over a square and lets them drift. spawn scales the velocity the particle arrives
 * with instead of setting its own, and manipulate never changes it, so each leaf follows a
 * straight line. With no gravity here, a leaf gets below `minY` only if that velocity points down
 * or it starts there.
 */
#include "lib/particles/Leaves.h"

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Leaves::describe>();

constexpr float kPi = 3.14159265358979f;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Leaves::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Leaves");
  using ParticleEffect::key;
  using T = Leaves;
  cls->add(key<Math::Vector3>("originOffset", offsetof(T, originOffset)))
      ->add(key<float>("velocityVariance", offsetof(T, velocityVariance)))
      ->add(key<float>("radius", offsetof(T, radius)))
      ->add(key<float>("minRotSpeed", offsetof(T, minRotSpeed)))
      ->add(key<float>("maxRotSpeed", offsetof(T, maxRotSpeed)))
      ->add(key<float>("minY", offsetof(T, minY)));
  return cls;
}
#pragma GCC diagnostic pop

void Leaves::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  configure(name);
}

void Leaves::createAll() { ParticleEffect::createAll<Leaves>(); }

void Leaves::spawn(Particle* p, int32_t, int32_t) {
  // `radius` is the full side of the square: 3 moves a leaf by up to 1.5 either way.
  p->position[0] += (Particle::random() - 0.5f) * radius + originOffset.x;
  p->position[1] += originOffset.y;
  p->position[2] += (Particle::random() - 0.5f) * radius + originOffset.z;
  const float r3 = Particle::random() - 0.5f;
  // One factor for all three components keeps the direction: a variance of 0.5 gives 0.75 to 1.25.
  for (float& v : p->velocity) v = v + v * r3 * velocityVariance;
  p->rotation = 2.0f * Particle::random() * kPi / 180.0f;
  const float speed = minRotSpeed + (maxRotSpeed - minRotSpeed) * Particle::random();
  // The lowest bit of a further draw picks the sign, so the two limits apply to the spin's size.
  p->rotationSpeed = (Particle::randomInteger() & 1) == 0 ? -speed : speed;
}

void Leaves::manipulate(ParticleArray* array, float dt) {
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
    // Tested after the move, so a leaf dies in the same step in which it passes the floor.
    if (p.position[1] < minY)
      p.setAlive(false);
    else
      p.rotation += p.rotationSpeed * dt;
  }
}
