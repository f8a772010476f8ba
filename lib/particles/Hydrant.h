// A jet of water at constant vertical speeds: up at `upVelocity` until it
// passes `switchHeight`, then at `downVelocity`; after `changeTime` it spreads
// once sideways and its sizes and colour run to their end values; falling, it
// dies below `dieHeight`. Spawner and manipulator.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Hydrant : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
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
  const char* typeName() override { return "Hydrant"; }

  Math::Vector3 originRandom{0, 0, 0};
  float startSizeP = 1.0f;
  float startSizeS = 1.0f;
  float endSizeP = 1.0f;
  float endSizeS = 1.0f;
  // Stored; the hydrant does not fall by it.
  float gravity = -9.8f;
  float upVelocity = 1.0f;
  float downVelocity = 1.0f;
  float spreadVelocity = 1.0f;
  float changeTime = 1.0f;
  ColorRGBA8 startColor{255, 255, 255, 255};
  ColorRGBA8 endColor{255, 255, 255, 255};
  float switchHeight = 1.0f;
  float dieHeight = 0.0f;
};
