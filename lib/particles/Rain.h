// Rain in front of one player's camera: drops start in a random direction
// inside the horizontal field of view, at a random depth between a near and a
// far distance and a random height between the floor and the view's upper
// edge; they fall at a constant velocity and die below the floor. The spawn
// rate follows the ground area of that slice of the view; the streaks tilt and
// lengthen with the car's speed. Manipulator, spawner and system manipulator;
// the player writes the camera and car inputs every frame.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Behaviours.h"

class RainCommon;

class Rain : public ConfigObject,
             public Particle::Manipulator,
             public Particle::Spawner,
             public Particle::SystemManipulator {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }
  // Keeps the shared settings, enters the manipulator, spawner and system
  // manipulator registries, then configures from the script.
  void registerAs(const char* name, RainCommon* common);

  // An angle of 0 or less is reported, naming the object, and the last one kept.
  void setHorizontalFov(float angle);
  // Also the sine of the view's upper edge, from `cameraDirection`.
  void setVerticalFov(float angle);

  // The depths, the rate and the streak axes; before the system spawns.
  void manipulateSystem(Particle::System* system, float dt) override;
  // Four draws: the direction, the depth, the height, the streak length.
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  void manipulate(ParticleArray* array, float dt) override;
  const char* typeName() override { return "Rain"; }

  // Keys, in the class's order.
  float baseSpawnRate = 100.0f;
  float spawnRateSpeedMultiplier = 0.0f;
  Math::Vector3 cameraDirection{0, 0, 0};
  Math::Vector3 carVelocity{0, 0, 0};
  float carSpeed = 0.0f;
  float minDepth = 1.0f;
  float minDepthSpeedMultiplier = 0.0f;
  float maxDepth = 10.0f;
  float maxDepthSpeedMultiplier = 0.0f;
  float downVelocity = -1.0f;
  float minY = 0.0f;
  float maxBend = 1.0f;
  float bendScale = 0.01f;
  float speedScale = 0.0f;
  float minLength = 0.1f;
  float maxLength = 0.4f;
  float speedLengthMultiplier = 0.0f;

  // Written by the player, or kept here.
  float horizontalFov = 1.5707964f;
  float verticalFov = 0.0f;
  float headingLead = 0.0f;
  Math::Vector3 positionLead{0, 0, 0};
  float topSine = 0.0f;
  float absSpeed = 0.0f;
  float nearDepth = 0.0f;
  float farDepth = 0.0f;
  RainCommon* rainCommon = nullptr;
  float depthPush = 0.0f;
  int32_t dontClip = 0;
};
