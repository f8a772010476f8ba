/*
 * Builds the cars from the configured records, runs the fixed-step loop that carries the race
 * forward, and passes race-wide requests on to the cars. init must come first, because stepping,
 * selection, drawing and initSound all work on the list of cars it fills. step then moves the
 * clock held in SimData, lets CollisionSystem advance the world, and derives standings and
 * handicap from the result. lastStepTime links one call to the next: it marks where real time was
 * last accounted for, and both step and a mode 2 reset renew it.
 */
#include "game/Physics.h"

#include <cstddef>
#include <cstring>

#include "game/Car.h"
#include "game/CarDriverLink.h"
#include "game/CarConfig.h"
#include "game/Clutter.h"
#include "game/CollisionSystem.h"
#include "game/Launch.h"
#include "game/PhysicsManager.h"
#include "lib/carsim/SimData.h"
#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/ScriptObjectList.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

Physics::Stopwatch Physics::physicsTimer;
Physics::Stopwatch Physics::geometryTimer;
uint64_t Physics::carStepCycles = 0;
uint64_t Physics::aiDriverCycles = 0;
bool (*Physics::afterStep)() = nullptr;
uint64_t Physics::fuzzyCycles = 0;
Physics::Clock Physics::clock = &TimeBase::now;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Physics::describe>();

// The first argument is read only after scriptObjectList has raised no error and has supplied the
// array. The record's name is that argument as text.
Value* addCarConfig(Scope* caller, int32_t n, Value** arguments) {
  ArrayValue* array = nullptr;
  if (Value* error = scriptObjectList(caller, "addCarConfig", "allCarConfigs", n, array)) return error;
  return namedScriptObject(array, CarConfig::describe(), arguments[0]->ToString(), "allCarConfigs");
}

}  // namespace

template <>
int ValueConverter<rt::vector<CarConfig*>>::convertValue(Value* value, void* field) {
  appendConfigured<CarConfig>(value, *static_cast<rt::vector<CarConfig*>*>(field));
  return 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Physics::describe() {
  (void)described;
  // The description is built once; later calls return the cached class, so the variable and the
  // function are not added twice.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Physics");
  cls->add(new InstanceVariable(SymbolName("allCarConfigs"), offsetof(Physics, allCarConfigs),
                                ValueConverter<rt::vector<CarConfig*>>::instance(), nullValue()))
      ->add(new ExternalFunction(SymbolName("addCarConfig"), addCarConfig));
  return cls;
}
#pragma GCC diagnostic pop

Physics::Physics() = default;

// Cars keep pointers to their CarConfig records, so the records are deleted after them.
Physics::~Physics() {
  for (Clutter* prop : props) delete prop;
  for (Car* car : cars) delete car;
  for (CarConfig* record : allCarConfigs) delete record;
  if (soundContext) {
    // Both global pointers are cleared only if they still point at this object's context; one
    // installed by somebody else since then is left alone. This must precede the delete, or they
    // would dangle.
    if (PhysicsManager::soundContext() == soundContext) PhysicsManager::setSoundContext(nullptr);
    if (Sound::currentContext() == soundContext) {
      soundContext->stopAll();
      Sound::setCurrentContext(nullptr);
    }
    delete soundContext;
  }
}

void Physics::init(bool splitScreen) {
  selectedCar = nullptr;
  configure("physics");
  if (allCarConfigs.empty()) return;
  const int count = static_cast<int>(allCarConfigs.size());
  // Checked before a car is built, so an oversized list never reaches the car table.
  if (count > SimData::maxActiveCarCount)
    FATAL_ERROR("Physics::init: %d cars configured in allCarConfigs, but the car table (maxActiveCarCount) holds %d",
                count, SimData::maxActiveCarCount);
  for (CarConfig* record : allCarConfigs) cars.push_back(new Car(record));
  SimData::activeCarCount = count;
  // The step rate stays as computed at start-up (or as a script set it).
  if (palMode) {
    SimData::targetFrameRate = SimData::palTargetFrameRate;
    SimData::targetStepsPerFrame = SimData::palTargetStepsPerFrame;
  }
  // Each phase runs over all cars before the next begins, since loadGhost and initStandings are
  // handed the whole list and need every car set up.
  for (int i = 0; i < count; ++i) cars[static_cast<std::size_t>(i)]->init(i, splitScreen);
  for (Car* car : cars) car->loadGhost(cars);
  for (Car* car : cars) car->initColor();
  Car::initStandings(cars);
  for (Car* car : cars) car->reset(2);
  setAllActive(true);
  // Nothing is selected yet at this point, so selecting car 0 switches no other car off and all
  // stay active.
  selectCar(0);
  Array<Sceno::Movable*>& movables = Sceno::Movable::getAllMovables();
  for (int i = 0; i < movables.size(); ++i) {
    Sceno::Movable* m = movables[i];
    if (!m->prop) continue;
    auto* prop = new Clutter();
    // The index is the movable's place in the scene list, offset by the car count, so it can't
    // collide with a car's and may leave gaps. With 6 cars, a prop at place 10 gets 16 even if it
    // is the first prop found.
    prop->init(count + i, m);
    props.push_back(prop);
  }
  // Marked only after the loop above, which would otherwise give the cars' own bodies a Clutter
  // too.
  for (Car* car : cars)
    if (car->getMovable()) car->getMovable()->prop = 1;
}

void Physics::initSound(bool enable) {
  if (!enable) {
    soundContext = nullptr;
    return;
  }
  soundContext = new Sound::Context();
  soundContext->makeCurrent();
  soundContext->masterVolume = 1.0f;
  PhysicsManager::setSoundContext(soundContext);
  for (Car* car : cars) car->initSound(soundContext);
}

void Physics::initCars() {
  for (Car* car : cars) car->initMenu();
}

void Physics::step(bool singleStep) {
  physicsTimer.start = clock();
  carStepCycles = 0;
  aiDriverCycles = 0;
  fuzzyCycles = 0;
  SimData::stepsThisFrame = 0;
  // Frame interpolators are evaluated once per call, at the time before its steps; step
  // interpolators run inside the loop at each new simTime.
  Sceno::Interpolator::evaluateFrameList(SimData::simTime);
  const int32_t limit = singleStep ? 1 : SimData::maxTargetStepsPerFrame;
  for (int32_t n = 0; n < limit;) {
    ++n;
    ++SimData::stepCounter;
    ++SimData::stepsThisFrame;
    SimData::raceTime += SimData::stepTime;
    SimData::simTime += SimData::stepTime;
    Sceno::Interpolator::evaluateStepList(SimData::simTime);
    CollisionSystem::step();
    // Standings follow the collision step so that they see the new positions, and the handicap
    // follows the standings it is computed from.
    Car::updateStandings();
    CarDriverLink::updateHandicap();
    if (afterStep && afterStep()) break;
    // Measured from the end of the previous call's loop, so it covers the time between calls plus
    // the steps run so far. If stepsForCall answers 3, the loop ends after the third step, but
    // slow steps can raise the answer as they go.
    const float elapsed = static_cast<float>(clock() - lastStepTime);
    if (n >= SimData::stepsForCall(elapsed * TimeBase::kSecondsPerCycle)) break;
  }
  // Taken after the loop however it ended, which is what drops any backlog instead of carrying it
  // into the next call.
  lastStepTime = clock();
  physicsTimer.elapsed = lastStepTime - physicsTimer.start;
  geometryTimer.start = clock();
  CollisionSystem::updateGeometry();
  geometryTimer.elapsed = clock() - geometryTimer.start;
}

void Physics::reset(int mode) {
  if (mode != 2) {
    if (selectedCar) selectedCar->reset(mode);
    return;
  }
  Car::initStandings(cars);
  Sceno::Movable::resetAll();
  // step increments the counter before doing any work, so the first step after a reset has number
  // 0.
  SimData::stepCounter = -1;
  SimData::simTime = 0.0f;
  SimData::raceTime = 0.0f;
  PhysicsManager::fullReset();
  // The drivers' shared handicap from the standings of the start, not the
  // last race's: a restart drives as the first start did.
  CarDriverLink::updateHandicap();
  // Restarts the real-time measurement, so the time spent resetting is not made up with extra
  // steps.
  lastStepTime = clock();
}

void Physics::placeCars(const Math::Vector3& position, Math::Angle heading) {
  for (Car* car : cars) car->placeAt(position, heading.radians);
}

void Physics::holdCars(int mode, int steps) {
  for (Car* car : cars)
    if (car->isActive()) car->hold(mode, steps);
}

void Physics::stepCarsToRest() {
  for (Car* car : cars)
    if (car->isActive()) car->stepToRest();
}

Car* Physics::getCar(int index) const {
  return index >= 0 && index < carCount() ? cars[static_cast<std::size_t>(index)] : nullptr;
}

Car* Physics::findCar(const char* name) const {
  for (Car* car : cars)
    if (name && car->config->getName() == name) return car;
  return nullptr;
}

void Physics::selectCar(int index) {
  Car* car = getCar(index);
  if (!car) return;
  // The old selection goes inactive before the new one is activated, so selecting the same car
  // again leaves it active. An index out of range returns earlier and keeps the current selection.
  if (selectedCar) selectedCar->setActive(false);
  selectedCar = car;
  selectedCar->setActive(true);
}

void Physics::selectCar(const char* name) {
  for (int i = 0; i < carCount(); ++i)
    if (name && cars[static_cast<std::size_t>(i)]->config->getName() == name) {
      selectCar(i);
      return;
    }
}

void Physics::setAllActive(bool on) {
  for (Car* car : cars) car->setActive(on);
}

bool Physics::isRaceOver() const {
  // One car with raceOver set decides at once, ghosts included. Otherwise ghosts are passed over,
  // so an unfinished ghost does not hold the race open.
  for (const Car* car : cars)
    if (car->raceOver) return true;
  for (const Car* car : cars)
    if (!car->config->enableGhost && !car->finished) return false;
  return true;
}

void Physics::drawMapDots(MapDots& map, const Car* ownCar) const {
  const Car* ownLast = nullptr;
  for (const Car* car : cars) {
    const bool ghost = car->config->enableGhost;
    if (!car->isActive() || (ghost && !car->ghostShowing)) continue;
    // Held back until the others are added, so its dot comes last. An own car that no human drives
    // is not held back and gets kind 0 or 2 like the rest.
    if (car == ownCar && car->config->isHumanDriven()) {
      ownLast = car;
      continue;
    }
    map.addCarDot(car->mapPosition, car->mapDirection, ghost ? 2 : 0);
  }
  if (ownLast) map.addCarDot(ownLast->mapPosition, ownLast->mapDirection, 1);
}

void Physics::updatePerView(Lumo::RenderState& renderState) {
  for (Car* car : cars)
    if (car->isActive()) car->updateLightHalos(renderState);
}

void Physics::drawHud(Lumo::RenderState& renderState) {
  if (selectedCar) selectedCar->drawHud(renderState);
}

void Physics::printStats(std::ostream& out) const {
  // A call that ran no step shows its times undivided.
  const double steps = SimData::stepsThisFrame > 0 ? SimData::stepsThisFrame : 1;
  auto us = [](uint64_t cycles) { return static_cast<double>(static_cast<float>(cycles) * kMicrosecondsPerCycle); };
  // The geometry time is not divided, because that pass runs once per call whatever the number of
  // steps. With 4 steps, a total of 4000 microseconds prints as 1000.
  out << formatString("PHYSICS(%2d) %4.0f Car=%4.0f AI=%3.0f FZ=%3.0f ug=%4.0f\n", SimData::stepsThisFrame,
                      us(physicsTimer.elapsed) / steps, us(carStepCycles) / steps, us(aiDriverCycles) / steps,
                      us(fuzzyCycles) / steps, us(geometryTimer.elapsed));
}

// The pointer must be the Physics object itself, as it is cast back unchecked. A body that no car
// owns, such as a loose prop, is ignored.
void Physics::checkpointCallback(int index, void* physics, Sceno::Movable* body) {
  for (Car* car : static_cast<Physics*>(physics)->cars)
    if (car->isOwnBody(body)) {
      car->crossCheckpoint(index);
      return;
    }
}
