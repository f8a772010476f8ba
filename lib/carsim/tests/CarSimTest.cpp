// The car simulation object: set-up, reset, the frame from the body, the
// pipe section's box, the speed cap and the queries over the wheels.
#include <cmath>
#include <string>

#include "console/ee/Heap.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using Math::Matrix4;
using Math::Vector3;

// The single-precision cosine of this is about -4e-8 and not zero, so axes turned by it are
// compared with a tolerance.
constexpr float kHalfPi = 1.5707964f;

void expectNear(const Vector3& a, const Vector3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
}

using CarSimObjectTest = CarSimTest;

TEST_F(CarSimObjectTest, InitPlacesTheWheelsAndResets) {
  CarSim& car = buildCar("CarSimConfig car; car.b = 1.5; car.c = 1.0; car.tr = 1.6;");
  struct Case {
    const char* name;
    bool rear;
    Vector3 attachment;
  };
  // The order is the car's wheel numbering: 0 and 1 are the front pair, 2 and 3 the rear pair. The
  // attachments follow from the script: x is b in front and -c behind, and z is half of tr, so 1.6
  // gives 0.8 on the right and -0.8 on the left.
  const Case wheels[] = {
      {"FR", false, {1.5f, 0.0f, 0.8f}},
      {"FL", false, {1.5f, 0.0f, -0.8f}},
      {"RL", true, {-1.0f, 0.0f, -0.8f}},
      {"RR", true, {-1.0f, 0.0f, 0.8f}},
  };
  for (int i = 0; i < CarSim::kWheels; ++i) {
    const Wheel& w = car.wheels[i];
    EXPECT_EQ(w.getName(), wheels[i].name);
    EXPECT_EQ(w.rear, wheels[i].rear) << wheels[i].name;
    EXPECT_EQ(w.suspensionState.attachPoint, wheels[i].attachment) << wheels[i].name;
    EXPECT_EQ(w.suspensionState.length, 0.8f) << wheels[i].name;
    EXPECT_EQ(w.effectiveRadius, 0.327f) << wheels[i].name;
    EXPECT_EQ(w.loadFactor, 1.0f) << wheels[i].name;
  }
  EXPECT_EQ(car.body->mass, 1480.0f);
  EXPECT_EQ(car.body->bodyInertia, Math::Matrix3(590, 0, 0, 0, 1950, 0, 0, 0, 1730));
  // No step has run yet, so no wheel has touched anything and the car starts out counted as
  // airborne.
  EXPECT_EQ(car.noWheelOnGround, 1);
  EXPECT_EQ(car.allWheelsOnGround, 0);
  EXPECT_EQ(car.dragScale, 1.0f);
  EXPECT_EQ(car.speedBoost(), 0.0f);
  EXPECT_EQ(car.joystickAutoReverse, 1);
  expectNear(car.forward, Vector3(1, 0, 0), "forward");
  expectNear(car.up, Vector3(0, 1, 0), "up");
  expectNear(car.side, Vector3(0, 0, 1), "side");
}

TEST_F(CarSimObjectTest, SetTransformThenResetReturnsToThePose) {
  CarSim& car = buildCar();
  Matrix4 yaw = Matrix4::identity;
  yaw.setRotationY(kHalfPi);
  // This also sets the home pose that reset goes back to. The setPosition below moves the body
  // alone, so homePosition must still read (5, 1, 2) at the end.
  car.setTransform(Vector3(5.0f, 1.0f, 2.0f), yaw);
  // A quarter turn to the left: forward is world -z, side world +x.
  expectNear(car.forward, Vector3(0, 0, -1), "forward");
  expectNear(car.side, Vector3(1, 0, 0), "side");
  car.body->setVelocity(Vector3(3.0f, 0.0f, 0.0f));
  car.body->setPosition(Vector3(50.0f, 0.0f, 0.0f));
  // The values set from here to dragScale all differ from what reset leaves, so one that reset
  // skipped would fail its check below.
  car.throttle = car.brake = 1.0f;
  car.stuckTime = 4.0f;
  car.wheels[2].omega = 30.0f;
  car.engine.setGear(3);
  car.dragScale = 0.5f;
  car.reset();
  EXPECT_EQ(car.body->position, Vector3(5.0f, 1.0f, 2.0f));
  EXPECT_EQ(car.body->velocity.value, Vector3());
  EXPECT_EQ(car.homePosition, Vector3(5.0f, 1.0f, 2.0f));
  EXPECT_EQ(car.homeOrientation, yaw);
  EXPECT_EQ(car.throttle, 0.0f);
  EXPECT_EQ(car.brake, 0.0f);
  EXPECT_EQ(car.stuckTime, 0.0f);
  EXPECT_EQ(car.wheels[2].omega, 0.0f);
  EXPECT_EQ(car.engine.gear, 0);
  EXPECT_EQ(car.dragScale, 1.0f);
  EXPECT_EQ(car.noWheelOnGround, 1);
  // The axes must be those of the quarter turn, not the identity frame a car has after init.
  expectNear(car.forward, Vector3(0, 0, -1), "forward after reset");
}

TEST_F(CarSimObjectTest, SideSlipAndMovingForwardFromTheVelocity) {
  struct Case {
    const char* what;
    Vector3 velocity;
    float sideSlip;
    int32_t movingForward;
  };
  // The expected slip is the angle off the nose times the sideways share of the speed. For (3, 0,
  // 3) that is 0.7854 x 3/4.243, about 0.555; exactly sideways the share is 1 and the full quarter
  // turn remains. Straight back has no sideways share, so it gives 0 and not half a turn. At rest
  // and straight up there is no horizontal speed to divide by, and the result must still be 0,
  // since a NaN would fail the check.
  const Case cases[] = {
      {"at rest", {0, 0, 0}, 0.0f, 0},
      {"straight ahead", {20, 0, 0}, 0.0f, 1},
      {"exactly sideways, towards side", {0, 0, 5}, kHalfPi, 0},
      {"exactly sideways, away from side", {0, 0, -5}, -kHalfPi, 0},
      {"straight back", {-7, 0, 0}, 0.0f, 0},
      {"forward and to the side at 45 degrees", {3, 0, 3}, 0.78539819f * 0.70710677f, 1},
      {"straight up", {0, 4, 0}, 0.0f, 0},
  };
  CarSim& car = buildCar();
  for (const Case& c : cases) {
    car.body->setVelocity(c.velocity);
    // One car serves all the cases, so slip and direction must come from the velocity just set,
    // with nothing left from the case before.
    car.updateFrame();
    EXPECT_NEAR(car.sideSlip, c.sideSlip, 1e-6f) << c.what;
    EXPECT_EQ(car.movingForward, c.movingForward) << c.what;
  }
}

TEST_F(CarSimObjectTest, ThePipeShrinksTheBoxUntilTheCarLeavesItOrIsReset) {
  CarSim& car = buildCar();
  Math::OrientedBox& box = car.body->box;
  box.setHalfExtents(Vector3(2.0f, 0.7f, 1.0f));
  car.surfaceType = CarSim::kPipeSection;
  car.updateFrame();
  EXPECT_EQ(car.boxShrunk, 1);
  // On the half extents set above, these factors stand for 1.6, 0.525 and 0.95.
  EXPECT_EQ(box.scale, Vector3(0.8f, 0.75f, 0.95f));
  car.surfaceType = 0;
  // The surface type alone changes nothing; the box is resized when the frame is next updated.
  car.updateFrame();
  EXPECT_EQ(car.boxShrunk, 0);
  EXPECT_EQ(box.scale, Vector3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(box.worldHalfExtents, Vector3(2.0f, 0.7f, 1.0f));
  // A reset on the pipe clears the flag, and the box goes back with it.
  car.surfaceType = CarSim::kPipeSection;
  car.updateFrame();
  car.reset();
  // Flag and scale have to change together: a cleared flag over a small box would leave nothing to
  // show that the box still needs restoring.
  EXPECT_EQ(car.boxShrunk, 0);
  EXPECT_EQ(box.scale, Vector3(1.0f, 1.0f, 1.0f));
}

TEST_F(CarSimObjectTest, AFastCarRunsWithoutTheSpeedCap) {
  struct Case {
    const char* script;
    int32_t capped;
  };
  const Case cases[] = {
      {"", 1},
      // 8000 rpm / (0.861 x 2.4) on a 0.327 m wheel is 132.55 m/s.
      {"CarSimConfig car; car.engine.transmissionFinal = 2.4;", 1},
      // ... and with 2.3, 138.31 m/s.
      {"CarSimConfig car; car.engine.transmissionFinal = 2.3;", 0},
  };
  // The empty script is not run at all, so that car keeps the default gearing. The two others
  // bracket the limit: 132.55 m/s is still capped, 138.31 m/s no longer is.
  for (const Case& c : cases) {
    CarSim& car = buildCar(c.script);
    EXPECT_EQ(car.body->speedLimitEnabled, c.capped) << c.script << " top speed " << car.engine.topSpeed();
  }
}

TEST_F(CarSimObjectTest, QueriesOverTheWheels) {
  CarSim& car = buildCar();
  struct State {
    bool inContact;
    float slipRatio;
    float slipAngle;
    float omega;
  };
  // Wheel 1 is in the air with the largest slip ratio and angle of the four, so a query that
  // forgot to test for contact would return its values.
  const State states[] = {{true, 0.3f, -0.2f, 10.0f}, {false, 0.9f, 0.5f, 0.0f}, {true, -0.4f, 0.1f, -12.0f},
                          {true, 0.1f, 0.05f, 11.0f}};
  for (int i = 0; i < CarSim::kWheels; ++i) {
    car.wheels[i].suspensionState.inContact = states[i].inContact;
    car.wheels[i].slipRatio = states[i].slipRatio;
    car.wheels[i].slipAngle = states[i].slipAngle;
    car.wheels[i].omega = states[i].omega;
  }
  EXPECT_EQ(car.maxSlipRatio(), 0.3f);  // the 0.9 is off the ground
  EXPECT_EQ(car.minSlipRatio(), -0.4f);
  // The largest angle is taken by size, so -0.2 beats 0.1 and comes back positive, about 11.46
  // degrees.
  EXPECT_FLOAT_EQ(car.maxSlipAngleDegrees(), 0.2f * 57.295776f);
  // The rear pair has ratios -0.4 and 0.1 and spin rates -12 and 11; the signed larger one is
  // expected, not the larger in size.
  EXPECT_EQ(car.rearSlipRatio(), 0.1f);
  EXPECT_EQ(car.rearSpinRate(), 11.0f);
  // With no wheel in contact the queries must give 0, not the starting value of a search.
  for (Wheel& w : car.wheels) w.suspensionState.inContact = false;
  EXPECT_EQ(car.maxSlipRatio(), 0.0f);
  EXPECT_EQ(car.minSlipRatio(), 0.0f);
  EXPECT_EQ(car.maxSlipAngleDegrees(), 0.0f);
}

TEST_F(CarSimObjectTest, SettersAndTheGearRequestForward) {
  CarSim& car = buildCar();
  // Four different values, so that two boosts swapped on the way in would show.
  car.setBoosts(0.1f, 0.2f, 0.3f, 0.4f);
  car.setForceHeightOffset(0.6f);
  EXPECT_EQ(car.speedBoost(), 0.1f);
  EXPECT_EQ(car.brakingBoost(), 0.2f);
  EXPECT_EQ(car.accelBoost(), 0.3f);
  EXPECT_EQ(car.handlingBoost(), 0.4f);
  EXPECT_EQ(car.forceHeightOffset, 0.6f);
  car.setAutomatic(false);
  EXPECT_FALSE(car.engine.automatic);
  car.requestGear(2);
  EXPECT_EQ(car.engine.gear, 2);
  // Comparing addresses shows that the caller gets the body's own velocity and not a copy, so it
  // follows later changes.
  EXPECT_EQ(&car.getVelocity(), &car.body->velocity);
  // A new init starts from the defaults again.
  car.init("car");
  EXPECT_EQ(car.speedBoost(), 0.0f);
  EXPECT_EQ(car.forceHeightOffset, 0.0f);
}

TEST_F(CarSimObjectTest, NothingIsAllocatedAfterInit) {
  CarSim& car = buildCar();
  // Taken after buildCar, because building and init may allocate.
  const ee::HeapInfo before = ee::heapInfo();
  for (int i = 0; i < 100; ++i) {
    // No step runs here, so the clock is moved by hand; the fixture puts it back in TearDown.
    SimData::simTime += SimData::stepTime;
    car.throttle = 1.0f;
    car.engine.update();
    // The sideways part grows from 0 to 99 against 1 forward, taking the slip from none to almost
    // a right angle.
    car.body->setVelocity(Vector3(1.0f, 0.0f, static_cast<float>(i)));
    car.updateFrame();
    if (i % 10 == 0) car.reset();
  }
  const ee::HeapInfo after = ee::heapInfo();
  EXPECT_EQ(after.uordblks, before.uordblks);
}

}  // namespace
