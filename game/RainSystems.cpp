/*
 * Builds, moves and frees the rain round one camera. makeRain creates two particle systems, drops
 * and splashes, whose manipulators share one RainCommon; moveRain then carries each frame's
 * camera, car motion and ground into them. The members are made together and cleared together, so
 * a null rainSystem stands for no rain at all.
 */
#include "game/RainSystems.h"

#include <cstdint>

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
constexpr float kSplashLift = 0.05f;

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

// The array pointer is read out first because it is reached through the system; the array goes
// last, so it outlives the system that uses it.
void deleteSystem(Particle::System* system) {
  if (!system) return;
  ParticleArray* array = system->array;
  delete system;
  delete array;
}

}  // namespace

bool RainSystems::scriptDefines(const std::string& system) {
  for (Scope* instance : Particle::System::describe()->getInstances())
    if (instance->nameMatches(system.c_str())) return true;
  return false;
}

bool RainSystems::makeRain(const std::string& name, FastMatcher* geometries, View* view) {
  const std::string rainName = "Rain_" + name;
  const std::string splashName = "RainSplash_" + name;
  // Only the rain's own name is tested; the splash system is made along with it whether or not the
  // script names one. Returning here leaves the members null, which moveRain takes as nothing to
  // do.
  if (!scriptDefines(rainName)) return false;
  rainCommon = new RainCommon();
  if (geometries) rainCommon->noSpawnObjects(*geometries);
  rainSystem = makeSystem(rainName, view);
  rain = new Rain();
  rain->registerAs(rainName.c_str(), rainCommon);
  // One Rain object fills three roles in its system, yet it stays owned by this class and is
  // deleted once, in deleteRain.
  rainSystem->addManipulator(rain);
  rainSystem->addSpawner(rain);
  rainSystem->addSystemManipulator(rain);
  splashSystem = makeSystem(splashName, view);
  splash = new RainSplash();
  splash->registerAs(splashName.c_str(), rainCommon);
  splashSystem->addManipulator(splash);
  splashSystem->addSpawner(splash);
  return true;
}

// The systems go first because they hold pointers to rain and splash, and rainCommon goes last
// because both were registered with it. Clearing the pointers lets the destructor call this again
// after an explicit call.
void RainSystems::deleteRain() {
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

void RainSystems::moveRain(const RainFrame& f) {
  if (!rainSystem) return;
  const Math::Vector3& p = f.cameraPosition;
  // The floor relative to the system's own node.
  if (f.onGround) rain->minY = f.groundHeight - rainSystem->movable.worldMatrix.m[13];
  rainSystem->enableSpawning = f.emitRain;
  splashSystem->enableSpawning = f.emitSplash && f.onGround;
  rain->dontClip = splash->dontClip = f.dontClip ? 1 : 0;
  rain->carVelocity = f.carVelocity;
  rain->carSpeed = f.carSpeed;
  rain->positionLead = f.positionLead;
  rain->headingLead = f.headingLead;

  rainSystem->enableBillboarding = true;
  rainSystem->defaultAxis = Particle::AXIS_FREE;
  rainSystem->setClipCenter(p);
  rainSystem->defaultPosition = p;
  rain->cameraDirection = f.cameraDirection;
  rain->setHorizontalFov(f.horizontalFov);
  rain->setVerticalFov(f.verticalFov);

  // Spawning of splashes is already off at this point, so without ground their system just keeps
  // its last place.
  if (!f.onGround) return;
  const Math::Vector3 splashAt(p.x, f.groundHeight + kSplashLift, p.z);
  splash->cameraDirection = f.cameraDirection;
  splash->horizontalFov = f.horizontalFov;
  splashSystem->setClipCenter(splashAt);
  splashSystem->defaultPosition = splashAt;
}
