// The game's particle steps as the scene host plays them until the game
// module exists: the effects before any system, the static systems of the
// game object's `staticParticleSystems`, a pool of collision systems that a
// fired particle trigger dresses with its template's settings, and a player's
// rain and splash systems when the script defines them. The keys are the game
// object's ("DRAV", script object "drav").
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/math/Vector3.h"
#include "lib/particles/Particle.h"
#include "lib/util/Containers.h"

class GroupCollisionData;
class ParticleArray;
class Rain;
class RainCommon;
class RainSplash;
namespace Lumo {
class RenderState;
}
namespace Sceno {
class Trigger;
}

namespace sceneview {

// One element of `particleTriggers`: the trigger pattern, the system whose
// settings a fired effect copies, the tracking mode's name, the effect, the
// inherit-velocity flag.
struct ParticleTriggerRecord {
  rt::string name, systemName, trackingName, effect;
  int32_t inheritVelocity = 0;
};
using ParticleTriggerList = rt::vector<ParticleTriggerRecord>;

class GameParticleKeys : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  rt::vector<rt::string> staticParticleSystems;
  ParticleTriggerList particleTriggers;
  int32_t maxCollisionParticleSystems = 0;
};

class SceneParticles {
 public:
  // What the player writes into its rain each frame.
  struct RainView {
    Math::Vector3 cameraPosition, cameraDirection;
    float horizontalFov = 1.5707964f, verticalFov = 1.0f;
    Math::Vector3 carVelocity;
    float carSpeed = 0.0f;
    float groundHeight = 0.0f;
    bool emitRain = true, emitSplash = true, dontClip = false;
  };

  // Particle::createEffects: before any system.
  void createEffects();
  // The static systems, the pool and one template per particle trigger, bound
  // to the scene triggers its name matches.
  void makeSystems();
  // Rain_<player> and RainSplash_<player> when the script defines them; the
  // exclusion rectangles from the boxes of every loaded geometry. False when
  // there is no rain.
  bool makeRain(const std::string& player);
  void updateRain(const RainView& view);
  // A free (finished) pooled system, else the least recently used; null for
  // an empty pool or when the owner's effect still runs.
  Particle::System* acquire(const void* owner, const ParticleTriggerRecord* record);
  // The second listener of a bound trigger: a pooled system copies the
  // record's template and is placed at the trigger's centre.
  static void onParticleTrigger(int value, void* binding, GroupCollisionData& query, Sceno::Trigger* trigger);

  // The viewer's frame step (ALWAYS systems) and a view's queueing of every
  // enabled system.
  void advance(float dt);
  void queue(Lumo::RenderState& rs);

  const GameParticleKeys& keys() const { return keys_; }
  const std::vector<Particle::System*>& staticSystems() const { return static_; }
  struct Slot {
    const void* owner = nullptr;
    Particle::System* system = nullptr;
    const ParticleTriggerRecord* record = nullptr;
  };
  const std::vector<Slot>& pool() const { return pool_; }
  Particle::System* rainSystem() const { return rainSystem_; }
  Particle::System* splashSystem() const { return splashSystem_; }
  Rain* rain() const { return rain_; }
  int boundTriggers() const { return bound_; }

 private:
  struct Binding {
    SceneParticles* host;
    std::size_t record;
  };
  GameParticleKeys keys_;
  // One per record, at a fixed address for the triggers' data.
  std::deque<Binding> bindings_;
  std::vector<Particle::System*> static_;
  std::vector<Slot> pool_;
  std::vector<Particle::System*> templates_;
  Particle::System* rainSystem_ = nullptr;
  Particle::System* splashSystem_ = nullptr;
  Rain* rain_ = nullptr;
  RainSplash* splash_ = nullptr;
  RainCommon* rainCommon_ = nullptr;
  int bound_ = 0;
};

}  // namespace sceneview

template <> int ValueConverter<sceneview::ParticleTriggerList>::convertValue(Value*, void*);
