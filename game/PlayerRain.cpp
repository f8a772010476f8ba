// A player's rain: drops falling in front of its camera and splashes on the
// road round it, where the followed car's track section lets them fall.
#include <string>

#include "game/Player.h"
#include "game/PlayerCar.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Rain.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/RainSplash.h"
#include "lib/particles/System.h"
#include "lib/viewer/View.h"

namespace {

constexpr int32_t kRainParticles = 50;
// Camera motion per frame to per second at the rain's rate.
constexpr float kMotionScale = 6.0f;
constexpr float kSplashLift = 0.05f;

bool scriptDefinesSystem(const std::string& name) {
  for (Scope* instance : Particle::System::describe()->getInstances())
    if (instance->nameMatches(name.c_str())) return true;
  return false;
}

// A system of its own array, advanced every frame, drawn only in `view`.
Particle::System* makeSystem(const std::string& name, View* view) {
  auto* array = new ParticleArray();
  array->init(name.c_str(), kRainParticles);
  auto* system = new Particle::System();
  system->init(name.c_str(), array);
  system->movable.enabled = true;
  system->autoUpdate = Particle::System::ALWAYS;
  system->movable.onlyInView = view;
  return system;
}

void deleteSystem(Particle::System* system) {
  if (!system) return;
  ParticleArray* array = system->array;
  delete system;
  delete array;
}

}  // namespace

void Player::initRain(FastMatcher* geometries) {
  const std::string rainName = "Rain_" + std::string(getName().c_str());
  const std::string splashName = "RainSplash_" + std::string(getName().c_str());
  if (!scriptDefinesSystem(rainName)) return;
  rainCommon = new RainCommon();
  if (geometries) rainCommon->noSpawnObjects(*geometries);
  rainSystem = makeSystem(rainName, view);
  rain = new Rain();
  rain->registerAs(rainName.c_str(), rainCommon);
  rainSystem->addManipulator(rain);
  rainSystem->addSpawner(rain);
  rainSystem->addSystemManipulator(rain);
  splashSystem = makeSystem(splashName, view);
  splash = new RainSplash();
  splash->registerAs(splashName.c_str(), rainCommon);
  splashSystem->addManipulator(splash);
  splashSystem->addSpawner(splash);
}

void Player::deleteRain() {
  deleteSystem(rainSystem);
  deleteSystem(splashSystem);
  delete rain;
  delete splash;
  delete rainCommon;
  rainSystem = splashSystem = nullptr;
  rain = nullptr;
  splash = nullptr;
  rainCommon = nullptr;
}

void Player::updateRain(bool directorFrame, const Math::Vector3& p, const Math::Vector3& d, float heading, float fov,
                        float vfov) {
  if (!rainSystem) return;
  PlayerCar* followed = car->playingBack() ? targetCar : car;
  const SectionProperties* section = followed->section();
  const bool emitRain = section && section->emitRain;
  const bool emitSplash = section && section->emitRainSplash;
  const bool dontClip = section && section->dontClipRain;

  float ground = 0.0f;
  const bool splashOn = followed->groundHeight(ground);
  const Math::Vector3 splashAt(p.x, ground + kSplashLift, p.z);
  if (splashOn) rain->minY = ground - rainSystem->movable.worldMatrix.m[13];
  rainSystem->enableSpawning = emitRain;
  splashSystem->enableSpawning = emitSplash && splashOn;
  rain->dontClip = splash->dontClip = dontClip ? 1 : 0;

  const Math::Vector3 zero(0.0f, 0.0f, 0.0f);
  if (directorFrame || resetRain) {
    rain->carVelocity = zero;
    rain->carSpeed = 0.0f;
    rain->positionLead = cameraCut ? zero : (p - lastCameraPosition) * kMotionScale;
    rain->headingLead = cameraCut ? 0.0f : (heading - lastCameraHeading) * kMotionScale;
  } else {
    rain->carVelocity = followed->velocity();
    rain->carSpeed = followed->forwardSpeed();
    rain->positionLead = zero;
    rain->headingLead = 0.0f;
  }

  rainSystem->enableBillboarding = true;
  rainSystem->defaultAxis = Particle::AXIS_FREE;
  rainSystem->setClipCenter(p);
  rainSystem->defaultPosition = p;
  rain->cameraDirection = d;
  rain->setHorizontalFov(fov);
  rain->setVerticalFov(vfov);

  if (!splashOn) return;
  splash->cameraDirection = d;
  splash->horizontalFov = fov;
  splashSystem->setClipCenter(splashAt);
  splashSystem->defaultPosition = splashAt;
}
