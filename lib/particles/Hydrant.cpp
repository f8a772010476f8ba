/*
 * Moves a jet by two separate tests: age decides the spreading, sizes and colour, while height
 * decides the vertical speed and death. spawn starts the particle through startJet, and manipulate
 * works out the phase at each step from its age, velocity and position, so nothing else is stored.
 * The vertical speed changes only at the switch, since no acceleration is applied.
 */
#include "lib/particles/Hydrant.h"

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Hydrant::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Hydrant::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Hydrant");
  using ParticleEffect::key;
  using T = Hydrant;
  cls->add(key<Math::Vector3>("originRandom", offsetof(T, originRandom)))
      ->add(key<float>("startSizeP", offsetof(T, startSizeP)))
      ->add(key<float>("startSizeS", offsetof(T, startSizeS)))
      ->add(key<float>("endSizeP", offsetof(T, endSizeP)))
      ->add(key<float>("endSizeS", offsetof(T, endSizeS)))
      ->add(key<float>("gravity", offsetof(T, gravity)))
      ->add(key<float>("upVelocity", offsetof(T, upVelocity)))
      ->add(key<float>("downVelocity", offsetof(T, downVelocity)))
      ->add(key<float>("spreadVelocity", offsetof(T, spreadVelocity)))
      ->add(key<float>("changeTime", offsetof(T, changeTime)))
      ->add(key<ColorRGBA8>("startColor", offsetof(T, startColor)))
      ->add(key<ColorRGBA8>("endColor", offsetof(T, endColor)))
      ->add(key<float>("switchHeight", offsetof(T, switchHeight)))
      ->add(key<float>("dieHeight", offsetof(T, dieHeight)));
  return cls;
}
#pragma GCC diagnostic pop

void Hydrant::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  configure(name);
}

void Hydrant::createAll() { ParticleEffect::createAll<Hydrant>(); }

void Hydrant::spawn(Particle* p, int32_t, int32_t) {
  ParticleEffect::startJet(*p, originRandom, startSizeP, startSizeS, upVelocity);
}

void Hydrant::manipulate(ParticleArray* array, float dt) {
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
    // Until then the sizes stay as spawn set them and the colour as the particle arrived with it.
    if (p.age > changeTime) {
      ParticleEffect::spreadJet(p, spreadVelocity);
      // A life that ends at the turn has no change to spread over: the end values.
      const float span = p.lifetime - changeTime;
      const float t = span != 0.0f ? (p.age - changeTime) / span : 1.0f;
      // With changeTime 1 and lifetime 5, an age of 3 gives t = 0.5.
      p.sizeP = startSizeP + (endSizeP - startSizeP) * t;
      p.sizeS = startSizeS + (endSizeS - startSizeS) * t;
      p.colour = ParticleEffect::blend(startColor, endColor, t);
    }
    // The speed is set at once, not eased. `downVelocity` is used with its sign, so it has to be
    // negative for the particle to fall; this test then no longer matches.
    if (p.velocity[1] > 0.0f && p.position[1] > switchHeight) p.velocity[1] = downVelocity;
    // Reads the velocity after a possible switch. A jet that starts below `dieHeight` survives its
    // rise because only falling particles are tested.
    if (p.velocity[1] < 0.0f && p.position[1] < dieHeight) p.setAlive(false);
  }
}
