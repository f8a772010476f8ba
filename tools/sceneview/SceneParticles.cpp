/*
 * Passes the scene host's particle steps on to the DRAV singleton, which holds the static systems
 * and the pool, and to the rain member, the only state kept here.
 */
#include "tools/sceneview/SceneParticles.h"

#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/particles/System.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/util/ErrorStream.h"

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
  Array<Geometry*>& geometries = Base<Geometry>::instances;
  // The size passed is never zero: with no geometries loaded it is 1 and the matcher stays empty.
  // The names are sorted once, after the last has been added and before the rain uses them.
  FastMatcher matcher(geometries.size() > 0 ? geometries.size() : 1);
  for (Geometry* g : geometries) matcher.add(g->getName(), g);
  matcher.sort();
  return rain_.makeRain(player, &matcher, nullptr);
}

void SceneParticles::advance(float dt) { Particle::System::updateAll(dt); }

}  // namespace sceneview
