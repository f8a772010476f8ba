// A vertical pane that shatters: each shard starts at a random point of the
// pane and flies out on the side the system's default velocity points to;
// shards from the middle and the bottom edge are fast, small and spin hard,
// those from the upper corners slow and large. Spawner and manipulator.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Glass : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Spawner, then manipulator registry, then the script. Equal end points are
  // reported and both go back to their defaults.
  void registerAs(const char* name);
  static void createAll();

  // Twelve draws: the point along and up the pane, four disturbances of the
  // normal, the upward boost, the two sizes, the rotation, the axis, the
  // picture.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Glass"; }

  Math::Vector3 leftPoint{0, 0, 0};
  Math::Vector3 rightPoint{0, 0, 0};
  float height = 0.0f;
  float velPerturb = 0.0f;
  float minVelocity = 1.0f;
  float maxVelocity = 5.0f;
  float minBaseVelocity = 0.0f;
  float maxBaseVelocity = 0.0f;
  float yBoost = 0.0f;
  float minSize = 0.0f;
  float maxSize = 1.0f;
  float minRotationVelocity = 0.0f;
  float maxRotationVelocity = 0.0f;
  Math::Vector3 gravity{0, -9.8f, 0};
  int32_t numSubTextures = 1;
};
