// The wheel: its script keys and checks, the two force curves and the tyre
// step on chosen ground.
#include <cmath>
#include <limits>
#include <sstream>

#include "lib/Lumo/Collision.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/SectionType.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using Math::Vector3;

class WheelTest : public CarSimTest {
 protected:
  // These three are static members of WheelConfig, so what one test puts in them would still be
  // there when the next test builds its car. They go back to empty lists and 0 before the base
  // class takes down the rest.
  void TearDown() override {
    WheelConfig::bumpFactors.clear();
    WheelConfig::slipFactors.clear();
    WheelConfig::globalSlipFactor = 0.0f;
    CarSimTest::TearDown();
  }
};

// Calls the curve directly with a load of 1000, without a tyre step, so gear and throttle are the
// car inputs that a row has to set.
TEST_F(WheelTest, TheLongitudinalCurveAtChosenSlips) {
  CarSim& car = buildCar();
  const Wheel& w = car.wheels[3];
  struct Case {
    float sr;
    int32_t gear;
    float throttle;
    float factor;  // of load x the drive or brake factor
  };
  // The peak slip ratio is 0.25. Up to it the share climbs in a line from 0.05: at 0.125, half
  // way, it is 0.05 + 0.95 x 0.5 = 0.525. Just past the peak it drops to 0.62 and then sinks to
  // 0.335 next to full slip. Slips of exactly 1 and -1 have values of their own, which depend on
  // gear and throttle.
  const Case cases[] = {
      {0.0f, 1, 0.0f, 0.0f},
      {1e-7f, 1, 0.0f, 0.05f},
      {0.125f, 1, 0.0f, 0.525f},
      {0.25f, 1, 0.0f, 1.0f},
      // The designed drop just past the peak.
      {0.2500001f, 1, 0.0f, 0.62f},
      {0.9999999f, 1, 0.0f, 0.335f},
      {-0.9999999f, 1, 1.0f, 0.335f},
      // Exactly locked, exactly spinning at full throttle.
      {1.0f, 1, 0.0f, 0.6f},
      {-1.0f, 1, 1.0f, 0.4f},
      {-1.0f, 0, 1.0f, 0.7f},
      {1.0f, -1, 1.0f, 0.7f},
      // Not at full throttle, full spin is the curve's end.
      {-1.0f, 1, 0.5f, 0.335f},
  };
  for (const Case& c : cases) {
    car.engine.setGear(c.gear);
    car.throttle = c.throttle;
    // Reverse gear mirrors the slip, so a negative x means driving in either direction and takes
    // the factor 4, while braking takes 3. The row with slip 1 in gear -1 gives x = -1 and expects
    // 0.7 x 1000 x 4 = 2800.
    const float x = c.gear == -1 ? -c.sr : c.sr;
    const float factor = x < 0.0f ? 4.0f : 3.0f;
    // The force has the sign of the slip ratio itself, not of the mirrored x, so reverse gear
    // changes the factor but not the direction.
    const float sign = c.sr < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(w.longitudinalCurve(&car, c.sr, 1000.0f), c.factor * 1000.0f * factor * sign, 0.01f)
        << c.sr << " gear " << c.gear;
  }
}

// The table checks the curve's shape on wheel 0; the calls after it check on wheel 3 how the
// stored lateralFactor moves from one call to the next.
TEST_F(WheelTest, TheLateralCurveAndItsSmoothing) {
  CarSim& car = buildCar();
  Wheel& w = car.wheels[0];
  const float maxAlpha = w.maxAlpha.radians;
  struct Case {
    float angle;
    float speed;
    float expected;  // of load x lateralForceFactor
  };
  // The share is linear in the angle up to maxAlpha and odd about zero. Low speed scales it by a
  // square: 0.3 x 0.3 = 0.09 at rest, and at half of 8.888889 it is (0.3 + 0.7 x 0.5) squared,
  // which is 0.4225.
  const Case cases[] = {
      {0.0f, 20.0f, 0.0f},
      {maxAlpha, 20.0f, 1.0f},
      {-maxAlpha, 20.0f, -1.0f},
      {maxAlpha * 0.5f, 20.0f, 0.5f},
      {maxAlpha, 0.0f, 0.09f},
      {maxAlpha, 8.888889f * 0.5f, 0.65f * 0.65f},
  };
  for (const Case& c : cases) {
    float angle = c.angle;
    EXPECT_NEAR(w.lateralCurve(angle, &car, 0.0f, 1000.0f, c.speed), c.expected * 4000.0f, 0.05f)
        << c.angle << " at " << c.speed;
  }
  // Beyond the peak slip the target drops; the factor follows by the rise
  // and fall rates, at once under the handbrake.
  Wheel& rear = car.wheels[3];
  float angle = maxAlpha;
  // Wheel 3 has not been through the table, so its factor still starts at 1. The target is 0.4 and
  // one call covers a fifth of the gap, which leaves 0.88.
  rear.lateralCurve(angle, &car, -1.0f, 1000.0f, 20.0f);
  EXPECT_NEAR(rear.lateralFactor, 1.0f + (0.4f - 1.0f) * 0.2f, 1e-6f);
  car.handbrake = 1.0f;
  // Without the handbrake's shortcut the result would depend on the 0.88 left by the call before;
  // here it must be 0.3 exactly.
  rear.lateralCurve(angle, &car, 1.0f, 1000.0f, 20.0f);
  EXPECT_NEAR(rear.lateralFactor, 0.3f, 1e-6f);
}

// Every wheel gets three usable keys and two impossible ones. A refused key must leave the default
// in place (peakSr 0.25, maxAlpha 10 degrees) without spoiling the keys read before or after it.
TEST_F(WheelTest, KeysAreReadAndImpossibleValuesRefusedNamingTheKey) {
  std::string text = "CarSimConfig car;\n";
  for (const char* wheel : {"fr", "fl", "rl", "rr"}) {
    const std::string w = std::string("car.") + wheel + ".";
    text += w + "sideSlipMaxYaw = 30; " + w + "r = 0.3; " + w + "peakSr = 1; " + w + "maxAlpha = 0; " + w +
            "suspension.k = 40000;\n";
  }
  text += "WheelConfig::slipFactors = {0, 0, 0, 0, 0, 0.3};\nSuspensionConfig::curbHeight = 0.08;\n";
  CarSim& car = buildCar(text);
  const std::string log = logged();
  for (const Wheel& w : car.wheels) {
    // The script gives this angle in degrees and the field holds radians: 30 degrees is 0.5235988.
    EXPECT_NEAR(w.sideSlipMaxYaw.radians, 0.5235988f, 1e-7f);
    EXPECT_EQ(w.r, 0.3f);
    EXPECT_EQ(w.peakSr, 0.25f);
    EXPECT_NEAR(w.maxAlpha.degrees(), 10.0f, 1e-5f);
    EXPECT_EQ(w.suspensionState.config.k, 40000.0f);
    // No cut-off: the reciprocal is infinite and unused.
    EXPECT_EQ(w.inverseCutoffSpeed, std::numeric_limits<float>::infinity());
  }
  EXPECT_NE(log.find("WheelConfig::peakSr 1 must be below 1"), std::string::npos) << log;
  EXPECT_NE(log.find("WheelConfig::maxAlpha 0 degrees must be above 0"), std::string::npos) << log;
  // An ASSERT, since the lookups below mean nothing unless the whole list was read. ST_WET picks
  // the sixth entry, 0.3.
  ASSERT_EQ(WheelConfig::slipFactors.size(), 6u);
  EXPECT_EQ(WheelConfig::factorFor(WheelConfig::slipFactors, ST_WET), 0.3f);
  // Past the list's end, and for a type of 14 or more, entry 0 serves.
  EXPECT_EQ(WheelConfig::factorFor(WheelConfig::slipFactors, ST_PIPE), 0.0f);
  EXPECT_EQ(WheelConfig::factorFor({}, ST_WET), 0.0f);
  EXPECT_EQ(SuspensionConfig::curbHeight, 0.08f);
  // curbHeight is static as well but is not among the values that WheelTest::TearDown clears, so
  // the test itself puts 0.05 back for the tests that follow.
  SuspensionConfig::curbHeight = 0.05f;
}

// Slip, omega and surface are written straight into the wheel, so each row tests the two
// predicates alone. The first row spins; the same slip and omega in neutral, off the ground or
// with the car's up axis pointing down must not.
TEST_F(WheelTest, SpinningAndSkiddingForTheCarsEffects) {
  struct Case {
    const char* what;
    bool surface;
    float upY;
    int32_t gear;
    float brake;
    float slipRatio, omega;
    bool spinning, skidding;
  };
  const Case cases[] = {
      {"driven faster than the ground", true, 1.0f, 1, 0.0f, -0.3f, 40.0f, true, false},
      {"braked, still turning", true, 1.0f, 1, 1.0f, 0.3f, 20.0f, false, true},
      {"locked", true, 1.0f, 1, 1.0f, 0.5f, 0.0f, false, true},
      {"spinning in neutral", true, 1.0f, 0, 0.0f, -0.3f, 40.0f, false, false},
      {"rolling freely", true, 1.0f, 1, 0.0f, 0.0f, 30.0f, false, false},
      {"in the air", false, 1.0f, 1, 0.0f, -0.3f, 40.0f, false, false},
      {"upside down", true, -1.0f, 1, 0.0f, -0.3f, 40.0f, false, false},
  };
  for (const Case& c : cases) {
    CarSim& car = buildCar();
    Wheel& w = car.wheels[3];
    // The predicates need just a surface that is not zero; 1 stands for any ground.
    w.suspensionState.surface = c.surface ? 1u : 0u;
    car.up = Vector3(0.0f, c.upY, 0.0f);
    car.engine.setGear(c.gear);
    car.brake = c.brake;
    w.slipRatio = c.slipRatio;
    w.omega = c.omega;
    EXPECT_EQ(w.isSpinning(&car), c.spinning) << c.what;
    EXPECT_EQ(w.isSkidding(&car), c.skidding) << c.what;
  }
}

// The slip angle is held in radians but printed in degrees, so 0.1 appears as 5.73. Slip ratio,
// angle and omega have three, two and one decimals, and wheel 2 is labelled RL.
TEST_F(WheelTest, TheDiagnosticLine) {
  CarSim& car = buildCar();
  Wheel& w = car.wheels[2];
  w.slipRatio = -0.125f;
  w.slipAngle = 0.1f;
  w.omega = 42.0f;
  std::ostringstream out;
  w.print(out);
  EXPECT_EQ(out.str(), "RL sr= -0.125 a=   5.73 om=   42.0\n");
}

// The tyre step of one car on an analytic ground.
class TyreStepTest : public WheelTest {
 protected:
  // The car keeps the address of the ground, so the caller's ground must live as long as the car
  // is used with it. Ground and pose are set before reset().
  CarSim& carOn(AnalyticGround& ground, const Math::Matrix4& orientation = Math::Matrix4::identity) {
    CarSim& car = buildCar();
    car.ground = &ground;
    car.setTransform(Vector3(0.0f, 1.1f, 0.0f), orientation);
    car.reset();
    return car;
  }
  // Suspensions updated against the ground, as the car step does.
  static void findGround(CarSim& car) {
    // The four rays go into one shared group, entry i for wheel i, and a single collide() answers
    // them all. This must come before Wheel::step, which takes surface, load and ground normal
    // from the suspension.
    GroupCollisionData& group = CarSim::rayGroup();
    group.reset();
    group.resize(4);
    for (int i = 0; i < 4; ++i) car.wheels[i].suspensionState.prepareRay(car, group.collisionDataList[i], i);
    group.rayCount = 4;
    car.ground->collide(group, nullptr);
    for (int i = 0; i < 4; ++i) car.wheels[i].suspensionState.update(car, car.wheels[i], &group.collisionDataList[i]);
  }
};

TEST_F(TyreStepTest, UpsideDownOnlyAPipeKeepsContact) {
  Math::Matrix4 flipped = Math::Matrix4::identity;
  flipped.setRotationX(Math::Angle(3.14159265f));
  for (const int32_t type : {ST_DEFAULT, ST_PIPE}) {
    AnalyticGround ground(AnalyticGround::kPlane);
    CarSim& car = carOn(ground, flipped);
    // Upside down the wheels cannot see the ground: give them a surface.
    Wheel& w = car.wheels[0];
    // These are the three suspension results that the step reads; findGround is not called here,
    // since it would overwrite them.
    w.suspensionState.surface = AnalyticGround::kGround;
    w.suspensionState.normalForce = 3000.0f;
    w.suspensionState.groundNormal = Vector3(0.0f, 1.0f, 0.0f);
    car.surfaceType = type;
    car.body->setVelocity(Vector3(10.0f, 0.0f, 0.0f));
    w.step(&car, 1);
    // The wheel's own surface, set by the step, tells whether contact was kept; the suspension's
    // surface is non-zero for both types.
    EXPECT_EQ(w.surface != 0, type == ST_PIPE) << type;
  }
}

// Each row's lateral force is divided by that of the first row, so "level" must stay first. The
// wet row expects 1 - 0.3 = 0.7; in the tilted row the two shares are about 0.241 and 0.5, which
// multiply to about 0.121.
TEST_F(TyreStepTest, SlopeTiltAndSurfaceScaleTheForces) {
  struct Case {
    const char* what;
    float roll;       // of the body, rad
    float slipOfWet;  // slipFactors[ST_WET]
    float share;      // of the plain forces
  };
  const Case cases[] = {
      {"level", 0.0f, 0.0f, 1.0f},
      {"wet", 0.0f, 0.3f, 0.7f},
      // 40 degrees: the ground's alignment with the body (0.766) takes the
      // slope share, the tilt past 30 degrees its own.
      {"tilted", 0.6981317f, 0.0f,
       (0.05f + 0.95f * (0.76604444f - 0.707f) / 0.293f) * (1.0f - 0.75f * (0.6981317f - 0.5235834f) / 0.2617916f)},
  };
  float plain = 0.0f;
  for (const Case& c : cases) {
    WheelConfig::slipFactors = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c.slipOfWet};
    AnalyticGround ground(AnalyticGround::kPlane);
    ground.setSectionType(AnalyticGround::kGround, ST_WET);
    CarSim& car = carOn(ground);
    // The suspensions meet the ground while the body is still level. The roll comes afterwards, so
    // all rows step with the same load and ground normal, and a difference in force comes from
    // tilt or surface alone.
    findGround(car);
    Math::Matrix4 roll = Math::Matrix4::identity;
    roll.setRotationX(Math::Angle(c.roll));
    car.body->setPose(car.body->position, roll);
    car.body->updateDerived();
    car.updateFrame();
    // One unit sideways to twenty forward gives a slip angle of about 0.05 rad, below the 10
    // degree peak. Without it there would be no lateral force to compare.
    car.body->setVelocity(Vector3(20.0f, 0.0f, 1.0f));
    Wheel& w = car.wheels[0];
    w.step(&car, 1);
    const float lateral = std::fabs(w.lateralForce);
    if (plain == 0.0f) plain = lateral;
    EXPECT_GT(lateral, 0.0f) << c.what;
    EXPECT_NEAR(lateral / plain, c.share, 2e-3f) << c.what;
  }
}

TEST_F(TyreStepTest, WithBothForcesExactlyZeroTheTyrePushesNothing) {
  AnalyticGround ground(AnalyticGround::kPlane);
  CarSim& car = carOn(ground);
  findGround(car);
  // A front wheel rolling freely straight on: no slip angle, no drive.
  car.engine.setGear(1);
  car.body->setVelocity(Vector3(10.0f, 0.0f, 0.0f));
  Wheel& w = car.wheels[0];
  // A leftover force is planted so that the last check shows the step clearing it, not merely a
  // field that was never set.
  w.force = Vector3(123.0f, 0.0f, 0.0f);
  w.step(&car, 1);
  EXPECT_EQ(w.longitudinalForce, 0.0f);
  EXPECT_EQ(w.lateralForce, 0.0f);
  // The last step's force is not applied again.
  EXPECT_EQ(w.force, Vector3());
}

// Coasting takes 0.075 off the rear wheel's load factor and full braking 0.15, while full throttle
// leaves it at 1.
TEST_F(TyreStepTest, FullThrottleMovesNoLoadRearward) {
  struct Case {
    float throttle, brake;
    float rearTarget;
  };
  // base = (1 - pedal) x 0.5 x weightTransferFactor (0.15).
  const Case cases[] = {{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f - 0.075f}, {0.0f, 1.0f, 1.0f - 0.15f}};
  for (const Case& c : cases) {
    AnalyticGround ground(AnalyticGround::kPlane);
    CarSim& car = carOn(ground);
    findGround(car);
    car.engine.setGear(1);
    car.throttle = c.throttle;
    car.brake = c.brake;
    car.body->setVelocity(Vector3(10.0f, 0.0f, 0.0f));
    car.wheels[3].step(&car, 1);
    // The rise rate is 1: the factor takes its target at once.
    EXPECT_NEAR(car.wheels[3].loadFactor, c.rearTarget, 1e-6f) << c.throttle << " " << c.brake;
  }
}

TEST_F(TyreStepTest, ASectionTypeOfFourteenOrMoreCountsAsTheDefaultReportedOnce) {
  AnalyticGround ground(AnalyticGround::kPlane);
  ground.setSectionType(AnalyticGround::kGround, 200);
  ground.setSectionType(AnalyticGround::kPatch, ST_GRASS);
  CarSim& car = carOn(ground);
  logged();
  EXPECT_EQ(car.sectionTypeOf(AnalyticGround::kGround), ST_DEFAULT);
  EXPECT_EQ(car.sectionTypeOf(AnalyticGround::kGround), ST_DEFAULT);
  EXPECT_EQ(car.sectionTypeOf(AnalyticGround::kPatch), ST_GRASS);
  const std::string log = logged();
  EXPECT_NE(log.find("has section type 200"), std::string::npos) << log;
  // First and last match coincide when the text occurs once, although kGround was asked for twice.
  // They would also coincide if it were absent, which the check before rules out.
  EXPECT_EQ(log.find("section type 200"), log.rfind("section type 200")) << log;
}

}  // namespace
