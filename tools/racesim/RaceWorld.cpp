/*
 * Builds the race world of a loaded scene, runs it step by step and takes it down again. The
 * constructor makes cars, at most one kind of driver for them, and a clutter body per prop;
 * start() then resets, launches and begins any recording or playback, and frame() runs the steps.
 * The clock, the collision system, the timers and the set pieces are static state outside the
 * object, so two worlds alive at once would disturb each other. Replays are checked by comparing
 * state hashes, which makes the order of bodies and of updates part of the result.
 */
#include "tools/racesim/RaceWorld.h"

#include <algorithm>
#include <cstring>
#include <iomanip>

#include "game/AnimTriggers.h"
#include "game/CarConfig.h"
#include "game/Clutter.h"
#include "game/CollisionSystem.h"
#include "game/PhysicsManager.h"
#include "game/SoundTriggerManager.h"
#include "game/TestCar.h"
#include "game/WorldGround.h"
#include "lib/carsim/SimData.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Collision.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimerEvent.h"
#include "tools/carsim/ScriptedDriver.h"
#include "tools/racesim/AiRacer.h"
#include "tools/racesim/LineFollower.h"
#include "tools/racesim/RecordFile.h"

namespace racesim {

namespace {

// The car's box: half length, height and width about its centre of mass.
const Math::Vector3 kCarHalf(2.2f, 0.6f, 0.95f);

// An exact, case-sensitive match on the name; the first movable in the list wins, and null means
// there is none.
Sceno::Movable* findMovable(const std::string& name) {
  for (Sceno::Movable* m : Sceno::Movable::getAllMovables())
    if (m->getName() && std::strcmp(m->getName(), name.c_str()) == 0) return m;
  return nullptr;
}

// The line the cars follow without controls, or null.
const Line* followedLine() {
  // Unlike findMovable this keeps the last match. A line of fewer than two vertices is passed
  // over, since it has no direction to follow.
  const Line* found = nullptr;
  for (Line* l : Base<Line>::findMatchingWithGroups("RacingLine0"))
    if (l->getName() && std::strcmp(l->getName(), "RacingLine0") == 0 && l->getNumVertices() > 1) found = l;
  return found;
}

}  // namespace

// Integer division puts two slots in each row, and the odd ones go to +z. Slot 0 is at x -8, z
// -132.5; slot 3 is at x -8 - 8 * 1 = -16, z -127.5.
Math::Vector3 gridSlot(int i) {
  const float along = -8.0f - 8.0f * static_cast<float>(i / 2);
  const float across = i % 2 ? 2.5f : -2.5f;
  return {along, 0.0f, -130.0f + across};
}

RaceWorld::RaceWorld(const RaceWorldOptions& given)
    : options_(given), soundTriggers_(std::make_unique<SoundTriggerManager>()) {
  SoundTriggerManager::load(*soundTriggers_, PhysicsManager::soundContext());
  // A recorded drive brings its own car count, launch speed and forward shift, and no driver is
  // made, since the streams fill the controls. The options it does not replace, such as carName,
  // firstSlot and starts, must match those of the recorded run.
  if (const RecordFile* file = given.playback) {
    options_.cars = static_cast<int>(file->cars.size());
    options_.launchSpeed = file->launchSpeed;
    options_.startAhead = file->startAhead;
    options_.controls = nullptr;
    options_.followLine = false;
    options_.record = false;
  }
  const RaceWorldOptions& options = options_;
  SimData::activeCarCount = options.cars;
  // The step number is raised at the start of step(), so the first step run is number 0.
  SimData::stepCounter = -1;
  // Looked up once for the whole grid. The computer drivers need it as well: with followLine off
  // or no such line in the scene, a calibration file alone gives the cars no driver.
  const Line* line = options.controls || !options.followLine ? nullptr : followedLine();
  for (int i = 0; i < options.cars; ++i) {
    Sceno::Movable* node = findMovable("testCar" + std::to_string(i));
    if (!node) {
      node = new Sceno::Movable();
      // A node made here has no model to take its bounds from, so it gets the car's box, 4.4 by
      // 1.2 by 1.9 m.
      node->setBBox(Math::Box(-kCarHalf, kCarHalf));
    }
    node->setEnabled(true);
    node->setHidden(false);
    auto* car = new TestCar(i, i == 0);
    Math::Vector3 at = gridSlot(i + options.firstSlot);
    // The starts count only as a full set: with 5 starts for 6 cars, every car stands on the grid.
    // startAhead moves either kind of place.
    if (options.starts.size() == static_cast<std::size_t>(options.cars)) at = options.starts[static_cast<std::size_t>(i)];
    at.x += options.startAhead;
    // Must follow the changes to x and z, as the ground's height is read under the final place.
    at.y = WorldGround::heightUnder(at.x, at.z) + kCentreOverFeet;
    car->init(options.carName.c_str(), node, kCarHalf, at, Math::Matrix4::identity);
    if (options.controls) {
      auto* driver = new ScriptedDriver(*options.controls);
      drivers_.push_back(driver);
      // The callback holds the bare pointer, so the driver has to live as long as the car; the
      // destructor deletes in that order. The same goes for the racers and followers below.
      car->setDriver([driver](CarControls& c, CarSim& sim, float time) { driver->fill(c, sim, time); }, true);
    } else if (line && !options.aiCalibration.empty()) {
      auto* racer = new AiRacer(car->sim(), i + 1, options.aiCalibration.c_str(), options.tuning);
      racer->init();
      racers_.push_back(racer);
      car->setDriver([racer](CarControls& c, CarSim&, float time) { racer->controls(c, time); }, false);
    } else if (line) {
      // Each car keeps its grid slot's side of the line, within the road.
      LineFollower probe(*line, 0.0f);
      // A car that starts 4 m to the left of the line is held at 2.5 m and so steers in towards
      // it.
      auto* follower = new LineFollower(*line, std::clamp(probe.leftOf(at), -2.5f, 2.5f));
      followers_.push_back(follower);
      car->setDriver([follower](CarControls& c, CarSim& sim, float time) { follower->controls(c, sim, time); },
                     false);
    }
    cars_.push_back(car);
    carStarts_.push_back(at);
  }
  // Waits until the loop is done, because racers_ holds the whole field only then.
  for (AiRacer* r : racers_) r->setField(racers_);
  // Props in the scene's order; their indices follow the cars'.
  Array<Sceno::Movable*>& all = Sceno::Movable::getAllMovables();
  for (int i = 0; i < all.size(); ++i) {
    Sceno::Movable* m = all[i];
    if (!m->prop) continue;
    auto* c = new Clutter();
    // i counts all movables, not just props, so the indices can have gaps: with 6 cars, a prop at
    // place 10 of the list gets 16.
    c->init(options.cars + i, m);
    c->configure(m->getName());
    clutter_.push_back(c);
  }
  // Last, once the cars exist: the set pieces, which the full reset puts back.
  const PhysicsManager::SoundPriorities& p = PhysicsManager::soundPriorities();
  AnimTriggers::setup(PhysicsManager::soundContext(), p.hitSoundsPriority, p.environmentSoundsPriority);
  PhysicsManager::setAfterResetHook(&AnimTriggers::resetAll);
}

// The hook goes first, so that no later reset reaches the set pieces cleared here. The shared
// registries are emptied while the bodies still exist, and the cars go before the drivers that
// their callbacks point to.
RaceWorld::~RaceWorld() {
  PhysicsManager::setAfterResetHook(nullptr);
  AnimTriggers::clearAll();
  TimerEvent::clearAll();
  CollisionSystem::clearAll();
  for (Clutter* c : clutter_) delete c;
  for (TestCar* c : cars_) delete c;
  for (ScriptedDriver* d : drivers_) delete d;
  for (LineFollower* f : followers_) delete f;
  for (AiRacer* r : racers_) delete r;
}

Clutter* RaceWorld::findProp(const char* name) const {
  for (Clutter* c : clutter_)
    if (c->getMovable()->getName() && std::strcmp(c->getMovable()->getName(), name) == 0) return c;
  return nullptr;
}

// The geometry update moves the scene nodes to the reset bodies; without it they would stay at
// their old poses until the next frame().
void RaceWorld::reset() {
  PhysicsManager::fullReset();
  CollisionSystem::updateGeometry();
}

// The launch speed has to come after the reset, which leaves the cars at rest. Recording and
// playback begin last, so that their first step starts from the launched state. It can be called
// again for a restart; steps_ runs on through it.
void RaceWorld::start() {
  reset();
  // A restart leaves no timer pending (the set pieces' hide timers).
  TimerEvent::clearAll();
  for (TestCar* car : cars_) car->getRigidBody()->setVelocity(Math::Vector3(options_.launchSpeed, 0.0f, 0.0f));
  CollisionSystem::sleepDistantBodies();
  if (options_.ghost && !cars_.empty()) {
    ghostBuffer_.allocate(CarConfig::ghostBufferSize);
    Ghost::initRecorder(ghostRecorder_, &ghostBuffer_, 1, 60);
    Ghost::resetRecorder(ghostRecorder_);
    ghostStart_ = SimData::simTime;
  }
  for (std::size_t i = 0; i < cars_.size(); ++i) {
    TestCar* car = cars_[i];
    if (options_.record && car->hasDriver()) car->startRecording();
    if (!options_.playback) continue;
    const RecordFile::Car& recorded = options_.playback->cars[i];
    // A car that no driver drove rolls as it did.
    if (!(recorded.flags & RecordFile::kDriven)) continue;
    car->replay().assign(recorded.stream.data(), static_cast<int32_t>(recorded.stream.size()));
    car->startPlayback((recorded.flags & RecordFile::kHumanInput) != 0);
  }
}

// Replaces whatever the file held. A car that is not recording still gets an entry, with an empty
// stream, so that entry i stays car i on playback. The flags add up: a driven car with human input
// gets 1 | 2 = 3.
void RaceWorld::finishRecording(RecordFile& file, int32_t frames, const std::string& scene) {
  file = RecordFile();
  file.scene = scene;
  file.frames = frames;
  file.launchSpeed = options_.launchSpeed;
  file.startAhead = options_.startAhead;
  for (TestCar* car : cars_) {
    RecordFile::Car c;
    if (car->mode() == TestCar::Mode::kRecord) {
      car->stop(true, SimData::stepCounter + 1);
      const Replay& r = car->replay();
      c.stream.assign(r.bytes(), r.bytes() + r.size());
    }
    c.flags = (car->hasDriver() ? RecordFile::kDriven : 0) | (car->humanInput() ? RecordFile::kHumanInput : 0);
    file.cars.push_back(std::move(c));
  }
}

std::vector<std::pair<int32_t, uint64_t>> RaceWorld::takeSyncHashes() {
  std::vector<std::pair<int32_t, uint64_t>> out;
  // The swap hands the hashes over and leaves the member empty, so none is returned twice.
  out.swap(syncHashes_);
  return out;
}

void RaceWorld::step() {
  ++SimData::stepCounter;
  SimData::simTime += SimData::stepTime;
  SimData::raceTime += SimData::stepTime;
  // The animations on the simulation's clock, as the physics manager steps
  // them, then the bodies (whose triggers start animations), then the timers.
  Sceno::Interpolator::evaluateStepList(SimData::simTime);
  CollisionSystem::step();
  TimerEvent::update(SimData::stepTime);
  ++steps_;
  // Step 599 is the 600th when the count began at -1; the next hash comes at 1199.
  if (SimData::stepCounter % 600 == 599) syncHashes_.emplace_back(SimData::stepCounter, hash());
  // Comes last, when the step's work and its hash are complete, so the callback may restart the
  // world.
  if (afterStep_) afterStep_();
}

void RaceWorld::frame() {
  for (int i = 1; i <= SimData::targetStepsPerFrame; ++i) {
    SimData::stepsThisFrame = i;
    step();
  }
  CollisionSystem::updateGeometry();
  // The buffer is allocated in start() only when there is at least one car, so cars_[0] exists
  // here. The sample's time is in whole 1/300 s since the start, cut downwards: 0.5 s gives 150.
  if (ghostBuffer_.data) {
    const int32_t at = static_cast<int32_t>((SimData::simTime - ghostStart_) * 300.0f);
    Ghost::record(ghostRecorder_, cars_[0]->sim(), -1, at, 0.0f);
  }
}

// The header starts as zeros, and just the magic at byte 0 and the seconds at byte 20 are set
// here. The seconds come from the count of steps, not from the float clock.
std::vector<uint8_t> RaceWorld::ghostFile() const {
  uint8_t header[GhostBuffer::kFileHeader] = {};
  const uint32_t magic = GhostBuffer::kFileMagic;
  const float seconds = static_cast<float>(steps_) / static_cast<float>(SimData::stepsPerSecond);
  std::memcpy(header, &magic, 4);
  std::memcpy(header + 20, &seconds, 4);
  return ghostBuffer_.fileImage(header);
}

uint64_t RaceWorld::hash() const {
  uint64_t h = 1469598103934665603ull;
  // Mixes in the bits, low byte first, not the value: 0.0 and -0.0 compare equal but hash
  // differently, so the smallest drift shows. Changing the order or the set of added fields makes
  // hashes incomparable with earlier ones.
  auto add = [&h](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  auto addVector = [&add](const Math::Vector3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  };
  auto addBody = [&](const MovableBody* b) {
    const RigidBody* r = b->getRigidBody();
    if (!r) return;
    addVector(r->position);
    // Reads the quaternion as four floats lying one after another from x, so its member order
    // matters.
    for (int i = 0; i < 4; ++i) add((&r->quaternion.x)[i]);
    addVector(r->velocity.value);
    addVector(r->angularVelocity.value);
    add(b->getSleeping() ? 1.0f : 0.0f);
    add(b->isEnabled() ? 1.0f : 0.0f);
  };
  for (const TestCar* c : cars_) addBody(c);
  for (const Clutter* c : clutter_) addBody(c);
  // The set pieces: each group's state and its pieces' poses.
  for (const AnimTrigger* g : AnimTriggers::all()) {
    add(static_cast<float>(g->busy));
    for (const AnimTarget& t : g->targets) {
      for (float f : t.movable->transformMatrix.m) add(f);
      add(t.movable->isHidden() ? 1.0f : 0.0f);
    }
  }
  return h;
}

void RaceWorld::report(std::ostream& out) const {
  int awake = 0, asleep = 0, hidden = 0;
  // A disabled prop counts as hidden even if its body is awake, and an enabled one without a rigid
  // body counts as asleep.
  for (const Clutter* c : clutter_) {
    if (!c->isEnabled())
      ++hidden;
    else if (c->getRigidBody() && !c->getSleeping())
      ++awake;
    else
      ++asleep;
  }
  const auto flags = out.flags();
  // The time from the steps run: the float clock's sum drifts in its last digit.
  out << std::fixed << std::setprecision(2) << "t=" << static_cast<double>(steps_) / SimData::stepsPerSecond;
  for (std::size_t i = 0; i < cars_.size(); ++i) {
    const Math::Vector3 p = cars_[i]->getPosition();
    out << " car" << i << " " << p.x << "," << p.y << "," << p.z << " c" << cars_[i]->getContactCount();
  }
  out << " | contacts " << CollisionSystem::contacts().size() << " awake " << awake << " asleep " << asleep
      << " hidden " << hidden << " disturbed " << CollisionSystem::disturbedBodies().size();
  if (!AnimTriggers::all().empty()) {
    int fired = 0;
    for (const AnimTrigger* g : AnimTriggers::all()) fired += g->busy != 0 ? 1 : 0;
    out << " | set pieces " << AnimTriggers::all().size() << " fired " << fired;
  }
  out << "\n";
  out.flags(flags);
}

}  // namespace racesim
