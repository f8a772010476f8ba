// The game object's trigger effects: reflection triggers that give the cars
// inside them other reflection textures; particle triggers that start an
// effect in the pool of "Collision_%d" systems when a body is hit or a scene
// trigger is entered, with their tracking modes and the "GarbageDirection"
// and "Glass?" handlers; the static systems; the restart's glass.
#include <cstring>
#include <deque>
#include <memory>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "game/DRAV.h"
#include "game/MovableBody.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/carsim/CarSim.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/particles/Debris.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"

using Math::Matrix4;
using Math::Vector3;

namespace {

// Each array made here, for a static system or a pool slot, is initialised with this same number.
constexpr int32_t kParticleSlots = 50;
// Compared as plain text at the start of a record's effect; what follows it is the name pattern of
// the glass. "Glass?Window*" therefore selects everything whose name matches "Window*".
constexpr const char* kGlassPrefix = "Glass?";

ParticleArray* makeArray(const char* name) {
  auto* array = new ParticleArray;
  array->init(name, kParticleSlots);
  return array;
}

// Whether the script has a "System" object of the name.
bool scriptDefinesSystem(const rt::string& name) {
  // A linear scan over the instances of the class, run during set-up for a warning only; a missing
  // object does not stop the trigger from being bound.
  for (Scope* instance : Particle::System::describe()->getInstances())
    if (instance->nameMatches(name.c_str())) return true;
  return false;
}

// The world matrix is brought up to date at once, because startEffect reads it straight after the
// placement.
void placeSystem(Particle::System& system, const Matrix4& m) {
  system.movable.localMatrix = m;
  system.movable.updateWorldTransform();
}

// The rotation stays that of the identity, so a system placed with this does not take over the
// orientation of what was hit.
Matrix4 translation(const Vector3& at) {
  Matrix4 m = Matrix4::identity;
  m.setPosition(at);
  return m;
}

// Null for a null object and for one that is no car's own body. Callers go on without a car in
// that case, so code that uses the result has to test it.
Car* carOf(const Sceno::Movable* object) {
  if (!object) return nullptr;
  for (Car* car : Car::cars())
    if (car->isOwnBody(object)) return car;
  return nullptr;
}

// A missing sound is skipped, so callers need no test. Volume and pitch are set again before each
// start, whatever an earlier use of the source left there.
void playOnce(Sound::Source* sound, int32_t loop) {
  if (!sound) return;
  sound->setVolume(1.0f);
  sound->setPitch(1.0f);
  sound->setOption14(1);
  sound->play(loop);
}

}  // namespace

// The names are compared whole, and one that is not in the table gives MOVE_TO_COLLISION without a
// message, so a misspelt mode shows up only as an effect placed at the contact point.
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

// One per particle trigger record, at a fixed address for the triggers' and
// bodies' data.
struct DRAV::ParticleBinding {
  enum Handler { kNoHandler, kGarbageDirection, kGlass };
  // The callbacks get no DRAV of their own; they reach it through this pointer.
  DRAV* game;
  // Index into particleTriggers and particleTemplates, and also the binding's own position in
  // particleBindings_.
  std::size_t record;
  TrackingMode mode;
  // Owns the group; glassGroups holds plain pointers to the same objects for restoreGlass.
  std::unique_ptr<GlassGroup> glass;
  Handler handler = kNoHandler;
  // The object a running effect follows; null for none.
  Sceno::Movable* tracked = nullptr;
  // A pane breaks once: hits of a broken one start nothing.
  bool glassBroken() const { return glass && glass->broken; }
};

template <>
int ValueConverter<ReflectionTriggerList>::convertValue(Value* value, void* field) {
  // Returning 0 here leaves the field untouched. Past this point the old list is replaced as a
  // whole, and the conversion reports success even if single elements are unusable.
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<ReflectionTriggerList*>(field);
  auto* elements = static_cast<ArrayValue*>(value);
  list.assign(static_cast<std::size_t>(elements->Size()), ReflectionTriggerRecord());
  for (int32_t i = 0; i < elements->Size(); ++i) {
    Value* element = elements->Get(i);
    // An element that is not an array keeps its place as a blank record, so the positions in the
    // list still equal those in the script.
    if (!element->IsArray()) continue;
    auto* entries = static_cast<ArrayValue*>(element);
    ReflectionTriggerRecord& r = list[static_cast<std::size_t>(i)];
    // The order of the entries in the script. An element with two entries sets the name and the
    // texture and leaves the building texture name empty; entries after the third are ignored.
    rt::string* texts[3] = {&r.name, &r.textureName, &r.buildingTextureName};
    for (int32_t k = 0; k < 3 && k < entries->Size(); ++k) valueToString(entries->Get(k), *texts[k]);
  }
  return 1;
}

// Deleting the deque also deletes the glass groups its bindings own. Triggers, bodies and
// glassGroups keep plain pointers into it, so none of them may be used through those pointers
// afterwards. The null makes updateParticleTriggers and glassGroup return early.
void DRAV::releaseParticleBindings() {
  delete particleBindings_;
  particleBindings_ = nullptr;
}

// Each trigger is given the address of its record as listener data, so reflectionTriggers must not
// grow or be reassigned while the triggers can still fire. The scene's triggers and the textures
// have to exist before this runs, since both are looked up here once.
void DRAV::setUpReflectionTriggers() {
  for (ReflectionTriggerRecord& r : reflectionTriggers) {
    r.triggers.clear();
    // A record "Tunnel" takes the triggers "Tunnel@1" and "Tunnel@exit", but not one called just
    // "Tunnel".
    const rt::string pattern = r.name + "@*";
    for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern.c_str())) {
      t->addListener(&DRAV::onReflectionTrigger, 0, &r);
      r.triggers.push_back(t);
    }
    r.texture = Base<ImageTexture>::find(r.textureName.c_str());
    // The building texture is optional: an empty name gives null and no warning, whereas a name
    // that finds nothing is reported below.
    r.buildingTexture = r.buildingTextureName.empty() ? nullptr : Base<ImageTexture>::find(r.buildingTextureName.c_str());
    if (r.triggers.empty())
      LOG_MESSAGE(LOG_WARNING, "DRAV - reflection trigger \"" << r.name.c_str() << "\": no trigger \""
                                                              << pattern.c_str() << "\"; it does nothing");
    if (!r.texture)
      LOG_MESSAGE(LOG_WARNING, "DRAV - reflection trigger \"" << r.name.c_str() << "\": no texture \""
                                                              << r.textureName.c_str() << "\"; the cars inside get none");
    if (!r.buildingTextureName.empty() && !r.buildingTexture)
      LOG_MESSAGE(LOG_WARNING, "DRAV - reflection trigger \"" << r.name.c_str() << "\": no building texture \""
                                                              << r.buildingTextureName.c_str()
                                                              << "\"; the cars inside get none");
  }
}

// The record arrives through the data pointer and the integer is not used. An object that is no
// car's own body changes nothing.
void DRAV::onReflectionTrigger(int, void* data, Sceno::Movable* object) {
  const auto& r = *static_cast<const ReflectionTriggerRecord*>(data);
  for (Car* car : Car::cars()) {
    if (!car->isOwnBody(object)) continue;
    car->lightTextureA = r.texture;
    car->lightTextureB = r.buildingTexture;
    // Both textures are stamped with the current view and frame number, and selectLightTextures is
    // called only when textures and stamps are all in place.
    car->lightTextureAView = car->lightTextureBView = Car::currentView;
    car->lightTextureAFrame = car->lightTextureBFrame = Car::world.frameNumber;
    car->selectLightTextures();
  }
}

// Builds the static systems, then the pool, then one template and one binding per trigger record.
// Triggers, glass and bodies are found by name here and not searched for again, so they must
// already exist. A record that matches nothing still gets its template and binding, which keeps
// the indexes of the three lists equal.
void DRAV::setUpParticles() {
  for (const rt::string& name : staticParticleSystems) {
    auto* system = new Particle::System;
    system->autoUpdate = Particle::System::VISIBLE;
    system->init(name.c_str(), makeArray(name.c_str()));
    system->movable.enabled = true;
    staticSystems.push_back(system);
  }
  // Tested before the pool is filled, so that no system is made for a limit that is too high.
  if (maxCollisionParticleSystems > kMaxCollisionSystems)
    FATAL_ERROR("DRAV - drav.maxCollisionParticleSystems is %d, more than the %d systems the pool holds",
                maxCollisionParticleSystems, kMaxCollisionSystems);
  for (int32_t j = 0; j < maxCollisionParticleSystems; ++j) {
    auto* system = new Particle::System;
    system->init("", makeArray(formatString("Collision_%d", j)));
    // A pool system stays disabled, and so is not drawn, until a hit or a trigger takes it.
    system->movable.enabled = false;
    particlePool.push_back({nullptr, system, nullptr, nullptr});
  }
  // A deque, because push_back leaves its existing elements where they are. The addresses of
  // bindings are handed out while later ones are still being added, and a vector would move them
  // when it grows.
  if (!particleBindings_) particleBindings_ = new std::deque<ParticleBinding>;
  for (std::size_t i = 0; i < particleTriggers.size(); ++i) {
    const ParticleTriggerRecord& record = particleTriggers[i];
    // The template only holds settings for copySettings. It is given no array, and
    // queueParticleSystems draws only systems that have one.
    auto* model = new Particle::System;
    model->autoUpdate = Particle::System::ALWAYS;
    model->init(record.systemName.c_str(), nullptr);
    particleTemplates.push_back(model);
    if (!record.systemName.empty() && !scriptDefinesSystem(record.systemName))
      LOG_MESSAGE(LOG_WARNING, "DRAV - particle trigger \"" << record.name.c_str() << "\": no System \""
                                                            << record.systemName.c_str()
                                                            << "\"; its effects take the default settings");
    // A trigger keeps one user value for all its listeners: the record
    // travels in the data.
    particleBindings_->push_back({this, i, trackingMode(record.trackingName), nullptr});
    ParticleBinding& binding = particleBindings_->back();
    const std::size_t prefix = std::strlen(kGlassPrefix);
    if (record.effect == "GarbageDirection") binding.handler = ParticleBinding::kGarbageDirection;
    // compare returns 0 only if the effect begins with the whole prefix; a shorter text does not
    // match.
    if (record.effect.compare(0, prefix, kGlassPrefix) == 0) {
      const rt::string pattern = record.effect.substr(prefix);
      auto group = std::make_unique<GlassGroup>();
      // Static geometry under a placement of its own is listed by its class.
      for (Sceno::StaticGeo* s : Base<Sceno::StaticGeo>::findMatching(pattern.c_str())) group->statics.push_back(s);
      for (Sceno::StaticNoClipGeo* s : Base<Sceno::StaticNoClipGeo>::findMatching(pattern.c_str()))
        group->statics.push_back(s);
      for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern.c_str())) group->triggers.push_back(t);
      if (group->statics.empty() && group->triggers.empty())
        LOG_MESSAGE(LOG_WARNING, "DRAV - particle trigger \"" << record.name.c_str() << "\": no glass \""
                                                              << pattern.c_str() << "\" to break");
      // The plain pointer is stored before the move. Moving the unique_ptr changes the owner but
      // not the address, so it stays valid as long as the binding lives.
      glassGroups.push_back(group.get());
      binding.glass = std::move(group);
      binding.handler = ParticleBinding::kGlass;
    }
    // Counts triggers and bodies together, as a record may name either kind; the warning comes
    // only when both searches find nothing.
    int32_t bound = 0;
    for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(record.name.c_str())) {
      // The integer cannot tell records apart when several listen to one trigger, so
      // onParticleTrigger ignores it and reads the index from the binding.
      t->addSecondListener(&DRAV::onParticleTrigger, static_cast<int>(i), &binding);
      ++boundParticleTriggers;
      ++bound;
    }
    for (MovableBody* body : CollisionSystem::bodies()) {
      const Sceno::Movable* m = body->getMovable();
      // The record's name serves as the glob pattern here. Bodies without a movable or without a
      // name cannot match and are passed over.
      if (!m || !m->getName() || !globMatch(m->getName(), record.name.c_str())) continue;
      // The body is handed over as the owner too, and the pool uses that pointer to recognise an
      // effect of this body that is still running.
      body->setCollisionCallback(&DRAV::onParticleCollision, body, &binding);
      ++boundParticleBodies;
      ++bound;
    }
    if (bound == 0)
      LOG_MESSAGE(LOG_WARNING, "DRAV - particle trigger \"" << record.name.c_str()
                                                            << "\": no body or trigger of that name; it does nothing");
  }
}

// Null before the bindings are made, for an index past the end and for a record whose effect is
// not glass.
const DRAV::GlassGroup* DRAV::glassGroup(std::size_t record) const {
  return particleBindings_ && record < particleBindings_->size() ? (*particleBindings_)[record].glass.get()
                                                                 : nullptr;
}

namespace {

// The pool's choice: null while the owner's effect runs (of this record only,
// when `perRecord`); else the first finished slot, or the last, to the front.
template <class Slot>
Slot* takeSlot(rt::vector<Slot>& pool, const void* owner, const ParticleTriggerRecord* record, bool perRecord) {
  if (pool.empty()) return nullptr;
  for (const Slot& s : pool)
    if (s.owner == owner && (!perRecord || s.record == record) && !s.system->isFinished()) return nullptr;
  // The last slot is the one taken longest ago, since each slot taken moves to the front; it is
  // reused even while its effect runs. With slots A, B, C, D and only C finished, C is chosen and
  // the order becomes C, A, B, D. With none finished, D is chosen and the order becomes D, A, B,
  // C.
  std::size_t chosen = pool.size() - 1;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (pool[i].system->isFinished()) {
      chosen = i;
      break;
    }
  // Copied out before the erase, which shifts the later slots and would leave a reference pointing
  // at another one.
  Slot slot = pool[chosen];
  pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(chosen));
  pool.insert(pool.begin(), slot);
  // Points into the vector, so it is good only until the next call reorders the pool.
  return &pool.front();
}

}  // namespace

// One owner may run effects of several records at once here, but not two of the same record.
Particle::System* DRAV::acquireParticleSystem(const void* owner, const ParticleTriggerRecord* record) {
  ParticleSlot* slot = takeSlot(particlePool, owner, record, true);
  if (!slot) return nullptr;
  *slot = {owner, slot->system, record, nullptr};
  return slot->system;
}

// Outside the effects demo an owner has one running effect, whatever its record; in the demo it
// may have one per record. The car is kept in the slot for the handlers that run on later frames.
Particle::System* DRAV::acquireCollisionSystem(const void* owner, const ParticleTriggerRecord* record, Car* car) {
  ParticleSlot* slot = takeSlot(particlePool, owner, record, effectsDemo);
  if (!slot) return nullptr;
  *slot = {owner, slot->system, record, car};
  return slot->system;
}

// Called once the system has its settings and placement: the log reads its world matrix, and a
// handler may then override what was set. This is the call with the starting flag true;
// updateParticleTriggers calls the same handlers with false.
void DRAV::startEffect(ParticleBinding& b, Particle::System& system, Car* car) {
  LOG_MESSAGE(LOG_INFO3, "DRAV - particle trigger \"" << particleTriggers[b.record].name.c_str() << "\": "
                                                      << particleTriggers[b.record].systemName.c_str() << " in "
                                                      << (system.array ? system.array->getName().c_str() : "")
                                                      << " at " << system.movable.worldMatrix.m[12] << ","
                                                      << system.movable.worldMatrix.m[13] << ","
                                                      << system.movable.worldMatrix.m[14]);
  if (b.handler == ParticleBinding::kGarbageDirection) garbageDirectionEffect(b, system, true, car);
  if (b.handler == ParticleBinding::kGlass) glassEffect(b, system, true, car);
}

void DRAV::onParticleCollision(void* owner, void* data, const Contact& contact) {
  ParticleBinding& b = *static_cast<ParticleBinding*>(data);
  DRAV* self = b.game;
  // Only the contact's first movable is tried as the car.
  Car* car = carOf(contact.movableA);
  // The second body is the one hit when there is one, otherwise the first.
  MovableBody* hit = contact.bodyB ? contact.bodyB : contact.bodyA;
  // A body starts one effect only, until resetParticleTriggers clears its flag.
  if (!hit || hit->getEffectFired() || b.glassBroken()) return;
  // Set before a system is sought, so the body counts as used even when the pool gives none.
  hit->setEffectFired(true);
  const ParticleTriggerRecord& record = self->particleTriggers[b.record];
  Particle::System* system = self->acquireCollisionSystem(owner, &record, car);
  if (!system) return;
  // The slot may come from another record's effect. The template's settings go in first, so that
  // the velocity and position set below are applied on top of them.
  system->copySettings(*self->particleTemplates[b.record]);
  system->clear();
  system->movable.enabled = true;
  if (record.inheritVelocity && hit->getRigidBody()) system->defaultVelocity = hit->getRigidBody()->velocity.value;
  Sceno::Movable* object = hit->getMovable();
  const Vector3 at = object ? object->worldPosition : contact.point;
  switch (b.mode) {
    // The system sits at the world origin and emits at the object's position, so particles already
    // out do not move along. Both modes keep the object, but only SPAWN_AT_OBJECT has its emission
    // point moved by updateParticleTriggers.
    case SPAWN_AT_OBJECT:
    case SPAWN_AT_OBJECT_INITIAL:
      placeSystem(*system, Matrix4::identity);
      system->defaultPosition = at;
      system->setClipCenter(at);
      b.tracked = object;
      break;
    // Here the system itself carries the object's matrix, so the clip centre is the local origin.
    // MOVE_TO_OBJECT takes the matrix once and tracks nothing, which also leaves the
    // "GarbageDirection" handler without an object.
    case MOVE_WITH_OBJECT:
    case MOVE_TO_OBJECT:
      system->setClipCenter(Vector3(0, 0, 0));
      placeSystem(*system, object ? object->worldMatrix : translation(contact.point));
      b.tracked = b.mode == MOVE_WITH_OBJECT ? object : nullptr;
      break;
    // With an identity matrix, the positions in the template's settings count as world positions.
    case TRACK_NONE:
      placeSystem(*system, Matrix4::identity);
      break;
    default:
      system->setClipCenter(Vector3(0, 0, 0));
      placeSystem(*system, translation(contact.point));
      break;
  }
  self->startEffect(b, *system, car);
}

// Bodies fire once per reset, but a trigger can fire again as soon as its last effect has
// finished; until then the pool returns null for it as owner.
void DRAV::onParticleTrigger(int, void* binding, GroupCollisionData& query, Sceno::Trigger* trigger) {
  ParticleBinding& b = *static_cast<ParticleBinding*>(binding);
  DRAV* self = b.game;
  const std::size_t i = b.record;
  if (b.glassBroken()) return;
  Car* car = carOf(query.getBodyMovable());
  Particle::System* system = self->acquireCollisionSystem(trigger, &self->particleTriggers[i], car);
  if (!system) return;
  system->copySettings(*self->particleTemplates[i]);
  system->clear();
  system->movable.enabled = true;
  // No object is followed for a trigger. The binding may be shared with bodies, so an object left
  // by an earlier hit is dropped.
  b.tracked = nullptr;
  // A trigger without a collision mesh falls back to the origin.
  Vector3 c(0, 0, 0);
  if (trigger->collisionMesh) c = trigger->collisionMesh->bbox.getCentre();
  switch (b.mode) {
    case SPAWN_AT_OBJECT:
      placeSystem(*system, Matrix4::identity);
      system->defaultPosition = c;
      system->setClipCenter(c);
      break;
    case SPAWN_AT_OBJECT_INITIAL:
      break;
    case TRACK_NONE:
      placeSystem(*system, Matrix4::identity);
      break;
    default:
      // At the centre of the trigger's box, the clip box around its origin.
      placeSystem(*system, translation(c));
      system->setClipCenter(Vector3(0, 0, 0));
      break;
  }
  self->startEffect(b, *system, car);
}

void DRAV::updateParticleTriggers() {
  if (!particleBindings_ || particleTriggers.empty()) return;
  // A slot stores a pointer to its record, and subtracting the first record's address gives the
  // index: a pointer to the third record gives 2. This holds only while particleTriggers is not
  // reallocated after the slots are filled.
  const ParticleTriggerRecord* first = &particleTriggers[0];
  for (ParticleSlot& slot : particlePool) {
    // Slots never taken or since reset have no record; finished effects are neither moved nor
    // given to their handler.
    if (!slot.record || slot.system->isFinished()) continue;
    ParticleBinding& b = (*particleBindings_)[static_cast<std::size_t>(slot.record - first)];
    if (Sceno::Movable* object = b.tracked) {
      // The object is followed before the handler runs, because garbageDirectionEffect adds its
      // offset to the position written here.
      if (b.mode == SPAWN_AT_OBJECT) {
        slot.system->defaultPosition = object->worldPosition;
        slot.system->setClipCenter(object->worldPosition);
      } else if (b.mode == MOVE_WITH_OBJECT) {
        placeSystem(*slot.system, object->worldMatrix);
      }
    }
    if (b.handler == ParticleBinding::kGarbageDirection) garbageDirectionEffect(b, *slot.system, false, slot.car);
    if (b.handler == ParticleBinding::kGlass) glassEffect(b, *slot.system, false, slot.car);
  }
}

// Runs at the start and on each update, so the particles' direction follows the object as it
// turns.
void DRAV::garbageDirectionEffect(ParticleBinding& b, Particle::System& system, bool, Car*) {
  if (!b.tracked) return;
  const Matrix4& w = b.tracked->worldMatrix;
  // Elements 4 to 6 are the matrix's second basis vector; the translation is in 12 to 14.
  Vector3 d(w.m[4], w.m[5], w.m[6]);
  const float length = d.length();
  // Scale in the matrix would change the length, so it is taken out. A zero vector is left as it
  // is instead of being divided by zero.
  if (length > 0.0f) d = d * (1.0f / length);
  for (Particle::Manipulator* m : system.manipulatorList) {
    if (std::strcmp(m->typeName(), "Explosion") == 0) continue;
    if (auto* debris = dynamic_cast<Debris*>(m)) debris->direction = d;
    if (auto* spark = dynamic_cast<Spark*>(m)) spark->direction = d;
  }
  // Shifts the emission point 0.6 along the direction: with d = (0, 1, 0), y grows by 0.6. Under
  // SPAWN_AT_OBJECT the position is rewritten from the object before each update, so the shifts do
  // not add up.
  system.defaultPosition = system.defaultPosition + d * 0.6f;
}

void DRAV::glassEffect(ParticleBinding& b, Particle::System& system, bool starting, Car* car) {
  DRAV* self = b.game;
  // The glass breaks at the start of the effect only, so the calls for later frames end here.
  if (!starting || !b.glass) return;
  if (!self->effectsDemo && self->raceState != 6) return;
  if (car && car->config->enableGhost) return;
  // From here on both callbacks turn away hits for this binding, until restoreGlass clears the
  // flag.
  b.glass->broken = true;
  for (Sceno::Static* s : b.glass->statics) s->setHidden(true);
  for (Sceno::Trigger* t : b.glass->triggers) t->enabled = 0;
  // Replaces a velocity taken from the hit body, as this handler runs after onParticleCollision
  // has set it.
  if (car && car->carSim) system.defaultVelocity = car->carSim->getVelocity().value;
  playOnce(self->breakSound, 1);
  LOG_MESSAGE(LOG_INFO3, "DRAV - particle trigger \"" << self->particleTriggers[b.record].name.c_str()
                                                      << "\": the glass breaks");
}

// Frees all slots but keeps their systems, and lets the bodies fire again. Clearing the record
// also takes a slot out of updateParticleTriggers. Broken glass is not touched; restoreGlass does
// that.
void DRAV::resetParticleTriggers() {
  for (ParticleSlot& slot : particlePool) {
    slot.system->movable.enabled = false;
    slot = {nullptr, slot.system, nullptr, nullptr};
  }
  for (MovableBody* body : CollisionSystem::bodies()) body->setEffectFired(false);
}

void DRAV::queueParticleSystems(Lumo::RenderState& rs) {
  for (Particle::System* s : Particle::System::systems())
    if (s->movable.enabled && s->array) {
      // Refreshed just before drawing, so a change to the local matrix since the last update is
      // not missed.
      s->movable.updateWorldTransform();
      s->movable.draw(rs);
    }
}

// All groups are restored, broken or not, and their triggers end up enabled whatever state they
// had before the break.
void DRAV::restoreGlass() {
  for (GlassGroup* group : glassGroups) {
    group->broken = false;
    for (Sceno::Static* s : group->statics) s->setHidden(false);
    for (Sceno::Trigger* t : group->triggers) t->enabled = 1;
  }
}
