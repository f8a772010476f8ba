// A jet of water thrown up at `launchVelocity` and pulled down by `gravity`:
// at the top it spreads once sideways, from `changePoint` down to `minY` its
// sizes and colour run to their end values, and below `minY` it dies.
// Spawner and manipulator.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Fountain : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Spawner, then manipulator registry, then the script.
  void registerAs(const char* name);
  static void createAll();

  // Three draws: the start box's x, y, z.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  // Two draws per particle at its turn.
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Fountain"; }

  Math::Vector3 originRandom{0, 0, 0};
  float minY = 0.0f;
  float startSizeP = 1.0f;
  float startSizeS = 1.0f;
  float endSizeP = 1.0f;
  float endSizeS = 1.0f;
  float gravity = -9.8f;
  float launchVelocity = 1.0f;
  float spreadVelocity = 1.0f;
  float changePoint = 0.0f;
  ColorRGBA8 startColor{255, 255, 255, 255};
  ColorRGBA8 endColor{255, 255, 255, 255};
};
