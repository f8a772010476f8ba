// The spray thrown off a wheel: speed and life grow with the wheel's rolling
// speed, a per-axis gravity pulls and brakes the particles, sizes and colours
// follow the particle's age. Spawner, manipulator and system manipulator in
// one; the owner writes `wheelSpeed` and `carVelocity` every step.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class TireSpray : public ConfigObject,
                  public Particle::Manipulator,
                  public Particle::Spawner,
                  public Particle::SystemManipulator {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Spawner, manipulator, system manipulator registries, then the script.
  void registerAs(const char* name);
  static void createAll();

  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  void manipulateSystem(Particle::System* system, float dt) override;
  const char* typeName() override { return "TireSpray"; }

  float getWheelSpeed() const { return wheelSpeed; }
  void setWheelSpeed(float s) { wheelSpeed = s; }
  const Math::Vector3& getCarVelocity() const { return carVelocity; }
  void setCarVelocity(const Math::Vector3& v) { carVelocity = v; }
  bool getRightSide() const { return rightSide; }
  void setRightSide(bool on) { rightSide = on; }

  Math::Vector3 minOriginOffset{0, 0, 0};
  Math::Vector3 maxOriginOffset{0, 0, 0};
  float minLifetime = 0.5f;
  float maxLifetime = 0.5f;
  float minLifetimeSpeedMultiplier = 0.0f;
  float maxLifetimeSpeedMultiplier = 0.0f;
  float startSize = 1.0f;
  float endSize = 1.0f;
  float startSizeSpeedMultiplier = 0.0f;
  float endSizeSpeedMultiplier = 0.0f;
  float sizeVariance = 0.0f;
  float initialVelocityMultiplier = 0.0f;
  float realVelocityMultiplier = 0.0f;
  ColorRGBA8 startColor{255, 255, 255, 255};
  ColorRGBA8 endColor{255, 255, 255, 255};
  ColorRGBA8 fadeColor{255, 255, 255, 255};
  float fadeTime = 1.0f;
  Math::Vector3 minSprayVelocity{0, 0, 0};
  Math::Vector3 maxSprayVelocity{0, 0, 0};
  Math::Vector3 minSpeedMultiplier{0, 0, 0};
  Math::Vector3 maxSpeedMultiplier{0, 0, 0};
  bool rightSide = false;
  float baseSpawnRate = 10.0f;
  float spawnRateSpeedMultiplier = 0.0f;
  Math::Vector3 gravity{0, 0, 0};

  // Inputs.
  float wheelSpeed = 0.0f;
  Math::Vector3 carVelocity{0, 0, 0};
};
