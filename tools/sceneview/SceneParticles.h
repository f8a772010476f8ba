// The particle steps the scene host plays: the effects before any system,
// the game object's static systems, collision pool and particle triggers
// (DRAV's set-up step), and a player's rain and splash systems when the
// script defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/DRAV.h"
#include "game/RainSystems.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Particle.h"
#include "lib/util/Containers.h"

namespace Sceno {
class Static;
class Trigger;
}

namespace sceneview {

using ::ParticleTriggerList;
using ::ParticleTriggerRecord;
using ::trackingMode;

class SceneParticles {
 public:
  // Particle::createEffects: before any system.
  void createEffects();
  // The static systems, the pool and one template per particle trigger, bound
  // to the scene triggers its name matches; the game object in its demo
  // mode (an effect per record at a trigger, glass breaking at any time).
  void makeSystems();
  // Rain_<player> and RainSplash_<player> when the script defines them; the
  // exclusion rectangles from the boxes of every loaded geometry. False when
  // there is no rain.
  bool makeRain(const std::string& player);
  void updateRain(const RainFrame& frame) { rain_.moveRain(frame); }
  // The game object's pool (DRAV::acquireParticleSystem).
  Particle::System* acquire(const void* owner, const ParticleTriggerRecord* record);

  // The viewer's frame step (ALWAYS systems); a view queues every enabled
  // system with DRAV::queueParticleSystems.
  void advance(float dt);

  // The game object whose keys and systems these are.
  const DRAV& keys() const { return *DRAV::instance(); }
  const rt::vector<Particle::System*>& staticSystems() const { return DRAV::instance()->staticSystems; }
  using Slot = DRAV::ParticleSlot;
  const rt::vector<Slot>& pool() const { return DRAV::instance()->particlePool; }
  Particle::System* rainSystem() const { return rain_.rainSystem; }
  Particle::System* splashSystem() const { return rain_.splashSystem; }
  Rain* rain() const { return rain_.rain; }
  int boundTriggers() const { return DRAV::instance()->boundParticleTriggers; }
  using GlassGroup = DRAV::GlassGroup;
  const GlassGroup* glassGroup(std::size_t record) const { return DRAV::instance()->glassGroup(record); }

 private:
  RainSystems rain_;
};

}  // namespace sceneview

