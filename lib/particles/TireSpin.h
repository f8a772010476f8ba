// The smoke a spinning or sliding wheel throws: strength, size and velocity
// factors written by the owner each step scale the new particles; the live
// ones move, grow and fade. Spawner, manipulator and system manipulator in one.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class TireSpin : public ConfigObject,
                 public Particle::Manipulator,
                 public Particle::Spawner,
                 public Particle::SystemManipulator {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  void registerAs(const char* name);
  static void createAll();

  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  void manipulateSystem(Particle::System* system, float dt) override;
  const char* typeName() override { return "TireSpin"; }

  Math::Vector3 minOriginOffset{0, 0, 0};
  Math::Vector3 maxOriginOffset{0, 0, 0};
  Math::Vector3 minVelocity{0, 0, 0};
  Math::Vector3 maxVelocity{0, 0, 0};
  float minLifetime = 0.5f;
  float maxLifetime = 0.5f;
  float minEffectLifetime = 0.0f;
  float maxEffectLifetime = 0.0f;
  float startSize = 1.0f;
  float endSize = 1.0f;
  float speedSize = 0.0f;
  ColorRGBA8 startColor{255, 255, 255, 255};
  ColorRGBA8 endColor{255, 255, 255, 255};
  ColorRGBA8 fadeColor{255, 255, 255, 255};
  float fadeTime = 1.0f;
  float baseSpawnRate = 10.0f;
  float effectSpawnRate = 0.0f;
  Math::Vector3 gravity{0, 0, 0};

  // Inputs.
  float amount = 0.0f;
  float sizeFactor = 0.0f;
  float velocityFactor = 1.0f;
};
