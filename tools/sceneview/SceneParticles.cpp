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

ClassDescription description;
const bool described = describeAtStartup<&sceneview::GameParticleKeys::describe>();

constexpr int32_t kSlots = 50;
// Systems the collision pool may have.
constexpr int32_t kMaxCollisionSystems = 256;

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

template <>
int ValueConverter<sceneview::ParticleTriggerList>::convertValue(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<sceneview::ParticleTriggerList*>(field);
  auto* elements = static_cast<ArrayValue*>(value);
  list.assign(static_cast<std::size_t>(elements->Size()), sceneview::ParticleTriggerRecord());
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* element = elements->Get(i);
    if (!element->IsArray()) continue;
    auto* entries = static_cast<ArrayValue*>(element);
    sceneview::ParticleTriggerRecord& r = list[static_cast<std::size_t>(i)];
    rt::string* texts[4] = {&r.name, &r.systemName, &r.trackingName, &r.effect};
    for (int32_t k = 0; k < 4 && k < entries->Size(); ++k) valueToString(entries->Get(k), *texts[k]);
    if (entries->Size() > 4) valueToInt(entries->Get(4), r.inheritVelocity);
  }
  return 1;
}

namespace sceneview {

TrackingMode trackingMode(const rt::string& name) {
  static const struct {
    const char* name;
    TrackingMode mode;
  } modes[] = {{"SpawnAtObject", SPAWN_AT_OBJECT},
               {"SpawnAtObjectInitial", SPAWN_AT_OBJECT_INITIAL},
               {"MoveWithObject", MOVE_WITH_OBJECT},
               {"MoveToObject", MOVE_TO_OBJECT},
               {"None", TRACK_NONE}};
  for (const auto& m : modes)
    if (name == m.name) return m.mode;
  return MOVE_TO_COLLISION;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* GameParticleKeys::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("DRAV");
  auto key = [](const char* name, std::size_t offset, ValueConverter<>* converter) {
    return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), converter, nullValue());
  };
  using K = GameParticleKeys;
  cls->add(key("staticParticleSystems", offsetof(K, staticParticleSystems),
               ValueConverter<rt::vector<rt::string>>::instance()))
      ->add(key("particleTriggers", offsetof(K, particleTriggers), ValueConverter<ParticleTriggerList>::instance()))
      ->add(key("maxCollisionParticleSystems", offsetof(K, maxCollisionParticleSystems),
                ValueConverter<int>::instance()));
  cls->add(key("enableLensGlare", offsetof(K, enableLensGlare), ValueConverter<bool>::instance()))
      ->add(key("triggerLightGroupNames", offsetof(K, triggerLightGroupNames),
                ValueConverter<rt::vector<rt::string>>::instance()))
      ->add(key("skidTextureNames", offsetof(K, skidTextureNames), ValueConverter<rt::vector<rt::string>>::instance()))
      ->add(key("skidNumPoints", offsetof(K, skidNumPoints), ValueConverter<int>::instance()))
      ->add(key("skidHeight", offsetof(K, skidHeight), ValueConverter<float>::instance()))
      ->add(key("waterNumPoints", offsetof(K, waterNumPoints), ValueConverter<int>::instance()))
      ->add(key("waterNumFadePoints", offsetof(K, waterNumFadePoints), ValueConverter<int>::instance()))
      ->add(key("waterHeight", offsetof(K, waterHeight), ValueConverter<float>::instance()))
      ->add(key("waterFadeCutoff", offsetof(K, waterFadeCutoff), ValueConverter<float>::instance()));
  return cls;
}
#pragma GCC diagnostic pop

void SceneParticles::createEffects() { Particle::createEffects(); }

void SceneParticles::makeSystems() {
  keys_.configure("drav");
  for (const rt::string& name : keys_.staticParticleSystems) {
    auto* system = new Particle::System;
    system->autoUpdate = Particle::System::VISIBLE;
    system->init(name.c_str(), makeArray(name.c_str()));
    system->movable.enabled = true;
    static_.push_back(system);
  }
  if (keys_.maxCollisionParticleSystems > kMaxCollisionSystems)
    FATAL_ERROR("SceneParticles - drav.maxCollisionParticleSystems is %d, more than the %d systems the pool holds",
                keys_.maxCollisionParticleSystems, kMaxCollisionSystems);
  for (int32_t j = 0; j < keys_.maxCollisionParticleSystems; ++j) {
    auto* system = new Particle::System;
    const std::string arrayName = formatString("Collision_%d", j);
    system->init("", makeArray(arrayName.c_str()));
    system->movable.enabled = false;
    pool_.push_back({nullptr, system, nullptr});
  }
  for (std::size_t i = 0; i < keys_.particleTriggers.size(); ++i) {
    const ParticleTriggerRecord& record = keys_.particleTriggers[i];
    auto* model = new Particle::System;
    model->autoUpdate = Particle::System::ALWAYS;
    model->init(record.systemName.c_str(), nullptr);
    templates_.push_back(model);
    // A trigger keeps one user value for all its listeners: the record
    // travels in the data.
    bindings_.push_back({this, i, trackingMode(record.trackingName), nullptr});
    static constexpr char kGlass[] = "Glass?";
    if (record.effect.compare(0, sizeof kGlass - 1, kGlass) == 0) {
      const rt::string pattern = record.effect.substr(sizeof kGlass - 1);
      auto group = std::make_unique<GlassGroup>();
      // Static geometry under a placement of its own is listed by its class.
      for (Sceno::StaticGeo* s : Base<Sceno::StaticGeo>::findMatching(pattern.c_str())) group->statics.push_back(s);
      for (Sceno::StaticNoClipGeo* s : Base<Sceno::StaticNoClipGeo>::findMatching(pattern.c_str()))
        group->statics.push_back(s);
      for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern.c_str())) group->triggers.push_back(t);
      bindings_.back().glass = std::move(group);
    }
    for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(record.name.c_str())) {
      t->addSecondListener(&SceneParticles::onParticleTrigger, static_cast<int>(i), &bindings_.back());
      ++bound_;
    }
  }
}

Particle::System* SceneParticles::acquire(const void* owner, const ParticleTriggerRecord* record) {
  if (pool_.empty()) return nullptr;
  for (const Slot& s : pool_)
    if (s.owner == owner && s.record == record && !s.system->isFinished()) return nullptr;
  std::size_t chosen = pool_.size() - 1;
  for (std::size_t i = 0; i < pool_.size(); ++i)
    if (pool_[i].system->isFinished()) {
      chosen = i;
      break;
    }
  Slot slot = pool_[chosen];
  pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(chosen));
  slot.owner = owner;
  slot.record = record;
  pool_.insert(pool_.begin(), slot);
  return slot.system;
}

void SceneParticles::onParticleTrigger(int, void* binding, GroupCollisionData&, Sceno::Trigger* trigger) {
  const Binding& b = *static_cast<const Binding*>(binding);
  SceneParticles* self = b.host;
  const std::size_t i = b.record;
  Particle::System* system = self->acquire(trigger, &self->keys_.particleTriggers[i]);
  if (!system) return;
  system->copySettings(*self->templates_[i]);
  system->clear();
  system->movable.enabled = true;
  Math::Vector3 c(0, 0, 0);
  if (trigger->collisionMesh) c = trigger->collisionMesh->bbox.getCentre();
  Math::Matrix4& m = system->movable.localMatrix;
  switch (b.mode) {
    case SPAWN_AT_OBJECT:
      m = Math::Matrix4::identity;
      system->defaultPosition = c;
      system->setClipCenter(c);
      break;
    case SPAWN_AT_OBJECT_INITIAL:
      break;
    case TRACK_NONE:
      m = Math::Matrix4::identity;
      break;
    default:
      // At the centre of the trigger's box, the clip box around its origin.
      m = Math::Matrix4::identity;
      m.m[12] = c.x;
      m.m[13] = c.y;
      m.m[14] = c.z;
      system->setClipCenter(Math::Vector3(0, 0, 0));
      break;
  }
  system->movable.updateWorldTransform();
  if (b.glass) {
    for (Sceno::Static* s : b.glass->statics) s->setHidden(true);
    for (Sceno::Trigger* t : b.glass->triggers) t->setIgnoreCollision(true);
  }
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

void SceneParticles::queue(Lumo::RenderState& rs) {
  for (Particle::System* s : Particle::System::systems())
    if (s->movable.enabled && s->array) {
      s->movable.updateWorldTransform();
      s->movable.draw(rs);
    }
}

}  // namespace sceneview
