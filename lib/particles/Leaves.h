// Leaves falling over a square around an offset from the system's position:
// each drifts with a randomly scaled copy of the system's default velocity,
// spins at a random speed either way, and dies below `minY`. Spawner and
// manipulator.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Leaves : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Spawner, then manipulator registry, then the script.
  void registerAs(const char* name);
  static void createAll();

  // Six draws: the square's x and z, the speed scale, the rotation, the spin,
  // the spin's sign (an even integer draw negates it).
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Leaves"; }

  Math::Vector3 originOffset{0, 0, 0};
  float velocityVariance = 0.0f;
  float radius = 3.0f;
  float minRotSpeed = 0.0f;
  float maxRotSpeed = 0.0f;
  float minY = 0.0f;
};
