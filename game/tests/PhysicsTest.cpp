// The physics manager: the script class and addCarConfig, building the cars,
// the fixed-step loop on a stand-in time base, the reset and the clock, car
// selection, the race's end, the mini-map dots, the checkpoint listener and
// the statistics line.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Clutter.h"
#include "game/CollisionSystem.h"
#include "game/Launch.h"
#include "game/Physics.h"
#include "game/PhysicsManager.h"
#include "game/WorldGround.h"
#include "game/tests/CarParts.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/carsim/SimData.h"
#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/TimeBase.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

constexpr uint64_t kStep = TimeBase::kCyclesPerSecond / 120;  // one step of real time

// Stands in for the time base. It moves only when a test adds to it or a SlowBody steps, so the
// number of steps a call makes can be worked out exactly.
uint64_t fakeNow = 0;
uint64_t readFakeClock() { return fakeNow; }

// A body whose step takes `cost` cycles of the stand-in time base.
class SlowBody : public racetest::BoxBody {
 public:
  explicit SlowBody(uint64_t cost) : BoxBody(Vector3(1, 1, 1), 10.0f, Vector3(0, 5, 0)), cost_(cost) {
    setCollides(false);
  }
  // Only time passes here: the base class's step is not called, so the body stays where it is.
  // Moving the clock from inside a step is how Physics::step comes to see the time its own steps
  // take.
  void step() override {
    fakeNow += cost_;
    ++steps;
  }
  void updateGeometry() override { ++geometryPasses; }
  // Awake after a full reset too.
  void reset(int mode) override {
    // The step-limit test wakes the body in slowBody() and then calls physics->reset(2); without
    // this the body could be asleep for the steps it has to count.
    MovableBody::reset(mode);
    setSleeping(false);
  }
  int steps = 0;
  int geometryPasses = 0;

 private:
  uint64_t cost_;
};

class PhysicsTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // The order of the values here is the order of the indices in TearDown; a value added to one
    // needs the same place in the other.
    saved_ = {SimData::stepCounter, SimData::stepsThisFrame, SimData::activeCarCount, SimData::maxTargetStepsPerFrame,
              SimData::targetFrameRate, SimData::targetStepsPerFrame};
    savedTimes_ = {SimData::simTime, SimData::raceTime, SimData::stepsPerSecond, SimData::stepTime};
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    fakeNow = 1000;
    Physics::setClock(&readFakeClock);
  }
  void TearDown() override {
    physics.reset();
    slow.reset();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    Physics::setClock(&TimeBase::now);
    palMode = 0;
    SimData::stepCounter = saved_[0];
    SimData::stepsThisFrame = saved_[1];
    SimData::activeCarCount = saved_[2];
    SimData::maxTargetStepsPerFrame = saved_[3];
    SimData::targetFrameRate = saved_[4];
    SimData::targetStepsPerFrame = saved_[5];
    SimData::simTime = savedTimes_[0];
    SimData::raceTime = savedTimes_[1];
    SimData::stepsPerSecond = savedTimes_[2];
    SimData::stepTime = savedTimes_[3];
    ConfigFileTest::TearDown();
  }

  // Runs the script, then builds the manager from it.
  void build(const std::string& script, bool splitScreen = false) {
    // The script runs first because the manager is built from the object named physics that it
    // leaves behind. A report ends this function alone: the calling test goes on, with no manager.
    const std::vector<std::string> reports = runScript(script);
    ASSERT_TRUE(reports.empty()) << reports[0];
    physics = std::make_unique<Physics>();
    physics->init(splitScreen);
  }
  std::vector<std::string> carNames() const {
    std::vector<std::string> names;
    for (Car* car : physics->cars) names.push_back(car->config->getName().c_str());
    return names;
  }
  // A registered moving body whose steps cost `cost` cycles.
  SlowBody& slowBody(uint64_t cost) {
    // There is one such body at a time: a second call destroys the first, so a reference from an
    // earlier call must not be used again.
    slow.reset(new SlowBody(cost));
    CollisionSystem::addBody(slow.get());
    slow->setSleeping(false);
    return *slow;
  }

  std::unique_ptr<Physics> physics;
  std::unique_ptr<SlowBody> slow;

 private:
  std::array<int32_t, 6> saved_{};
  std::array<float, 4> savedTimes_{};
};

// Car 0 is red, a human on slot 1; car 1 is blue, an AI driver on slot 2; car 2 is a ghost with no
// grid slot. The tests that build this script rely on these indices. Its last call asks for red
// again and changes the existing record.
const char* const kThreeCars =
    "Physics physics;\n"
    "with physics {\n"
    "  with addCarConfig(\"red\") { gridPosition = 1; }\n"
    "  with addCarConfig(\"blue\") { gridPosition = 2; autoDriver = true; }\n"
    "  with addCarConfig(\"ghost\") { enableGhost = true; }\n"
    "  addCarConfig(\"red\").controllerNumber = 0;\n"
    "}\n";

TEST_F(PhysicsTest, AddCarConfigMakesOneRecordPerNameInScriptOrder) {
  build(kThreeCars);
  // The second addCarConfig("red") returned the first one's object.
  EXPECT_EQ(carNames(), (std::vector<std::string>{"red", "blue", "ghost"}));
  // Four calls leave three records, and controllerNumber on the first shows that the fourth call
  // reached the same record.
  ASSERT_EQ(physics->allCarConfigs.size(), 3u);
  EXPECT_EQ(physics->allCarConfigs[0]->controllerNumber, 0);
  EXPECT_EQ(physics->allCarConfigs[0]->gridPosition, 1);
  EXPECT_TRUE(physics->allCarConfigs[1]->autoDriver);
  EXPECT_EQ(SimData::activeCarCount, 3);
  // Car 0 selected and every car active, in the collision system and shown.
  EXPECT_EQ(physics->selectedCar, physics->getCar(0));
  for (Car* car : physics->cars) {
    EXPECT_TRUE(car->isActive());
    EXPECT_TRUE(CollisionSystem::hasBody(car));
    EXPECT_TRUE(car->isEnabled());
    EXPECT_EQ(car->getMovable()->prop, 1);
  }
  EXPECT_EQ(Car::standings(), physics->cars);
  EXPECT_EQ(physics->getCar(3), nullptr);
  EXPECT_EQ(physics->getCar(-1), nullptr);
  EXPECT_EQ(physics->findCar("blue"), physics->getCar(1));
  EXPECT_EQ(physics->findCar("Blue"), nullptr);
}

TEST_F(PhysicsTest, CarsTakeTheFirstFreeMatchOfTheirPatternAndPropsBecomeBodies) {
  std::vector<std::unique_ptr<Sceno::Movable>> scene;
  for (const char* name : {"crate", "cone"}) {
    scene.emplace_back(new Sceno::Movable());
    scene.back()->setName(name);
    scene.back()->setBBox(Math::Box(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    scene.back()->enabled = 1;
    scene.back()->prop = 1;
  }
  // Both names match body_?, and body_a is created first. Car one therefore takes body_a, and car
  // two, finding it taken, goes on to body_b.
  cartest::CarParts a("body_a");
  cartest::CarParts b("body_b");
  build("Physics physics;\n" + cartest::car("one", cartest::partKeys("body_?")) +
        cartest::car("two", cartest::partKeys("body_?")) +
        "with physics {\n"
        "  addCarConfig(\"one\");\n"
        "  addCarConfig(\"two\");\n"
        "}\n");
  EXPECT_EQ(physics->getCar(0)->getMovable(), a.named("_root"));
  EXPECT_EQ(physics->getCar(1)->getMovable(), b.named("_root"));
  // The scene's two props became bodies; the cars' nodes are props now too.
  ASSERT_EQ(physics->props.size(), 2u);
  EXPECT_EQ(physics->props[0]->getMovable(), scene[0].get());
  EXPECT_EQ(physics->props[1]->getMovable(), scene[1].get());
  for (Car* car : physics->cars) EXPECT_EQ(car->getMovable()->prop, 1);
  // The movables belong to this function's locals, which are gone before TearDown runs, so the
  // manager that points at them has to go now.
  physics.reset();
}

TEST_F(PhysicsTest, AddCarConfigErrorsAndTheListConversionSkipsWhatIsNoObject) {
  // Object a makes a call with no argument; b has its list replaced by a number; physics gets a
  // list whose second element is no object, which stops a further addCarConfig but not the
  // conversion when the manager is built.
  const std::vector<std::string> reports = runScript(
      "Physics a;\n"
      "with a { variable r = addCarConfig(); }\n"
      "Physics b;\n"
      "b.allCarConfigs = 5;\n"
      "with b { variable r = addCarConfig(\"x\"); }\n"
      "Physics physics;\n"
      "with physics { addCarConfig(\"first\"); }\n"
      "physics.allCarConfigs = { physics.allCarConfigs[0], 7 };\n"
      "with physics { variable r = addCarConfig(\"x\"); }\n");
  std::vector<std::string> errors;
  // Reports of a stack underflow are left out, so that the comparison sees only addCarConfig's own
  // errors, each with the script line it came from.
  for (const std::string& r : reports)
    if (r.find("Stack underflow") == std::string::npos) errors.push_back(r);
  EXPECT_EQ(errors, (std::vector<std::string>{"main.cfg(2): addCarConfig(): Wrong number of args",
                                               "main.cfg(5): allCarConfigs not an array",
                                               "main.cfg(9): allCarConfigs element 1 illegal"}));
  // The number is skipped by the conversion: one car.
  physics = std::make_unique<Physics>();
  physics->init(false);
  EXPECT_EQ(carNames(), (std::vector<std::string>{"first"}));

  // Called where there is no list, or where it is no variable.
  auto* add = static_cast<ExternalFunction*>(Physics::describe()->find("addCarConfig"));
  ASSERT_NE(add, nullptr);
  Value* name = new StringValue("x");
  // The test holds its own reference, so the same argument can serve both handler calls and is
  // released once at the end.
  name->AddRef(1);
  Scope bare(SymbolName("bare"), true);
  Value* result = add->getHandler()(&bare, 1, &name);
  EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), "Instance variable allCarConfigs not found");
  delete result;
  Scope odd(SymbolName("odd"), true);
  odd.add(new Scope(SymbolName("allCarConfigs"), true));
  result = add->getHandler()(&odd, 1, &name);
  EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), "allCarConfigs is not a variable");
  delete result;
  name->Release(1);
}

TEST_F(PhysicsTest, SoundOnMakesTheCarsContextCurrentForTheRaceWorld) {
  build(kThreeCars);
  physics->initSound(false);
  EXPECT_EQ(physics->soundContext, nullptr);
  physics->initSound(true);
  ASSERT_NE(physics->soundContext, nullptr);
  EXPECT_EQ(Sound::currentContext(), physics->soundContext);
  EXPECT_EQ(physics->soundContext->masterVolume, 1.0f);
  EXPECT_EQ(PhysicsManager::soundContext(), physics->soundContext);
  physics.reset();
  EXPECT_EQ(Sound::currentContext(), nullptr);
  EXPECT_EQ(PhysicsManager::soundContext(), nullptr);
}

TEST_F(PhysicsTest, WithoutCarsTheRaceIsOverAndTheStepStillRuns) {
  build("Physics physics;\n");
  EXPECT_TRUE(physics->cars.empty());
  EXPECT_EQ(physics->selectedCar, nullptr);
  // With no non-ghost car left to finish, the rule that all have finished holds at once.
  EXPECT_TRUE(physics->isRaceOver());
  SlowBody& body = slowBody(0);
  physics->reset(2);
  physics->reset(0);  // no selected car: nothing
  // No time has passed since the reset, yet with a limit above 0 a call still runs one step, which
  // takes the counter from -1 to 0.
  physics->step(false);
  EXPECT_EQ(SimData::stepCounter, 0);
  EXPECT_EQ(body.steps, 1);
  EXPECT_EQ(body.geometryPasses, 1);
}

TEST_F(PhysicsTest, MoreCarsThanTheCarTableHoldsIsFatal) {
  std::string script = "Physics physics;\nwith physics {\n";
  for (int i = 0; i <= SimData::maxActiveCarCount; ++i) script += "  addCarConfig(\"car" + std::to_string(i) + "\");\n";
  script += "}\n";
  ASSERT_TRUE(runScript(script).empty());
  const std::string message = "Physics::init: 7 cars configured in allCarConfigs, but the car table "
                              "\\(maxActiveCarCount\\) holds 6";
  EXPECT_DEATH(
      {
        Physics p;
        p.init(false);
      },
      message);
}

TEST_F(PhysicsTest, PalTakesThePalTargetsButLeavesTheStepRate) {
  palMode = 1;
  build(kThreeCars);
  EXPECT_EQ(SimData::targetFrameRate, SimData::palTargetFrameRate);
  EXPECT_EQ(SimData::targetStepsPerFrame, SimData::palTargetStepsPerFrame);
  // PAL changes the frame rate and the steps a frame aims for, not the length of a step, so the
  // simulation keeps 120 steps per second.
  EXPECT_EQ(SimData::stepsPerSecond, 120.0f);
  EXPECT_EQ(SimData::stepTime, 1.0f / 120.0f);
}

// A call runs steps until their count reaches the elapsed time rounded to whole steps; it makes at
// least one, but never goes above the limit. Elapsed time includes the steps themselves: with a
// gap of 2.0 and a cost of 0.4 it is 2.8 after two steps, which rounds to 3, and 3.2 after the
// third, which ends the loop. Single step mode runs exactly one, whatever the limit.
TEST_F(PhysicsTest, StepRunsTheDueStepsWithinTheLimitAndDropsTheRest) {
  build("Physics physics;\n");
  struct Case {
    const char* what;
    bool singleStep;
    int32_t limit;
    double gapSteps;   // real time since the previous call, in steps
    double costSteps;  // real time each step takes
    int expected;
  } cases[] = {
      {"a frame at 30 per second", false, 20, 4.0, 0.0, 4},
      {"a frame at 60 per second", false, 20, 2.0, 0.0, 2},
      {"right after the previous call", false, 20, 0.0, 0.0, 1},
      {"2.4 steps round down", false, 20, 2.4, 0.0, 2},
      {"2.6 steps round up", false, 20, 2.6, 0.0, 3},
      {"the steps' own time counts", false, 20, 2.0, 0.4, 3},
      {"a long stall stops at the limit", false, 20, 100.0, 0.0, 20},
      {"a smaller limit", false, 3, 10.0, 0.0, 3},
      {"single step after a stall", true, 20, 100.0, 0.0, 1},
      {"a limit of 0 runs none", false, 0, 4.0, 0.0, 0},
      {"single step with a limit of 0", true, 0, 4.0, 0.0, 1},
  };
  for (const Case& c : cases) {
    SimData::maxTargetStepsPerFrame = c.limit;
    SlowBody& body = slowBody(static_cast<uint64_t>(c.costSteps * kStep));
    physics->reset(2);
    fakeNow = physics->lastStepTime + static_cast<uint64_t>(c.gapSteps * kStep);
    physics->step(c.singleStep);
    EXPECT_EQ(body.steps, c.expected) << c.what;
    EXPECT_EQ(SimData::stepsThisFrame, c.expected) << c.what;
    EXPECT_EQ(SimData::stepCounter, c.expected - 1) << c.what;
    // Geometry is updated once per call, not per step, even when no step ran.
    EXPECT_EQ(body.geometryPasses, 1) << c.what;
    // The next call measures from the end of this one.
    EXPECT_EQ(physics->lastStepTime, fakeNow) << c.what;
    // After the stall of 100 steps, 80 were never run. The clock has not moved since, so this call
    // finds nothing due and runs its minimum of one; a kept backlog would give 20 more. A limit of
    // 0 would run none, so those cases are left out.
    if (c.limit > 0) {
      physics->step(false);
      EXPECT_EQ(body.steps, c.expected + 1) << c.what << ": the time left over is dropped";
    }
  }
}

TEST_F(PhysicsTest, ResetRestartsTheClockAndEachStepAdvancesIt) {
  build(kThreeCars);
  fakeNow += 7 * kStep;
  physics->step(false);
  physics->step(true);
  EXPECT_GT(SimData::stepCounter, 0);
  physics->reset(2);
  // -1 means that no step has run, so the first one is step 0.
  EXPECT_EQ(SimData::stepCounter, -1);
  EXPECT_EQ(SimData::simTime, 0.0f);
  EXPECT_EQ(SimData::raceTime, 0.0f);
  EXPECT_EQ(physics->lastStepTime, fakeNow);
  physics->step(true);
  EXPECT_EQ(SimData::stepCounter, 0);
  EXPECT_EQ(SimData::simTime, SimData::stepTime);
  EXPECT_EQ(SimData::raceTime, SimData::stepTime);
  fakeNow += 3 * kStep;
  physics->step(false);
  // Steps 0 to 3 have run, which is 4 steps of simulated time though the counter reads 3.
  EXPECT_EQ(SimData::stepCounter, 3);
  EXPECT_FLOAT_EQ(SimData::simTime, 4 * SimData::stepTime);

  // A hold with an end counts from the current step; releasing restarts the
  // race clock.
  physics->holdCars(1, 300);
  EXPECT_EQ(physics->getCar(1)->held, 1);
  // The current step 3 plus 300; an end of -1 is kept as it is and means that the hold has none.
  EXPECT_EQ(physics->getCar(1)->holdUntilStep, 303);
  physics->holdCars(0, -1);
  EXPECT_EQ(physics->getCar(1)->holdUntilStep, -1);
  EXPECT_EQ(SimData::raceTime, 0.0f);
}

TEST_F(PhysicsTest, CarsStandOnTheirGridSlotsOfThePlacedPose) {
  build(kThreeCars);
  physics->placeCars(Vector3(100.0f, 0.0f, 50.0f), Math::Angle(0.0f));
  physics->reset(2);
  // Forward is +x: row 1 lies a grid distance back; the pole (slot 1) on
  // the left, slot 2 on the right and staggered a third of a row; slot 0 has
  // no slot and stays on the placed point; each on the ground under it.
  const float y = Car::kHalfExtents.y;
  const float left = Car::gridSlot(Vector3(), 0.0f, 1).z;
  // With a zero offset both sides would fall together and the checks on z would prove nothing.
  ASSERT_NE(left, 0.0f);
  const struct {
    // Red is one row back at x = 85. Blue is 15 * 1.333333, about 20, back at x = 80, on the other
    // side of the centre line.
    int car;
    Vector3 at;
  } expected[] = {
      {0, {100.0f - 15.0f, y, 50.0f + left}},
      {1, {100.0f - 15.0f * 1.333333f, y, 50.0f - left}},
      {2, {100.0f, y, 50.0f}},
  };
  for (const auto& e : expected) {
    const Vector3 p = physics->getCar(e.car)->getPosition();
    EXPECT_NEAR(p.x, e.at.x, 1e-4f) << e.car;
    EXPECT_NEAR(p.y, e.at.y + WorldGround::heightUnder(e.at.x, e.at.z), 1e-4f) << e.car;
    EXPECT_NEAR(p.z, e.at.z, 1e-4f) << e.car;
  }
  EXPECT_NEAR(std::abs(left), CarConfig::gridWidth, 1e-5f);
}

TEST_F(PhysicsTest, SelectingACarDeactivatesThePreviousOne) {
  build(kThreeCars);
  physics->selectCar("blue");
  EXPECT_EQ(physics->selectedCar, physics->getCar(1));
  EXPECT_FALSE(physics->getCar(0)->isActive());
  EXPECT_FALSE(CollisionSystem::hasBody(physics->getCar(0)));
  EXPECT_FALSE(physics->getCar(0)->isEnabled());
  EXPECT_TRUE(physics->getCar(1)->isActive());
  // Unknown name or index: nothing changes.
  physics->selectCar("nobody");
  physics->selectCar(9);
  EXPECT_EQ(physics->selectedCar, physics->getCar(1));
  // Holds go to active cars only.
  physics->holdCars(2, -1);
  // Red was deactivated by the selection, so the hold passes it by; blue takes the given 2 as its
  // held value.
  EXPECT_EQ(physics->getCar(0)->held, 0);
  EXPECT_EQ(physics->getCar(1)->held, 2);
}

// Two separate rules end the race: one car's raceOver is enough by itself, while finished has to
// hold for every car that is no ghost. The third row passes with the ghost unfinished.
TEST_F(PhysicsTest, TheRaceIsOverWhenACarSaysSoOrEveryNonGhostCarHasFinished) {
  build(kThreeCars);
  struct Case {
    const char* what;
    bool finished[3];
    bool raceOver[3];
    bool expected;
  } cases[] = {
      {"nobody finished", {false, false, false}, {false, false, false}, false},
      {"one of two finished", {true, false, false}, {false, false, false}, false},
      {"both finished, the ghost not", {true, true, false}, {false, false, false}, true},
      {"a car's race is over", {false, false, false}, {false, true, false}, true},
  };
  for (const Case& c : cases) {
    // Every flag is written in each round, so no case sees values left by the one before.
    for (int i = 0; i < 3; ++i) {
      physics->getCar(i)->finished = c.finished[i];
      physics->getCar(i)->raceOver = c.raceOver[i];
    }
    EXPECT_EQ(physics->isRaceOver(), c.expected) << c.what;
  }
}

TEST_F(PhysicsTest, MapDotsPutAHumanOwnCarLastAndSkipHiddenGhosts) {
  build(kThreeCars);
  // Records the dots in drawing order and takes each car's number back from x, where the loop
  // below puts it.
  struct Dots : MapDots {
    void addCarDot(const Vector3& position, const Vector3&, int kind) override {
      dots.push_back({static_cast<int>(position.x), kind});
    }
    std::vector<std::pair<int, int>> dots;
  };
  for (int i = 0; i < 3; ++i) physics->getCar(i)->mapPosition = Vector3(static_cast<float>(i), 0, 0);
  // Kind 1 is a human own car, 2 a ghost and 0 the rest, including an own car that the computer
  // drives: as own car, blue keeps its place in the order and kind 0.
  struct Case {
    const char* what;
    int own;
    bool ghostShowing;
    std::vector<std::pair<int, int>> expected;  // (car, kind)
  } cases[] = {
      {"a human own car last", 0, false, {{1, 0}, {0, 1}}},
      {"an AI own car in its place", 1, false, {{0, 0}, {1, 0}}},
      {"a shown ghost", 0, true, {{1, 0}, {2, 2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    physics->getCar(2)->ghostShowing = c.ghostShowing;
    Dots dots;
    physics->drawMapDots(dots, physics->getCar(c.own));
    EXPECT_EQ(dots.dots, c.expected) << c.what;
  }
}

TEST_F(PhysicsTest, ACheckpointGoesToTheCarOwningTheMovable) {
  build(kThreeCars);
  Car* blue = physics->getCar(1);
  // Installed as a trigger's listener with the index and the manager.
  Car::setTrackInfo(8, false, Vector3());
  const Sceno::Trigger::Listener listener = &Physics::checkpointCallback;
  listener(0, physics.get(), blue->getMovable());
  EXPECT_EQ(blue->lastCheckpoint, 0);
  // A movable that no car owns and a null one are both passed over.
  Sceno::Movable stranger;
  Physics::checkpointCallback(0, physics.get(), &stranger);
  Physics::checkpointCallback(0, physics.get(), nullptr);
  for (Car* car : physics->cars) EXPECT_EQ(car->lastCheckpoint, car == blue ? 0 : -1);
  // The track info is static in Car, so it is put back for the tests that follow.
  Car::setTrackInfo(-1, false, Vector3());
}

TEST_F(PhysicsTest, TheStatisticsLineGivesTimesPerStep) {
  build("Physics physics;\n");
  // Four steps of 1000 us each, 500 of them in the cars.
  SimData::stepsThisFrame = 4;
  // The factor 0.003390842 turns cycles into microseconds. Step times are divided by the 4 steps,
  // so 4000 prints as 1000, 2000 as 500 and 400 as 100; the geometry time stays 300 because that
  // pass runs once per call.
  Physics::physicsTimer.elapsed = static_cast<uint64_t>(4000.0 / 0.003390842);
  Physics::carStepCycles = static_cast<uint64_t>(2000.0 / 0.003390842);
  Physics::aiDriverCycles = static_cast<uint64_t>(400.0 / 0.003390842);
  Physics::fuzzyCycles = 0;
  Physics::geometryTimer.elapsed = static_cast<uint64_t>(300.0 / 0.003390842);
  std::ostringstream out;
  physics->printStats(out);
  EXPECT_EQ(out.str(), "PHYSICS( 4) 1000 Car= 500 AI=100 FZ=  0 ug= 300\n");
  // A call that ran no step shows its times whole.
  SimData::stepsThisFrame = 0;
  std::ostringstream none;
  physics->printStats(none);
  EXPECT_EQ(none.str(), "PHYSICS( 0) 4000 Car=2000 AI=400 FZ=  0 ug= 300\n");
}

TEST_F(PhysicsTest, OnTheCircuitSixCarsStandOnTheRoadBehindTheStartAndStayThere) {
  scenebuild::SceneFile file;
  scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
  const std::vector<uint8_t> bytes = file.bytes();
  scenetest::loadScene("circuit.qz", bytes);
  Sceno::World::combineWorlds();
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  const float roadY = scenebuild::StreetCircuit{}.centre()[0].y;
  std::string script = "Physics physics;\nwith physics {\n";
  for (int i = 1; i <= 6; ++i)
    script += "  with addCarConfig(\"car" + std::to_string(i) + "\") { gridPosition = " + std::to_string(i) + "; }\n";
  build(script + "}\n");
  // The start line crosses the first straight, which runs along +x.
  physics->placeCars(Vector3(0.0f, roadY, -130.0f), Math::Angle(0.0f));
  physics->reset(2);
  std::vector<Vector3> grid;
  for (Car* car : physics->cars) {
    const Vector3 p = car->getPosition();
    EXPECT_LT(p.x, -10.0f) << car->config->getName();
    // On the ground under it, which is the road's surface.
    const float ground = WorldGround::heightUnder(p.x, p.z);
    EXPECT_FLOAT_EQ(p.y, ground + Car::kHalfExtents.y) << car->config->getName();
    EXPECT_NEAR(ground, roadY, 0.25f) << car->config->getName();
    for (const Vector3& q : grid) EXPECT_GT((p - q).length(), 4.0f) << car->config->getName();
    grid.push_back(p);
  }
  for (int frame = 0; frame < 30; ++frame) {
    fakeNow += 4 * kStep;
    physics->step(false);
  }
  // 30 frames of 4 steps are 120 steps, counted from -1.
  EXPECT_EQ(SimData::stepCounter, 119);
  // Compared exactly: a car that settles or creeps even a little on the road fails here.
  for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(physics->getCar(static_cast<int>(i))->getPosition(), grid[i]);
  // The manager goes before the scene its cars stand on.
  physics.reset();
  scenetest::unloadScene();
}

}  // namespace
