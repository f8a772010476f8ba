/*
 * Throws pieces of debris and moves them until they die. describe lists the settings by name and
 * offset, and registerAs enters the object in two registries and configures it. spawn then draws a
 * random direction, speed, size, rotation and piece for each particle, and manipulate advances the
 * live ones.
 */
#include "lib/particles/Debris.h"

#include "lib/config/VectorConverters.h"
#include "lib/math/Truncate.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Debris::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Debris::describe() {
  (void)described;
  // Later calls return the finished description, so the fields are added only once.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Debris");
  using ParticleEffect::key;
  using T = Debris;
  cls->add(key<float>("minSize", offsetof(T, minSize)))
      ->add(key<float>("maxSize", offsetof(T, maxSize)))
      ->add(key<Math::Vector3>("direction", offsetof(T, direction)))
      ->add(key<float>("directionVariance", offsetof(T, directionVariance)))
      ->add(key<float>("minVelocity", offsetof(T, minVelocity)))
      ->add(key<float>("maxVelocity", offsetof(T, maxVelocity)))
      ->add(key<Math::Vector3>("acceleration", offsetof(T, acceleration)))
      ->add(key<int>("numPieces", offsetof(T, numPieces)))
      ->add(key<float>("rotationRate", offsetof(T, rotationRate)));
  return cls;
}
#pragma GCC diagnostic pop

void Debris::registerAs(const char* name) {
  Particle::Manipulator::registerAs(name);
  Particle::Spawner::registerAs(name);
  configure(name);
  // Comes after configure, so it works on the direction that configure leaves.
  ParticleEffect::normalizeDirection("Debris", getName(), direction);
}

void Debris::createAll() { ParticleEffect::createAll<Debris>(); }

void Debris::spawn(Particle* p, int32_t, int32_t) {
  float d[3];
  // Shifts each axis by up to half the variance either way: variance 0.2 and a draw of 1 add 0.1.
  for (int k = 0; k < 3; ++k) d[k] = direction[k] + directionVariance * (Particle::random() - 0.5f);
  ParticleEffect::normalizeDrawn(d);
  const float speed = minVelocity + (maxVelocity - minVelocity) * Particle::random();
  for (int k = 0; k < 3; ++k) p->velocity[k] = d[k] * speed;
  p->sizeP = p->sizeS = minSize + (maxSize - minSize) * Particle::random();
  // Whole degrees turned into radians: a draw of 0.5 gives 180.495, cut to 180, about 3.1416.
  p->rotation = static_cast<float>(Math::truncToInt(Particle::random() * 360.99f)) * 0.017453292f;
  p->setSubtexture(static_cast<uint32_t>(ParticleEffect::drawInteger(Particle::random(), 0, numPieces - 1)) & 0xffu);
}

void Debris::manipulate(ParticleArray* array, float dt) {
  const float spin = rotationRate * dt;
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) {
      // Position moves with the old velocity before that changes: velocity 10, acceleration -10
      // and dt 0.1 move it by 1 and leave 9.
      p.position[k] += p.velocity[k] * dt;
      p.velocity[k] += acceleration[k] * dt;
    }
    p.rotation += spin;
  }
}
