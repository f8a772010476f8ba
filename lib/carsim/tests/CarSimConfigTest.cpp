// Car scripts: partial scripts keep every default, the members reach the
// wheels, the engine and the driver, and impossible values are refused.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using Values = std::map<std::string, float>;

// The configured values a script may change, by key.
Values valuesOf(const CarSim& car) {
  const CarSimConfig& c = car.config;
  const EngineConfig& e = car.engine.config;
  const DriverConfig& d = c.driver;
  // Flags and the number of ratios are stored as floats so that one map comparison covers
  // everything. The body's mass is listed beside the configured one to show that the value reaches
  // the rigid body.
  return {
      {"mass", c.mass},
      {"Ixx", c.Ixx},
      {"Iyy", c.Iyy},
      {"Izz", c.Izz},
      {"Ixy", c.Ixy},
      {"b", c.b},
      {"c", c.c},
      {"tr", c.tr},
      {"Cx", c.Cx},
      {"S", c.S},
      {"enableCountersteeringAssist", static_cast<float>(c.enableCountersteeringAssist)},
      {"joystickAutoReverse", static_cast<float>(car.joystickAutoReverse)},
      {"wheelAutoReverse", static_cast<float>(car.wheelAutoReverse)},
      {"joystickDeadzone", c.joystickDeadzone},
      {"wheelDeadzone", c.wheelDeadzone},
      {"pedalsDeadzone", c.pedalsDeadzone},
      {"geomOffset.y", c.geomOffset.y},
      {"bestSteer", c.bestSteer},
      {"maxSteer", c.maxSteer},
      {"bestSteerSpeed", c.bestSteerSpeed},
      {"maxSteerSpeed", c.maxSteerSpeed},
      {"bestSteerExp", c.bestSteerExp},
      {"steeringInputDamping", c.steeringInputDamping},
      {"steeringInputExpMin", c.steeringInputExpMin},
      {"steeringInputExpMax", c.steeringInputExpMax},
      {"handBrakeDamping", c.handBrakeDamping},
      {"weightTransferFactor", c.weightTransferFactor},
      {"weightTransferRiseRate", c.weightTransferRiseRate},
      {"weightTransferFallRate", c.weightTransferFallRate},
      {"antiRollFactor", c.antiRollFactor},
      {"speedBoostDragFactor", c.speedBoostDragFactor},
      {"driver.speedSetsX[0]", d.speedSetsX[0]},
      {"driver.edgeAvoidanceTime", d.edgeAvoidanceTime},
      {"driver.steerTargetAcceleration", d.steerTargetAcceleration},
      {"engine.minRPM", e.minRPM},
      {"engine.idleRPM", e.idleRPM},
      {"engine.idleTorque", e.idleTorque},
      {"engine.flywheelMomentOfInertia", e.flywheelMomentOfInertia},
      {"engine.clutchEngageTime", e.clutchEngageTime},
      {"engine.transmissionFinal", e.transmissionFinal},
      {"engine.ratios", static_cast<float>(e.transmissionRatios.size())},
      {"engine.shiftReverseMinSpeed", e.shiftReverseMinSpeed},
      {"engine.accelBoostTorqueFactor", e.accelBoostTorqueFactor},
      {"body.mass", car.body->mass},
  };
}

class CarSimConfigTest : public CarSimTest {};

// Compares the whole map for each script, so a key that changes without being listed fails the
// test just as a listed key that does not change.
TEST_F(CarSimConfigTest, APartialScriptKeepsEveryDefaultItDoesNotSet) {
  // Values is a copy, so the baseline stays as it is while later calls build other cars.
  const Values defaults = valuesOf(buildCar());
  // These literals pin some defaults outright; the loop below compares against the baseline only
  // and would not notice a default that moved.
  EXPECT_EQ(defaults.at("maxSteer"), 30.0f);
  EXPECT_EQ(defaults.at("Cx"), 0.335f);
  EXPECT_EQ(defaults.at("bestSteerSpeed"), 5.0f);
  EXPECT_EQ(defaults.at("maxSteerSpeed"), 60.0f);
  EXPECT_EQ(defaults.at("engine.minRPM"), 600.0f);
  EXPECT_EQ(defaults.at("joystickAutoReverse"), 1.0f);
  EXPECT_EQ(defaults.at("wheelAutoReverse"), 0.0f);
  struct Case {
    const char* script;
    // Lists every key that ends up different, derived ones too: idleRPM 900 also moves minRPM to
    // 540, which is 0.6 of it, and mass also changes body.mass.
    Values changed;
  };
  // The scripts reach a value in several ways: through the car's own member, through the class
  // name, through an object named "*", and through nested blocks.
  const Case cases[] = {
      {"CarSimConfig car; car.mass = 1600;", {{"mass", 1600.0f}, {"body.mass", 1600.0f}}},
      {"CarSimConfig::Cx = 0.3; CarSimConfig car;", {{"Cx", 0.3f}}},
      {"CarSimConfig every = \"*\"; every.maxSteer = 25; CarSimConfig car;", {{"maxSteer", 25.0f}}},
      {"CarSimConfig car; car.joystickAutoReverse = false; car.wheelAutoReverse = true;",
       {{"joystickAutoReverse", 0.0f}, {"wheelAutoReverse", 1.0f}}},
      {"CarSimConfig car; car.geomOffset = {0, 0.25, 0};", {{"geomOffset.y", 0.25f}}},
      // Accepted and stored, though nothing reads them.
      {"CarSimConfig car; car.Ixy = 10; car.handBrakeDamping = 0.5; car.joystickDeadzone = 0.3;"
       " car.wheelDeadzone = 0.2; car.pedalsDeadzone = 0.05;",
       {{"Ixy", 10.0f}, {"handBrakeDamping", 0.5f}, {"joystickDeadzone", 0.3f}, {"wheelDeadzone", 0.2f},
        {"pedalsDeadzone", 0.05f}}},
      {"CarSimConfig car; with car { with driver { edgeAvoidanceTime = 3; speedSetsX = {-4, -1, 0, 0, 1, 4}; } }",
       {{"driver.edgeAvoidanceTime", 3.0f}, {"driver.speedSetsX[0]", -4.0f}}},
      // minRPM follows idle only while it is -1.
      {"CarSimConfig car; car.engine.idleRPM = 900;", {{"engine.idleRPM", 900.0f}, {"engine.minRPM", 540.0f}}},
      {"CarSimConfig car; car.engine.minRPM = 0;", {{"engine.minRPM", 0.0f}}},
      {"EngineConfig::transmissionFinal = 3.9; CarSimConfig car;", {{"engine.transmissionFinal", 3.9f}}},
      {"CarSimConfig car; car.engine.transmissionRatios = {-3, 0, 3, 1.5};", {{"engine.ratios", 4.0f}}},
      // Another car's values stay with it.
      {"CarSimConfig car; CarSimConfig other; other.mass = 900; other.engine.idleRPM = 700;", {}},
  };
  for (const Case& c : cases) {
    // Starts from a full copy of the defaults, so an empty list of changes, as in the last case,
    // demands that nothing moved.
    Values expected = defaults;
    for (const auto& [key, value] : c.changed) expected[key] = value;
    // The floats are compared exactly, so a number in a script has to parse to the same float as
    // the literal in its case.
    EXPECT_EQ(valuesOf(buildCar(c.script)), expected) << c.script;
    EXPECT_EQ(logged(), "") << c.script;
  }
}

// Checks addresses, not values: if a member pointed at another record, a script would be accepted
// and the simulation would not see what it set.
TEST_F(CarSimConfigTest, TheMembersReachTheCarsOwnRecords) {
  CarSim& car = buildCar();
  // The right wheel comes first at the front but last at the rear, so swapping a pair here would
  // configure the wrong side of the car.
  EXPECT_EQ(car.config.fr, &car.wheels[0]);
  EXPECT_EQ(car.config.fl, &car.wheels[1]);
  EXPECT_EQ(car.config.rl, &car.wheels[2]);
  EXPECT_EQ(car.config.rr, &car.wheels[3]);
  EXPECT_EQ(car.config.engine, &car.engine.config);
  // The wheel's pointer has to lead to the record inside its own suspension, or the wheels would
  // share or lose their suspension keys.
  for (const Wheel& wheel : car.wheels) EXPECT_EQ(wheel.suspension, &wheel.suspensionState.config);
}

// Within the car's object its WheelConfig block comes before its single
// wheels: a key the shared block sets holds on all four wheels, a wheel's own
// block sets only the keys that the shared one leaves out.
TEST_F(CarSimConfigTest, TheSharedWheelBlockComesBeforeAWheelsOwn) {
  struct Case {
    const char* script;
    // The front wheel has no block of its own in any case, so it shows the default or the shared
    // value; the rear right one shows how both blocks combine.
    float frontRadius, rearRightRadius, rearRightIz;
  };
  // In the second case the shared r of 0.35 holds against the 0.4 of rr, while Iz, missing from
  // the shared block, comes from rr as 2. The third case swaps the blocks and still expects 0.35,
  // so their order in the text does not matter.
  const Case cases[] = {
      {"CarSimConfig car; with car { with rr { r = 0.4; } }", 0.327f, 0.4f, 60.0f},
      {"CarSimConfig car; with car { with WheelConfig { r = 0.35; } with rr { r = 0.4; Iz = 2; } }", 0.35f, 0.35f,
       2.0f},
      {"CarSimConfig car; with car { with rr { r = 0.4; } with WheelConfig { r = 0.35; } }", 0.35f, 0.35f, 60.0f},
      {"CarSimConfig car; with car { with rr { r = 0.4; } with WheelConfig { Iz = 2; } }", 0.327f, 0.4f, 2.0f},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar(c.script);
    EXPECT_EQ(car.wheels[0].r, c.frontRadius) << c.script;
    EXPECT_EQ(car.wheels[3].r, c.rearRightRadius) << c.script;
    EXPECT_EQ(car.wheels[3].Iz, c.rearRightIz) << c.script;
    EXPECT_EQ(logged(), "") << c.script;
  }
}

// A refused value has to leave the car at its defaults and also be reported with its class and
// key.
TEST_F(CarSimConfigTest, ImpossibleValuesAreRefusedNamingTheKey) {
  struct Case {
    const char* script;
    const char* warning;
  };
  // The scripts are fragments that follow the declaration of the car added in the loop. 1e39 is
  // beyond the range of a float, so it arrives as inf and is refused like a negative number.
  const Case cases[] = {
      {"car.mass = 0;", "CarSimConfig::mass 0 must be a positive number; the default 1480 stays"},
      {"car.Ixx = -590;", "CarSimConfig::Ixx -590 must be a positive number; the default 590 stays"},
      {"car.Izz = 1e39;", "CarSimConfig::Izz inf must be a positive number; the default 1730 stays"},
      {"car.mass = \"heavy\";", "CarSimConfig::mass must be a number, not heavy; the value stays 1480"},
      {"car.engine.idleRPM = {900};", "EngineConfig::idleRPM must be a number"},
      {"car.driver.speedSetsX = {1, 2};", "DriverConfig::speedSetsX has 2 values; it needs exactly 6"},
      {"car.engine.transmissionRatios = {-3, 0};", "EngineConfig::transmissionRatios has 2 values; it needs at least 3"},
      {"car.engine.torqueData = {{0, 0, 0}};", "EngineConfig::torqueData has 1 row"},
  };
  const Values defaults = valuesOf(buildCar());
  for (const Case& c : cases) {
    const Values values = valuesOf(buildCar(std::string("CarSimConfig car; ") + c.script));
    // torqueData is not in the map, so for that case the warning alone shows the refusal; of
    // speedSetsX only the first entry is compared.
    EXPECT_EQ(values, defaults) << c.script;
    const std::string log = logged();
    // The expected text is searched for anywhere in the log, so a case may give just the start of
    // a longer message.
    EXPECT_NE(log.find(c.warning), std::string::npos) << c.script << "\n" << log;
    // The warning must name the object as well, since several cars can be configured by one
    // script.
    EXPECT_NE(log.find("CarSimConfig 'car': "), std::string::npos) << log;
  }
}

TEST_F(CarSimConfigTest, AScriptErrorNamesTheFileAndLine) {
  // The missing value is on the second line of the script, which is the number expected in the
  // report.
  std::vector<std::string> reports = runScript("CarSimConfig car;\ncar.mass = ;\n", "car.drv");
  // Stops the test here if there is no report, because reading the first entry of an empty vector
  // is undefined.
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so the file and line have to come
  // first.
  EXPECT_EQ(reports[0].rfind("car.drv(2): ", 0), 0u) << reports[0];
}

}  // namespace
