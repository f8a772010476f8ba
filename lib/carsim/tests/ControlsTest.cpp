// The car's controls: gear choice and pedals, the filters and the steering.
#include <cmath>

#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using ControlsTest = CarSimTest;

// Each case gets a fresh car and a single applyControls call, so the pedals expected are the first
// output of filters that start from zero.
TEST_F(ControlsTest, GearAndPedalsAfterOneCall) {
  enum Box { kManual, kPad, kPadNoAutoReverse, kComputer };
  struct Case {
    const char* what;
    Box box;
    float speed;
    int32_t gear;
    int shift;
    int reverse;
    float throttle, brake, handbrake;
    int32_t gearAfter;
    float throttleAfter, brakeAfter;
  };
  // A full throttle gives 0.25 after one call, and half a pedal 0.125. In reverse the pad's brake
  // pedal drives: 0.5 on the brake comes out as throttle 0.125 and brake 0. "Held" means brake 1
  // with no pedal pressed, which keeps a standing car from rolling.
  const Case cases[] = {
      {"manual standing, no throttle: held", kManual, 1.0f, 1, 0, 0, 0.0f, 0.0f, 0.0f, 1, 0.0f, 1.0f},
      {"manual moving, no throttle: free", kManual, 5.0f, 2, 0, 0, 0.0f, 0.0f, 0.0f, 2, 0.0f, 0.0f},
      {"manual first, shift down: reverse", kManual, 0.0f, 1, -1, 0, 0.0f, 0.0f, 0.0f, -1, 0.0f, 1.0f},
      {"manual reverse, shift up: first", kManual, 0.0f, -1, 1, 0, 0.0f, 0.0f, 0.0f, 1, 0.0f, 1.0f},
      {"manual second, shift up: third", kManual, 10.0f, 2, 1, 0, 1.0f, 0.0f, 0.0f, 3, 0.25f, 0.0f},
      {"pad standing in first, brake: reverse", kPad, 0.0f, 1, 0, 0, 0.0f, 0.5f, 0.0f, -1, 0.125f, 0.0f},
      {"pad standing in reverse, nothing: first and held", kPad, 0.0f, -1, 0, 0, 0.0f, 0.0f, 0.0f, 1, 0.0f, 1.0f},
      {"pad reversing, brake drives", kPad, -5.0f, -1, 0, 0, 0.0f, 1.0f, 0.0f, -1, 0.25f, 0.0f},
      {"pad standing, throttle: first", kPad, 0.0f, 0, 0, 0, 1.0f, 0.0f, 0.0f, 1, 0.25f, 0.0f},
      {"pad, shift requests ignored", kPad, 20.0f, 3, -1, 0, 1.0f, 0.0f, 0.0f, 3, 0.25f, 0.0f},
      {"no auto-reverse, standing idle: held", kPadNoAutoReverse, 0.0f, 1, 0, 0, 0.0f, 0.5f, 0.0f, 1, 0.0f, 1.0f},
      {"no auto-reverse, shift down in first", kPadNoAutoReverse, 0.0f, 1, -1, 0, 0.0f, 0.0f, 0.0f, -1, 0.0f, 0.0f},
      {"computer asks for reverse", kComputer, 0.0f, 1, 0, 1, 0.0f, 0.0f, 0.0f, -1, 0.0f, 0.0f},
      {"computer back to first", kComputer, 0.0f, -1, 0, 0, 1.0f, 0.0f, 0.0f, 1, 0.25f, 0.0f},
      {"handbrake: brake 1, no throttle", kPad, 20.0f, 3, 0, 0, 1.0f, 0.0f, 1.0f, 3, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar(c.box == kPadNoAutoReverse ? "CarSimConfig car; car.joystickAutoReverse = false;" : "");
    car.setAutomatic(c.box != kManual);
    car.engine.setGear(c.gear);
    // Written directly because no step runs to work it out; the gear choice and the hold both
    // depend on it.
    car.forwardSpeed = c.speed;
    const int human = c.box != kComputer;
    car.applyControls(c.shift, c.reverse, 1, human, 0, 0, c.throttle, c.brake, c.handbrake, 0.0f);
    EXPECT_EQ(car.engine.gear, c.gearAfter) << c.what;
    EXPECT_FLOAT_EQ(car.throttle, c.throttleAfter) << c.what;
    // The computer's brake is filtered; the human's is taken as it is.
    EXPECT_FLOAT_EQ(car.brake, human ? c.brakeAfter : c.brakeAfter * 0.1f) << c.what;
    EXPECT_EQ(car.handbrake, c.handbrake) << c.what;
  }
}

TEST_F(ControlsTest, TheThrottleFilterAndTheComputersBrakeTap) {
  CarSim& car = buildCar();
  // Each call closes a quarter of the gap to the pedal: 0.25, then 0.25 + 0.75/4 = 0.4375, then
  // 0.4375 + 0.5625/4 = 0.578125.
  const float rising[] = {0.25f, 0.4375f, 0.578125f};
  for (const float expected : rising) {
    car.setThrottle(1.0f);
    EXPECT_FLOAT_EQ(car.throttle, expected);
  }
  // Only the rise is filtered; letting go cuts the throttle at once.
  car.setThrottle(0.0f);
  EXPECT_EQ(car.throttle, 0.0f);

  // A tap shorter than half a second at speed fades out; a long one ends.
  for (const int steps : {10, 70}) {
    // The same car does both taps, so the time held in the first must not count towards the
    // second.
    car.brake = car.brakeTime = 0.0f;
    car.forwardSpeed = 20.0f;
    for (int i = 0; i < steps; ++i) car.setBrake(0, 1.0f);
    const float held = car.brake;
    car.setBrake(0, 0.0f);
    // At 120 steps a second, 10 steps are 0.083 s and 70 are 0.583 s, one on each side of the half
    // second. The short tap loses a tenth per call and keeps its time while it fades; the long one
    // drops both to zero.
    if (steps * SimData::stepTime < 0.5f) {
      EXPECT_FLOAT_EQ(car.brake, held * 0.9f) << steps;
      EXPECT_GT(car.brakeTime, 0.0f);
    } else {
      EXPECT_EQ(car.brake, 0.0f) << steps;
      EXPECT_EQ(car.brakeTime, 0.0f);
    }
  }
}

TEST_F(ControlsTest, TheSteeringLimitAssistAndShaping) {
  constexpr float kDegrees = 0.0174532924f;
  struct Case {
    const char* what;
    float speed;
    float slipDegrees;
    float input;
    float limitDegrees;
  };
  // Slip and input of opposite sign mean countersteering, where the limit becomes the slide angle
  // itself, 20 degrees in place of 30. At 8.888889 m/s, which is 32 km/h, only half of that is
  // allowed.
  const Case cases[] = {
      {"below maxSteerSpeed", 30.0f, 0.0f, 1.0f, 30.0f},
      {"from maxSteerSpeed on", 60.0f, 0.0f, 1.0f, 4.0f},
      {"countersteering a 20 degree slide", 20.0f, 20.0f, -1.0f, 20.0f},
      {"steering into the slide", 20.0f, 20.0f, 1.0f, 30.0f},
      {"slow countersteer, scaled", 8.888889f, 20.0f, -1.0f, 20.0f * 0.5f},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar();
    car.forwardSpeed = c.speed;
    // Direction and slip normally come from updateFrame, which is not called here.
    car.movingForward = 1;
    car.sideSlip = c.slipDegrees / 57.2957764f;
    car.setSteering(0, 1, c.input);
    EXPECT_NEAR(car.maxSteerAngle, c.limitDegrees * kDegrees, 1e-5f) << c.what;
    // Both front wheels take the same angle, limit times shape, and the rear ones stay straight.
    EXPECT_EQ(car.wheels[0].steerAngle, car.maxSteerAngle * car.steerShape) << c.what;
    EXPECT_EQ(car.wheels[1].steerAngle, car.wheels[0].steerAngle) << c.what;
    EXPECT_EQ(car.wheels[2].steerAngle, 0.0f) << c.what;
  }
  // At standstill half the stick is shaped by exp(3).
  CarSim& car = buildCar();
  car.setSteering(0, 1, -0.5f);
  // Half the stick gives 3.48/19.09, about 0.18 of the limit, and the sign of the input is kept.
  EXPECT_NEAR(car.steerShape, -(std::exp(1.5f) - 1.0f) / (std::exp(3.0f) - 1.0f), 1e-6f);
  // A steering wheel is taken as it is; the computer's input is damped.
  car.setSteering(1, 1, 0.5f);
  EXPECT_EQ(car.steerShape, 0.5f);
  // Clears the input left by the calls above, so the damping starts from zero: one call reaches
  // 0.2 of full input, or 6 of the 30 degrees, without the exponential shaping.
  car.steerInput = 0.0f;
  car.setSteering(0, 0, 1.0f);
  EXPECT_FLOAT_EQ(car.wheels[0].steerAngle, 30.0f * 0.2f * kDegrees);
}

}  // namespace
