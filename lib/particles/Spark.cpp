/*
 * Launches sparks along a jittered direction and ages them through gravity, colour and size. spawn
 * reads `speed`, which has to be set before the system updates, and fixes each spark's velocity
 * once. manipulate then integrates that velocity and works out the look from the spark's age, so a
 * later change of `speed` affects new sparks alone.
 */
#include "lib/particles/Spark.h"

#include <cmath>

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Spark::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Spark::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Spark");
  using ParticleEffect::key;
  using T = Spark;
  cls->add(key<Math::Vector3>("direction", offsetof(T, direction)))
      ->add(key<float>("directionVariance", offsetof(T, directionVariance)))
      ->add(key<float>("minCarVelocityPercentage", offsetof(T, minCarVelocityPercentage)))
      ->add(key<float>("maxCarVelocityPercentage", offsetof(T, maxCarVelocityPercentage)))
      ->add(key<ColorRGBA8>("color1", offsetof(T, color1)))
      ->add(key<ColorRGBA8>("color2", offsetof(T, color2)))
      ->add(key<ColorRGBA8>("color3", offsetof(T, color3)))
      ->add(key<float>("falloff", offsetof(T, falloff)))
      ->add(key<float>("startSize", offsetof(T, startSize)))
      ->add(key<float>("endSize", offsetof(T, endSize)))
      ->add(key<float>("upNudge", offsetof(T, upNudge)))
      ->add(key<float>("gravity", offsetof(T, gravity)))
      ->add(key<float>("killHeight", offsetof(T, killHeight)));
  return cls;
}
#pragma GCC diagnostic pop

void Spark::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  configure(name);
}

void Spark::createAll() { ParticleEffect::createAll<Spark>(); }

void Spark::spawn(Particle* p, int32_t, int32_t) {
  float d[3];
  // The variance is the full width of the jitter on each axis: 0.4 moves a component by up to 0.2
  // either way.
  for (int k = 0; k < 3; ++k) d[k] = direction[k] + directionVariance * (Particle::random() - 0.5f);
  // A zero vector can't be normalized, so it is replaced by the x axis instead of dividing by 0.
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) {
    d[0] = 1.0f;
  } else {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c /= length;
  }
  const float r4 = Particle::random();
  // The percentages are used as plain fractions: 0.2 to 0.5 with r4 = 0.5 at speed 20 gives 0.35 *
  // 20 = 7.
  const float s = (minCarVelocityPercentage + (maxCarVelocityPercentage - minCarVelocityPercentage) * r4) * speed;
  const float r5 = Particle::random();
  p->velocity[0] = d[0] * s;
  // The nudge is added after scaling, so it doesn't depend on the speed and still lifts a spark at
  // speed 0.
  p->velocity[1] = d[1] * s + upNudge * r5;
  p->velocity[2] = d[2] * s;
  p->colour = color1;
  p->sizeP = p->sizeS = startSize;
}

void Spark::manipulate(ParticleArray* array, float dt) {
  const float g = gravity * dt;
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
    p.velocity[1] += g;
    // With the default of 0 a spark dies as soon as it starts to descend; a negative value lets it
    // fall for a while.
    if (p.velocity[1] < killHeight) {
      p.setAlive(false);
      continue;
    }
    const float t = p.age / p.lifetime;
    // The colour runs in two segments that meet at color2. With a falloff of 0.5, t = 0.75 gives
    // 0.25 / 0.5, halfway from color2 to color3. A falloff of 0 skips this branch, and with it the
    // division by 0.
    if (t < falloff) {
      p.colour = ParticleEffect::blend(color1, color2, t / falloff);
    } else if (falloff != 1.0f) {
      p.colour = ParticleEffect::blend(color2, color3, (t - falloff) / (1.0f - falloff));
    }
    // A falloff of 1 has no second segment: the colour stays as it is.
    p.sizeP = p.sizeS = startSize + (endSize - startSize) * t;
  }
}
