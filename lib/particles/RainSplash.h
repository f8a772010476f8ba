// Splashes of the rain on the road in front of a player's camera: on a plane
// at the system's height, in a random direction inside the horizontal field
// of view and at a random distance; they stay put and, over their short life,
// grow and change colour. They avoid the rain's exclusion rectangles.
// Manipulator and spawner.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class RainCommon;

class RainSplash : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Manipulator, then spawner registry, then the script; keeps the shared
  // settings.
  void registerAs(const char* name, RainCommon* common);

  // Three draws: the direction, the distance, the lifetime.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "RainSplash"; }

  Math::Vector3 cameraDirection{0, 0, 0};
  float minDepth = 1.0f;
  float maxDepth = 10.0f;
  float minLifetime = 0.1f;
  float maxLifetime = 0.5f;
  float startSize = 0.0f;
  float endSize = 1.0f;
  ColorRGBA8 startColor{255, 255, 255, 255};
  ColorRGBA8 endColor{255, 255, 255, 255};

  // Written by the player.
  float horizontalFov = 0.0f;
  RainCommon* rainCommon = nullptr;
  float depthPush = 0.0f;
  int32_t dontClip = 0;
};
