// Pieces thrown out in a cone around `direction`: a random speed, size,
// whole-degree starting rotation and piece picture each, then a constant
// acceleration and a fixed spin. Manipulator and spawner.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Debris : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Manipulator, then spawner registry, then the script; `direction` is then
  // scaled to length 1 (a zero one is reported and (0, 0, 1) kept).
  void registerAs(const char* name);
  static void createAll();

  // Seven draws: the direction's x, y, z, the speed, the size, the rotation,
  // the piece.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Debris"; }

  float minSize = 1.0f;
  float maxSize = 1.0f;
  Math::Vector3 direction{0, 0, 1};
  float directionVariance = 0.0f;
  float minVelocity = 1.0f;
  float maxVelocity = 1.0f;
  Math::Vector3 acceleration{0, 0, 0};
  int32_t numPieces = 4;
  float rotationRate = 0.0f;
};
