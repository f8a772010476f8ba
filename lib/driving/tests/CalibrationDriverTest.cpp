// The two calibration drivers on a car whose speed, acceleration and
// position the test scripts: the braking switch and the band samples, the
// file written once the car has stopped, the steering grid, the steady
// buffer, the curvature from three positions and the speed timeout.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/BrakingTestDriver.h"
#include "lib/driving/TurningTestDriver.h"

namespace {

struct TestCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "testCar"; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return 0.0f; }
  // Alone on its ground: no other car measures the gap to it.
  float lapDistance() const override { return 0.0f; }
};

constexpr float kDt = 1.0f / 120.0f;

class CalibrationDriverTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    body = std::make_unique<RigidBody>();
    sim = std::make_unique<CarSim>(&phase, body.get());
    car.sim = sim.get();
  }
  std::string readBack(const char* name) { return tree.read(std::string("data/") + name); }
  // One step at speed v and acceleration a.
  template <class D>
  CarControls drive(D& d, float v, float a = 0.0f) {
    sim->forwardSpeed = v;
    sim->longitudinalAcceleration = a;
    CarControls c;
    c.steering = 0.5f;
    c.reverse = 1;
    d.step(c, kDt);
    return c;
  }

  SimPhase phase{0, 1, 0};
  std::unique_ptr<RigidBody> body;
  std::unique_ptr<CarSim> sim;
  TestCar car;
};

TEST_F(CalibrationDriverTest, BrakingStartsOnlyAboveTheTopSpeedWhenTheCarStopsGaining) {
  struct Case {
    float v, a;
    bool brakes;
  } cases[] = {
      {68.0f, 0.0f, false},   // below 155 mph, not gaining
      {70.0f, 0.5f, false},   // above, still gaining
      {70.0f, 0.05f, true},   // above and no longer gaining
      {69.0f, 0.099f, true},  // just above 68.9 m/s
  };
  for (const Case& c : cases) {
    BrakingTestDriver d(sim.get(), &car);
    d.calibrationFileName = "switch.cal";
    d.init();
    d.reset(2);
    EXPECT_FLOAT_EQ(d.topSpeed, 155.0f / 2.25f);
    const CarControls first = drive(d, c.v, c.a);
    EXPECT_EQ(first.throttle, 1.0f) << c.v;
    EXPECT_EQ(first.brake, 0.0f);
    EXPECT_EQ(first.steering, 0.0f);
    EXPECT_EQ(first.reverse, 0);
    EXPECT_EQ(d.braking, c.brakes) << c.v << " " << c.a;
    const CarControls next = drive(d, c.v, c.a);
    EXPECT_EQ(next.brake, c.brakes ? 1.0f : 0.0f) << c.v;
    EXPECT_EQ(next.throttle, c.brakes ? 0.0f : 1.0f) << c.v;
  }
}

TEST_F(CalibrationDriverTest, OneSamplePerBandAboveFiveMetresASecondThenTheFileOnceStopped) {
  ASSERT_TRUE(runScript("BrakingTestDriver BrakingTestDriver;\n"
                        "BrakingTestDriver.maxSpeedMPH = 22.5;\n"
                        "BrakingTestDriver.minAccel = 0.5;\n")
                  .empty());
  tree.write("data/brake.cal", "ACCEL 1 1\nBRAKING 1 -1\nTURNING 10 0.5 0.01\n");
  BrakingTestDriver d(sim.get(), &car);
  d.calibrationFileName = "brake.cal";
  d.init();
  d.reset(2);
  EXPECT_FLOAT_EQ(d.topSpeed, 10.0f);
  EXPECT_TRUE(d.accelTable.empty());
  EXPECT_TRUE(d.brakingTable.empty());
  ASSERT_EQ(d.turningTable.size(), 1u);

  // Speed per step: bands of 2.2222219 m/s. 4.5 (band 2) is at or below
  // 5 m/s: the band changes but no sample; 5.5 stays in band 2; 6.9 (band 3)
  // 9.0 (band 4) and 11.2 (band 5, past the top speed, gaining) take one
  // each.
  struct Step {
    float v, a;
  } up[] = {{1.0f, 3.0f}, {4.5f, 3.0f}, {5.5f, 3.0f}, {6.9f, 3.0f}, {9.0f, 3.0f}, {11.2f, 3.0f}, {11.3f, 0.2f}};
  for (const Step& s : up) drive(d, s.v, s.a);
  ASSERT_TRUE(d.braking);
  ASSERT_EQ(d.accelTable.size(), 3u);
  EXPECT_FLOAT_EQ(d.accelTable[0].speed, 6.9f);
  EXPECT_FLOAT_EQ(d.accelTable[0].value, (6.9f - 4.5f) / (2 * kDt));
  EXPECT_FLOAT_EQ(d.accelTable[1].value, (9.0f - 6.9f) / kDt);
  EXPECT_FLOAT_EQ(d.accelTable[2].speed, 11.2f);
  // The marker: the last sample's speed with minAccel.
  ASSERT_EQ(d.brakingTable.size(), 1u);
  EXPECT_FLOAT_EQ(d.brakingTable[0].speed, 11.2f);
  EXPECT_FLOAT_EQ(d.brakingTable[0].value, 0.5f);

  for (float v : {8.0f, 6.0f}) drive(d, v, -8.0f);
  ASSERT_EQ(d.brakingTable.size(), 3u);
  EXPECT_FLOAT_EQ(d.brakingTable[1].value, (8.0f - 11.3f) / kDt);
  EXPECT_EQ(d.writes, 0);
  // Below 5 m/s the file is written, and not again while nothing changes.
  for (float v : {4.0f, 2.0f, 0.0f, 0.0f}) drive(d, v, -8.0f);
  EXPECT_EQ(d.writes, 1);
  EXPECT_EQ(d.brakingTable.size(), 3u);
  const std::string file = readBack("brake.cal");
  EXPECT_EQ(file.rfind("ACCEL 6.900000", 0), 0u) << file;
  EXPECT_NE(file.find("BRAKING 11.200000 0.500000\nBRAKING 8.000000"), std::string::npos) << file;
  EXPECT_NE(file.find("TURNING 10.000000 0.500000 0.010000"), std::string::npos) << file;

  // A reset returns to accelerating; the samples stay and a second switch
  // adds a second marker.
  d.reset(2);
  EXPECT_FALSE(d.braking);
  drive(d, 11.5f, 0.0f);
  EXPECT_TRUE(d.braking);
  EXPECT_EQ(d.brakingTable.size(), 4u);
}

TEST(TurningGrid, SteeringCommandsCrowdTowardBothEnds) {
  struct Case {
    int index, count;
    float command;
  } cases[] = {{0, 20, 0.0f}, {19, 20, 1.0f}, {1, 20, 0.0068195f}, {18, 20, 0.9931805f},
               {0, 2, 0.0f},  {1, 2, 1.0f},   {1, 3, 0.5f}};
  for (const Case& c : cases)
    EXPECT_NEAR(TurningTestDriver::steeringCommand(c.index, c.count), c.command, 2e-6f) << c.index << "/" << c.count;
}

TEST(TurningGrid, CurvatureFromThreePoints) {
  using Math::Vector3;
  auto onCircle = [](float r, float degrees, float y) {
    const float t = degrees * 3.14159265f / 180.0f;
    return Vector3(5.0f + r * std::cos(t), y, -3.0f + r * std::sin(t));
  };
  struct Case {
    const char* what;
    Vector3 a, b, c;
    float curvature;
  } cases[] = {
      {"radius 10", onCircle(10, 0, 0), onCircle(10, 30, 0), onCircle(10, 60, 0), 0.1f},
      {"radius 50, heights ignored", onCircle(50, 10, 2), onCircle(50, 15, -1), onCircle(50, 20, 7), 0.02f},
      {"clockwise", onCircle(20, 60, 0), onCircle(20, 30, 0), onCircle(20, 0, 0), 0.05f},
      {"collinear", Vector3(0, 0, 0), Vector3(5, 0, 5), Vector3(10, 0, 10), 0.0f},
      {"standing still", Vector3(1, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 1), 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TurningTestDriver::curvatureThrough(c.a, c.b, c.c), c.curvature, 1e-4f) << c.what;
}

class TurningDriverTest : public CalibrationDriverTest {
 protected:
  std::unique_ptr<TurningTestDriver> make(const std::string& keys) {
    EXPECT_TRUE(runScript("TurningTestDriver TurningTestDriver;\n" + keys).empty());
    auto d = std::make_unique<TurningTestDriver>(sim.get(), &car);
    d->calibrationFileName = "turn.cal";
    d->init();
    d->reset(2);
    return d;
  }
  // Steps the car along a circle of radius r at the target speed (r 0: a
  // straight line) until a point is taken; the steps it took, or -1.
  int circle(TurningTestDriver& d, float r, int limit) {
    const std::size_t before = d.turningTable.size();
    for (int i = 1; i <= limit; ++i) {
      travelled += d.targetSpeed * kDt;
      body->position = r > 0.0f ? Math::Vector3(r * std::cos(travelled / r), 0.3f, r * std::sin(travelled / r))
                                : Math::Vector3(travelled, 0.3f, 0.0f);
      drive(d, d.targetSpeed);
      if (d.turningTable.size() != before) return i;
    }
    return -1;
  }
  float travelled = 0.0f;
};

TEST_F(TurningDriverTest, TheSteadyBufferFollowsMinSteadyTime) {
  struct Case {
    const char* keys;
    std::size_t samples;
  } cases[] = {{"", 180}, {"TurningTestDriver.minSteadyTime = 0.5;\n", 90},
               {"TurningTestDriver.minSteadyTime = 2.01;\n", 361}};
  for (const Case& c : cases) EXPECT_EQ(make(c.keys)->curvatures.size(), c.samples) << c.keys;
}

TEST_F(TurningDriverTest, APointNeedsAFullBufferAndMoreThanTheSteadyTime) {
  auto d = make("TurningTestDriver.minSteadyTime = 0.5;\n");
  EXPECT_FLOAT_EQ(d->targetSpeed, 10.0f / 2.25f);
  EXPECT_EQ(d->steering, 0.0f);
  // Step 1 settles (on speed), step 2 starts steadiness, then 90 samples
  // fill the buffer by step 92 while 0.5 s have passed by step 62.
  EXPECT_EQ(circle(*d, 25.0f, 400), 92);
  ASSERT_EQ(d->turningTable.size(), 1u);
  EXPECT_FLOAT_EQ(d->turningTable[0].speed, 10.0f / 2.25f);
  EXPECT_EQ(d->turningTable[0].steering, 0.0f);
  EXPECT_NEAR(d->turningTable[0].curvature, 0.04f, 1e-4f);
  EXPECT_EQ(d->steeringIndex, 1);
  EXPECT_NEAR(d->steering, 0.0068195f, 2e-6f);
  EXPECT_FALSE(d->steady);
  // With a buffer longer than the steady time the buffer decides.
  auto e = make("TurningTestDriver.minSteadyTime = 0.25;\n");
  EXPECT_EQ(circle(*e, 0.0f, 400), 47);
  EXPECT_EQ(e->turningTable[0].curvature, 0.0f);
}

TEST_F(TurningDriverTest, OffSpeedSteersLessAndTimesOutTheRow) {
  auto d = make("TurningTestDriver.numberOfSteeringPoints = 3;\nTurningTestDriver.speedTimeout = 2;\n");
  d->steeringIndex = 1;
  d->steering = 1.0f;
  d->onSpeedTime = 0.0f;
  struct Case {
    float error, steering;
  } cases[] = {{0.015f, 0.5f}, {-0.02f, 0.0f}, {0.005f, 1.0f}, {-0.0125f, 0.75f}};
  for (const Case& c : cases) {
    d->steady = true;
    const CarControls out = drive(*d, d->targetSpeed * (1.0f + c.error));
    EXPECT_NEAR(out.steering, c.steering, 1e-3f) << c.error;
    EXPECT_EQ(out.brake, 0.0f);
  }
  // Never on speed: after the timeout the rest of the row is given up.
  int steps = 0;
  while (d->speedIndex == 0 && steps < 1000) {
    drive(*d, 0.0f);
    ++steps;
  }
  EXPECT_EQ(d->speedIndex, 1);
  EXPECT_EQ(d->steeringIndex, 0);
  EXPECT_NEAR(static_cast<float>(steps + 4) * kDt, 2.0f, 2 * kDt);
  EXPECT_FLOAT_EQ(d->targetSpeed, 10.0f / 2.25f + (150.0f - 10.0f) / 2.25f / 19.0f);
  EXPECT_TRUE(d->turningTable.empty());
}

TEST_F(TurningDriverTest, TheGridWritesTheFileAfterTheLastRowAndThenHoldsTheCar) {
  tree.write("data/turn.cal", "ACCEL 5 1\nBRAKING 30 0.1\nTURNING 3 3 3\n");
  auto d = make("TurningTestDriver.numberOfSteeringPoints = 2;\nTurningTestDriver.numberOfSpeedPoints = 2;\n"
                "TurningTestDriver.minSpeedMPH = 22.5;\nTurningTestDriver.maxSpeedMPH = 45;\n"
                "TurningTestDriver.minSteadyTime = 0.1;\n");
  EXPECT_TRUE(d->turningTable.empty());
  EXPECT_EQ(d->accelTable.size(), 1u);
  const float expected[4][2] = {{10, 0}, {10, 1}, {20, 0}, {20, 1}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(circle(*d, 40.0f, 200), 0) << i;
    EXPECT_EQ(d->turningTable.back().speed, expected[i][0]) << i;
    EXPECT_EQ(d->turningTable.back().steering, expected[i][1]) << i;
    EXPECT_EQ(d->done(), i == 3) << i;
  }
  const std::string file = readBack("turn.cal");
  EXPECT_EQ(file.rfind("ACCEL 5.000000 10000.000000\n\nBRAKING 30.000000 0.100000\n\nTURNING 10.000000 0.000000", 0),
            0u)
      << file;
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 8) << file;
  // Past the grid: stopped, straight, no further points.
  EXPECT_EQ(circle(*d, 40.0f, 400), -1);
  const CarControls held = drive(*d, 5.0f);
  EXPECT_EQ(held.throttle, 0.0f);
  EXPECT_EQ(held.brake, 1.0f);
  EXPECT_EQ(held.steering, 0.0f);
  EXPECT_EQ(d->turningTable.size(), 4u);
}

}  // namespace
