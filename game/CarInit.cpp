// The car's set-up from its configuration: the parts found among the scene's
// movables, the simulation, lights, reflection, trails, particle systems,
// controller binding and the lists every car shares.
#include <cstdio>
#include <cstring>
#include <map>
#include <typeinfo>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Replay.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/CarSimConfig.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/driving/RacingLine.h"
#include "lib/driving/RacingLineData.h"
#include "lib/input/Wheel.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/Headlight.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"

using Math::Vector3;
using Sceno::Movable;

// Filled by bindController and cleared in releaseSetUp; an empty entry means that no car listens
// to that controller.
Car* Car::carsByController[kControllers] = {};
rt::vector<Line*> Car::resetLines;
Driving::RacingLineData* Car::raceLine = nullptr;
// Stays 0 when there is no racing line or the line has no vertices.
float Car::lapLength = 0.0f;
rt::vector<Bookmark> Car::bookmarks;
rt::vector<rt::string> Car::bookmarkNames;
int32_t Car::numCheckpoints = -1;
bool Car::reverseTrack = false;
CarWorld Car::world;

namespace {

constexpr int kTexturePasses = 4;
constexpr int32_t kParticleSlots = 100;

// In the simulation's order, with RL before RR, unlike the part slots, where RR comes first.
const char* const kWheelNames[Car::kWheels] = {"FR", "FL", "RL", "RR"};

struct SlotInfo {
  const char* role;
  bool optional;
};

// The rows must keep the order of the Slot values, since slotRole indexes the table by slot. The
// roles name the part in findMovable's fatal error.
const SlotInfo kSlots[Car::kSlotCount] = {
    {"Car", false},
    {"In Car View", true},
    {"Body", false},
    {"PhysBody", false},
    {"Shadow Geometry", true},
    {"Headlights On Geometry", true},
    {"Headlights Off Geometry", true},
    {"Taillights On Geometry", true},
    {"Taillights Off Geometry", true},
    {"Brakelights On Geometry", true},
    {"Brakelights Off Geometry", true},
    {"Headlight Left Halo", false},
    {"Headlight Right Halo", false},
    {"Taillight Left Halo", false},
    {"Taillight Right Halo", false},
    {"Front Right Wheel", false},
    {"Front Left Wheel", false},
    {"Rear Right Wheel", false},
    {"Rear Left Wheel", false},
    {"Front Right Brake", false},
    {"Front Left Brake", false},
    {"Rear Right Brake", false},
    {"Rear Left Brake", false},
    {"Left Headlight Reflection Geometry", true},
    {"Right Headlight Reflection Geometry", true},
    {"Left Taillight Reflection Geometry", true},
    {"Right Taillight Reflection Geometry", true},
    {"Left Brakelight Reflection Geometry", true},
    {"Right Brakelight Reflection Geometry", true},
    {"Airbrakes Geometry", false},
    {"Airbrakes Geometry", false},
    {"Airbrakes Geometry", false},
    {"Airbrakes Geometry", false},
};

// Used for lamps and halos, which should not enlarge the bounds of the car. Null parts are
// skipped, so optional ones can be passed untested.
void excludeAndShow(Movable* m, bool shown) {
  if (!m) return;
  m->excludeFromBounds = 1;
  m->setHidden(!shown);
}

// True for the type itself and not for types derived from it; null gives false. Callers rely on
// this for the static_cast that follows.
template <class P>
bool isExactly(const Painter* p) {
  return p && typeid(*p) == typeid(P);
}

// The painters of the movable's first level of detail.
template <class F>
void forEachPainter(Movable* m, F f) {
  // Meshes without a painter still reach `f`, with null, so the callback must allow for it.
  for (int i = 0; i < m->getTriMeshCount(0); ++i)
    if (DrawTriMesh* mesh = m->getTriMesh(0, i)) f(mesh->getPainter());
}

// Every painter pass of every level in the tree whose texture matches.
void replaceInTree(Movable* m, const char* pattern, ImageTexture* with) {
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < m->getTriMeshCount(level); ++i) {
      DrawTriMesh* mesh = m->getTriMesh(level, i);
      Painter* p = mesh ? mesh->getPainter() : nullptr;
      if (!p) continue;
      for (int pass = 0; pass < kTexturePasses; ++pass) {
        Texture* t = p->getTexture(pass);
        // Textures already replaced are passed over, so a shared painter reached through a second
        // mesh does not get its plain texture set again.
        if (!t || t == with || !t->getName() || !globMatch(t->getName(), pattern)) continue;
        p->setTexture(pass, Car::replaceTexture(t, with), 0);
      }
    }
  for (int c = 0; c < m->getChildCount(); ++c) replaceInTree(m->getChild(c), pattern, with);
}

// Parents come before their children; releaseSetUp depends on this when it deletes the list from
// the back.
void collectTree(Movable* m, rt::vector<Movable*>& out) {
  if (!m) return;
  out.push_back(m);
  for (int c = 0; c < m->getChildCount(); ++c) collectTree(m->getChild(c), out);
}

template <class T>
bool contains(const rt::vector<T>& list, const T& v) {
  for (const T& e : list)
    if (e == v) return true;
  return false;
}

// A system of the car's particles: the named array of 100 slots, the system
// configured from the script under the name.
Particle::System* makeSystem(const char* name, ParticleArray* array, bool visibleFirst) {
  auto* s = new Particle::System;
  if (visibleFirst) s->autoUpdate = Particle::System::VISIBLE;
  s->init(name, array);
  // Set after init whatever the script left there; `visibleFirst` also sets it beforehand, so that
  // init itself runs with the value.
  s->autoUpdate = Particle::System::VISIBLE;
  return s;
}

ParticleArray* makeArray(const char* name) {
  auto* a = new ParticleArray;
  a->init(name, kParticleSlots);
  return a;
}

// One object serves the system as spawner and manipulator, and as system manipulator where its
// type allows. The compile-time test lets effects without that base use the same template.
template <class Effect>
Effect* attachEffect(Particle::System* s, const char* name, bool systemManipulator) {
  auto* e = new Effect;
  e->registerAs(name);
  s->addSpawner(e);
  s->addManipulator(e);
  if constexpr (std::is_base_of_v<Particle::SystemManipulator, Effect>)
    if (systemManipulator) s->addSystemManipulator(e);
  return e;
}

}  // namespace

// Returns a reference so that findMovable can both fill this car's part and look at the same part
// of other cars.
Movable*& Car::part(Slot slot) {
  switch (slot) {
    case kRootSlot: return root;
    case kInCarSlot: return inCarView;
    case kBodySlot: return body;
    case kPhysBodySlot: return physBody;
    case kShadowSlot: return shadow;
    case kHeadlightsOnSlot: return headlightsOn;
    case kHeadlightsOffSlot: return headlightsOff;
    case kTaillightsOnSlot: return taillightsOn;
    case kTaillightsOffSlot: return taillightsOff;
    case kBrakelightsOnSlot: return brakelightsOn;
    case kBrakelightsOffSlot: return brakelightsOff;
    case kHaloHLSlot:
    case kHaloHRSlot:
    case kHaloTLSlot:
    case kHaloTRSlot: return halos[slot - kHaloHLSlot];
    // Slots FR, FL, RR, RL; the array is in the simulation's order.
    case kWheelFRSlot: return wheels[0];
    case kWheelFLSlot: return wheels[1];
    case kWheelRRSlot: return wheels[3];
    case kWheelRLSlot: return wheels[2];
    case kBrakeFRSlot: return brakes[0];
    case kBrakeFLSlot: return brakes[1];
    case kBrakeRRSlot: return brakes[3];
    case kBrakeRLSlot: return brakes[2];
    case kAirbrakeSlot0:
    case kAirbrakeSlot1:
    case kAirbrakeSlot2:
    case kAirbrakeSlot3: return airbrakes[slot - kAirbrakeSlot0];
    default: {
      // The remaining slots are the light reflections, counted in pairs: offset 3 gives pair 3 / 2
      // = 1 and side 3 % 2 = 1, the right tail light.
      const int i = slot - kReflectHeadlightLeftSlot;
      return lightReflections[i / 2][i % 2];
    }
  }
}

const char* Car::slotRole(Slot slot) { return kSlots[slot].role; }

// Takes the first match that no other car holds in the same slot, so cars sharing a pattern get
// different movables. Other slots are not compared. An optional part without a match keeps its old
// value, while a required one ends in a fatal error.
void Car::findMovable(const rt::string& pattern, Slot slot, bool required) {
  Movable*& into = part(slot);
  if (pattern.empty() && !required) return;
  Array<Movable*>& matches = Base<Movable>::findMatching(pattern.c_str());
  for (Movable* m : matches) {
    bool taken = false;
    for (Car* car : cars())
      if (car != this && car->part(slot) == m) taken = true;
    if (taken) continue;
    into = m;
    return;
  }
  if (required)
    FATAL_ERROR("Car %s: no free movable for its part \"%s\" (pattern \"%s\")", config->getName().c_str(),
                slotRole(slot), pattern.c_str());
}

// Copies the first match, or returns null when nothing matches. The whole tree is checked for
// painters that cannot be copied before the clone is made, so that the error can name the painter
// and the movable.
Movable* Car::cloneCar(const char* pattern) {
  Array<Movable*>& matches = Base<Movable>::findMatching(pattern);
  if (matches.size() == 0) return nullptr;
  rt::vector<Movable*> tree;
  collectTree(matches[0], tree);
  for (Movable* m : tree)
    for (int level = 0; level < Geometry::kLevels; ++level)
      for (int i = 0; i < m->getTriMeshCount(level); ++i) {
        DrawTriMesh* mesh = m->getTriMesh(level, i);
        Painter* p = mesh ? mesh->getPainter() : nullptr;
        if (isExactly<DynamicReflectLitPainter>(p))
          FATAL_ERROR("Car %s: the painter %s of %s cannot be copied for the cloned car", config->getName().c_str(),
                      p->getName() ? p->getName() : "(unnamed)", m->getName() ? m->getName() : "(unnamed)");
      }
  Movable* copy = matches[0]->clone();
  copy->reinit();
  // The copy adds a new tree to the scene, so the families are set up again before anyone searches
  // or uses it.
  Movable::initAllFamilies();
  return copy;
}

void Car::setMeshLayer(Movable* m, int layer) {
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < m->getTriMeshCount(level); ++i)
      if (DrawTriMesh* mesh = m->getTriMesh(level, i)) mesh->setLayer(static_cast<uint8_t>(layer));
  for (int c = 0; c < m->getChildCount(); ++c) setMeshLayer(m->getChild(c), layer);
}

Texture* Car::replaceTexture(Texture* old, ImageTexture* with) {
  int u, v, w, h;
  // When the old texture shows a rectangle of a larger image, the new one must be cropped to the
  // same rectangle, or the mesh would show the whole image where it expects a part.
  if (!old->getCropRect(u, v, w, h)) return with;
  auto* crop = new CropImageTexture;
  crop->makeName(with, u, v, w, h, true);
  return crop;
}

void Car::replaceTextures(Movable* tree, const char* pattern, ImageTexture* with) {
  if (tree) replaceInTree(tree, pattern, with);
}

// The painters of a reflection are clones; a painter that cannot be cloned
// is a fault of the car's data, named here before the clone would halt.
Movable* Car::makeReflection(Movable* source) {
  rt::string name = "reflect_";
  name += source->getName() ? source->getName() : "";
  auto* r = new Movable();
  r->setName(name.c_str());
  r->enabled = 1;
  r->setHidden(false);
  // The reflection is built from the last level of detail alone. A negative level means there are
  // no meshes, and the result is an empty movable that can still carry children.
  int level = source->getLastLod();
  if (level >= 0) {
    // Meshes that share a painter must share its copy too, so each painter is cloned once and
    // looked up afterwards.
    std::map<Painter*, Painter*> cloned;
    for (int i = 0; i < source->getTriMeshCount(level); ++i) {
      DrawTriMesh* mesh = source->getTriMesh(level, i)->clone();
      mesh->setLayer(0);
      Painter* from = mesh->getPainter();
      if (from) {
        auto it = cloned.find(from);
        if (it == cloned.end()) {
          if (isExactly<DynamicReflectLitPainter>(from))
            FATAL_ERROR("Car %s: the painter %s of %s cannot be copied for its reflection",
                        config->getName().c_str(), from->getName() ? from->getName() : "(unnamed)",
                        source->getName() ? source->getName() : "(unnamed)");
          Painter* copy = from->clone();
          // This works only if brakelightsOn was found beforehand, which is why init looks for the
          // brake lamps before it calls initBodyReflection.
          if (isExactly<RawPainter>(copy) && source == brakelightsOn) reflectBrakelightsOn = r;
          it = cloned.emplace(from, copy).first;
        }
        mesh->setPainter(it->second);
      }
      r->lod[0].triMeshes.append(mesh);
    }
  }
  // The reflection's single level is given the range from 0 to 30, so it is not drawn from farther
  // away.
  r->setLodRange(0, 0.0f, 30.0f);
  r->reinit();
  r->setTransform(source->transformMatrix, false, Movable::kWholeTree);
  return r;
}

// A missing source costs just a warning and gives null, so callers must test the result. With
// reflectChildGeos the children are reflected too, each below its parent's reflection.
Movable* Car::createReflection(const char* name) {
  Movable* source = Base<Movable>::find(name);
  if (!source) {
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": no movable \"" << name
                                    << "\" to reflect; its reflection is left out");
    return nullptr;
  }
  reflectedSources.push_back(source);
  Movable* r = makeReflection(source);
  if (CarConfig* c = config; c->reflectChildGeos)
    for (int i = 0; i < source->getChildCount(); ++i) createChildReflection(source->getChild(i), r);
  return r;
}

void Car::createChildReflection(Movable* source, Movable* parent) {
  // A source reflected earlier stops the descent here, along with its children; this is what keeps
  // a wheel below the body from being reflected twice.
  if (contains(reflectedSources, source)) return;
  reflectedSources.push_back(source);
  Movable* r = makeReflection(source);
  parent->addChild(r);
  if (config->reflectChildGeos)
    for (int i = 0; i < source->getChildCount(); ++i) createChildReflection(source->getChild(i), r);
}

// Allocated on first use and not destroyed at exit, so a car released late can still reach the
// list.
rt::vector<Movable*>& Car::copies() {
  static rt::vector<Movable*>* list = new rt::vector<Movable*>;
  return *list;
}

// Undoes init. The halos' queries are cancelled first, since they write into buffers this car
// owns; the reflection tree goes next, then the driver, and the simulation last.
void Car::releaseSetUp() {
  releaseHalos();
  for (Car*& c : carsByController)
    if (c == this) c = nullptr;
  // A copy may be another car's: the copies go with the last car.
  rt::vector<Movable*> trees{reflectRoot};
  // This test needs the car to be still in the shared list, so the function must run before the
  // car is taken off it.
  if (cars().size() == 1 && cars()[0] == this) {
    trees.insert(trees.end(), copies().begin(), copies().end());
    copies().clear();
  }
  for (Movable* tree : trees) {
    rt::vector<Movable*> all;
    collectTree(tree, all);
    // Going backwards deletes children before their parents.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      // Each movable is taken out of the registry before it is deleted, by moving the kept entries
      // down, so that later searches cannot return a dangling pointer.
      Array<Movable*>& registered = Base<Movable>::instances;
      int kept = 0;
      for (int i = 0; i < registered.size(); ++i)
        if (registered[i] != *it) registered[kept++] = registered[i];
      registered.setSize(kept);
      if (movable == *it) movable = nullptr;
      delete *it;
    }
  }
  clonedRoot = reflectRoot = nullptr;
  releaseDriver();
  if (carSim) {
    // The simulation was built by placement new, so its destructor is called by hand; the memory
    // is freed here only when it came from the heap.
    carSim->~CarSim();
    if (!carSimInScratchpad) ::operator delete(carSim);
    carSim = nullptr;
  }
}

// The order matters: the simulation and its settings come first because they supply the geometry
// offset and wheel widths, then the parts, then what is built from the parts (reflections, trails,
// painters, particles). The car joins the collision system at the end, once it is complete.
void Car::init(int index, bool splitScreen) {
  controllerNumber = config->controllerNumber;
  ErrorStream::pushContext(config->getName().c_str());
  config->reconfigure();
  humanAtStart = config->isHumanDriven();
  isHuman = humanAtStart;

  // A car without geometry gets a plain body and perhaps a replay, and none of the steps below.
  if (config->geoName.empty()) {
    initPlainBody(index);
    initReplay();
    ErrorStream::popContext();
    return;
  }

  // The simulation, in the scratch pad while it fits.
  phase_ = SimPhase(index, 1, humanAtStart ? 1 : 0);
  void* storage = Memory::allocScratchpad(sizeof(CarSim));
  // Remembered for releaseSetUp, which must not free scratch pad memory as if it came from the
  // heap.
  carSimInScratchpad = storage != nullptr;
  if (!storage) storage = ::operator new(sizeof(CarSim));
  carSim = new (storage) CarSim(&phase_, &body_);
  carSim->ground = &ground_;
  selectSimConfig(config->getName().c_str());
  createDriver();

  // The copy is made before the part searches below and kept in the shared list, which
  // releaseSetUp empties with the last car. A ghost's copy is moved to layer 3.
  if (config->useClonedGeo) {
    clonedRoot = cloneCar(config->geoName.c_str());
    if (clonedRoot) copies().push_back(clonedRoot);
    if (clonedRoot && config->enableGhost) setMeshLayer(clonedRoot, 3);
  }
  findMovable(config->geoName, kRootSlot, true);
  findMovable(config->bodyGeoName, kBodySlot, true);
  findMovable(config->physBodyGeoName, kPhysBodySlot, true);
  findMovable(config->wheelFRGeoName, kWheelFRSlot, true);
  findMovable(config->wheelFLGeoName, kWheelFLSlot, true);
  findMovable(config->wheelRRGeoName, kWheelRRSlot, true);
  findMovable(config->wheelRLGeoName, kWheelRLSlot, true);
  findMovable(config->inCarGeoName, kInCarSlot, false);
  root->cullToView = 1;

  initHalos();

  body->enabled = 1;
  body->setHidden(false);
  // The simulation's origin and the model's differ by geomOffset; body and cockpit are shifted
  // alike so that they stay together.
  Math::Matrix4 offset = Math::Matrix4::identity;
  offset.setPosition(carSim->config.geomOffset);
  body->setTransform(offset, false, Movable::kWholeTree);
  if (inCarView) inCarView->setTransform(offset, false, Movable::kWholeTree);

  // A list with fewer than two values is replaced as a whole, so a single configured value is
  // dropped and both entries exist afterwards.
  if (config->inCarXOffset.size() < 2) config->inCarXOffset = {-0.5f, -0.5f};
  if (config->inCarHeightOffset.size() < 2) config->inCarHeightOffset = {1.3f, 1.0f};

  for (const rt::string& pattern : config->replaceTextures) {
    ImageTexture* chosen = nullptr;
    for (ImageTexture* t : Base<ImageTexture>::findMatching(pattern.c_str()))
      if (t->getFormat() != 0) chosen = t;
    if (chosen) replaceTextures(root, pattern.c_str(), chosen);
  }

  findMovable(config->brakelightsOnGeoName, kBrakelightsOnSlot, false);
  findMovable(config->brakelightsOffGeoName, kBrakelightsOffSlot, false);
  excludeAndShow(brakelightsOn, false);
  // The car starts with its brakes unlit: the lit part was hidden above and the unlit one is
  // shown. The unlit part counts towards the bounds, unlike the lit one.
  if (brakelightsOff) {
    brakelightsOff->excludeFromBounds = 0;
    brakelightsOff->setHidden(false);
  }
  if (clonedRoot && !config->brakelightsOnGeoName.empty()) {
    rt::vector<Movable*> tree;
    collectTree(clonedRoot, tree);
    // The copied tree has brake lamps of its own, which switchBrakeLights lights together with the
    // car's. Several matches leave the last one.
    for (Movable* m : tree)
      if (m->getName() && globMatch(m->getName(), config->brakelightsOnGeoName.c_str())) clonedBrakelightsOn = m;
  }

  if (!config->enableGhost && CarConfig::drawReflect && !splitScreen) initBodyReflection();

  // Bound to the body's bounds, centred at the simulation's geometry offset.
  body->boundsBottomLift = 0.1f;
  Math::OrientedBox bounds = body->getWorldBounds();
  bounds.centre.y += carSim->config.geomOffset.y;
  bounds.worldCentre.y += carSim->config.geomOffset.y;
  MovableBody::init(&phase_, carSim->body, root, bounds, false, true);

  // The front right name speaks for all four: once it is set, the other three brakes are required
  // as well.
  if (!config->brakeFRGeoName.empty()) {
    findMovable(config->brakeFRGeoName, kBrakeFRSlot, true);
    findMovable(config->brakeFLGeoName, kBrakeFLSlot, true);
    findMovable(config->brakeRRGeoName, kBrakeRRSlot, true);
    findMovable(config->brakeRLGeoName, kBrakeRLSlot, true);
  }

  initTrails();
  if (!config->enableGhost) initHeadlightAndShadow();

  findMovable(config->headlightsOnGeoName, kHeadlightsOnSlot, false);
  findMovable(config->headlightsOffGeoName, kHeadlightsOffSlot, false);
  findMovable(config->taillightsOnGeoName, kTaillightsOnSlot, false);
  findMovable(config->taillightsOffGeoName, kTaillightsOffSlot, false);
  // Of each pair of lit and unlit lamps one is shown and the other hidden, by the class-wide
  // switches.
  excludeAndShow(headlightsOn, CarConfig::enableHeadlights);
  excludeAndShow(headlightsOff, !CarConfig::enableHeadlights);
  excludeAndShow(taillightsOn, CarConfig::enableTaillights);
  excludeAndShow(taillightsOff, !CarConfig::enableTaillights);

  initLightReflections();
  initAirbrakes();
  initPainters();
  bindController();
  initReplay();
  initSharedLists();
  if (!config->enableGhost) initParticles(splitScreen);
  if (config->enableGhost) setGhostLook();

  finishPlace = 0;
  bestLap = 0.0f;
  finishTime = 0.0f;
  lapCompleted = false;
  carSim->setBoosts(config->speedPowerup, config->brakesPowerup, config->accelPowerup, config->handlePowerup);
  // Compared without regard to case; placeWheels adds this height to each wheel and brake.
  wheelMountOffset = toLower(config->description) == "leantimes" ? 0.6f : 0.0f;

  // The car takes its start position from where its root stands in the scene.
  placeAt(root->worldPosition, 0.0f);
  CollisionSystem::addBody(this);
  ErrorStream::popContext();
}

// Each left name decides whether its right partner is required. The halos are kept as a full set
// of four or not at all, because updateLightHalos judges by the first one whether the car has any.
void Car::initHalos() {
  if (!config->headlightHaloLGeoName.empty()) {
    findMovable(config->headlightHaloLGeoName, kHaloHLSlot, true);
    findMovable(config->headlightHaloRGeoName, kHaloHRSlot, true);
  }
  if (!config->taillightHaloLGeoName.empty()) {
    findMovable(config->taillightHaloLGeoName, kHaloTLSlot, true);
    findMovable(config->taillightHaloRGeoName, kHaloTRSlot, true);
  }
  bool all = true;
  for (Movable* h : halos) all = all && h;
  if (!all) {
    for (Movable*& h : halos) h = nullptr;
    return;
  }
  for (int i = 0; i < kHalos; ++i) {
    excludeAndShow(halos[i], false);
    for (int v = 0; v < kViews; ++v) {
      HaloVisibility& vis = haloVisibility[i][v];
      for (int q = 0; q < 2; ++q) {
        // Twelve zeroed words hold the 4 by 3 block that a query reads. There are two buffers for
        // each halo and view, one for even and one for odd frames; releaseHalos frees them after
        // cancelling the queries.
        vis.buffers[q] = new uint32_t[12]();
        vis.queries[q] = Lumo::PixelQuery{};
        vis.queries[q].width = 4;
        vis.queries[q].height = 3;
        vis.queries[q].destination = vis.buffers[q];
        vis.queries[q].result = -1;
      }
      haloWords[i][v][0] = haloWords[i][v][1] = 0;
    }
  }
}

void Car::initBodyReflection() {
  rt::string name = "reflect_";
  name += root->getName() ? root->getName() : "";
  reflectRoot = new Movable();
  reflectRoot->setName(name.c_str());
  reflectRoot->enabled = 1;
  reflectRoot->setHidden(false);
  reflectedSources.clear();
  const rt::string* wheelNames[kWheels] = {&config->reflectWheelFRGeoName, &config->reflectWheelFLGeoName,
                                           &config->reflectWheelRRGeoName, &config->reflectWheelRLGeoName};
  Movable* made[kWheels] = {};
  // The wheels are reflected before the body, so that they are already in reflectedSources when
  // the body's children are walked, and hang directly below reflectRoot.
  for (int i = 0; i < kWheels; ++i) made[i] = createReflection(wheelNames[i]->c_str());
  reflectBody = createReflection(config->reflectBodyGeoName.c_str());
  if (reflectBody) reflectRoot->addChild(reflectBody);
  // With reflectChildGeos the children of the body are reflected anyway; without it the physical
  // body needs this step of its own.
  if (!config->reflectChildGeos && !config->reflectPhysBodyGeoName.empty()) {
    reflectPhysBody = createReflection(config->reflectPhysBodyGeoName.c_str());
    if (reflectPhysBody && reflectBody) reflectBody->addChild(reflectPhysBody);
  }
  // Made FR, FL, RR, RL; kept in the simulation's order.
  for (int i = 0; i < kWheels; ++i)
    if (made[i]) reflectRoot->addChild(made[i]);
  reflectWheels[0] = made[0];
  reflectWheels[1] = made[1];
  reflectWheels[2] = made[3];
  reflectWheels[3] = made[2];
  reflectRoot->reinit();
  // A starting value; updateGeometry works it out anew each frame from the surfaces under the
  // wheels.
  onReflectiveSurface = true;
  Movable::initAllFamilies();
}

void Car::initTrails() {
  for (int w = 0; w < kWheels; ++w) {
    wheels[w]->enabled = 1;
    const float width = carSim->wheels[w].width;
    skidTrails[w] = new Sceno::DynamicGeometry(world.skidNumPoints);
    skidTrails[w]->setTexture(world.skidTextures[0]);
    skidTrails[w]->width = width;
    skidTrails[w]->textureLength = world.skidHeight;
    // Wheels 2 and 3 are the rear ones; the front wheels get a skid trail but no water trail.
    if (w >= 2) {
      auto* water = new Sceno::FadingDynamicGeometry(world.waterNumPoints);
      water->setFadePoints(world.waterNumFadePoints);
      water->setTexture(world.skidTextures[1]);
      water->width = width;
      water->textureLength = world.waterHeight;
      water->setFade(1);
      water->setFadeCutoff(world.waterFadeCutoff);
      waterTrails[w] = water;
    }
  }
}

void Car::initHeadlightAndShadow() {
  if (!config->headlightTextureName.empty()) {
    // The first matching texture is used. With no match the root gets no headlight, without an
    // error.
    Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(config->headlightTextureName.c_str());
    if (found.size() > 0) {
      auto* light = new Sceno::Headlight;
      light->texture = found[0];
      light->offset = config->headlightOffset;
      light->pitch = config->headlightPitch.radians;
      light->fov = config->headlightFOV.radians;
      root->setHeadlight(light);
    }
  }
  findMovable(config->shadowGeoName, kShadowSlot, false);
  // The shadow is either projected from the car's geometry, with the shadow part hidden, or drawn
  // from the shadow part handed to the body.
  if (config->projectShadowGeometry) {
    root->setProjectShadowGeometry(true, config->projectShadowColor);
    excludeAndShow(shadow, false);
  } else if (shadow) {
    body->setShadowGeometry(shadow);
    shadow->excludeFromBounds = 1;
  }
}

void Car::initLightReflections() {
  const bool switches[kLightPairs] = {CarConfig::enableHeadlightRefelections, CarConfig::enableTaillightRefelections,
                                      CarConfig::enableBrakelightRefelections};
  const rt::string* names[kLightPairs][2] = {
      {&config->reflectHeadlightLeftGeoName, &config->reflectHeadlightRightGeoName},
      {&config->reflectTaillightLeftGeoName, &config->reflectTaillightRightGeoName},
      {&config->reflectBrakelightLeftGeoName, &config->reflectBrakelightRightGeoName}};
  for (int p = 0; p < kLightPairs; ++p) {
    if (!switches[p]) continue;
    for (int side = 0; side < 2; ++side) {
      // The reverse of the arithmetic in part(): pair 2, side 1 gives offset 5, the right brake
      // light.
      const Slot slot = static_cast<Slot>(kReflectHeadlightLeftSlot + 2 * p + side);
      findMovable(*names[p][side], slot, false);
      if (Movable* m = lightReflections[p][side]) {
        m->enabled = 1;
        m->setHidden(false);
      }
    }
    Movable*& left = lightReflections[p][0];
    Movable*& right = lightReflections[p][1];
    // The two sides are used together or not at all; code that asks whether a pair exists looks at
    // its left side alone.
    if (!left || !right) {
      left = right = nullptr;
      continue;
    }
    // placeLightReflections sets these in world coordinates, so a parent's transform must not be
    // applied on top. The tree has changed after that, hence the new family set-up.
    if (left->parent) {
      Movable* parent = left->parent;
      parent->removeChild(left);
      if (right->parent) right->parent->removeChild(right);
      Movable::initAllFamilies();
    }
    for (int side = 0; side < 2; ++side) {
      Movable* m = lightReflections[p][side];
      Math::Matrix4 t = m->transformMatrix;
      const Vector3 at = Vector3(t.m[12], t.m[13], t.m[14]) + carSim->config.geomOffset;
      t.setPosition(at);
      m->setTransform(t, false, Movable::kWholeTree);
      // The lamp's place in the body's coordinates, kept because the movable's own transform is
      // overwritten for each view; placeLightReflections starts from this value every time.
      lightReflectionBase[p][side] = Math::Vector4(at.x, at.y, at.z, lightReflectionBase[p][side].w);
    }
  }
}

void Car::initAirbrakes() {
  hasAirbrakes = false;
  if (config->airbrakesGeoNames.empty()) return;
  Array<Sceno::MovableInterpolator*>& all = Base<Sceno::MovableInterpolator>::findMatchingWithGroups("*");
  // Copied so that the loop below does not depend on the array the search returned.
  rt::vector<Sceno::MovableInterpolator*> interpolators(all.begin(), all.end());
  const int count = static_cast<int>(config->airbrakesGeoNames.size());
  if (count > kAirbrakes)
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": " << count
                                    << " airbrakes named, the first " << kAirbrakes << " are used");
  for (int i = 0; i < count && i < kAirbrakes; ++i) {
    findMovable(config->airbrakesGeoNames[i], static_cast<Slot>(kAirbrakeSlot0 + i), true);
    airbrakeInterpolators[i] = nullptr;
    for (Sceno::MovableInterpolator* mi : interpolators)
      if (mi->getTarget() == airbrakes[i]) {
        airbrakeInterpolators[i] = mi;
        break;
      }
    // With no interpolator aimed at this airbrake, one is borrowed from the first car that has one
    // at the same index. If none has, the airbrake is found but does not move.
    if (!airbrakeInterpolators[i])
      for (Car* car : cars())
        if (car->airbrakeInterpolators[i]) {
          airbrakeInterpolators[i] = car->airbrakeInterpolators[i];
          break;
        }
  }
  airbrakePosition = 0.0f;
  hasAirbrakes = true;
}

// The movables under the physical body and the wheels are kept for changeTexture, and their
// painters sorted by type for the light and reflection settings. A painter used by several meshes
// is listed once. The lit brake lamps' raw painters are left out, so those settings do not reach
// them.
void Car::initPainters() {
  ownMovables.clear();
  collectTree(physBody, ownMovables);
  for (Movable* w : wheels) collectTree(w, ownMovables);
  for (Movable* m : ownMovables)
    forEachPainter(m, [&](Painter* p) {
      if (isExactly<ReflectLitPainter>(p) && !contains(reflectLitPainters, static_cast<ReflectLitPainter*>(p)))
        reflectLitPainters.push_back(static_cast<ReflectLitPainter*>(p));
      if (isExactly<RawPainter>(p) && m != brakelightsOn && !contains(rawPainters, static_cast<RawPainter*>(p)))
        rawPainters.push_back(static_cast<RawPainter*>(p));
    });
  if (!config->enableGhost)
    for (RawPainter* p : rawPainters)
      if (p->getHeadlightPass()) p->setHeadlightsOn(CarConfig::enableHeadlights ? 1 : 0);
  // A negative power leaves the painters' own values. Here the listed parts alone are visited,
  // without their children, and the brakes are included.
  if (config->shininessPower >= 0) {
    Movable* parts[] = {physBody, wheels[0], wheels[1], wheels[2], wheels[3], brakes[0], brakes[1], brakes[2],
                        brakes[3]};
    const int32_t s = config->shininessPower;
    for (Movable* m : parts)
      if (m)
        forEachPainter(m, [s](Painter* p) {
          if (isExactly<ReflectLitPainter>(p)) static_cast<ReflectLitPainter*>(p)->setShininessPower(s);
          if (isExactly<LitSimplePainter>(p)) static_cast<LitSimplePainter*>(p)->shininessPower = s;
          if (isExactly<RawPainter>(p)) static_cast<RawPainter*>(p)->setShininessPower(s);
        });
  }
}

void Car::bindController() {
  const int n = controllerNumber;
  if (n >= kControllers) {
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": controller number " << n
                                    << " is beyond the " << kControllers
                                    << " controllers; the car takes no controller input");
    // A number beyond the table would index past its end, so the car is unbound and is no longer
    // human-driven.
    controllerNumber = -1;
    humanAtStart = isHuman = false;
    return;
  }
  if (n >= 0) carsByController[n] = this;
  if (humanAtStart || n >= 0) {
    // Controller 0 reads the first pad and any other number the second, including a human's car
    // with a negative number.
    ui = inputDevice = world.pads[n == 0 ? 0 : 1];
    if (n >= 0 && n < kWheelSlots && world.wheelSlots[n]) {
      // The slot keeps a pointer to this car and calls wheelConnected with it.
      world.wheelSlots[n]->onConnect = &Car::wheelConnected;
      world.wheelSlots[n]->onConnectUser = this;
    }
  }
}

// A null slot means that the wheel is gone: this clears the device, the flag and any switch still
// waiting to be sent.
void Car::wheelConnected(void* car, WheelSlot* slot, int32_t, int32_t) {
  static_cast<Car*>(car)->hasWheel = slot != nullptr;
  static_cast<Car*>(car)->wheelDevice = slot;
  // A wheel opens with its force feedback off; the car's switch reaches it
  // on its next frame.
  static_cast<Car*>(car)->wheelSwitchPending = slot != nullptr;
}

void Car::initSharedLists() {
  // The first car to find lines fills the list and later cars leave it alone.
  if (resetLines.empty())
    for (Line* line : Base<Line>::findMatchingWithGroups(CarConfig::resetLineName.c_str())) resetLines.push_back(line);
  if (!raceLine) {
    lapLength = 0.0f;
    if (!RacingLine::lineNames.empty()) {
      raceLine = Base<Driving::RacingLineData>::find(RacingLine::lineNames[0].c_str());
      // The lap's length is the distance stored at the line's last vertex.
      if (raceLine && raceLine->getNumVertices() > 0)
        lapLength = raceLine->getDistance(raceLine->getNumVertices() - 1);
    }
  }
  // Bookmarks are made once, and need the reset lines because each is moved to its nearest point
  // on them.
  if ((CarConfig::bookmarksName.empty() && CarConfig::additionalBookmarks.empty()) || !bookmarks.empty() ||
      resetLines.empty())
    return;
  Array<Line*> lines;
  for (Line* l : resetLines) lines.append(l);
  for (const rt::string& pattern : CarConfig::bookmarksName) {
    rt::vector<Math::Box> boxes;
    rt::string previous;
    bool any = false;
    for (Sceno::Static* s : Base<Sceno::Static>::findMatchingWithGroups(pattern.c_str())) {
      const char* full = s->getName() ? s->getName() : "";
      const char* at = std::strchr(full, '@');
      // Statics are grouped by the name before the '@': \"hill@1\" followed by \"hill@2\" gives
      // one bookmark \"hill\" whose box covers both. Only neighbours in the search's order are
      // joined, so a name that comes back later starts a new bookmark.
      rt::string name = at ? rt::string(full, at - full) : rt::string(full);
      const Math::Box box = s->getBBox();
      if (!any || name != previous) {
        bookmarkNames.push_back(name);
        boxes.push_back(box);
      } else if (!boxes.back().isValid()) {
        // An invalid box is replaced, not extended, so that it cannot spoil the union.
        boxes.back() = box;
      } else {
        boxes.back().add(box);
      }
      previous = name;
      any = true;
    }
    // One bookmark is added for each box, and each box came with one name, so the same index fits
    // bookmarks and bookmarkNames; drawHud shows the name by that index.
    for (const Math::Box& box : boxes) {
      LinePosition pos;
      Sceno::World* w = Sceno::World::getWorld();
      if (w) w->getNearestPointOnLines(box.getCentre(), lines, pos, true);
      else pos.point = box.getCentre();
      bookmarks.push_back(Bookmark{pos.point, 0.0f});
    }
  }
  // These points are taken as given, without being moved to a line, and numbered from 1.
  int number = 1;
  for (const Vector3& p : CarConfig::additionalBookmarks) {
    char name[48];
    std::snprintf(name, sizeof name, "additional bookmark #%d", number++);
    bookmarks.push_back(Bookmark{p, 0.0f});
    bookmarkNames.push_back(name);
  }
}

void Car::initParticles(bool splitScreen) {
  const char* carName = config->getName().c_str();
  char name[256];
  for (int w = 0; w < kWheels; ++w) {
    WheelSpray& spray = wheelSprays[w];
    spray.entries = nullptr;
    spray.sprayArray = nullptr;
    bool spinNeed = false;
    // Counting down while adding at the front leaves the list in rising order of surface type.
    for (int k = kSectionTypes - 1; k >= 0; --k) {
      const SectionProperties* section = world.sections ? world.sections[k] : nullptr;
      if (!section) continue;
      spinNeed = spinNeed || section->emitTireSpin;
      // A surface with wheel spin but no spray still gets an entry, with a null system;
      // selectWheelSpray has to tell it from an entry that can spray.
      if (section->mainTireSpray.empty() && !section->emitTireSpin) continue;
      auto* entry = new SprayEntry{k, nullptr, nullptr, spray.entries, section->emitSprayInWorldSpace,
                                   section->emitTireSpin};
      spray.entries = entry;
      if (section->mainTireSpray.empty()) continue;
      std::snprintf(name, sizeof name, "%s_%s_%s_%d", section->mainTireSpray.c_str(), kWheelNames[w], carName, k);
      // A wheel's sprays share one particle array across the surfaces, so selectWheelSpray lets
      // just one of the systems be enabled at a time.
      if (!spray.sprayArray) {
        char arrayName[256];
        std::snprintf(arrayName, sizeof arrayName, "MainTireSpray_%s_%s", kWheelNames[w], carName);
        spray.sprayArray = makeArray(arrayName);
      }
      Particle::System* s = makeSystem(name, spray.sprayArray, false);
      // Split screen cuts the limit to a third in whole numbers: 100 becomes 33.
      if (splitScreen) s->maxParticles /= 3;
      s->movable.setHidden(false);
      s->movable.enabled = false;
      s->autoUpdate = Particle::System::VISIBLE;
      s->enableSpawning = false;
      // Without world space the spray hangs on the car's root and moves with it.
      if (!entry->sprayInWorldSpace) s->movable.parent = root;
      entry->system = s;
      entry->effect = attachEffect<TireSpray>(s, name, true);
      // Wheels 0 (FR) and 3 (RR) are on the right.
      entry->effect->setRightSide(w == 0 || w == 3);
    }
    spray.current = nullptr;
    // One spin system serves the wheel on every surface that asks for it, so it is made once,
    // after the surfaces have been looked through.
    if (spinNeed) {
      std::snprintf(name, sizeof name, "Spin_%s_%s_%d", kWheelNames[w], carName, w);
      spray.spinArray = makeArray(name);
      spray.spinSystem = makeSystem(name, spray.spinArray, true);
      spray.spinSystem->movable.enabled = true;
      spray.spinSystem->movable.setHidden(false);
      spray.spinSystem->enableSpawning = false;
      spray.tireSpin = attachEffect<TireSpin>(spray.spinSystem, name, true);
    }
    // The wheel starts with surface type 0, so its spray, if it has one, is enabled from the first
    // frame.
    selectWheelSpray(w, 0);
  }
  std::snprintf(name, sizeof name, "Spark_%s", carName);
  sparkArray = makeArray(name);
  sparkSystem = makeSystem(name, sparkArray, false);
  sparkSystem->movable.setHidden(false);
  sparkSystem->movable.enabled = true;
  sparkSystem->autoUpdate = Particle::System::VISIBLE;
  sparkSystem->enableSpawning = false;
  sparkEffect = attachEffect<Spark>(sparkSystem, name, false);
  // The new systems' movables, some of them parented to the root, must be included in the
  // families.
  Movable::initAllFamilies();
}

void Car::initColor() {
  // Colouring needs both texture names and a root, so it must follow init. The reflection is
  // recoloured with the car; it may be null, which replaceTextures allows.
  if (config->carTexture.empty() || config->colorTexture.empty() || !root) return;
  rt::string pattern = config->colorTexture + "*";
  for (ImageTexture* t : Base<ImageTexture>::findMatching(pattern.c_str())) {
    t->setRepeat(true, true);
    replaceTextures(root, config->carTexture.c_str(), t);
    replaceTextures(reflectRoot, config->carTexture.c_str(), t);
  }
}

void Car::setTrackInfo(int checkpoints, bool reverse, const Vector3&) {
  numCheckpoints = checkpoints;
  reverseTrack = reverse;
}

// The buffer of a player's replay, recording at once.
void Car::initReplay() {
  // Replays are for cars that started under a human, even if the driver changes later. An existing
  // buffer is kept and recording starts again.
  if (!humanAtStart || !config->doesReplays) return;
  if (!replay) replay = new Replay(CarConfig::maxReplaySize);
  startRecording();
}


// Moves a wheel to the spray of a new surface. From one spray to another the change is immediate,
// but when the new surface has none, the old spray runs out first. The caller must therefore call
// again on later frames while `pending` is set.
void Car::selectWheelSpray(int wheel, int surfaceType) {
  WheelSpray& w = wheelSprays[wheel];
  // Back on the surface whose spray is still running out, the wheel carries on with it and the
  // wait is dropped.
  if (w.current && w.current->surfaceType == surfaceType) {
    w.pending = false;
    return;
  }
  SprayEntry* e = w.entries;
  while (e && e->surfaceType != surfaceType) e = e->next;
  // Either the surface has no entry or its entry serves wheel spin alone; `current` then becomes
  // that entry or null.
  if (!e || !e->system) {
    if (w.current) {
      if (!w.current->system) {
        w.current = e;
      } else if (w.current->system->liveCount > 0) {
        // `current` stays on the old entry while particles live, so they can fade. With 12 alive
        // the call returns here; once the count is 0, the next call disables the system and moves
        // on.
        w.pending = true;
        return;
      } else {
        w.current->system->movable.enabled = false;
        w.current = e;
      }
    } else {
      w.current = e;
    }
    w.pending = false;
    return;
  }
  // The old and the new system use the same particle array, so the old one is emptied and disabled
  // before the new one takes over.
  if (w.current && w.current->system) {
    w.current->system->clear();
    w.current->system->movable.enabled = false;
  }
  w.current = e;
  e->system->movable.enabled = true;
  e->system->clear();
  w.pending = false;
}
