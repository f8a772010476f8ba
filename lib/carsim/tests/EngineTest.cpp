// The engine and transmission of the default car: the torque curve, gear
// requests, the automatic box, the clutch, and the torque curve's script form.
#include <cmath>
#include <string>
#include <vector>

#include "lib/carsim/tests/CarSimFixture.h"

namespace {

class EngineTest : public CarSimTest {
 protected:
  // One physics step's worth of the simulation clock, then the update.
  static void step(Engine& engine) {
    SimData::simTime += SimData::stepTime;
    engine.update();
  }
  static bool finite(const Engine& e) {
    for (float f : {e.rpm, e.ratio, e.inverseRatio, e.finalDrive, e.driveTorque, e.clutch, e.timeSinceShift})
      if (!std::isfinite(f)) return false;
    return true;
  }
};

TEST_F(EngineTest, TheDefaultEngineDerivedByHand) {
  CarSim& car = buildCar();
  const Engine& e = car.engine;
  EXPECT_EQ(e.topGear, 5);
  EXPECT_EQ(e.maxRPM, 8000.0f);
  EXPECT_EQ(e.config.minRPM, 600.0f);
  EXPECT_EQ(e.drivenInertia, 121.0f);  // 1 + 60 + 60
  // 8000 rpm / (0.861 x 4.051) in rad/s on a 0.327 m wheel.
  EXPECT_NEAR(e.topSpeed(), 78.5418f, 1e-3f);
  EXPECT_EQ(car.body->speedLimitEnabled, 1);
  // After reset: idle, automatic, neutral.
  EXPECT_EQ(e.rpm, 1000.0f);
  EXPECT_EQ(e.gear, 0);
  EXPECT_TRUE(e.automatic);
  EXPECT_EQ(e.ratio, 0.0f);
  EXPECT_EQ(e.inverseRatio, 0.0f);
  EXPECT_EQ(e.drivenWheelSpeed(), 0.0f);
  EXPECT_EQ(e.timeSinceShift, 0.0f);  // the reset's setGear(0)
}

// The torque at chosen rpm and throttle, worked out from the default curve
// (idle 1000, min 600, max 8000).
TEST_F(EngineTest, TheTorqueGridWithGovernorBrakingAndIdle) {
  CarSim& car = buildCar();
  struct Case {
    float rpm;
    float throttle;
    float torque;
    const char* why;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 50.0f, "zero throttle below idle: idleTorque"},
      {999.0f, 0.0f, 50.0f, "zero throttle below idle: idleTorque"},
      {1000.0f, 0.0f, 0.0f, "at idle the governed speed is reached exactly"},
      {8000.0f, 1.0f, 0.0f, "full throttle at the limit: governed"},
      {3000.0f, 1.0f, 310.0f, "a row of the curve"},
      {2500.0f, 1.0f, 292.5f, "halfway between rows"},
      {2500.0f, 0.5f, 146.25f, "half throttle below its governed 4500"},
      {600.0f, 0.25f, 20.625f, "the first interval"},
      {7500.0f, 1.0f, 132.5f, "the falling end of the curve"},
      {5000.0f, 0.5f, -45.4054f, "above the governed 4500: braking"},
      {2000.0f, 0.0f, -23.1081f, "closed throttle above idle: braking"},
      {8000.0f, 0.0f, -191.3514f, "closed throttle at the limit"},
      {9000.0f, 0.0f, -212.973f, "past the last row: the last interval extended"},
  };
  for (const Case& c : cases) EXPECT_NEAR(car.engine.torque(c.rpm, c.throttle), c.torque, 2e-3f) << c.why;
}

TEST_F(EngineTest, GearRequestsClampAndRefuseReverseAtSpeed) {
  struct Case {
    bool automatic;
    float speed;
    int32_t gear;
    int32_t request;
    int32_t result;
  };
  const Case cases[] = {
      {true, 0.0f, 0, 7, 5},        {true, 0.0f, 0, -3, -1},     {false, 0.0f, 2, 7, 5},
      {false, 10.0f, 3, -1, 3},     {false, 10.0f, 3, 0, 3},     {false, 10.0f, 3, 2, 2},
      {false, 10.0f, 3, 5, 5},      {false, 8.0f, 3, -1, -1},    {false, 8.888887f, 3, -1, 3},
      {true, 10.0f, 3, -1, -1},     {false, -10.0f, -1, 0, 0},   {false, -10.0f, -1, 1, 1},
      {false, -10.0f, 0, -1, 0},    {false, -8.0f, 0, -1, -1},
  };
  CarSim& car = buildCar();
  for (const Case& c : cases) {
    car.engine.setAutomatic(c.automatic);
    car.forwardSpeed = c.speed;
    car.engine.setGear(c.gear);
    car.requestGear(c.request);
    EXPECT_EQ(car.engine.gear, c.result) << (c.automatic ? "automatic" : "manual") << " at " << c.speed
                                         << " m/s in " << c.gear << ", asked for " << c.request;
  }
}

TEST_F(EngineTest, NeutralWithThrottleSelectsFirstGear) {
  CarSim& car = buildCar();
  car.throttle = 0.5f;
  step(car.engine);
  EXPECT_EQ(car.engine.gear, 1);
  EXPECT_NEAR(car.engine.ratio, 13.0199f, 1e-3f);
  EXPECT_EQ(car.engine.timeSinceShift, 0.0f);
  // The clock did not move: nothing happens.
  car.engine.setGear(0);
  car.engine.update();
  EXPECT_EQ(car.engine.gear, 0);
}

// The automatic box: the state before one update, and the gear after it.
TEST_F(EngineTest, TheAutomaticBoxShiftsAtTheLimitAndDownWhenSlow) {
  struct Case {
    const char* what;
    int32_t gear;
    float rpm;
    float sinceShift;
    float speed;    // forwardSpeed and forwardVelocity
    float rimSpeed; // rear-right wheel's ground speed
    int32_t after;
  };
  const Case cases[] = {
      {"up at the limit", 2, 8000.0f, 2.0f, 32.0f, 32.0f, 3},
      {"not up while the wheels spin", 2, 8000.0f, 2.0f, 20.0f, 32.0f, 2},
      {"not up within a second of a shift", 2, 8000.0f, 0.5f, 32.0f, 32.0f, 2},
      {"no gear above the top", 5, 8000.0f, 2.0f, 78.0f, 78.0f, 5},
      {"down below idle, at once", 3, 900.0f, 0.0f, 10.0f, 10.0f, 2},
      {"down under half the gear's top speed", 3, 5000.0f, 2.0f, 20.0f, 20.0f, 2},
      {"down when the lower gear stays 1000 rpm under the limit", 3, 3000.0f, 2.0f, 30.0f, 30.0f, 2},
      {"kept when the lower gear would rev too high", 3, 5000.0f, 2.0f, 30.0f, 30.0f, 3},
      {"kept within a second", 3, 3000.0f, 0.5f, 30.0f, 30.0f, 3},
      {"first gear is the lowest", 1, 900.0f, 2.0f, 2.0f, 2.0f, 1},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar();
    Engine& e = car.engine;
    e.setGear(c.gear);
    e.rpm = c.rpm;
    e.timeSinceShift = c.sinceShift - SimData::stepTime;
    car.forwardSpeed = car.forwardVelocity = c.speed;
    car.rearRimSpeed = c.rimSpeed;
    car.throttle = 1.0f;
    step(e);
    EXPECT_EQ(e.gear, c.after) << c.what;
  }
}

TEST_F(EngineTest, HeldOrManualNeverShifts) {
  for (bool held : {true, false}) {
    CarSim& car = buildCar();
    car.engine.setGear(3);
    car.engine.rpm = 900.0f;
    car.engine.held = held;
    car.engine.setAutomatic(held);
    step(car.engine);
    EXPECT_EQ(car.engine.gear, 3) << (held ? "held" : "manual");
  }
}

TEST_F(EngineTest, TheClutchEngagesByAtMostOneTwentiethPerUpdate) {
  CarSim& car = buildCar();
  Engine& e = car.engine;
  e.setAutomatic(false);
  e.setGear(1);
  car.throttle = 1.0f;
  // Rear wheels turning the engine above 2000 rpm in first: full engagement asked.
  std::vector<float> clutch;
  for (int i = 0; i < 22; ++i) {
    car.wheels[2].omega = car.wheels[3].omega = 20.0f;
    step(e);
    clutch.push_back(e.clutch);
  }
  for (int i = 0; i < 19; ++i) EXPECT_LT(clutch[static_cast<std::size_t>(i)], 1.0f) << "update " << i + 1;
  EXPECT_NEAR(clutch[19], 1.0f, 1e-5f);
  EXPECT_NEAR(clutch[21], 1.0f, 1e-5f);
  EXPECT_NEAR(clutch[0], 0.05f, 1e-7f);
  // The handbrake opens it at once.
  car.handbrake = 1.0f;
  step(e);
  EXPECT_EQ(e.clutch, 0.0f);
  EXPECT_TRUE(finite(e));
}

// With the clutch in and the wheels turning with the engine, full throttle
// at 4000 rpm (320 N m) speeds the engine up against the flywheel and the
// driven wheels' and drivetrain's inertia, which weighs with the square of
// the gear's ratio: much in first gear, little in top.
TEST_F(EngineTest, TheDrivenInertiaWeighsWithTheRatioSquared) {
  for (const int32_t gear : {1, 3, 5}) {
    CarSim& car = buildCar();
    Engine& e = car.engine;
    e.setAutomatic(false);
    e.setGear(gear);
    e.clutch = 1.0f;
    e.rpm = 4000.0f;
    car.throttle = 1.0f;
    car.forwardSpeed = car.forwardVelocity = 10.0f;
    car.wheels[2].omega = car.wheels[3].omega = 4000.0f / (9.549297f * e.ratio);
    const float inertia = 0.6f + 121.0f / (e.ratio * e.ratio);
    step(e);
    EXPECT_NEAR(e.rpm - 4000.0f, 320.0f / inertia * SimData::stepTime * 9.549297f, 0.05f) << "gear " << gear;
    EXPECT_EQ(e.clutch, 1.0f);
  }
}

// In second with the clutch in, wheels that would pull the engine down to
// 2000 rpm: under power and moving forward it keeps 1 rpm above where the
// wheel drag left it.
TEST_F(EngineTest, NoStallingUnderPower) {
  struct Case {
    float throttle;
    float forwardVelocity;
    bool nudged;
  };
  for (Case c : {Case{1.0f, 10.0f, true}, Case{1.0f, 0.0f, false}, Case{0.0f, 10.0f, false}}) {
    CarSim& car = buildCar();
    Engine& e = car.engine;
    e.setAutomatic(false);
    e.setGear(2);
    e.clutch = 1.0f;
    e.rpm = 3000.0f;
    car.throttle = c.throttle;
    car.forwardSpeed = car.forwardVelocity = c.forwardVelocity;
    const float omega = 2000.0f / (9.549297f * e.ratio);
    car.wheels[2].omega = car.wheels[3].omega = omega;
    const float afterDrag = 3000.0f + (omega * 9.549297f * e.ratio * 1.05f - 3000.0f);
    step(e);
    if (c.nudged)
      EXPECT_EQ(e.rpm, afterDrag + 1.0f);
    else
      EXPECT_LT(e.rpm, afterDrag);
    EXPECT_EQ(e.gear, 2);
  }
}

TEST_F(EngineTest, TheEngineIdlesInNeutralAndStaysFinite) {
  CarSim& car = buildCar();
  Engine& e = car.engine;
  e.rpm = 700.0f;
  car.forwardSpeed = car.forwardVelocity = 5.0f;
  car.wheels[2].omega = car.wheels[3].omega = 15.0f;
  float lowest = e.rpm;
  for (int i = 0; i < 360; ++i) {
    step(e);
    ASSERT_TRUE(finite(e)) << "update " << i + 1;
    lowest = std::fmin(lowest, e.rpm);
  }
  EXPECT_EQ(e.gear, 0);
  EXPECT_EQ(e.inverseRatio, 0.0f);
  EXPECT_EQ(e.clutch, 0.0f);
  EXPECT_EQ(e.driveTorque, 0.0f);
  // Brought up to idle and held there.
  EXPECT_GE(lowest, 600.0f);
  EXPECT_NEAR(e.rpm, 1000.0f, 5.0f);
  EXPECT_EQ(e.drivenWheelSpeed(), 0.0f);
}

TEST_F(EngineTest, TheTorqueCurveFromAScript) {
  struct Case {
    const char* value;
    std::vector<float> rpm;  // the rows' rpm after configuration
    float closedOfRow1;
    const char* warning;  // empty: none
  };
  const std::vector<float> defaults{0, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  const Case cases[] = {
      {"{{0, 0, 0}, {5000, -100, 200}, {9000, -150, 100}}", {0, 5000, 9000}, -100.0f, ""},
      // Elements that are not rows of three numbers keep the row they replace.
      {"{1, 2, 3}", {0, 2000, 3000}, -75.0f, ""},
      {"{{0, 0, 0}, {2500, 1, 2, 3}, {\"a\", 1, 2}}", {0, 2000, 3000}, -75.0f, ""},
      {"5", defaults, -75.0f, ""},
      {"{{0, 0, 0}}", defaults, -75.0f, "torqueData has 1 row; at least 2"},
      {"{}", defaults, -75.0f, "torqueData has 0 rows"},
      {"{{0, 0, 0}, {3000, 0, 0}, {2000, 0, 0}}", defaults, -75.0f, "row 2 has rpm 2000 after 3000"},
      {"{{0, 0, 0}, {0, 1, 1}}", defaults, -75.0f, "row 1 has rpm 0 after 0"},
      // A row past the old end that is not a row of three is all zero.
      {"{{0, 0, 0}, {2000, -75, 275}, {3000, -150, 310}, {4000, -175, 320}, {5000, -200, 325}, "
       "{6000, -200, 320}, {7000, -200, 315}, {8000, -200, -50}, 7}",
       defaults, -75.0f, "row 8 has rpm 0 after 8000"},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar(std::string("CarSimConfig car; car.engine.torqueData = ") + c.value + ";");
    std::vector<float> rpm;
    for (const auto& row : car.engine.config.torqueData) rpm.push_back(row.rpm);
    EXPECT_EQ(rpm, c.rpm) << c.value;
    EXPECT_EQ(car.engine.maxRPM, c.rpm.back()) << c.value;
    EXPECT_EQ(car.engine.config.torqueData[1].closedThrottle, c.closedOfRow1) << c.value;
    const std::string log = logged();
    if (*c.warning)
      EXPECT_NE(log.find(c.warning), std::string::npos) << c.value << "\n" << log;
    else
      EXPECT_EQ(log, "") << c.value;
  }
}

TEST_F(EngineTest, TheDiagnosticLine) {
  CarSim& car = buildCar();
  rt::ostringstream out;
  car.engine.print(out);
  EXPECT_EQ(out.str(), "RPM=1000 gear=0 R=0 T=0\n");
}

}  // namespace
