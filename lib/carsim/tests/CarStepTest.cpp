// The car step on analytic ground: settling, parking, the aids and their
// thresholds, drag and downforce, and whole drives.
#include <cmath>

#include "console/ee/Heap.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using Math::Vector3;

class CarStepTest : public CarSimTest {
 protected:
  CarSim& carOn(AnalyticGround* ground, float height = 1.2f, const char* text = "") {
    CarSim& car = buildCar(text);
    car.ground = ground;
    car.phase = &phase_;
    car.setTransform(Vector3(0.0f, height, 0.0f), Math::Matrix4::identity);
    car.reset();
    return car;
  }
  // One step of the clock and the car, with the controls of a player.
  static void step(CarSim& car, float throttle = 0.0f, float brake = 0.0f) {
    ++SimData::stepCounter;
    SimData::simTime += SimData::stepTime;
    car.applyControls(0, 0, 1, 1, 0, 0, throttle, brake, 0.0f, 0.0f);
    car.step(1, nullptr);
  }
  static void run(CarSim& car, float seconds, float throttle = 0.0f, float brake = 0.0f) {
    const int steps = static_cast<int>(seconds * SimData::stepsPerSecond + 0.5f);
    for (int i = 0; i < steps; ++i) step(car, throttle, brake);
  }
  CarSim& carInTheAir() { return carOn(nullptr, 10.0f); }
  AnalyticGround plane{AnalyticGround::kPlane};

 private:
  SimPhase phase_{0, 1, 1};
};

TEST_F(CarStepTest, InNeutralTheCarSettlesAndParksAtExactlyZero) {
  CarSim& car = carOn(&plane);
  car.setAutomatic(false);
  run(car, 3.0f);
  EXPECT_EQ(car.engine.gear, 0);
  EXPECT_EQ(car.wheelsOnGround, 4);
  EXPECT_EQ(car.body->velocity.value, Vector3());
  EXPECT_EQ(car.body->angularVelocity.value, Vector3());
  for (const Wheel& w : car.wheels) {
    EXPECT_GT(w.suspensionState.length, 0.5f) << w.getName();
    EXPECT_LT(w.suspensionState.length, 0.8f) << w.getName();
  }
  // Level on four wheels: the pose is kept as the safe one.
  const Vector3 moved = car.body->position + Vector3(3.0f, 0.0f, 0.0f);
  car.body->setPosition(moved);
  step(car);
  EXPECT_EQ(car.homePosition, moved);
}

TEST_F(CarStepTest, TheLowSpeedAidsAndTheirThresholds) {
  struct Case {
    const char* what;
    float height;  // 10: in the air
    int32_t gear;
    Vector3 velocity, spin;
    Vector3 velocityAfter;  // y: the capped rise, not checked when NaN
    float spinAfter;
  };
  const float kAny = std::nanf("");
  const Case cases[] = {
      {"spinning at 8 rad/s leaves at 5", 10.0f, 1, {}, {0.0f, 8.0f, 0.0f}, {0.0f, kAny, 0.0f}, 5.0f},
      {"a slower spin is damped by 0.99", 10.0f, 1, {}, {0.0f, 3.0f, 0.0f}, {0.0f, kAny, 0.0f}, 3.0f * 0.99f},
      {"rising from a ramp: at most half the horizontal", 10.0f, 1, {30.0f, 20.0f, 0.0f}, {}, {30.0f, 15.0f, 0.0f},
       0.0f},
      {"a slow rise stays", 10.0f, 1, {30.0f, 10.0f, 0.0f}, {}, {30.0f, kAny, 0.0f}, 0.0f},
      {"a steep rise below 2 m/s stays", 10.0f, 1, {1.0f, 1.9f, 0.0f}, {}, {1.0f, kAny, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    AnalyticGround* none = nullptr;
    CarSim& car = carOn(none, c.height);
    car.engine.setGear(c.gear);
    car.body->setVelocity(c.velocity);
    car.body->setAngularVelocity(c.spin);
    car.step(1, nullptr);
    const Vector3 v = car.body->velocity.value;
    EXPECT_NEAR(car.body->angularVelocity.value.length(), c.spinAfter, 1e-4f) << c.what;
    // Drag takes a little of the horizontal speed first.
    EXPECT_NEAR(v.x, c.velocityAfter.x, 5e-3f) << c.what;
    if (!std::isnan(c.velocityAfter.y)) {
      EXPECT_NEAR(v.y, c.velocityAfter.y, 5e-3f) << c.what;
      EXPECT_EQ(v.y, 0.5f * std::sqrt(v.x * v.x + v.z * v.z)) << c.what;
    }
  }
}

TEST_F(CarStepTest, InTheAirGravityActsTwice) {
  CarSim& car = carInTheAir();
  car.step(1, nullptr);
  EXPECT_NEAR(car.body->velocity.value.y, -2.0f * RigidBody::gravity * SimData::stepTime, 1e-6f);
  EXPECT_EQ(car.noWheelOnGround, 1);
}

TEST_F(CarStepTest, InFirstGearWithoutBrakeTheCarIsNotStopped) {
  CarSim& car = carOn(&plane);
  run(car, 3.0f);
  // Held with the brake by the automatic box's idle hold: parked.
  EXPECT_EQ(car.body->velocity.value, Vector3());
  car.setAutomatic(false);
  car.engine.setGear(1);
  car.body->setAngularVelocity(Vector3(0.0f, 0.05f, 0.0f));
  car.forwardSpeed = 5.0f;  // above the manual box's hold
  car.applyControls(0, 0, 1, 1, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  ++SimData::stepCounter;
  SimData::simTime += SimData::stepTime;
  car.step(1, nullptr);
  EXPECT_NE(car.body->angularVelocity.value, Vector3());
}

TEST_F(CarStepTest, DragOnDueStepsAboveThirtyTwoKmhAndDownforceAtSpeed) {
  struct Case {
    float speed;
    bool drag;
  };
  for (const Case& c : {Case{8.0f, false}, Case{8.9f, true}, Case{40.0f, true}}) {
    CarSim& car = carInTheAir();
    car.body->setVelocity(Vector3(c.speed, 0.0f, 0.0f));
    car.step(1, nullptr);
    const float drag = 0.5f * 1.2257f * c.speed * c.speed * 1.824f * 0.335f;
    EXPECT_NEAR(car.body->velocity.value.x, c.speed - (c.drag ? drag / 1480.0f * SimData::stepTime : 0.0f), 1e-5f)
        << c.speed;
  }
  // At 177.77777 m/s the downforce is one car weight (drag aside).
  CarSim& car = carInTheAir();
  car.body->speedLimitEnabled = 0;
  car.forwardSpeed = 177.77777f;
  car.body->setVelocity(Vector3(177.77777f, 0.0f, 0.0f));
  car.step(1, nullptr);
  EXPECT_NEAR(car.body->velocity.value.y, -3.0f * RigidBody::gravity * SimData::stepTime, 1e-4f);
}

TEST_F(CarStepTest, AStuckCarGetsAGrowingYawPushCarriedIntoTheNextStep) {
  // Three wheels on a kerb's edge would do; on no ground the car is stuck as
  // soon as its driven wheel spins while it barely moves.
  CarSim& car = carOn(nullptr, 10.0f);
  car.engine.setGear(1);
  car.steerInput = 1.0f;
  struct Sample {
    float time;
    bool push;
  };
  for (const Sample& s : {Sample{0.5f, false}, Sample{1.5f, true}, Sample{2.5f, true}}) {
    car.stuckTime = s.time;
    car.wheels[3].omega = 20.0f;
    car.engine.rpm = 8000.0f;  // keeps the wheel turning
    car.body->setVelocity(Vector3());
    car.body->setAngularVelocity(Vector3());
    car.step(1, nullptr);
    const float k = std::min(s.time + SimData::stepTime, 2.0f);
    // The push stays in the accumulator: yaw torque about the up axis.
    const float yaw = car.body->torque.dot(car.up);
    if (s.push) {
      EXPECT_NEAR(std::fabs(yaw), 5000.0f * k * 1.029f + 2500.0f * k * 1.421f, 30.0f * k) << s.time;
    } else {
      EXPECT_NEAR(yaw, 0.0f, 1e-3f) << s.time;
    }
  }
}

TEST_F(CarStepTest, AHardStopKeepsEachWheelAtTheAntiLockLimit) {
  CarSim& car = carOn(&plane);
  run(car, 1.0f);
  car.body->setVelocity(Vector3(27.777779f, 0.0f, 0.0f));
  for (Wheel& w : car.wheels) w.omega = 27.777779f / w.r;
  car.engine.setGear(3);
  int steps = 0;
  while (car.forwardSpeed > 1.0f && steps < 1200) {
    step(car, 0.0f, 1.0f);
    ++steps;
    for (const Wheel& w : car.wheels) {
      const float vf = w.contactVelocity.dot(w.forward);
      if (w.suspensionState.surface && vf > 0.0f) {
        EXPECT_GE(w.surfaceSpeed, vf * (1.0f - w.peakSr) - 1e-4f) << w.getName() << " step " << steps;
      }
    }
  }
  EXPECT_LT(steps, 1200);
  EXPECT_LT(car.forwardSpeed, 1.0f);
}

// Stopped with the brake from a run in gear, the brake let go: the car stays
// where it stopped, its wheels' last tyre forces not pushing it on.
TEST_F(CarStepTest, StoppedInGearAndTheBrakeLetGoTheCarStaysParked) {
  CarSim& car = carOn(&plane);
  run(car, 1.0f);
  run(car, 3.0f, 1.0f);
  ASSERT_EQ(car.engine.gear, 1);
  // Let go as it stops (held longer, the pad's box would reverse with it).
  for (int i = 0; i < 10 * 120 && car.forwardSpeed > 0.5f; ++i) step(car, 0.0f, 1.0f);
  ASSERT_LE(car.forwardSpeed, 0.5f);
  run(car, 1.0f);
  const Vector3 stopped = car.body->position;
  run(car, 5.0f);
  EXPECT_EQ(car.engine.gear, 1);
  EXPECT_LT(std::fabs(car.forwardSpeed), 0.01f);
  EXPECT_LT((car.body->position - stopped).length(), 0.05f);
}

TEST_F(CarStepTest, TheDefaultEngineNeverLeavesFirstGear) {
  // Its full-throttle torque is below zero short of the rev limit, where the
  // automatic box shifts up.
  CarSim& car = carOn(&plane);
  EXPECT_LT(car.engine.torque(7900.0f, 1.0f), 0.0f);
  run(car, 1.0f);
  int32_t highest = 0;
  for (int i = 0; i < 30 * 120; ++i) {
    step(car, 1.0f);
    highest = std::max(highest, car.engine.gear);
  }
  EXPECT_EQ(highest, 1);
  EXPECT_GT(car.forwardSpeed, 15.0f);
}

TEST_F(CarStepTest, WithTorqueToTheLimitTheBoxShiftsUpPastOneHundred) {
  CarSim& car = carOn(&plane, 1.2f,
                      "CarSimConfig car; car.engine.torqueData = {{0, 0, 0}, {2000, -75, 275}, {3000, -150, 310},"
                      " {4000, -175, 320}, {5000, -200, 325}, {6000, -200, 320}, {7000, -200, 315},"
                      " {8000, -200, 290}};");
  run(car, 1.0f);
  int32_t gearAt100 = 0;
  int steps = 0;
  for (; steps < 40 * 120 && !gearAt100; ++steps) {
    step(car, 1.0f);
    if (car.forwardSpeed > 27.777779f) gearAt100 = car.engine.gear;
  }
  EXPECT_GE(gearAt100, 2);
  // 325 N m through the gears of a 1.5 t car, heavy wheels and all.
  EXPECT_LT(static_cast<float>(steps) * SimData::stepTime, 10.0f);
}

TEST_F(CarStepTest, AStepAllocatesNothing) {
  CarSim& car = carOn(&plane);
  step(car, 1.0f);
  const ee::HeapInfo before = ee::heapInfo();
  run(car, 2.0f, 1.0f);
  run(car, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(ee::heapInfo().uordblks, before.uordblks);
}

}  // namespace
