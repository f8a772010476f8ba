/*
 * Runs a particle system: it ages the particles in an array, lets named behaviours change them,
 * and spawns new ones at a given rate. init reads the script settings and resolves behaviour and
 * texture names to pointers, so the behaviours have to be registered before it. update then works
 * in a fixed order of ageing, manipulators, system manipulators and spawning, and each stage
 * relies on the one before. Every system is in a global list from construction to destruction,
 * through which updateAll reaches those that update themselves.
 */
#include "lib/particles/System.h"

#include <algorithm>

#include <cstddef>

#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Particle::System::describe>();

// Turns script names into pointers through the given registry lookup, keeping their order, which
// is also the order in which update calls them. An unknown name is logged and left out, so the
// list holds no null pointers and the loops over it need no check.
template <class List, class T>
void resolve(const rt::vector<rt::string>& names, List& list, T* (*find)(const char*), const char* kind) {
  list.clear();
  for (const rt::string& n : names) {
    if (T* found = find(n.c_str()))
      list.push_back(found);
    else
      LOG_MESSAGE(LOG_INFO0, kind << " " << n << " not found.");
  }
}

}  // namespace

rt::vector<Particle::System*>& Particle::System::systems() {
  // Created on first use and not deleted, so the list exists for systems built during static
  // initialisation, whatever the order, and is still there when their destructors run at exit.
  static auto* list = new rt::vector<System*>;
  return *list;
}

Particle::System::System() : movable(*this) {
  movable.excludeFromBounds = true;
  systems().push_back(this);
}

Particle::System::~System() {
  rt::vector<System*>& all = systems();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Particle::System::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("System");
  using S = System;
  using ParticleEffect::key;
  cls->add(key<int>("type", offsetof(S, type)))
      ->add(key<int>("maxParticles", offsetof(S, maxParticles)))
      ->add(key<int>("spawnLimit", offsetof(S, spawnLimit)))
      ->add(key<float>("spawnRate", offsetof(S, spawnRate)))
      ->add(key<int>("initialSpawn", offsetof(S, initialSpawn)))
      ->add(key<float>("lifetime", offsetof(S, lifetime)))
      ->add(key<rt::vector<rt::string>>("manipulators", offsetof(S, manipulators)))
      ->add(key<rt::vector<rt::string>>("systemManipulators", offsetof(S, systemManipulators)))
      ->add(key<rt::vector<rt::string>>("spawners", offsetof(S, spawners)))
      ->add(key<rt::string>("textureName", offsetof(S, textureName)))
      ->add(key<Math::Vector3>("clipCenter", offsetof(S, clipCenter)))
      ->add(key<float>("clipRadius", offsetof(S, clipRadius)))
      ->add(key<Math::Vector3>("freeAxisP", offsetof(S, freeAxisP)))
      ->add(key<Math::Vector3>("freeAxisS", offsetof(S, freeAxisS)))
      ->add(key<int>("textureSubX", offsetof(S, textureSubX)))
      ->add(key<int>("textureSubY", offsetof(S, textureSubY)))
      ->add(key<Math::Vector3>("defaultPosition", offsetof(S, defaultPosition)))
      ->add(key<int>("defaultAxis", offsetof(S, defaultAxis)))
      ->add(key<float>("defaultSizeP", offsetof(S, defaultSizeP)))
      ->add(key<float>("defaultSizeS", offsetof(S, defaultSizeS)))
      ->add(key<float>("defaultLifetime", offsetof(S, defaultLifetime)))
      ->add(key<ColorRGBA8>("defaultColor", offsetof(S, defaultColor)))
      ->add(key<ColorRGBA8>("defaultEffectColor", offsetof(S, defaultEffectColor)))
      ->add(key<int>("defaultEffectMode", offsetof(S, defaultEffectMode)))
      ->add(key<float>("defaultRotation", offsetof(S, defaultRotation)))
      ->add(key<Math::Vector3>("defaultVelocity", offsetof(S, defaultVelocity)))
      ->add(key<int>("defaultSubtexture", offsetof(S, defaultSubtexture)))
      ->add(key<int>("layer", offsetof(S, layer)))
      ->add(key<bool>("enableSpawning", offsetof(S, enableSpawning)))
      ->add(key<bool>("enableTexture", offsetof(S, enableTexture)))
      ->add(key<bool>("enableDepthTest", offsetof(S, enableDepthTest)))
      ->add(key<bool>("enableDepthWrites", offsetof(S, enableDepthWrites)))
      ->add(key<bool>("enableBillboarding", offsetof(S, enableBillboarding)))
      ->add(key<int>("autoUpdate", offsetof(S, autoUpdate)))
      ->add(key<bool>("debugWarnOnSpawnFail", offsetof(S, debugWarnOnSpawnFail)));
  // The matching keys are plain ints; these constants let a script write their values by name.
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {
      {"TYPE_TRIANGLES", TYPE_TRIANGLES}, {"TYPE_QUADS", TYPE_QUADS},
      {"AXIS_XY", AXIS_XY},               {"AXIS_XZ", AXIS_XZ},
      {"AXIS_YZ", AXIS_YZ},               {"AXIS_FREE", AXIS_FREE},
      {"NEVER", NEVER},                   {"VISIBLE", VISIBLE},
      {"ALWAYS", ALWAYS},                 {"EFFECT_NONE", EFFECT_NONE},
      {"EFFECT_TOP_TO_BOTTOM", EFFECT_TOP_TO_BOTTOM}, {"EFFECT_LEFT_TO_RIGHT", EFFECT_LEFT_TO_RIGHT},
  };
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

// Corrects or reports settings that drawing can't use. Each texture division is raised on its own,
// so 0 and 4 become 1 and 4, while a negative layer is reported and left as it is.
void Particle::System::checkSettings() {
  if (textureSubX < 1 || textureSubY < 1) {
    LOG_MESSAGE(LOG_WARNING, "Particle::System::init - '" << name << "': textureSubX " << textureSubX
                                                           << " and textureSubY " << textureSubY
                                                           << " must be 1 or more; taken as 1");
    if (textureSubX < 1) textureSubX = 1;
    if (textureSubY < 1) textureSubY = 1;
  }
  if (layer < 0)
    LOG_MESSAGE(LOG_WARNING, "Particle::System::init - '" << name << "': layer " << layer
                                                           << " has no transparent list; the system is not drawn");
}

void Particle::System::init(const char* systemName, ParticleArray* particleArray) {
  array = particleArray;
  name = systemName ? systemName : "";
  movable.setName(name.c_str());
  // Has to precede the steps below: it fills the name lists, the texture name and the clip values
  // that they read.
  configure(name.c_str());
  checkSettings();
  resolve(manipulators, manipulatorList, &Particle::Manipulator::find, "Manipulator");
  resolve(systemManipulators, systemManipulatorList, &Particle::SystemManipulator::find, "System manipulator");
  resolve(spawners, spawnerList, &Particle::Spawner::find, "Spawner");
  if (textureName.empty()) {
    texture = nullptr;
  } else {
    Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(textureName.c_str());
    if (found.size() > 0) {
      texture = found[0];
      if (found.size() > 1)
        LOG_MESSAGE(LOG_INFO0, "Particle::System::init - Found more then one texture: '"
                                   << textureName << "' - using first '" << texture->getName() << "'");
    } else {
      // The texture pointer isn't touched here, so a failed lookup keeps the earlier texture,
      // whereas an empty name clears it.
      LOG_MESSAGE(LOG_INFO0, "Particle::System::init - Could not find texture: '" << textureName << "'");
    }
  }
  age = 0.0f;
  spawnAccumulator = 0.0f;
  liveCount = 0;
  spawnedCount = 0;
  updateClipBox();
  // Without an array there are no slots to work on; disabling the node makes isFinished return
  // true.
  if (!array) movable.enabled = false;
}

// Takes over another system's settings and restarts the counters. The resolved lists are copied
// instead of the script names, so no lookup is repeated, and both systems then share the same
// behaviour objects: a reset through one is seen by the other. The particle array isn't copied;
// this system keeps its own.
void Particle::System::copySettings(const System& o) {
  name = o.name;
  manipulatorList = o.manipulatorList;
  systemManipulatorList = o.systemManipulatorList;
  spawnerList = o.spawnerList;
  texture = o.texture;
  type = o.type;
  maxParticles = o.maxParticles;
  spawnLimit = o.spawnLimit;
  spawnRate = o.spawnRate;
  initialSpawn = o.initialSpawn;
  lifetime = o.lifetime;
  clipCenter = o.clipCenter;
  clipRadius = o.clipRadius;
  freeAxisP = o.freeAxisP;
  freeAxisS = o.freeAxisS;
  textureSubX = o.textureSubX;
  textureSubY = o.textureSubY;
  defaultPosition = o.defaultPosition;
  defaultAxis = o.defaultAxis;
  defaultSizeP = o.defaultSizeP;
  defaultSizeS = o.defaultSizeS;
  defaultLifetime = o.defaultLifetime;
  defaultColor = o.defaultColor;
  defaultEffectColor = o.defaultEffectColor;
  defaultEffectMode = o.defaultEffectMode;
  defaultRotation = o.defaultRotation;
  defaultVelocity = o.defaultVelocity;
  defaultSubtexture = o.defaultSubtexture;
  layer = o.layer;
  enableSpawning = o.enableSpawning;
  enableTexture = o.enableTexture;
  enableDepthWrites = o.enableDepthWrites;
  enableBillboarding = o.enableBillboarding;
  autoUpdate = o.autoUpdate;
  debugWarnOnSpawnFail = o.debugWarnOnSpawnFail;
  age = 0.0f;
  spawnAccumulator = 0.0f;
  liveCount = 0;
  spawnedCount = 0;
  updateClipBox();
}

// Returns the system to its starting state, so the next update counts as the first and releases
// initialSpawn again. It frees every slot of the array, including those filled by another system
// that shares it.
void Particle::System::clear() {
  for (Particle::Manipulator* m : manipulatorList) m->reset();
  for (Particle::SystemManipulator* s : systemManipulatorList) s->reset();
  for (Particle::Spawner* s : spawnerList) s->reset();
  if (array)
    for (int32_t i = 0; i < array->getMaxParticles(); ++i) (*array)[i].setAlive(false);
  spawnedCount = 0;
  age = 0.0f;
  spawnAccumulator = 0.0f;
  liveCount = 0;
}

// The smaller of the system's own cap and the array's size: a cap of 500 on 200 slots gives 200,
// and no array gives 0.
int32_t Particle::System::getMaxParticles() const {
  const int32_t slots = array ? array->getMaxParticles() : 0;
  return maxParticles < slots ? maxParticles : slots;
}

// For lifetime and spawnLimit, -1 means no limit. A system that has used up its spawnLimit isn't
// finished until its last particle has died, whereas one that has outlived its lifetime is
// finished even with particles alive.
bool Particle::System::isFinished() const {
  if (!movable.enabled) return true;
  if (!enableSpawning && liveCount == 0) return true;
  if (lifetime != -1.0f && lifetime < age) return true;
  return spawnLimit != -1 && liveCount == 0 && spawnedCount >= spawnLimit;
}

void Particle::System::update(float dt) {
  if (isFinished() || !array) return;
  // Has to be read before dt is added, since an age of exactly 0 is what marks the first update.
  const bool first = age == 0.0f;
  age += dt;
  if (lifetime != -1.0f && lifetime < age) return;
  if (!enableSpawning && liveCount == 0) return;

  Particle* slots = array->getParticles();
  const int32_t size = array->getMaxParticles();
  int32_t live = 0;
  // The live count is rebuilt from the slots on each update, which picks up particles killed since
  // the last one. Those that a manipulator kills further down still count until the next update.
  for (int32_t i = size - 1; i >= 0; --i) {
    Particle& p = slots[i];
    if (!p.isAlive()) continue;
    p.age += dt;
    if (p.lifetime != -1.0f && p.lifetime <= p.age)
      p.setAlive(false);
    else
      ++live;
  }
  liveCount = live;

  for (Particle::Manipulator* m : manipulatorList) m->manipulate(array, dt);
  // Runs before the spawn step so that changes to spawnRate or the free axes, such as Rain makes,
  // already apply to this update's new particles.
  for (Particle::SystemManipulator* s : systemManipulatorList) s->manipulateSystem(this, dt);

  if (!enableSpawning) {
    // Dropping the saved time prevents a burst of overdue particles when spawning is switched on
    // again.
    spawnAccumulator = 0.0f;
    return;
  }
  spawnAccumulator += dt;
  // A negative rate also holds back initialSpawn, while a rate of 0 leaves initialSpawn as the
  // sole source of particles.
  if (spawnRate < 0.0f) return;
  int32_t n = 0;
  if (spawnRate != 0.0f) {
    const float interval = 1.0f / spawnRate;
    // The whole intervals become particles and the rest is carried over, so low rates work at any
    // frame rate. At a rate of 20 the interval is 0.05, so 0.12 saved seconds give 2 particles and
    // leave 0.02.
    n = static_cast<int32_t>(spawnAccumulator / interval);
    spawnAccumulator -= static_cast<float>(n) * interval;
  }
  if (first) n += initialSpawn;

  const int32_t wanted = n;
  const int32_t m = getMaxParticles();
  bool cut = false;
  // With 95 alive, 10 wanted and room for 100, n drops to 5. The spawnLimit check then works on
  // this reduced number, so the tighter limit wins. n can go below 0 here, which the message and
  // the early return both allow for.
  if (liveCount + n > m) {
    n = m - liveCount;
    cut = true;
  }
  if (spawnLimit != -1 && spawnedCount + n > spawnLimit) {
    n = spawnLimit - spawnedCount;
    cut = true;
  }
  if (cut && debugWarnOnSpawnFail)
    LOG_MESSAGE(LOG_WARNING, formatString("Particle System [%s]: cannot spawn %d particle(s); current: %d/%d",
                                          name.c_str(), wanted - (n > 0 ? n : 0), liveCount, m));
  if (n <= 0) return;

  // Each mask cuts an oversized setting down to its own field, so it can't spill into neighbouring
  // flag bits.
  const uint32_t axisBits = (static_cast<uint32_t>(defaultAxis) << AXIS_SHIFT) & AXIS_MASK;
  const uint32_t effectBits = (static_cast<uint32_t>(defaultEffectMode) << EFFECT_SHIFT) & EFFECT_MASK;
  const uint32_t subBits = (static_cast<uint32_t>(defaultSubtexture) << SUBTEXTURE_SHIFT) & SUBTEXTURE_MASK;
  int32_t k = 0;
  for (int32_t i = size - 1; i >= 0 && k < n; --i) {
    Particle& p = slots[i];
    if (p.isAlive()) continue;
    // The slot may hold a dead particle's data, so the fields are filled with defaults first. The
    // spawners have to come after this, because some, like Rain and RainSplash, add to the default
    // position.
    p.age = 0.0f;
    // Counted before the spawners run, so a particle that a spawner rejects still uses up part of
    // spawnLimit, though it isn't added to liveCount.
    ++spawnedCount;
    p.flags = ALIVE | axisBits | effectBits | subBits;
    p.position[0] = defaultPosition.x;
    p.position[1] = defaultPosition.y;
    p.position[2] = defaultPosition.z;
    p.sizeP = defaultSizeP;
    p.sizeS = defaultSizeS;
    p.lifetime = defaultLifetime;
    p.colour = defaultColor;
    p.effectColour = defaultEffectColor;
    p.rotation = defaultRotation;
    p.velocity[0] = defaultVelocity.x;
    p.velocity[1] = defaultVelocity.y;
    p.velocity[2] = defaultVelocity.z;
    for (Particle::Spawner* s : spawnerList) s->spawn(&p, k, n);
    ++k;
    if (p.isAlive()) ++liveCount;
  }
}

void Particle::System::frameUpdate(float dt) {
  // Systems in the other modes are skipped here and advance when something else calls update.
  if (autoUpdate == ALWAYS) update(dt);
}

void Particle::System::updateAll(float dt) {
  rt::vector<System*>& all = systems();
  // Testing before decrementing lets the unsigned index count down to 0 and handles an empty list.
  // Going backwards also means that removing the current system doesn't shift those still to come.
  for (std::size_t i = all.size(); i-- > 0;) all[i]->frameUpdate(dt);
}

// Centres the node's bounding box on clipCenter, reaching half of clipRadius each way: a value of
// 10 around the origin spans -5 to 5 on each axis.
void Particle::System::updateClipBox() {
  const float h = clipRadius / 2.0f;
  movable.setBBox(Math::Box(Math::Vector3(clipCenter.x - h, clipCenter.y - h, clipCenter.z - h),
                            Math::Vector3(clipCenter.x + h, clipCenter.y + h, clipCenter.z + h)));
  movable.updateWorldTransform();
}

void Particle::System::Node::updateWorldTransform() {
  // The parent's world matrix has to be up to date already, since it is used as it stands; a node
  // without a parent takes its local matrix as the world one.
  if (parent)
    worldMatrix.setProduct(parent->worldMatrix, localMatrix);
  else
    worldMatrix = localMatrix;
}
