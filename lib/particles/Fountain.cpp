/*
 * Runs a jet whose phase is read from the particle itself, with no extra state. spawn sends it
 * straight up through startJet; while the vertical velocity is 0 or more, manipulate only moves it
 * and applies gravity. Once that velocity is negative, the particle also spreads, may die, and
 * takes its sizes and colour from its height, not its age.
 */
#include "lib/particles/Fountain.h"

#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Fountain::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Fountain::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Fountain");
  using ParticleEffect::key;
  using T = Fountain;
  cls->add(key<Math::Vector3>("originRandom", offsetof(T, originRandom)))
      ->add(key<float>("minY", offsetof(T, minY)))
      ->add(key<float>("startSizeP", offsetof(T, startSizeP)))
      ->add(key<float>("startSizeS", offsetof(T, startSizeS)))
      ->add(key<float>("endSizeP", offsetof(T, endSizeP)))
      ->add(key<float>("endSizeS", offsetof(T, endSizeS)))
      ->add(key<float>("gravity", offsetof(T, gravity)))
      ->add(key<float>("launchVelocity", offsetof(T, launchVelocity)))
      ->add(key<float>("spreadVelocity", offsetof(T, spreadVelocity)))
      ->add(key<float>("changePoint", offsetof(T, changePoint)))
      ->add(key<ColorRGBA8>("startColor", offsetof(T, startColor)))
      ->add(key<ColorRGBA8>("endColor", offsetof(T, endColor)));
  return cls;
}
#pragma GCC diagnostic pop

void Fountain::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  configure(name);
}

void Fountain::createAll() { ParticleEffect::createAll<Fountain>(); }

void Fountain::spawn(Particle* p, int32_t, int32_t) {
  ParticleEffect::startJet(*p, originRandom, startSizeP, startSizeS, launchVelocity);
}

void Fountain::manipulate(ParticleArray* array, float dt) {
  const float band = changePoint - minY;
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * dt;
    // Gravity is added as it stands, so it has to be negative to pull down; at 0 or more, a jet
    // launched upwards never reaches the code below.
    p.velocity[1] += gravity * dt;
    if (p.velocity[1] >= 0.0f) continue;
    ParticleEffect::spreadJet(p, spreadVelocity);
    // Tested before the blend, so a killed particle keeps its last sizes and colour, and with
    // changePoint above minY t cannot pass 1.
    if (p.position[1] < minY) {
      p.setAlive(false);
      continue;
    }
    // A band of no height: the start values until the floor.
    const float t = band != 0.0f ? (changePoint - p.position[1]) / band : 0.0f;
    // With changePoint 2 and minY 0, a height of 0.5 gives t = 0.75; a size running from 1 to 3
    // then stands at 2.5.
    p.sizeP = startSizeP + (endSizeP - startSizeP) * t;
    p.sizeS = startSizeS + (endSizeS - startSizeS) * t;
    p.colour = ParticleEffect::blend(startColor, endColor, t);
  }
}
