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
#include <memory>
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
class Static;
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

// Where a fired trigger's effect stands, from the record's tracking-mode name
// (any other name is MOVE_TO_COLLISION).
enum TrackingMode : int32_t {
  MOVE_TO_COLLISION = 0,
  SPAWN_AT_OBJECT = 1,
  SPAWN_AT_OBJECT_INITIAL = 2,
  MOVE_WITH_OBJECT = 3,
  MOVE_TO_OBJECT = 4,
  TRACK_NONE = 5
};
TrackingMode trackingMode(const rt::string& name);

class GameParticleKeys : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  rt::vector<rt::string> staticParticleSystems;
  ParticleTriggerList particleTriggers;
  int32_t maxCollisionParticleSystems = 0;
  // The scene host's keys: the lens glare, the cars' ribbons, the light
  // groups that triggers switch bodies into ("LightGroupDef" objects).
  bool enableLensGlare = false;
  rt::vector<rt::string> triggerLightGroupNames;
  rt::vector<rt::string> skidTextureNames;
  int32_t skidNumPoints = 60;
  float skidHeight = 0.4f;
  int32_t waterNumPoints = 30;
  int32_t waterNumFadePoints = 3;
  float waterHeight = 0.8f;
  float waterFadeCutoff = 0.15f;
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
  // an empty pool or when the owner's effect of this record still runs.
  // Records that name one trigger each run an effect of their own there.
  Particle::System* acquire(const void* owner, const ParticleTriggerRecord* record);
  // The second listener of a bound trigger: a pooled system copies the
  // record's template and stands at the trigger as its tracking mode says; a
  // "Glass?" record then hides its glass group.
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
  // The statics and triggers of a "Glass?" record (the names after those six
  // characters match them): hidden and ignoring collisions once it fires.
  struct GlassGroup {
    std::vector<Sceno::Static*> statics;
    std::vector<Sceno::Trigger*> triggers;
  };
  const GlassGroup* glassGroup(std::size_t record) const { return bindings_[record].glass.get(); }

 private:
  struct Binding {
    SceneParticles* host;
    std::size_t record;
    TrackingMode mode;
    std::unique_ptr<GlassGroup> glass;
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
