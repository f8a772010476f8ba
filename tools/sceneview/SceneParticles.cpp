#include "tools/sceneview/SceneParticles.h"

#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Rain.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/RainSplash.h"
#include "lib/particles/System.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/util/ErrorStream.h"

namespace {

constexpr int32_t kSlots = 50;

ParticleArray* makeArray(const char* name) {
  auto* array = new ParticleArray;
  array->init(name, kSlots);
  return array;
}

// Whether the script has a "System" object of the name.
bool scriptDefinesSystem(const std::string& name) {
  for (Scope* instance : Particle::System::describe()->getInstances())
    if (instance->nameMatches(name.c_str())) return true;
  return false;
}

}  // namespace

namespace sceneview {

void SceneParticles::createEffects() { Particle::createEffects(); }

void SceneParticles::makeSystems() {
  DRAV::instance()->effectsDemo = true;
  DRAV::instance()->setUpParticles();
}

Particle::System* SceneParticles::acquire(const void* owner, const ParticleTriggerRecord* record) {
  return DRAV::instance()->acquireParticleSystem(owner, record);
}

bool SceneParticles::makeRain(const std::string& player) {
  const std::string rainName = "Rain_" + player, splashName = "RainSplash_" + player;
  if (!scriptDefinesSystem(rainName)) return false;
  rainCommon_ = new RainCommon;
  Array<Geometry*>& geometries = Base<Geometry>::instances;
  FastMatcher matcher(geometries.size() > 0 ? geometries.size() : 1);
  for (Geometry* g : geometries) matcher.add(g->getName(), g);
  matcher.sort();
  rainCommon_->noSpawnObjects(matcher);

  rainSystem_ = new Particle::System;
  rainSystem_->init(rainName.c_str(), makeArray(rainName.c_str()));
  rainSystem_->movable.enabled = true;
  rainSystem_->autoUpdate = Particle::System::ALWAYS;
  rain_ = new Rain;
  rain_->registerAs(rainName.c_str(), rainCommon_);
  rainSystem_->addManipulator(rain_);
  rainSystem_->addSpawner(rain_);
  rainSystem_->addSystemManipulator(rain_);
  if (!scriptDefinesSystem(splashName)) return true;
  splashSystem_ = new Particle::System;
  splashSystem_->init(splashName.c_str(), makeArray(splashName.c_str()));
  splashSystem_->movable.enabled = true;
  splashSystem_->autoUpdate = Particle::System::ALWAYS;
  splash_ = new RainSplash;
  splash_->registerAs(splashName.c_str(), rainCommon_);
  splashSystem_->addManipulator(splash_);
  splashSystem_->addSpawner(splash_);
  return true;
}

void SceneParticles::updateRain(const RainView& v) {
  if (!rainSystem_) return;
  rainSystem_->defaultPosition = v.cameraPosition;
  rainSystem_->setClipCenter(v.cameraPosition);
  rainSystem_->defaultAxis = Particle::AXIS_FREE;
  rainSystem_->enableBillboarding = true;
  rainSystem_->enableSpawning = v.emitRain;
  rain_->dontClip = v.dontClip ? 1 : 0;
  rain_->cameraDirection = v.cameraDirection;
  rain_->setHorizontalFov(v.horizontalFov);
  rain_->setVerticalFov(v.verticalFov);
  rain_->carVelocity = v.carVelocity;
  rain_->carSpeed = v.carSpeed;
  // The floor relative to the system's own node.
  rain_->minY = v.groundHeight - rainSystem_->movable.worldMatrix.m[13];
  if (!splashSystem_) return;
  const Math::Vector3 at(v.cameraPosition.x, v.groundHeight + 0.05f, v.cameraPosition.z);
  splashSystem_->defaultPosition = at;
  splashSystem_->setClipCenter(at);
  splashSystem_->enableSpawning = v.emitSplash;
  splash_->dontClip = v.dontClip ? 1 : 0;
  splash_->cameraDirection = v.cameraDirection;
  splash_->horizontalFov = v.horizontalFov;
}

void SceneParticles::advance(float dt) { Particle::System::updateAll(dt); }

}  // namespace sceneview
