// A burst out of a small box around an offset from the system's position: a
// share of the particles leaves along `direction` with a spread, the rest in
// random directions, at a per-axis speed with one random variation, keeping a
// part of the system's default velocity; then one constant acceleration.
// Manipulator and spawner.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Explosion : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Manipulator, then spawner registry, then the script; `direction` is then
  // scaled to length 1 (a zero one is reported and (0, 0, 1) kept).
  void registerAs(const char* name);
  static void createAll();

  // Eight draws: the offset's x, y, z, the choice of direction, the
  // direction's x, y, z, the speed variation.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  // The vector unit's Euler step (position by the old velocity, then the
  // velocity by the acceleration), in plain code.
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Explosion"; }

  Math::Vector3 originRandom{0, 0, 0};
  Math::Vector3 originOffset{0, 0, 0};
  float initialVelocityPercent = 0.0f;
  Math::Vector3 direction{0, 0, 1};
  float directionPercentage = 1.0f;
  float directionVariance = 0.0f;
  Math::Vector3 velocity{1, 1, 1};
  float velocityVariance = 0.0f;
  Math::Vector3 acceleration{0, 0, 0};
};
