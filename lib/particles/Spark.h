// Sparks of a scrape: they leave along `direction` at a fraction of `speed`
// with a random upward nudge, fall, pass through three colours and die once
// their vertical velocity drops below `killHeight`. Spawner and manipulator.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class Spark : public ConfigObject, public Particle::Manipulator, public Particle::Spawner {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  void registerAs(const char* name);
  static void createAll();

  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Spark"; }

  Math::Vector3 direction{0, 0, 0};
  float directionVariance = 0.0f;
  float minCarVelocityPercentage = 0.0f;
  float maxCarVelocityPercentage = 0.0f;
  ColorRGBA8 color1{255, 255, 255, 255};
  ColorRGBA8 color2{255, 255, 255, 255};
  ColorRGBA8 color3{255, 255, 255, 255};
  float falloff = 0.5f;
  float startSize = 0.0f;
  float endSize = 1.0f;
  float upNudge = 0.0f;
  float gravity = -9.8f;
  float killHeight = 0.0f;

  // Input: the car's forward speed.
  float speed = 0.0f;
};
