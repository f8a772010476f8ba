// The car's per-step stages on the analytic plane with a scripted controller:
// driving off and braking, the hold's rules and its release, the reset
// buttons, the slipstream, the lever factors of impulses, forces, the camera
// target and the race-expiration finish.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/FollowCamera.h"
#include "game/tests/CarFixture.h"
#include "game/tests/ScriptedUI.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/input/InputFunctions.h"
#include "lib/math/Matrix4.h"

namespace {

using Math::Vector3;
using cartest::ScriptedUI;

using CarStepTest = cartest::CarFixture;

// Runs the whole chain from pad to wheels: the pad value goes through the input stage into the
// simulation, and the checks read the gear, the speed and the position that come out.
TEST_F(CarStepTest, FullThrottlePullsAwayAndChangesUpThenTheBrakeStopsTheCar) {
  // An engine with torque up to its rev limit, so that the box changes up.
  const std::vector<std::string> reports = runScript(
      "CarSimConfig car; car.engine.torqueData = {{0, 0, 0}, {2000, -75, 275}, {3000, -150, 310},"
      " {4000, -175, 320}, {5000, -200, 325}, {6000, -200, 320}, {7000, -200, 315}, {8000, -200, 290}};");
  // A script error would leave the torque curve unset and the change up would fail for an
  // unrelated reason, so the test stops here. The message reads reports[0] only when the list has
  // an entry.
  ASSERT_TRUE(reports.empty()) << reports[0];
  Car& c = car();
  Car& other = car(Vector3(0.0f, 1.2f, 30.0f), true, false);
  frames(60);  // settled on its wheels
  const Vector3 start = c.getPosition();
  const Vector3 otherStart = other.getPosition();
  pad.set(UI_CAR_THROTTLE, 1.0f);
  int frame = 0;
  // The cap of 30 * 40 = 1200 frames ends the loop for a car that stays in first gear, so a
  // missing change up fails the gear check below instead of hanging the test.
  for (; frame < 30 * 40 && c.carSim->engine.gear < 2; ++frame) frames(1);
  EXPECT_GE(c.carSim->engine.gear, 2);
  EXPECT_GT(c.carSim->forwardSpeed, 20.0f);
  // The car drives off along +x, so progress shows in x, while z is the sideways drift and has to
  // stay under 1 m.
  EXPECT_GT(c.getPosition().x - start.x, 40.0f);
  EXPECT_LT(std::abs(c.getPosition().z - start.z), 1.0f);
  // The computer car without a driver stands where it was.
  EXPECT_LT((other.getPosition() - otherStart).length(), 0.01f);

  pad.set(UI_CAR_THROTTLE, 0.0f);
  pad.set(UI_CAR_BRAKES, 1.0f);
  // The loop ends at 0.1 or slower, or after 300 frames. The count it leaves behind is the
  // verdict: 300 means that the brake did not stop the car in time.
  for (frame = 0; frame < 30 * 10 && c.carSim->forwardSpeed > 0.1f; ++frame) frames(1);
  EXPECT_LT(frame, 30 * 10);
  // Let go at a standstill (held on, the automatic box would back away).
  pad.set(UI_CAR_BRAKES, 0.0f);
  frames(30);
  EXPECT_LT(std::abs(c.carSim->forwardSpeed), 0.1f);
  EXPECT_TRUE(CollisionSystem::isMoving(&c));  // a car never sleeps
}

// Opens and closes the two ways to a read in turn. The pad value changes between the calls, so a
// fresh read can be told from a kept input.
TEST_F(CarStepTest, TheControllerIsReadOnTheFirstStepOfAFrameOrWhenAPollIsPending) {
  Car& c = car();
  pad.set(UI_CAR_THROTTLE, 0.7f);
  // A count of 2 stands for a later step of the frame: the pad already shows 0.7, yet the throttle
  // has to stay at 0.
  SimData::stepsThisFrame = 2;
  c.processInputs();
  EXPECT_EQ(c.inputs.throttle, 0.0f);
  // Resetting the inputs also requests a poll, which lets the next call read the pad although the
  // step count is still 2.
  c.resetInputs();
  EXPECT_TRUE(c.uiPollPending);
  c.processInputs();
  EXPECT_EQ(c.inputs.throttle, 0.7f);
  EXPECT_FALSE(c.uiPollPending);
  pad.set(UI_CAR_THROTTLE, 0.2f);
  // The poll was used up by the read before, so 0.2 is not seen yet and 0.7 is kept until the step
  // count goes back to 1.
  c.processInputs();
  EXPECT_EQ(c.inputs.throttle, 0.7f);
  SimData::stepsThisFrame = 1;
  c.processInputs();
  EXPECT_EQ(c.inputs.throttle, 0.2f);
  // Played back, the controller is not read.
  c.replayMode = 1;
  pad.set(UI_CAR_THROTTLE, 0.9f);
  c.processInputs();
  EXPECT_EQ(c.inputs.throttle, 0.2f);
}

// Steering is positive to the left and negative to the right: the right stick at 0.25 gives -0.25.
// The clamp is -1 to 1 for steering, shown here by 3 becoming 1, and 0 to 1 for the pedals, where
// a brake of -1 becomes 0.
TEST_F(CarStepTest, HandleUIReadsPadOrWheelAndClamps) {
  struct Case {
    const char* what;
    bool wheel;
    std::vector<std::pair<int32_t, float>> values;
    float steering, throttle, brake;
    int32_t directSteering;  // the wheel-input flag
  };
  const Case cases[] = {
      {"buttons win over the stick",
       false,
       {{UI_CAR_STEERING_BUTTON_LEFT, 1.0f}, {UI_CAR_STEERING_STICK_RIGHT, 0.5f}, {UI_CAR_THROTTLE, 0.5f}},
       1.0f,
       0.5f,
       0.0f,
       0},
      {"the stick when no button is held",
       false,
       {{UI_CAR_STEERING_STICK_RIGHT, 0.25f}, {UI_CAR_BRAKES, 0.75f}},
       -0.25f,
       0.0f,
       0.75f,
       0},
      {"the wheel's own functions, the pad's ignored",
       true,
       {{UI_CAR_STEERING_WHEEL_LEFT, 0.3f}, {UI_CAR_WHEEL_THROTTLE, 0.6f}, {UI_CAR_WHEEL_BRAKES, 0.1f},
        {UI_CAR_THROTTLE, 1.0f}, {UI_CAR_STEERING_BUTTON_RIGHT, 1.0f}},
       0.3f,
       0.6f,
       0.1f,
       1},
      {"out of range values are clamped",
       false,
       {{UI_CAR_STEERING_STICK_LEFT, 3.0f}, {UI_CAR_THROTTLE, 2.0f}, {UI_CAR_BRAKES, -1.0f}},
       1.0f,
       1.0f,
       0.0f,
       0},
  };
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f), false);
  for (const Case& k : cases) {
    // The pad is shared by the cases. Without the release, a button held in one row would still
    // win over the stick in the next.
    pad.releaseAll();
    for (const auto& [f, v] : k.values) pad.set(f, v);
    c.hasWheel = k.wheel;
    c.handleUI();
    EXPECT_FLOAT_EQ(c.inputs.steering, k.steering) << k.what;
    EXPECT_FLOAT_EQ(c.inputs.throttle, k.throttle) << k.what;
    EXPECT_FLOAT_EQ(c.inputs.brake, k.brake) << k.what;
    EXPECT_EQ(c.inputs.wheelInput, k.directSteering) << k.what;
  }
  // Shift: down wins over up, and only on the press.
  pad.releaseAll();
  // Starts a new pad frame with everything released, so that the values set next count as presses
  // rather than as buttons held from before.
  pad.nextFrame();
  pad.set(UI_CAR_SHIFT_UP, 1.0f);
  pad.set(UI_CAR_SHIFT_DOWN, 1.0f);
  pad.set(UI_CAR_HANDBRAKE, 1.0f);
  c.handleUI();
  EXPECT_EQ(c.inputs.shift, -1);
  EXPECT_EQ(c.inputs.handbrake, 1);
  // The buttons stay down into the next frame. The shift goes back to 0 because it is taken on the
  // press, while the handbrake stays 1 because it follows the held state.
  pad.nextFrame();
  c.handleUI();
  EXPECT_EQ(c.inputs.shift, 0);
  EXPECT_EQ(c.inputs.handbrake, 1);
}

// The reset button stays down through both calls, so the change from 1 to 0 comes from the hold
// alone. It also shows that handleUI clears an earlier request instead of leaving it set.
TEST_F(CarStepTest, TheResetRequestIsTakenOnlyWhileTheCarIsFree) {
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f), false);
  pad.set(UI_CAR_RESET, 1.0f);
  c.handleUI();
  EXPECT_EQ(c.inputs.reset, 1);
  c.hold(1, -1);
  c.handleUI();
  EXPECT_EQ(c.inputs.reset, 0);
}

// The expected flags are compared with the measured conditions for equality, so a car that moves
// or revs when it should not fails just like one that stays still when it should go.
TEST_F(CarStepTest, AHeldCarKeepsItsBrakesOnAndOnlyAHumanOneRevsForTheStart) {
  struct Case {
    const char* what;
    int held;
    bool human;
    bool moves, revs;
  };
  const Case cases[] = {
      {"free", 0, true, true, true},
      {"held for the start, human", 1, true, false, true},
      {"held for the start, computer", 1, false, false, false},
      {"held stopped, human", 2, true, false, false},
  };
  for (const Case& k : cases) {
    // The row's index, taken from its address in the array, puts the cars 40 m apart in z, clear
    // of those left by earlier rows. The loop variable has to stay a reference: the address of a
    // copy would give a meaningless index.
    Car& c = car(Vector3(0.0f, 1.2f, 40.0f * static_cast<float>(&k - cases)), true, k.human);
    // Lets the car settle and the engine reach its idle, since both the position and the revs read
    // next are the baselines for the checks.
    frames(30);
    const Vector3 at = c.getPosition();
    const float idle = c.carSim->engine.rpm;
    c.hold(k.held, -1);
    // A computer car has no driver yet: its controls are set directly.
    if (!k.human) c.inputs.throttle = 1.0f;
    pad.set(UI_CAR_THROTTLE, 1.0f);
    frames(60);
    // Lets go before the next row, whose settling frames would otherwise run at full throttle and
    // spoil its idle reading.
    pad.set(UI_CAR_THROTTLE, 0.0f);
    EXPECT_EQ(c.getPosition().x - at.x > 1.0f, k.moves) << k.what;
    EXPECT_EQ(c.carSim->engine.rpm > idle + 500.0f, k.revs) << k.what << ": " << idle << " " << c.carSim->engine.rpm;
  }
}

// The second argument of hold is a length in steps, not a step number: 300 given at step 100 ends
// the hold at step 400. Step 399 is the last one held, and -1 means no end.
TEST_F(CarStepTest, ATimedHoldEndsAtItsStepAndRestartsTheRaceClock) {
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f), false);
  SimData::stepCounter = 100;
  c.hold(1, 300);
  // Set after the hold begins, so that the 0 found at step 400 can only come from the release.
  SimData::raceTime = 5.0f;
  for (int step : {101, 250, 399}) {
    SimData::stepCounter = step;
    c.processInputs();
    EXPECT_EQ(c.held, 1) << step;
  }
  SimData::stepCounter = 400;
  c.processInputs();
  EXPECT_EQ(c.held, 0);
  EXPECT_EQ(c.holdUntilStep, -1);
  EXPECT_EQ(SimData::raceTime, 0.0f);
  // Held stopped with no end: releasing with kind 2 leaves the clock.
  SimData::raceTime = 3.0f;
  c.hold(2, -1);
  EXPECT_EQ(SimData::raceTime, 3.0f);
}

// A factor of 1 means no effect and a smaller one means less drag. The other car's velocity
// matters as well as its place: at rest or coming towards us it gives 1 even within range.
TEST_F(CarStepTest, SlipstreamFactorFromTheOtherCarsWakeAndBow) {
  struct Case {
    const char* what;
    Vector3 other, otherVelocity;
    float factor;
  };
  // The last row tilts the velocity until its cosine to the line between the cars is 0.933. The
  // tangent is sqrt(1 / 0.933^2 - 1) = 0.386, which makes the z part about 7.7 for an x part of
  // 20.
  const Case cases[] = {
      {"10 m behind a car driving away", {10, 0, 0}, {20, 0, 0}, 0.5f},
      {"5 m in front of a car coming up behind", {-5, 0, 0}, {20, 0, 0}, 0.875f},
      {"a car at rest", {10, 0, 0}, {0, 0, 0}, 1.0f},
      {"20 m apart", {20, 0, 0}, {20, 0, 0}, 1.0f},
      {"side by side", {0, 0, 3}, {20, 0, 0}, 1.0f},
      {"a car coming towards us 12 m ahead", {12, 0, 0}, {-20, 0, 0}, 1.0f},
      {"half way into the wake's cone", {10, 0, 0}, {20, 0, 20.0f * std::sqrt(1.0f / (0.933f * 0.933f) - 1.0f)},
       0.5f * 0.5f},
  };
  Car& own = car(Vector3(0.0f, 1.2f, 0.0f), false);
  Car& other = car(Vector3(0.0f, 1.2f, 0.0f), false);
  for (const Case& k : cases) {
    // The own car stays where it is, and the other one is moved relative to it, so the offsets in
    // the table are the whole geometry of a row.
    other.setPosition(own.getPosition() + k.other);
    other.getRigidBody()->setVelocity(k.otherVelocity);
    EXPECT_NEAR(own.slipstreamFactor(), k.factor, 1e-3f) << k.what;
  }
}

// The lead car is 10 m ahead and driving away, which gives a slipstream factor of 0.5 and so a
// multiplier of 0.5 * 0.5 = 0.25. With an entry of 2, phase 1 takes step 7 and passes over step 8,
// where the multiplier is 1.
TEST_F(CarStepTest, TheDragMultiplierIsTheSquaredFactorOnThePhaseSelectedSteps) {
  struct Case {
    const char* what;
    std::vector<int> table;
    int32_t step;
    float multiplier;
  };
  // Two cars: the computer car (phase 1) reads the table's second entry.
  const Case cases[] = {
      {"every step with no table", {}, 7, 0.25f},
      {"a step the phase selects", {1, 2}, 7, 0.25f},
      {"a step it does not", {1, 2}, 8, 1.0f},
      {"an entry of 0 counts as 1", {1, 0}, 8, 0.25f},
  };
  for (const Case& k : cases) {
    // Starts the row from an empty system, so that its two cars are the only ones and the second
    // has phase 1 again.
    CollisionSystem::clearAll();
    Car& lead = car(Vector3(10.0f, 1.2f, 100.0f * static_cast<float>(&k - cases)), false);
    Car& c = car(Vector3(0.0f, 1.2f, 100.0f * static_cast<float>(&k - cases)), true, false);
    lead.getRigidBody()->setVelocity(Vector3(20.0f, 0.0f, 0.0f));
    SimData::stepsPerObjectCollisionUpdate.assign(k.table.begin(), k.table.end());
    SimData::stepCounter = k.step;
    // Starts from 1, so the value read after the step is the multiplier itself and nothing is left
    // from before.
    c.carSim->dragScale = 1.0f;
    c.step();
    EXPECT_NEAR(c.carSim->dragScale, k.multiplier, 1e-5f) << k.what;
  }
}

TEST_F(CarStepTest, ImpulsesActWithAShortenedLever) {
  struct Case {
    const char* what;
    float speed;
    Vector3 normal;
    bool withBody;
    float factor;
  };
  const Case cases[] = {
      {"side hit at 30 m/s", 30.0f, {0, 0, 1}, false, 0.1f},
      {"side hit at 2 m/s against the world", 2.0f, {0, 0, 1}, false, 1.0f},
      {"side hit at 2 m/s against a car", -2.0f, {1, 0, 0}, true, 0.333f},
      {"half way at 13.3 m/s against the world", 13.333333f, {0, 0.3f, 1}, false, 0.55f},
      {"half way against a car", 13.333333f, {0, 0, -1}, true, (0.333f + 0.1f) * 0.5f},
      {"from below at any speed", 2.0f, {0, 1, 0}, false, 0.2f},
  };
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f));
  RigidBody& rigid = *c.getRigidBody();
  const Vector3 impulse(0.0f, 0.0f, 500.0f);
  for (const Case& k : cases) {
    // The point lies 2 m along x and 0.5 m up from the centre, so an impulse along z turns the car
    // about both y and x.
    const Vector3 point = c.getPosition() + Vector3(2.0f, 0.5f, 0.0f);
    // The spin of the whole lever, then of the car's.
    rigid.setAngularVelocity(Vector3());
    rigid.setVelocity(Vector3());
    rigid.applyImpulse(impulse, point);
    // The plain rigid body's answer is the reference. Spin grows in proportion to the lever, so
    // the ratio of the two spins is the lever factor, whatever the car's inertia.
    const Vector3 full = rigid.angularVelocity.value;
    // Both velocities go back to zero, or the second impulse would add to the first and the ratio
    // would come out too large.
    rigid.setAngularVelocity(Vector3());
    rigid.setVelocity(Vector3());
    // The speed is given to the simulation directly, because the body's own velocity has just been
    // zeroed to keep the measurement simple.
    c.carSim->forwardSpeed = k.speed;
    c.applyImpulse(impulse, point, Vector3(k.normal).normalize(), k.withBody);
    EXPECT_NEAR(rigid.angularVelocity.value.length() / full.length(), k.factor, 1e-4f) << k.what;
    // The push on the centre is the whole impulse.
    EXPECT_NEAR(rigid.velocity.value.z, impulse.z / rigid.mass, 1e-4f) << k.what;
  }
}

// The dividing line is an offset 45 degrees above the horizontal. For (0.7, 0.72) the height over
// the length is 0.72 / 1.004 = 0.717, just over the 0.707 of 45 degrees, so it still turns the
// car; (2, 0.5) gives 0.24 and does not.
TEST_F(CarStepTest, AForceFromFarBelowTheTopActsAtTheCentre) {
  struct Case {
    const char* what;
    Vector3 offset;
    bool turns;
  };
  const Case cases[] = {
      {"on the roof", {0.3f, 1.0f, 0.0f}, true},
      {"just above 45 degrees", {0.7f, 0.72f, 0.0f}, true},
      {"on the side", {2.0f, 0.5f, 0.0f}, false},
      {"underneath", {1.0f, -0.5f, 0.0f}, false},
  };
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f));
  RigidBody& rigid = *c.getRigidBody();
  for (const Case& k : cases) {
    // Torque adds up over calls, so without this the roof rows would leave theirs behind and the
    // side rows would seem to turn the car.
    rigid.clearForces();
    c.applyForce(Vector3(0.0f, 0.0f, 1000.0f), c.getPosition() + k.offset);
    EXPECT_EQ(rigid.torque.length() > 1.0f, k.turns) << k.what;
  }
}

TEST_F(CarStepTest, TheCameraTargetSmoothsASmallLagAndSnapsALargeOne) {
  struct Case {
    const char* what;
    Vector3 lag;  // target - position
    Vector3 after;
  };
  const Case cases[] = {
      // k = 0.1: a tenth of x and z, a twentieth of y.
      {"1 m behind", {-1.0f, 0.0f, 0.0f}, {-0.9f, 0.0f, 0.0f}},
      // Never below the car; above it, pulled down at half the rate.
      {"below", {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"above", {0.0f, 0.5f, 0.0f}, {0.0f, 0.4875f, 0.0f}},
      // k is at least 0.05.
      {"a small lag", {0.1f, 0.0f, 0.0f}, {0.095f, 0.0f, 0.0f}},
      // Just inside sqrt(20) the smoothing overshoots; beyond it, a snap.
      {"4.4 m behind", {-4.4f, 0.0f, 0.0f}, {-4.4f + 4.4f * 1.936f, 0.0f, 0.0f}},
      {"4.5 m behind snaps", {-4.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f));
  for (const Case& k : cases) {
    const Vector3 p = c.getPosition();
    // Only postStep runs, not the physics, so the car stays at p and the difference read
    // afterwards is the lag that is left.
    c.cameraTarget = p + k.lag;
    c.postStep();
    const Vector3 got = c.cameraTarget - p;
    EXPECT_NEAR(got.x, k.after.x, 1e-4f) << k.what;
    EXPECT_NEAR(got.y, k.after.y, 1e-4f) << k.what;
    EXPECT_NEAR(got.z, k.after.z, 1e-4f) << k.what;
  }
}

// The follow camera's heading is the car's forward axis, turned half round
// when the car lies on its roof (so it keeps looking the way the car was
// going); a pending snap is served once, and a car without a camera keeps
// its heading.
TEST_F(CarStepTest, TheFollowCameraTakesTheHeadingOfTheCarsForwardAxis) {
  struct Case {
    const char* what;
    float rollDegrees;
    float yawDegrees;
    float heading;
  };
  // A quarter turn in radians: the heading of a car facing +x. A yaw of 90 degrees brings it to 0.
  const float half = 1.5707964f;
  const Case cases[] = {
      {"upright", 0.0f, 0.0f, half},
      {"on its roof", 180.0f, 0.0f, half},
      {"turned", 0.0f, 90.0f, 0.0f},
  };
  for (const Case& k : cases) {
    Car& c = car();
    Math::Matrix4 m = Math::Matrix4::identity;
    m.setRotationXY(Math::Angle(k.rollDegrees * 0.017453292f), Math::Angle(k.yawDegrees * 0.017453292f));
    c.setPose(Vector3(0.0f, 1.2f, 0.0f), m);
    // A value outside the range of headings, so that any write by updateCamera without a camera
    // would show.
    c.cameraHeading = -9.0f;
    c.updateCamera(0, false);
    EXPECT_EQ(c.cameraHeading, -9.0f) << k.what << ": no camera";
    FollowCamera camera;
    c.cameraSnapPending = true;
    c.attachCamera(&camera, Math::Quaternion(), 0, false);
    EXPECT_EQ(c.camera, &camera);
    // Compares angles modulo a full turn, so a heading of -3/2 pi counts as equal to pi / 2.
    EXPECT_NEAR(std::remainder(c.cameraHeading - k.heading, 6.2831853f), 0.0f, 1.0e-4f) << k.what;
    EXPECT_FALSE(c.cameraSnapPending) << k.what;
    // The camera is local to this pass of the loop and the car is not, so the pointer has to be
    // cleared before the camera goes.
    c.camera = nullptr;
  }
}

// The limit itself counts as expired: 9.99 leaves the race running and 10.0 ends it. The check
// sits in postStep, so a new time takes effect at that call.
TEST_F(CarStepTest, TheRaceExpiresAtItsTime) {
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f));
  SimData::raceExpirationTime = 10.0f;
  SimData::raceTime = 9.99f;
  c.postStep();
  EXPECT_FALSE(c.raceOver);
  SimData::raceTime = 10.0f;
  c.postStep();
  EXPECT_TRUE(c.raceOver);
  EXPECT_TRUE(c.finished);
  EXPECT_EQ(c.held, 2);
  // Stopped where it is, not handed to its driver.
  EXPECT_TRUE(c.isHuman);
  // No expiration time: the race never expires.
  Car& other = car(Vector3(0.0f, 1.2f, 10.0f));
  SimData::raceExpirationTime = 0.0f;
  SimData::raceTime = 1.0e6f;
  other.postStep();
  EXPECT_FALSE(other.raceOver);
}

TEST_F(CarStepTest, StepToRestStopsTheCarAndGivesBackItsHold) {
  Car& c = car();
  frames(30);
  c.getRigidBody()->setVelocity(Vector3(15.0f, 0.0f, 0.0f));
  // A hold of kind 1 is set before the call, so the check can tell that stepToRest leaves the car
  // with the hold it came with.
  c.hold(1, -1);
  c.stepToRest();
  EXPECT_EQ(c.held, 1);
  EXPECT_LT(c.getRigidBody()->velocity.value.length(), 0.05f);
}

// The order of choice is an existing override, then a match on four letters, then one on three.
// Among the matches an ai configuration goes before one declared earlier. With no match the result
// is an empty name, which the caller has to handle.
TEST_F(CarStepTest, TheSimulationConfigurationByPrefixAiAndOverride) {
  struct Case {
    const char* what;
    const char* script;
    const char* name;
    const char* override;
    const char* chosen;
  };
  const Case cases[] = {
      {"the first of the same four letters", "CarSimConfig wedgeA; CarSimConfig wedgeB;", "wedge", "", "wedgeA"},
      {"the ai one before it, human cars too", "CarSimConfig wedgeA; CarSimConfig wedge_ai;", "wedge", "",
       "wedge_ai"},
      {"three letters when four match none", "CarSimConfig wedA; CarSimConfig other;", "wedge", "", "wedA"},
      {"four letters win over three", "CarSimConfig wedA; CarSimConfig wedgX;", "wedge", "", "wedgX"},
      {"an override that exists, whatever its prefix", "CarSimConfig wedge_ai; CarSimConfig special;", "wedge",
       "special", "special"},
      {"an override that does not exist", "CarSimConfig wedgeA; CarSimConfig wedge_ai;", "wedge", "missing",
       "wedge_ai"},
      {"none", "CarSimConfig other;", "wedge", "", ""},
  };
  for (const Case& k : cases) {
    // Each row relies on the script starting from an empty set: a wedgeA left from the first row
    // would be chosen in the last, which expects nothing.
    const std::vector<std::string> reports = runScript(k.script);
    ASSERT_TRUE(reports.empty()) << k.what << ": " << reports[0];
    EXPECT_EQ(Car::chooseSimConfig(k.name, k.override), k.chosen) << k.what;
  }
}

TEST_F(CarStepTest, SelectSimConfigStartsTheSimulationOnTheChoice) {
  // Both names match "wedge" and the ai one wins, so its mass of 900 on the rigid body proves
  // which configuration was applied.
  const std::vector<std::string> reports = runScript("CarSimConfig wedge; CarSimConfig wedge_ai; wedge_ai.mass = 900;");
  ASSERT_TRUE(reports.empty()) << reports[0];
  Car& c = car();
  c.selectSimConfig("wedge");
  EXPECT_EQ(c.getRigidBody()->mass, 900.0f);
  // Nothing like the name: the defaults, and the car named in a warning.
  ee::ConsoleCapture log;
  c.config->setName("blue");
  c.selectSimConfig("zzz");
  // The second choice has to replace the values of the first: a mass still at 900 would mean that
  // the defaults were not applied.
  EXPECT_NE(c.getRigidBody()->mass, 900.0f);
  EXPECT_NE((log.out() + log.err()).find("Car blue: no simulation configuration like \"zzz\""), std::string::npos)
      << log.out() << log.err();
}

TEST_F(CarStepTest, TheCarsContactsAreTheCollisionSystemsWithItUntilTheNextInputStage) {
  Car& c = car(Vector3(0.0f, 1.2f, 0.0f), false);
  Car& other = car(Vector3(0.0f, 1.2f, 10.0f), false);
  ContactList& all = CollisionSystem::contacts();
  // The depth serves as a label here, so the checks can tell which contacts were taken and in
  // which order.
  const auto contact = [](MovableBody* a, MovableBody* b, float depth) {
    Contact k;
    k.bodyA = a;
    k.bodyB = b;
    k.depth = depth;
    return k;
  };
  all.push_back(contact(&c, nullptr, 1.0f));
  all.push_back(contact(&other, nullptr, 2.0f));
  all.push_back(contact(&other, &c, 3.0f));
  // The first request picks out the contacts with this car on either side, as body A (depth 1) or
  // body B (depth 3), and keeps the result. That is why the contact of depth 4 added later is not
  // seen.
  ASSERT_EQ(c.getContacts().size(), 2u);
  EXPECT_EQ(c.getContacts()[0].depth, 1.0f);
  EXPECT_EQ(c.getContacts()[1].depth, 3.0f);
  all.push_back(contact(&c, nullptr, 4.0f));
  EXPECT_EQ(c.getContacts().size(), 2u) << "taken once a step";
  // Drops the kept contacts, so the next request goes back to the system's list, empty by then.
  // Without this call the two old ones would still be returned.
  c.processInputs();
  all.clear();
  EXPECT_TRUE(c.getContacts().empty());
}

}  // namespace
