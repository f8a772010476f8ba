// The car's set-up from its configuration and its geometry pass: part slots
// shared between cars, required parts, the cloned copy, halos, the choice of
// the simulation's configuration, controller binding, particle names and
// split-screen counts, the shared lists; wrong-way timing and the lights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/Replay.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Ghost.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/SampleCar.h"
#include "game/tests/CarParts.h"
#include "game/tests/ScriptedUI.h"

namespace {

using Math::Vector3;
using Sceno::Movable;
using cartest::CarParts;
using cartest::car;
using cartest::partKeys;
using cartest::removeFrom;

// Fixture for tests that go from script text to set-up cars. A test puts named parts in the scene
// with addParts() or loadSampleCars(), and build() then runs the script, makes one CarConfig and
// one Car per name and inits the cars, which look their parts up by name. The parts must therefore
// exist before build(). SimData is not restored here, so a test that changes the clock puts it
// back itself.
class CarSetupTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // The collision system, the body serials and the Car statics outlive a test, so they are
    // emptied on the way in as well as on the way out. A test then starts alike whatever ran
    // before it.
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    clearShared();
    // These two switches are static and a script or test may change them, so their values are kept
    // here for TearDown.
    savedDrawReflect_ = CarConfig::drawReflect;
    savedTaillights_ = CarConfig::enableTaillights;
    // Reflections are off unless a test asks for them. A test that wants them sets the flag after
    // SetUp and before build(), since the set-up is what makes the reflected parts.
    CarConfig::drawReflect = false;
    Memory::resetScratchpad();
  }
  void TearDown() override {
    // The order matters: the cars hold raw pointers to their records and to the movables of the
    // scene, so they go first, then the records, and the scene's parts only after the collision
    // system has been emptied.
    cars.clear();
    records.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    scene.clear();
    clearShared();
    // Tests store addresses of their own locals in Car::world, such as a pad or a table of
    // sections. Resetting the whole struct keeps the next test from reading them, and also puts
    // back the frame time and the trail sizes.
    Car::world = CarWorld{};
    CarConfig::drawReflect = savedDrawReflect_;
    CarConfig::enableTaillights = savedTaillights_;
    ConfigFileTest::TearDown();
  }
  // These lists hold plain pointers to lines and cars they do not own. They are emptied before a
  // test and again after it, once the cars are gone, so no later set-up finds an entry of an
  // earlier test.
  static void clearShared() {
    Car::resetLines.clear();
    Car::raceLine = nullptr;
    Car::bookmarks.clear();
    Car::bookmarkNames.clear();
    for (Car*& c : Car::carsByController) c = nullptr;
  }
  // Runs the script, then sets up one car per named CarConfig, in order.
  void build(const std::string& script, const std::vector<std::string>& names, bool splitScreen = false) {
    const std::vector<std::string> reports = runScript(script);
    // The message is evaluated only when the assertion fails, so reports[0] is not read from an
    // empty list.
    ASSERT_TRUE(reports.empty()) << reports[0];
    // All the cars are constructed before the first one is set up. Each keeps to the order of
    // `names`, which decides who gets first pick when several cars match the same parts.
    for (const std::string& n : names) {
      records.emplace_back(new CarConfig);
      records.back()->configure(n.c_str());
      cars.emplace_back(new Car(records.back().get()));
    }
    // The index passed on is the car's place in `cars`. The loop starts at 0, so a second build()
    // without clearing `cars` sets up the earlier cars again too.
    for (std::size_t i = 0; i < cars.size(); ++i) cars[i]->init(static_cast<int>(i), splitScreen);
  }
  // The cars scene of the content builder loaded, and after `script`
  // `count` cars set up on its sample cars, the first with `firstKeys` too.
  void loadSampleCars(int count, const std::string& firstKeys = "", std::string script = "") {
    // The scene is built in memory and loaded under a file name before the script runs, because
    // the cars find their parts in it by name. TearDown does not undo the load: a test that calls
    // this ends by clearing the cars, the descriptors and the memory files itself.
    scenebuild::SceneFile file;
    scenebuild::carsScene(file);
    scenetest::loadScene("cars.qz", file.bytes());
    std::vector<std::string> names;
    const std::string keys = cartest::sampleCarKeys();
    for (int i = 0; i < count; ++i) {
      names.push_back("car" + std::to_string(i));
      // The car blocks are appended to the caller's script, so configurations given there come
      // first. Only car 0 gets firstKeys: with a count of 2 and "doesReplays = true;", car0 has
      // replays and car1 does not.
      script += car(names.back(), keys + (i == 0 ? firstKeys : ""));
    }
    build(script, names);
  }
  CarParts& addParts(const std::string& prefix, bool rightHalo = true) {
    // Each part set lives on the heap, so the reference returned stays valid when a later
    // addParts() makes the vector grow.
    scene.emplace_back(new CarParts(prefix, rightHalo));
    return *scene.back();
  }

  // Members are destroyed in reverse order, so even without TearDown the cars would go before
  // their records and the records before the scene. Keep the three in this order.
  std::vector<std::unique_ptr<CarParts>> scene;
  std::vector<std::unique_ptr<CarConfig>> records;
  std::vector<std::unique_ptr<Car>> cars;

 private:
  bool savedDrawReflect_ = false;
  bool savedTaillights_ = false;
};

// The pattern car? fits the parts of both carA and carB. Red is set up first and takes carA's;
// those are then no longer free, so blue gets carB's for the very same pattern.
TEST_F(CarSetupTest, TwoCarsOfOnePatternTakeTheMatchesInOrder) {
  CarParts& a = addParts("carA");
  CarParts& b = addParts("carB");
  build(car("red", partKeys("car?")) + car("blue", partKeys("car?")),
        {"red", "blue"});
  // Each row pairs a slot of the car with the suffix of the part expected in it. The wheel order
  // is front right, front left, rear left, rear right, so left and right swap between the axles;
  // code that indexes wheels relies on it.
  struct Case {
    Movable* (*slot)(Car&);
    const char* suffix;
  } cases[] = {
      {[](Car& c) { return c.root; }, "_root"},
      {[](Car& c) { return c.body; }, "_body"},
      {[](Car& c) { return c.physBody; }, "_phys"},
      {[](Car& c) { return c.wheels[0]; }, "_wheelFR"},
      {[](Car& c) { return c.wheels[1]; }, "_wheelFL"},
      {[](Car& c) { return c.wheels[2]; }, "_wheelRL"},
      {[](Car& c) { return c.wheels[3]; }, "_wheelRR"},
      {[](Car& c) { return c.brakelightsOn; }, "_brakeOn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.slot(*cars[0]), a.named(c.suffix)) << c.suffix;
    EXPECT_EQ(c.slot(*cars[1]), b.named(c.suffix)) << c.suffix;
  }
  // Bound to the root; brake-lights-on hidden and off shown.
  EXPECT_EQ(cars[0]->getMovable(), a.named("_root"));
  EXPECT_TRUE(a.named("_brakeOn")->isHidden());
  EXPECT_FALSE(a.named("_brakeOff")->isHidden());
  EXPECT_NE(cars[0]->carSim, nullptr);
  EXPECT_TRUE(cars[0]->carSimInScratchpad || cars[0]->carSim);
}

// With only the headlight pair named, all the halo slots stay null, the two named ones included.
// With the tail pair named as well, all of them are filled.
TEST_F(CarSetupTest, HalosAreAllOrNothing) {
  CarParts& parts = addParts("car");
  struct Case {
    std::string keys;
    bool halos;
  } cases[] = {
      {"headlightHaloLGeoName = \"car_haloHL\"; headlightHaloRGeoName = \"car_haloHR\";", false},
      {"headlightHaloLGeoName = \"car_haloHL\"; headlightHaloRGeoName = \"car_haloHR\";"
       "taillightHaloLGeoName = \"car_haloTL\"; taillightHaloRGeoName = \"car_haloTR\";",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "c" + std::to_string(n++);
    build(car(name, partKeys("car") + c.keys), {name});
    Car& car = *cars.back();
    for (Movable* h : car.halos) EXPECT_EQ(h != nullptr, c.halos) << c.keys;
    if (c.halos) {
      // A halo starts hidden after the set-up, and its visibility queries start with the result
      // -1, so a fresh car has no answer from an earlier query.
      EXPECT_TRUE(parts.named("_haloHL")->isHidden());
      EXPECT_EQ(car.haloVisibility[0][1].queries[1].result, -1);
      EXPECT_EQ(car.haloVisibility[0][1].queries[1].width, 4);
    }
    // There is one set of parts for all the rounds. The car of this round has to go before the
    // next build(), or its parts would not be free and a required part would stop the program.
    cars.clear();
    records.clear();
  }
}

// The choice goes down a ladder: an override that exists, then the configuration with "ai" after
// the shared name, then one that shares a shorter beginning, and last the car's own name. An
// override that names nothing is passed over, not treated as an error.
TEST_F(CarSetupTest, SimulationConfigurationPrefersOverrideThenAiThenFirst) {
  addParts("car");
  // The car names of different rows share no leading letters, so a configuration of one row cannot
  // match the car of another. In the three-letter row, mnoz shares "mno" with mnox but only "mn"
  // with mnyy, so mnox wins.
  struct Case {
    std::string car;
    std::string configs;
    std::string override_;
    std::string chosen;
  } cases[] = {
      // A human car too takes the "...ai" configuration.
      {"abcdcar", "CarSimConfig abcdcar;\nCarSimConfig abcdcarai;\n", "", "abcdcarai"},
      {"efghcar", "CarSimConfig efghcar;\nCarSimConfig efghcarai;\nCarSimConfig special;\n", "special", "special"},
      {"ijklcar", "CarSimConfig ijklcar;\nCarSimConfig ijklcarai;\n", "missing", "ijklcarai"},
      // Nothing shares four letters: three do.
      {"mnoz", "CarSimConfig mnox;\nCarSimConfig mnyy;\n", "", "mnox"},
      // None at all: the defaults under the car's own name.
      {"qrst", "", "", "qrst"},
  };
  for (const Case& c : cases) {
    std::string keys = partKeys("car");
    // The key is left out altogether when the row has no override, so that the case tests a
    // missing key and not an empty name.
    if (!c.override_.empty()) keys += "simOverride = \"" + c.override_ + "\";";
    build(c.configs + car(c.car, keys), {c.car});
    EXPECT_EQ(std::string(cars.back()->simConfigName.c_str()), c.chosen) << c.configs;
    cars.clear();
    records.clear();
  }
}

TEST_F(CarSetupTest, ControllerBindingTakesThePadsAndRejectsNumbersBeyondTheTable) {
  // These are not UI objects, only two distinct addresses to compare. The test may set cars up
  // with them, but must not run anything that calls into a pad.
  UI* pads[2] = {reinterpret_cast<UI*>(0x10), reinterpret_cast<UI*>(0x20)};
  // A number within the table binds that pad and enters the car in carsByController. A
  // computer-driven car gets no pad, and 7 lies beyond the table, so that car ends with no pad and
  // the number -1.
  struct Case {
    std::string keys;
    UI* ui;
    int controller;
  } cases[] = {
      {"controllerNumber = 0;", pads[0], 0},
      {"controllerNumber = 1;", pads[1], 1},
      {"", pads[1], -1},  // a human car without a number: the second pad
      {"autoDriver = true;", nullptr, -1},
      {"controllerNumber = 7;", nullptr, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    CarParts& p = addParts("k" + std::to_string(n));
    (void)p;
    // The pads have to be in place before build(), because binding happens during the car's
    // set-up.
    Car::world.pads[0] = pads[0];
    Car::world.pads[1] = pads[1];
    const std::string name = "c" + std::to_string(n);
    build(car(name, partKeys("k" + std::to_string(n)) + c.keys), {name});
    Car& car = *cars.back();
    EXPECT_EQ(car.ui, c.ui) << c.keys;
    EXPECT_EQ(car.controllerNumber, c.controller) << c.keys;
    // A car left at -1 has no entry to look up, and -1 must not be used as an index.
    if (c.controller >= 0) {
      EXPECT_EQ(Car::carsByController[c.controller], &car) << c.keys;
    }
    cars.clear();
    records.clear();
    ++n;
  }
}

TEST_F(CarSetupTest, ParticleSystemsAreNamedPerWheelAndSplitScreenTakesAThird) {
  addParts("car");
  SectionProperties dust;
  dust.mainTireSpray = "Dust";
  dust.emitTireSpin = true;
  // Only surface type 2 has properties; the other entries are null. The table and `dust` are
  // locals that Car::world points at, which holds until TearDown resets it.
  SectionProperties* table[kSectionTypes] = {};
  table[2] = &dust;
  Car::world.sections = table;
  // In split screen a system gets a third of its particles, rounded down: 100 / 3 gives 33.
  for (bool split : {false, true}) {
    build(car("red", partKeys("car")), {"red"}, split);
    Car& car = *cars.back();
    const char* wheelNames[] = {"FR", "FL", "RL", "RR"};
    for (int w = 0; w < Car::kWheels; ++w) {
      const WheelSpray& s = car.wheelSprays[w];
      ASSERT_NE(s.entries, nullptr);
      EXPECT_EQ(s.entries->surfaceType, 2);
      ASSERT_NE(s.entries->system, nullptr);
      // The last number of a spray's name is the surface type, while that of a spin system is the
      // wheel index. For the front right wheel of red the names are Dust_FR_red_2,
      // MainTireSpray_FR_red and Spin_FR_red_0.
      EXPECT_EQ(std::string(s.entries->system->getName().c_str()), std::string("Dust_") + wheelNames[w] + "_red_2");
      EXPECT_EQ(std::string(s.sprayArray->getName().c_str()), std::string("MainTireSpray_") + wheelNames[w] + "_red");
      EXPECT_EQ(s.entries->system->maxParticles, split ? 33 : 100);
      ASSERT_NE(s.spinSystem, nullptr);
      EXPECT_EQ(std::string(s.spinSystem->getName().c_str()),
                std::string("Spin_") + wheelNames[w] + "_red_" + std::to_string(w));
      // Spin systems exist from the set-up on, but spawn nothing until something turns them on.
      EXPECT_FALSE(s.spinSystem->enableSpawning);
    }
    ASSERT_NE(car.sparkSystem, nullptr);
    EXPECT_EQ(std::string(car.sparkSystem->getName().c_str()), "Spark_red");
    cars.clear();
    records.clear();
  }
}

TEST_F(CarSetupTest, AdditionalBookmarksAreNamedByNumber) {
  addParts("car");
  // The line is added by hand to the global list the set-up searches, and the test stays its
  // owner. It must be taken out of that list before it is deleted; Car::resetLines still holds the
  // pointer until TearDown clears it.
  auto* line = new Line;
  line->setName("ResetLine0");
  line->addVertex(Vector3(0, 0, 0));
  line->addVertex(Vector3(100, 0, 0));
  line->init();
  Base<Line>::instances.append(line);
  build(car("red", partKeys("car")) +
            "CarConfig::resetLineName = \"Reset*\";\n"
            "CarConfig::additionalBookmarks = { {1, 2, 3}, {4, 5, 6} };\n",
        {"red"});
  ASSERT_EQ(Car::resetLines.size(), 1u);
  EXPECT_EQ(Car::resetLines[0], line);
  // No bookmark comes from the scene, so the two from the script are the whole list. Their names
  // count from 1 while the list counts from 0: entry 1, at (4, 5, 6), is "additional bookmark #2".
  ASSERT_EQ(Car::bookmarks.size(), 2u);
  EXPECT_EQ(Car::bookmarks[1].position, Vector3(4, 5, 6));
  ASSERT_EQ(Car::bookmarkNames.size(), 2u);
  EXPECT_EQ(std::string(Car::bookmarkNames[0].c_str()), "additional bookmark #1");
  EXPECT_EQ(std::string(Car::bookmarkNames[1].c_str()), "additional bookmark #2");
  removeFrom(Base<Line>::instances, line);
  delete line;
  // The script wrote these two statics and TearDown does not put them back, so the test does.
  CarConfig::additionalBookmarks.clear();
  CarConfig::resetLineName = "*";
}

// The brake-on part follows the brake in every row. What shows while the brake is off depends on
// the switch: the tail light when tail lights are enabled, the brake-off part when they are not.
TEST_F(CarSetupTest, ABrakingCarSwapsItsLights) {
  CarParts& parts = addParts("car");
  struct Case {
    bool taillights;
    bool braking;
    bool brakeOn, brakeOff, tailOn;  // shown
  } cases[] = {
      {true, true, true, false, false},
      {true, false, false, false, true},
      {false, true, true, false, false},
      {false, false, false, true, false},
  };
  for (const Case& c : cases) {
    // The switch is set before build() because the set-up already chooses which lamps to show by
    // it.
    CarConfig::enableTaillights = c.taillights;
    build(car("red", partKeys("car")), {"red"});
    Car& car = *cars.back();
    // The brake-lights-off part stays as the set-up left it while the tail lights take over.
    parts.named("_brakeOff")->setHidden(c.taillights);
    // The driver's brake, taken by the simulation.
    car.inputs.brake = car.carSim->brake = c.braking ? 0.5f : 0.0f;
    car.updateGeometry();
    // The table says what is shown and the movable says what is hidden, hence the negation in
    // these three checks.
    EXPECT_EQ(!parts.named("_brakeOn")->isHidden(), c.brakeOn) << c.taillights << c.braking;
    EXPECT_EQ(!parts.named("_brakeOff")->isHidden(), c.brakeOff) << c.taillights << c.braking;
    EXPECT_EQ(!parts.named("_tailOn")->isHidden(), c.tailOn) << c.taillights << c.braking;
    cars.clear();
    records.clear();
  }
}

// Facing back must last more than half a second before the sign shows, while one frame of facing
// forward clears it and starts the count afresh. The times are absolute, so the frames must run in
// order.
TEST_F(CarSetupTest, WrongWayShowsAfterHalfASecondAndClearsAtOnce) {
  addParts("car");
  build(car("red", partKeys("car")), {"red"});
  Car& car = *cars.back();
  const float saved = SimData::simTime;
  // The line runs along +x, and with facesLineDirection false the right way is along it. A forward
  // of -1 in the table is therefore a car facing back.
  car.linePosition.direction = Vector3(1, 0, 0);
  car.facesLineDirection = false;
  // The first turn back begins at 1.0 s: at 1.4 s it has lasted 0.4 s and shows nothing, at 1.6 s
  // it has lasted 0.6 s and shows. The second begins at 1.8 s and would show at 2.5 s, after 0.7
  // s, but the negative line distance means there is no line to judge by.
  struct Frame {
    float time;
    float forwardX;
    float lineDistance;
    bool wrongWay;
  } frames[] = {
      {1.0f, -1.0f, 2.0f, false},  // starts facing back
      {1.4f, -1.0f, 2.0f, false},
      {1.6f, -1.0f, 2.0f, true},   // more than 0.5 s
      {1.7f, 1.0f, 2.0f, false},   // turned back: cleared at once
      {1.8f, -1.0f, 2.0f, false},  // starts again
      {2.5f, -1.0f, -1.0f, false},  // no line: never
  };
  for (const Frame& f : frames) {
    SimData::simTime = f.time;
    car.nearestLineDistance = f.lineDistance;
    car.carSim->forward = Vector3(f.forwardX, 0, 0);
    car.updateGeometry();
    EXPECT_EQ(car.wrongWay, f.wrongWay) << f.time;
  }
  SimData::simTime = saved;
}

// A copy keeps the names of its original, so the names alone cannot tell the two apart. That is
// why the test compares pointers for being different and names for being equal.
TEST_F(CarSetupTest, WithClonedGeometryTheSecondCarTakesTheCopy) {
  CarParts& parts = addParts("car");
  build(car("red", partKeys("car") + "useClonedGeo = true;") + car("blue", partKeys("car") + "useClonedGeo = true;"),
        {"red", "blue"});
  // The first car made a copy too, but the original came first.
  EXPECT_EQ(cars[0]->root, parts.named("_root"));
  ASSERT_NE(cars[1]->root, nullptr);
  EXPECT_NE(cars[1]->root, parts.named("_root"));
  EXPECT_STREQ(cars[1]->root->getName(), "car_root");
  EXPECT_NE(cars[1]->wheels[0], cars[0]->wheels[0]);
  EXPECT_STREQ(cars[1]->wheels[0]->getName(), "car_wheelFR");
}

// Reflected parts are optional, unlike the car's own: a source that matches nothing gives a
// console warning and leaves the slot null, and the set-up goes on. In split screen the body's
// reflection is not made even though its source exists, and no warning is expected.
TEST_F(CarSetupTest, TheBodyReflectionLeavesOutASourceThatIsNotThere) {
  addParts("car");
  CarConfig::drawReflect = true;
  struct Case {
    std::string keys;
    bool splitScreen;
    bool body;
    std::string warning;
  } cases[] = {
      {"reflectBodyGeoName = \"car_body\"; reflectWheelFRGeoName = \"car_wheelFR\";", false, true, ""},
      {"reflectBodyGeoName = \"nothing\";", false, false, "no movable \"nothing\" to reflect"},
      {"reflectBodyGeoName = \"car_body\";", true, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "r" + std::to_string(n++);
    // The capture has to start before build(), which is where the warning is printed.
    ee::ConsoleCapture capture;
    build(car(name, partKeys("car") + c.keys), {name}, c.splitScreen);
    Car& made = *cars.back();
    EXPECT_EQ(made.reflectBody != nullptr, c.body) << c.keys;
    // A reflected part is a separate movable named after its source with "reflect_" in front. It
    // hangs under the car's reflectRoot, not under the car's own root.
    if (c.body) {
      EXPECT_STREQ(made.reflectBody->getName(), "reflect_car_body");
      EXPECT_EQ(made.reflectBody->parent, made.reflectRoot);
      ASSERT_NE(made.reflectWheels[0], nullptr);
      EXPECT_STREQ(made.reflectWheels[0]->getName(), "reflect_car_wheelFR");
      EXPECT_TRUE(made.onReflectiveSurface);
    }
    if (!c.warning.empty()) {
      // Both streams are searched together, so the test does not depend on which of them the
      // warning goes to.
      EXPECT_NE((capture.out() + capture.err()).find(c.warning), std::string::npos) << c.keys;
    }
    cars.clear();
    records.clear();
  }
}

TEST_F(CarSetupTest, AirbrakesBeyondFourAreReportedAndMoveOnTheFrameClock) {
  CarParts& parts = addParts("car");
  // The flaps must be in the scene before build(). Five are made for four slots, so the fifth
  // exists but is reported and left unused.
  for (int i = 0; i < 5; ++i) parts.make("car_flap" + std::to_string(i), parts.named("_body"));
  ee::ConsoleCapture capture;
  build(car("red", partKeys("car") +
                       "airbrakesGeoNames = {\"car_flap0\", \"car_flap1\", \"car_flap2\", \"car_flap3\", "
                       "\"car_flap4\"}; airbrakesRate = 0.5; airbrakesMinSpeed = 10;"),
        {"red"});
  Car& c = *cars.back();
  EXPECT_NE((capture.out() + capture.err()).find("5 airbrakes named, the first 4 are used"), std::string::npos);
  ASSERT_TRUE(c.hasAirbrakes);
  EXPECT_EQ(c.airbrakes[3], parts.named("_flap3"));
  // Half a second to deploy (the rate is 1 / 0.5 s), at 10 mph (4.47 m/s) or more.
  Car::world.frameTime = 0.1f;
  // Each frame moves the flaps by 0.1 s / 0.5 s = 0.2 of their travel, up or down. In the third
  // frame the brake is on but 2 m/s is below the 4.47 m/s limit, so they go back from 0.4 to 0.2.
  // At the end the position stays at 1.0 although the brake is held.
  struct Frame {
    float brake;
    float speed;
    float position;
  } frames[] = {
      {1.0f, 20.0f, 0.2f}, {1.0f, 20.0f, 0.4f}, {1.0f, 2.0f, 0.2f}, {0.0f, 20.0f, 0.0f},
      {1.0f, 20.0f, 0.2f}, {1.0f, 20.0f, 0.4f}, {1.0f, 20.0f, 0.6f}, {1.0f, 20.0f, 0.8f},
      {1.0f, 20.0f, 1.0f}, {1.0f, 20.0f, 1.0f},
  };
  for (const Frame& f : frames) {
    c.carSim->brake = f.brake;
    c.carSim->forwardSpeed = f.speed;
    c.updateGeometry();
    EXPECT_NEAR(c.airbrakePosition, f.position, 1e-5f) << f.brake << " " << f.speed;
  }
}

// The description is compared without regard to case and as a whole: "leantimes" gets the lift,
// "Lean" alone does not.
TEST_F(CarSetupTest, WheelsTakeTheSimulationsPlacementRaisedForLeanTimes) {
  CarParts& parts = addParts("car");
  struct Case {
    std::string description;
    float lift;
  } cases[] = {{"LeanTimes", 0.6f}, {"leantimes", 0.6f}, {"Lean", 0.0f}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "w" + std::to_string(n++);
    build(car(name, partKeys("car") + "description = \"" + c.description + "\";"), {name});
    Car& made = *cars.back();
    // The placement is written straight into the simulation's rear left wheel, and
    // updateGeometry() carries it over to the movable. Elements 12 and 13 are the x and y of the
    // translation; with the lift, y becomes -0.3 + 0.6 = 0.3.
    made.carSim->wheels[2].geometryTransform.setPosition(Vector3(-1.2f, -0.3f, -0.8f));
    made.updateGeometry();
    const Math::Matrix4& m = parts.named("_wheelRL")->transformMatrix;
    EXPECT_FLOAT_EQ(m.m[12], -1.2f) << c.description;
    EXPECT_FLOAT_EQ(m.m[13], -0.3f + c.lift) << c.description;
    cars.clear();
    records.clear();
  }
}

// Two values are checked in one pass: the scroll, which grows with the speed along the line and
// wraps at 1 in either direction, and the offset, which comes from the distance to the line and is
// held at a limit.
TEST_F(CarSetupTest, RoadLightScrollWrapsAndTheOffsetIsClamped) {
  addParts("car");
  build(car("red", partKeys("car")), {"red"});
  Car& c = *cars.back();
  Line line;
  line.addVertex(Vector3(0, 0, 0));
  line.addVertex(Vector3(0, 0, 100));
  line.init();
  ImageTexture lights;
  c.defaultLightTextureB = &lights;
  c.nearestLine = &line;
  c.facesLineDirection = false;
  c.linePosition.distance = 10.0f;
  c.linePosition.point = Vector3(0, 0, 10);
  // At 10 m/s a pass adds 0.002, so 0.999 becomes 1.001 and wraps to 0.001; backwards, -0.999
  // wraps to -0.001 and keeps its sign. An offset of -0.2 at 4 m is within the range, while 40 m
  // is held at -0.75.
  struct Case {
    float scroll;
    float speed;  // along the line
    float lineDistance;
    float wantScroll;
    float wantOffset;
  } cases[] = {
      {0.999f, 10.0f, 4.0f, 0.001f, -0.2f},
      {-0.999f, -10.0f, 4.0f, -0.001f, -0.2f},
      {0.5f, 0.0f, 40.0f, 0.5f, -0.75f},
  };
  for (const Case& k : cases) {
    c.roadLightParams[2] = k.scroll;
    c.nearestLineDistance = k.lineDistance;
    c.carSim->getVelocity().set(Vector3(0, 0, k.speed));
    // The car stands left of the line (x > 0 looking along +z).
    c.carSim->body->setPosition(Vector3(3, 0, 10));
    c.updateGeometry();
    EXPECT_NEAR(c.roadLightParams[2], k.wantScroll, 1e-5f) << k.scroll;
    EXPECT_NEAR(c.roadLightParams[3], k.wantOffset, 1e-5f) << k.scroll;
    EXPECT_NEAR(c.roadLightParams[0], 0.0f, 1e-6f);
    EXPECT_NEAR(c.roadLightParams[1], 1.0f, 1e-6f);
  }
  // The texture is a local, so the car must let go of it before the test returns; the car itself
  // lives until TearDown.
  c.defaultLightTextureB = nullptr;
}

// The first flag hides the car altogether and wins over the second. The outside is hidden when
// either flag is set; the inside shows only when the in-car flag is set and the first is not.
// Placement and wheel spin particles go with the outside.
TEST_F(CarSetupTest, TheInCarViewHidesTheOutsideAndSuspendsItsPlacement) {
  CarParts& parts = addParts("car");
  parts.make("car_inside", parts.named("_root"));
  build(car("red", partKeys("car") + "inCarGeoName = \"car_inside\";"), {"red"});
  Car& c = *cars.back();
  ASSERT_NE(c.inCarView, nullptr);
  struct Case {
    bool hidden, inCar;
    bool outsideHidden, insideHidden;
  } cases[] = {
      {false, false, false, true},
      {false, true, true, false},
      {true, false, true, true},
      {true, true, true, true},
  };
  for (const Case& k : cases) {
    // The lamp is shown again before each call, so that the check below proves the call itself did
    // not hide it.
    c.brakelightsOn->setHidden(false);
    c.setInCarView(k.hidden, k.inCar);
    const std::string at = std::to_string(k.hidden) + "," + std::to_string(k.inCar);
    for (Movable* m : {c.body, c.physBody, c.wheels[0], c.wheels[1], c.wheels[2], c.wheels[3]})
      EXPECT_EQ(m->isHidden(), k.outsideHidden) << at << " " << m->getName();
    EXPECT_EQ(c.inCarView->isHidden(), k.insideHidden) << at;
    EXPECT_EQ(c.root->placementSuspended != 0, k.outsideHidden) << at;
    EXPECT_EQ(c.body->placementSuspended != 0, k.outsideHidden) << at;
    EXPECT_FALSE(c.brakelightsOn->isHidden()) << at << ": the lights are left alone";
    // A wheel has a spin system only if its surface properties ask for one, so the pointer is
    // tested first.
    for (const WheelSpray& spray : c.wheelSprays)
      if (spray.spinSystem) {
        EXPECT_EQ(spray.spinSystem->movable.enabled, !k.outsideHidden) << at;
      }
  }
}

TEST_F(CarSetupTest, LightTexturesOfAViewHoldForThatViewAndFrameOnly) {
  addParts("car");
  build(car("red", partKeys("car")), {"red"});
  Car& c = *cars.back();
  ReflectLitPainter lit;
  RawPainter raw;
  // The painters are locals handed to the car by address. They, and the textures below, have to be
  // taken out again at the end of the test, since the car outlives them.
  c.reflectLitPainters.push_back(&lit);
  c.rawPainters.push_back(&raw);
  ImageTexture dynamic, defaultB, viewA, viewB;
  c.dynamicReflection = &dynamic;
  c.defaultLightTextureB = &defaultB;
  // Each of the two textures carries the view it was chosen for and counts only while that view is
  // current; otherwise its own default is used. A and B are judged apart: in the last row view 1
  // gets viewA, but viewB was chosen for view 0, so defaultB takes its place.
  struct Case {
    Texture* a;
    int32_t aView;
    Texture* b;
    int32_t bView;
    int32_t current;
    Texture* wantA;
    Texture* wantB;
  } cases[] = {
      {nullptr, -1, nullptr, -1, 0, &dynamic, &defaultB},
      {&viewA, 0, &viewB, 0, 0, &viewA, &viewB},
      {&viewA, 1, &viewB, 0, 0, &dynamic, &viewB},
      {&viewA, 1, &viewB, 0, 1, &viewA, &defaultB},
  };
  for (const Case& k : cases) {
    c.lightTextureA = k.a;
    c.lightTextureAView = k.aView;
    c.lightTextureB = k.b;
    c.lightTextureBView = k.bView;
    Car::currentView = k.current;
    c.selectLightTextures();
    const std::string at = std::to_string(k.aView) + "," + std::to_string(k.bView) + "@" + std::to_string(k.current);
    EXPECT_EQ(lit.getReflectionTexture(), k.wantA) << at;
    EXPECT_EQ(lit.getBuildingReflectionTexture(), k.wantB) << at;
    EXPECT_EQ(raw.getReflectionTexture(), k.wantA) << at;
    EXPECT_EQ(raw.getBuildingReflectionTexture(), k.wantB) << at;
  }

  // The geometry pass keeps a choice of this frame and drops an older one.
  Car::currentView = 0;
  c.lightTextureA = &viewA;
  c.lightTextureAView = 0;
  c.lightTextureB = nullptr;
  // The frame stamp decides how long a choice lives. Stamped with the current frame it survives
  // updateGeometry().
  c.lightTextureAFrame = Car::world.frameNumber;
  c.selectLightTextures();
  c.updateGeometry();
  EXPECT_EQ(c.lightTextureA, &viewA);
  EXPECT_EQ(lit.getReflectionTexture(), &viewA);
  // One frame old, the choice is dropped by updateGeometry(), which also hands the defaults to the
  // painters. The checks below need no further call of selectLightTextures().
  c.lightTextureAFrame = Car::world.frameNumber - 1;
  c.updateGeometry();
  EXPECT_EQ(c.lightTextureA, nullptr);
  EXPECT_EQ(lit.getReflectionTexture(), &dynamic);
  EXPECT_EQ(raw.getBuildingReflectionTexture(), &defaultB);
  c.reflectLitPainters.clear();
  c.rawPainters.clear();
  c.dynamicReflection = nullptr;
  c.defaultLightTextureB = nullptr;
}

// A painter that notes which meshes had their deformation reset.
struct RepairingPainter : LitSimplePainter {
  // The meshes in the order they were handed in. The override only notes them and does not call
  // the base class, so nothing about the meshes themselves changes.
  std::vector<DrawTriMesh*> reset;
  void resetDeform(DrawTriMesh* mesh) override { reset.push_back(mesh); }
};

// The image goes into a texture the car makes on the first changeTexture(). The car then walks the
// meshes of its parts and gives that texture to painters of the dynamic-reflection kind only,
// leaving other painters as they are.
TEST_F(CarSetupTest, TheReflectionImageGoesToTheCarsDynamicReflectionPainters) {
  CarParts& parts = addParts("car");
  build(car("red", partKeys("car")), {"red"});
  Car& c = *cars.back();
  DynamicReflectLitPainter dynamic;
  LitSimplePainter plain;
  DeformTriMesh onPhys, onWheel;
  onPhys.setPainter(&dynamic);
  onWheel.setPainter(&plain);
  // The two meshes hang on different parts, the physical body and a wheel, and are added after the
  // set-up: changeTexture() looks at the meshes as they are when it is called.
  parts.named("_phys")->lod[0].triMeshes.append(&onPhys);
  parts.named("_wheelFR")->lod[0].triMeshes.append(&onWheel);
  ImageTexture image;
  c.changeTexture(&image);
  ASSERT_NE(c.dynaRefTexture, nullptr);
  EXPECT_TRUE(c.hasDynamicReflection);
  EXPECT_EQ(c.dynamicReflection, c.dynaRefTexture);
  EXPECT_EQ(std::string(c.dynaRefTexture->getName()), "red_dynaRef");
  EXPECT_EQ(c.dynaRefTexture->getWidth(0), 256);
  EXPECT_EQ(c.dynaRefTexture->getHeight(0), 256);
  EXPECT_EQ(c.dynaRefTexture->memoryPriority, 7);
  EXPECT_EQ(dynamic.getTexture(0), c.dynaRefTexture);
  EXPECT_NE(plain.getTexture(0), c.dynaRefTexture) << "only the dynamic-reflection painters";
  // A second image keeps the texture already made.
  ImageTexture* made = c.dynaRefTexture;
  ImageTexture next;
  // The pointer must stay the same, as the painters already hold it.
  c.changeTexture(&next);
  EXPECT_EQ(c.dynaRefTexture, made);
  // The parts live until TearDown but the meshes are locals, so the lists must let go of them
  // here.
  parts.named("_phys")->lod[0].triMeshes.clear();
  parts.named("_wheelFR")->lod[0].triMeshes.clear();
}

TEST_F(CarSetupTest, RepairingDamageUndeformsThePhysicalBodyWhenDamageIsOn) {
  for (bool damage : {false, true}) {
    // Each round has parts and a configuration of its own name, because the car of the first round
    // is still there, holding its parts, when the second is built.
    CarParts& parts = addParts(damage ? "on" : "off");
    const std::string name = damage ? "on" : "off";
    build(car(name, partKeys(name) + (damage ? "enableDamage = true;" : "")), {name});
    Car& c = *cars.back();
    RepairingPainter painter;
    // Both meshes have the same recording painter, so the list tells which part was walked: only
    // the one on the physical body may appear, and only with damage enabled.
    DeformTriMesh dented, outside;
    dented.setPainter(&painter);
    outside.setPainter(&painter);
    parts.named("_phys")->lod[0].triMeshes.append(&dented);
    parts.named("_body")->lod[0].triMeshes.append(&outside);
    // All records start in use, so the check below can tell a repair from doing nothing: with
    // damage on they are freed, with damage off they stay in use.
    for (DamageRecord& d : c.damageRecords) d = {Vector3(1.0f, 0.0f, 0.0f), 500.0f, true};
    c.repairDamage();
    const std::vector<DrawTriMesh*> want = damage ? std::vector<DrawTriMesh*>{&dented} : std::vector<DrawTriMesh*>{};
    EXPECT_EQ(painter.reset, want) << name;
    for (const DamageRecord& d : c.damageRecords) EXPECT_EQ(d.used, !damage) << name;
    parts.named("_phys")->lod[0].triMeshes.clear();
    parts.named("_body")->lod[0].triMeshes.clear();
  }
}

// The builder's sample cars use their own naming, a prefix and a part name such as
// SampleCar0WheelRL, and must fill the slots through the ordinary set-up.
TEST_F(CarSetupTest, TheSampleCarsOfTheContentBuilderSetUpWithEveryPart) {
  CarConfig::enableTaillights = true;
  loadSampleCars(6);
  for (int i = 0; i < 6; ++i) {
    Car& c = *cars[i];
    const std::string prefix = "SampleCar" + std::to_string(i);
    EXPECT_EQ(c.root->getName(), prefix);
    EXPECT_EQ(c.body->getName(), prefix + "Body");
    // The physical body defaults to the body.
    EXPECT_EQ(c.physBody, c.body);
    EXPECT_EQ(c.wheels[2]->getName(), prefix + "WheelRL");
    EXPECT_EQ(c.getMovable(), c.root);
    EXPECT_TRUE(c.brakelightsOn->isHidden());
    EXPECT_FALSE(c.taillightsOn->isHidden());
    EXPECT_EQ(c.ownMovables.size(), 1u + 3u + 4u);  // body and its lamps, four wheels
  }
  // Braking lights car 0's lamps, but a brake that only holds the standing
  // car (the automatic box's hold, the start's) does not; a rolled wheel
  // turns its node.
  Car& first = *cars[0];
  // The lamp needs the simulation's brake, and besides it either a moving car or the driver's own
  // pedal or handbrake. At 5 m/s a brake of 0.3 lights it with the pedal up; at a stand a full
  // brake without pedal or handbrake does not. A slow roll of -2 m/s still counts as standing.
  struct Lamps {
    const char* what;
    float simBrake, speed, pedal;
    int32_t handbrake;
    bool lit;
  } lamps[] = {
      {"the pedal while driving", 1.0f, 20.0f, 1.0f, 0, true},
      {"the pedal at a stand", 1.0f, 0.0f, 0.6f, 0, true},
      {"the handbrake at a stand", 1.0f, 0.0f, 0.0f, 1, true},
      {"the pedal let go while slowing", 0.3f, 5.0f, 0.0f, 0, true},
      {"the hold at a stand", 1.0f, 0.0f, 0.0f, 0, false},
      {"the hold just under walking pace backwards", 1.0f, -2.0f, 0.0f, 0, false},
      {"no brake", 0.0f, 20.0f, 0.0f, 0, false},
  };
  for (const Lamps& l : lamps) {
    first.carSim->brake = l.simBrake;
    first.carSim->forwardSpeed = l.speed;
    first.inputs.brake = l.pedal;
    first.inputs.handbrake = l.handbrake;
    first.updateGeometry();
    EXPECT_EQ(!first.brakelightsOn->isHidden(), l.lit) << l.what;
    // Tail lights are enabled in this test, so the tail lamp gives way to the brake lamp: it is
    // hidden exactly when the other is lit.
    EXPECT_EQ(first.taillightsOn->isHidden(), l.lit) << l.what;
  }
  first.carSim->wheels[0].rotation = 1.0f;
  // The rotation alone does not reach the part. The wheel first has to turn it into its geometry
  // transform, which the car's updateGeometry() then copies to the node.
  first.carSim->wheels[0].updateGeometryTransform();
  first.updateGeometry();
  const Math::Matrix4& wheel = first.wheels[0]->transformMatrix;
  EXPECT_NEAR(wheel.m[0], std::cos(1.0f), 1e-5f);
  // The absolute value leaves the sense of the rotation open and checks only its size: for 1
  // radian the cosine is about 0.540 and the sine about 0.841.
  EXPECT_NEAR(std::fabs(wheel.m[1]), std::sin(1.0f), 1e-5f);
  // TearDown does not unload the scene file. The cars go first, since they point at its movables,
  // then their records, and only then the scene's objects and the memory file.
  cars.clear();
  records.clear();
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

// A player car with replays records from its set-up on and carries the
// recording mark (geometry flag 8) on its parts; starting its replay takes
// the mark off. A car without the key gets no buffer, its flags stay as its
// file has them.
TEST_F(CarSetupTest, APlayerCarWithReplaysRecordsFromItsSetUpAndMarksItsParts) {
  loadSampleCars(2, "doesReplays = true;");
  // The replay's full reset finds the ground through the world's query.
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  Car& player = *cars[0];
  ASSERT_NE(player.replay, nullptr);
  EXPECT_TRUE(player.isRecording());
  EXPECT_EQ(player.replay->size(), 1) << "the START event";
  EXPECT_EQ(cars[1]->replay, nullptr);
  // The root, the body, two brake lamps and the wheels, in a fixed order, so that two lists of
  // flags taken from one car can be compared entry by entry.
  auto parts = [](Car& c) {
    std::vector<Movable*> list{c.root, c.body, c.brakelightsOn, c.brakelightsOff};
    for (Movable* w : c.wheels) list.push_back(w);
    return list;
  };
  for (Movable* m : parts(player)) {
    ASSERT_NE(m, nullptr);
    // The flag is named for something else, but here it is the recording mark on the part.
    EXPECT_TRUE(m->getFlag(Geometry::kLodOn)) << m->getName();
  }
  // The other car's flags are kept as they are now and compared at the end, after both
  // startReplay() calls. Neither the player's replay nor its own refused one may touch them.
  std::vector<uint32_t> others;
  for (Movable* m : parts(*cars[1])) others.push_back(m->getFlags());
  EXPECT_EQ(player.startReplay(), 0);
  for (Movable* m : parts(player)) EXPECT_FALSE(m->getFlag(Geometry::kLodOn)) << m->getName();
  // The result is 0 when a replay starts and 1 when the car has no buffer to play.
  EXPECT_EQ(cars[1]->startReplay(), 1);
  std::vector<uint32_t> after;
  for (Movable* m : parts(*cars[1])) after.push_back(m->getFlags());
  EXPECT_EQ(after, others);
  cars.clear();
  records.clear();
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

// Six sample cars set up from the scene on the circuit, car 0 on the first
// pad: left alone they settle on their wheels and stay put; under full
// throttle car 0 pulls away and changes up, its brake lights come on when it
// brakes, and the others stay on the grid. Car 0's position, speed and gear
// are recorded each step.
TEST_F(CarSetupTest, OnTheCircuitCarZeroPullsAwayUnderFullThrottleWhileTheOthersRest) {
  // The fixture does not guard SimData, and this test sets the car count and runs the clock, so
  // the values are kept here and put back at the end.
  const SimDataSnapshot snapshot;
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  cartest::ScriptedUI pad;
  // The pad has to be known before the cars are set up, or car 0 would find nothing to bind under
  // its controller number.
  Car::world.pads[0] = &pad;
  // An engine that pulls to its rev limit, as the sample's cars have.
  loadSampleCars(6, "controllerNumber = 0;",
                 "CarSimConfig car; car.engine.torqueData = {{0, 0, 0}, {2000, -75, 275}, {3000, -150, 310},"
                 " {4000, -175, 320}, {5000, -200, 325}, {6000, -200, 320}, {7000, -200, 315}, {8000, -200, 290}};\n");
  // The worlds are combined before the reset, because a full reset looks for the ground through
  // the world.
  Sceno::World::combineWorlds();
  SimData::activeCarCount = 6;
  for (auto& c : cars) c->reset(2);
  struct Sample {
    Vector3 position;
    float speed;
    int gear;
  };
  std::vector<Sample> trace;
  // Runs n frames with the pad's current values and appends car 0's state at each simulation step,
  // so the trace holds more entries than there are frames.
  auto frames = [&](int n) {
    cartest::runFrames(n, pad, [&] {
      const CarSim& sim = *cars[0]->carSim;
      trace.push_back({cars[0]->getPosition(), sim.forwardSpeed, sim.engine.gear});
    });
  };
  // Time to settle before anything is measured. The positions taken afterwards are the ones that
  // later movement is compared with.
  frames(60);
  std::vector<Vector3> grid;
  for (auto& c : cars) {
    EXPECT_GT(c->carSim->groundNormal.y, 0.9f) << "no wheel found the ground";
    EXPECT_LT(c->carSim->body->velocity.value.length(), 0.01f);
    grid.push_back(c->getPosition());
  }

  pad.set(UI_CAR_THROTTLE, 1.0f);
  // The settling steps are dropped, so that front() is the first step under throttle and the check
  // for first gear means the start of the run.
  trace.clear();
  frames(30 * 10);
  // Faster every second, from first gear into a higher one, along the grid's
  // heading.
  for (std::size_t second = 120; second < trace.size(); second += 120)
    EXPECT_GT(trace[second].speed, trace[second - 120].speed) << "step " << second;
  EXPECT_EQ(trace.front().gear, 1);
  EXPECT_GE(trace.back().gear, 2);
  EXPECT_GT(trace.back().speed, 20.0f);
  EXPECT_GT(trace.back().position.x - grid[0].x, 100.0f);
  // The grid heads along +x, so a change in z is sideways drift; 2 m is allowed over the whole
  // run.
  EXPECT_LT(std::abs(trace.back().position.z - grid[0].z), 2.0f);
  EXPECT_TRUE(cars[0]->brakelightsOn->isHidden());

  pad.set(UI_CAR_THROTTLE, 0.0f);
  pad.set(UI_CAR_BRAKES, 1.0f);
  frames(5);
  EXPECT_FALSE(cars[0]->brakelightsOn->isHidden());
  // Starts at 1: car 0 has driven off, and the others have had no input. Their places are compared
  // after the whole run, braking included.
  for (std::size_t i = 1; i < cars.size(); ++i) {
    const Vector3 moved = cars[i]->getPosition() - grid[i];
    EXPECT_LT(moved.length(), 0.05f) << "car " << i;
  }
  Car::world.pads[0] = nullptr;
  cars.clear();
  records.clear();
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
  snapshot.restore();
}

// One buffer joins the two halves: the live car's updateGeometry() writes a sample into it each
// frame, and the ghost car's updateGeometry() reads them back and moves its root there.
TEST_F(CarSetupTest, AGhostRecordsASampleAFrameAndItsPlaybackPlacesTheGhostCar) {
  addParts("live");
  addParts("ghost");
  build(car("live", partKeys("live")) + car("ghost", partKeys("ghost") + "enableGhost = true;"), {"live", "ghost"});
  Car& live = *cars[0];
  Car& ghost = *cars[1];
  GhostBuffer buffer;
  buffer.allocate(4096);
  GhostRecorder recorder;
  Ghost::initRecorder(recorder, &buffer, 1, 60);
  Ghost::attach(recorder, &buffer);
  live.ghostRecorder = &recorder;
  live.ghostRecording = true;
  // The ghost clock counts from the lap start. With 0 here it equals simTime, and the ghost car
  // gets the same start below so that samples and playback line up.
  live.ghostLapStart = 0.0f;
  const float saved = SimData::simTime;
  // Three frames of a car moving along x, recorded on the ghost clock.
  for (int frame = 1; frame <= 3; ++frame) {
    SimData::simTime = frame / 60.0f;
    live.carSim->body->setPosition(Vector3(10.0f * frame, 1.0f, 0.0f));
    // One pass adds one sample, so the count equals the frame number. The position must be set
    // before the pass that records it.
    live.updateGeometry();
    EXPECT_EQ(recorder.count, frame);
  }
  GhostPlayer player;
  Ghost::attach(player, &buffer);
  ghost.ghostPlayer = &player;
  ghost.ghostLapStart = 0.0f;
  // Not shown: nothing moves.
  SimData::simTime = 1 / 60.0f;
  ghost.updateGeometry();
  EXPECT_EQ(ghost.mapPosition, Vector3());
  // Shown: the samples frame by frame, then the last place once they end.
  ghost.ghostShowing = true;
  // Four passes over three samples, at 1/60 to 4/60 s. The first three give 10, 20 and 30; the
  // fourth lies past the end and stays at 30.
  for (float x : {10.0f, 20.0f, 30.0f, 30.0f}) {
    ghost.updateGeometry();
    EXPECT_NEAR(ghost.mapPosition.x, x, 1e-3f);
    EXPECT_NEAR(ghost.ghostPosition.x, x, 1e-3f);
    EXPECT_NEAR(ghost.root->transformMatrix.m[12], x, 1e-3f);
    SimData::simTime += 1 / 60.0f;
  }
  SimData::simTime = saved;
}

// The live car fades its ghost, so updateGhostFade() is called on the live car with the camera's
// position, and the result is read from the parts of the ghost car.
TEST_F(CarSetupTest, AGhostCarIsFadedByItsDistanceToTheCarOrToTheCamera) {
  addParts("live");
  addParts("ghost");
  build(car("live", partKeys("live")) + car("ghost", partKeys("ghost") + "enableGhost = true;"), {"live", "ghost"});
  Car& live = *cars[0];
  Car& ghost = *cars[1];
  // Set up faded and out of the collisions.
  for (Movable* m : {ghost.body, ghost.wheels[0], ghost.wheels[3], ghost.brakelightsOn}) EXPECT_TRUE(m->isFaded());
  EXPECT_FALSE(ghost.getCollides());
  EXPECT_FALSE(live.body->isFaded());
  live.ghostCar = &ghost;
  ghost.ghostShowing = true;
  live.carSim->body->setPosition(Vector3(0.0f, 0.0f, 0.0f));
  // The live car stands at the origin and the ghost at toCar, so the camera goes to toCar -
  // toCamera to be the wanted distance away. Halfway, at 21 m, the share is 0.1 + 0.7 * 19 / 38 =
  // 0.45, and 128 * 0.45 = 57.6 gives 57. Close up, 12.8 gives 12, and far away 102.4 gives 102.
  struct Case {
    const char* what;
    float toCar, toCamera;  // along x from the ghost, m
    int alpha;
  };
  // The nearer of the two picks its ramp: 0.1 below 2 m, 0.8 beyond 40 m,
  // linear between; alpha is the integer part of 128 times it.
  const Case cases[] = {
      {"the car close", 1.0f, 30.0f, 12},
      {"the car halfway", 21.0f, 30.0f, 57},
      {"the camera nearer", 30.0f, 21.0f, 57},
      {"both far", 50.0f, 60.0f, 102},
      {"the camera at 2 m", 10.0f, 2.0f, 12},
  };
  for (const Case& k : cases) {
    ghost.ghostPosition = Vector3(k.toCar, 0.0f, 0.0f);
    live.updateGhostFade(Vector3(k.toCar - k.toCamera, 0.0f, 0.0f));
    EXPECT_EQ(ghost.body->getFadeAlpha(), k.alpha) << k.what;
    EXPECT_EQ(ghost.wheels[2]->getFadeAlpha(), k.alpha) << k.what;
  }
  // Not showing: left as it is.
  ghost.ghostShowing = false;
  ghost.ghostPosition = Vector3(100.0f, 0.0f, 0.0f);
  live.updateGhostFade(Vector3(0.0f, 0.0f, 0.0f));
  // 12 is what the last row left. At 100 m a showing ghost would have got 102, so the old value
  // proves that the call did nothing.
  EXPECT_EQ(ghost.body->getFadeAlpha(), 12);
}

TEST_F(CarSetupTest, LightReflectionsComeInPairsAndOnlyTheRearWheelsLeaveWaterTrails) {
  CarParts& parts = addParts("car");
  // Three of the four reflections exist. The right tail one is named "none" in the script and
  // matches nothing, which must cost the left one its slot too but not stop the set-up.
  parts.make("car_reflHL", parts.named("_body"));
  parts.make("car_reflHR", parts.named("_body"));
  parts.make("car_reflTL", parts.named("_body"));
  // TearDown does not restore these two switches, so the test keeps them itself.
  const bool saved[2] = {CarConfig::enableHeadlightRefelections, CarConfig::enableTaillightRefelections};
  CarConfig::enableHeadlightRefelections = CarConfig::enableTaillightRefelections = true;
  // Two different sizes, so that the capacities checked below show which setting each kind of
  // trail was made with.
  Car::world.waterNumPoints = 12;
  Car::world.skidNumPoints = 20;
  build(car("red", partKeys("car") +
                       "reflectHeadlightLeftGeoName = \"car_reflHL\"; reflectHeadlightRightGeoName = \"car_reflHR\";"
                       "reflectTaillightLeftGeoName = \"car_reflTL\"; reflectTaillightRightGeoName = \"none\";"),
        {"red"});
  Car& c = *cars.back();
  // The headlight pair: both, out of the body and top-level now; the tail pair lost its right one.
  EXPECT_EQ(c.lightReflections[0][0], parts.named("_reflHL"));
  EXPECT_EQ(c.lightReflections[0][1], parts.named("_reflHR"));
  // The reflection was made as a child of the body; the set-up has detached it.
  EXPECT_EQ(c.lightReflections[0][0]->parent, nullptr);
  EXPECT_EQ(c.lightReflections[1][0], nullptr);
  EXPECT_EQ(c.lightReflections[1][1], nullptr);
  for (int w = 0; w < Car::kWheels; ++w) {
    ASSERT_NE(c.skidTrails[w], nullptr);
    EXPECT_EQ(c.skidTrails[w]->capacity(), 20);
    EXPECT_EQ(c.waterTrails[w] != nullptr, w >= 2) << w;  // RL and RR
  }
  EXPECT_EQ(c.waterTrails[3]->capacity(), 12);
  CarConfig::enableHeadlightRefelections = saved[0];
  CarConfig::enableTaillightRefelections = saved[1];
}

using CarSetupDeathTest = CarSetupTest;

TEST_F(CarSetupDeathTest, ARequiredPartThatMatchesNothingStopsNamingCarPartAndPattern) {
  // Made without the right halo, which the second case needs: its pattern is named in the script
  // but has nothing to match.
  addParts("car", false);
  // The messages are regular expressions, so the brackets and the star of a pattern are escaped.
  // The keys are put after the standard ones, so a key given again here replaces the earlier
  // value.
  struct Case {
    std::string keys;
    std::string message;
  } cases[] = {
      {"wheelRLGeoName = \"nowhere*\";", "Car red: no free movable for its part \"Rear Left Wheel\" \\(pattern \"nowhere\\*\"\\)"},
      {"headlightHaloLGeoName = \"car_haloHL\"; headlightHaloRGeoName = \"car_haloHR\";",
       "Car red: no free movable for its part \"Headlight Right Halo\""},
      {"airbrakesGeoNames = {\"flap\"};", "\"Airbrakes Geometry\" \\(pattern \"flap\"\\)"},
  };
  // The build runs in a child process that is expected to halt. The cars and records it makes
  // never reach this process, so the loop has nothing to clear between the cases.
  for (const Case& c : cases)
    EXPECT_EXIT(build(car("red", partKeys("car") + c.keys), {"red"}),
                testing::ExitedWithCode(ee::kHaltStatus), c.message)
        << c.keys;
}

}  // namespace
