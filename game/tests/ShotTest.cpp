// Replay camera shots: the transition curves, the script forms of a shot,
// and the camera each kind of shot sets up for a car.
#include "game/Shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/tests/RaceWorldFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/Matrix4.h"
#include "lib/viewer/OrbitCamera.h"

namespace {

using Math::Angle;
using Math::Vector3;

constexpr float kPi = 3.14159265f;

// Each component is compared on its own with an absolute tolerance. The checks are non-fatal, so a
// bad vector reports every component that is off and the test goes on; `what` tells the calls
// apart in the output.
void expectVector(const Vector3& v, const Vector3& expected, const std::string& what, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, expected.x, tolerance) << what;
  EXPECT_NEAR(v.y, expected.y, tolerance) << what;
  EXPECT_NEAR(v.z, expected.z, tolerance) << what;
}

// The same angle, whole turns apart.
void expectAngle(float a, float expected, const std::string& what) {
  // std::remainder rounds to the nearest whole turn, so the result lies between -pi and pi. A
  // heading of -pi/2 against an expected 1.5 pi differs by -2 pi and comes out as 0. A plain fmod
  // would leave a difference just short of a full turn near 2 pi and fail two angles that almost
  // agree.
  EXPECT_NEAR(std::remainder(a - expected, 2.0f * kPi), 0.0f, 1e-4f) << what << ": " << a << " vs " << expected;
}

// Each row gives a curve, a time and the weight expected there. The same weight is then checked
// through the float, angle and vector transitions, so the three types cannot drift apart from
// shotCurveWeight.
TEST(ShotTransition, CurvesWeighTheWayFromStartToEnd) {
  // The ease rows agree with quarter and half waves: the ease-in with 1 - cos(t pi/2), which is
  // 0.2929 at 0.5, the ease-out with sin(t pi/2), which is 0.7071 there, and the ease-in-out with
  // (1 - cos(t pi)) / 2, which is 0.1464 at 0.25.
  struct Case {
    int32_t type;
    float t, weight;
  } cases[] = {
      {Shot::Transition<float>::CONSTANT, 0.7f, 0.0f},  {Shot::Transition<float>::LINEAR, 0.25f, 0.25f},
      {Shot::Transition<float>::EASE_IN, 0.0f, 0.0f},   {Shot::Transition<float>::EASE_IN, 0.5f, 0.29289322f},
      {Shot::Transition<float>::EASE_IN, 1.0f, 1.0f},   {Shot::Transition<float>::EASE_OUT, 0.0f, 0.0f},
      {Shot::Transition<float>::EASE_OUT, 0.5f, 0.70710678f}, {Shot::Transition<float>::EASE_OUT, 1.0f, 1.0f},
      {Shot::Transition<float>::EASE_IO, 0.0f, 0.0f},   {Shot::Transition<float>::EASE_IO, 0.5f, 0.5f},
      {Shot::Transition<float>::EASE_IO, 1.0f, 1.0f},   {Shot::Transition<float>::EASE_IO, 0.25f, 0.14644661f},
      // Curves past the last act as linear.
      {5, 0.4f, 0.4f},                                  {-1, 0.6f, 0.6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(shotCurveWeight(c.type, c.t), c.weight, 1e-6f) << c.type << " at " << c.t;
    Shot::Transition<float> f{2.0f, 6.0f, c.type};
    // The value is start + (end - start) * weight: linear at 0.25 gives 2 + 4 * 0.25 = 3. A
    // constant transition stays at its start, 2, whatever the time.
    EXPECT_NEAR(f.at(c.t), c.type == Shot::Transition<float>::CONSTANT ? 2.0f : 2.0f + 4.0f * c.weight, 1e-5f)
        << c.type << " at " << c.t;
    // The end lies below the start here, so the weight has to work on a signed difference: linear
    // at 0.25 gives 1 - 2 * 0.25 = 0.5.
    Shot::Transition<Angle> a{Angle(1.0f), Angle(-1.0f), c.type};
    EXPECT_NEAR(a.at(c.t).radians, c.type == Shot::Transition<float>::CONSTANT ? 1.0f : 1.0f - 2.0f * c.weight,
                1e-5f);
    // x rises, z falls and y has equal ends, so y must stay at 5 for every weight.
    Shot::Transition<Vector3> v{Vector3(0, 5, 0), Vector3(10, 5, -10), c.type};
    const float w = c.type == Shot::Transition<float>::CONSTANT ? 0.0f : c.weight;
    expectVector(v.at(c.t), Vector3(10 * w, 5, -10 * w), "vector");
  }

  // Reversed, the ends swap and the curve stays: the ease-out runs backwards.
  Shot::Transition<float> out{0.0f, 1.0f, Shot::Transition<float>::EASE_OUT};
  out.reverse();
  EXPECT_EQ(out.start, 1.0f);
  EXPECT_EQ(out.end, 0.0f);
  EXPECT_EQ(out.type, Shot::Transition<float>::EASE_OUT);
  // 1 + (0 - 1) * 0.7071 = 0.2929. Had reverse() turned the ease-out into an ease-in, the value
  // here would be 0.7071 instead.
  EXPECT_NEAR(out.at(0.5f), 1.0f - 0.70710678f, 1e-6f);
}

// Adds nothing to ConfigFileTest; it gives the script tests a suite name of their own while they
// keep its runScript.
class ShotScript : public ConfigFileTest {};

TEST_F(ShotScript, ScriptsSetTheKeysInTheirFormsAndTheRestKeepsItsDefaults) {
  // `plain` sets no key and so shows the defaults. `moving` goes through the forms: a lone value
  // is held constant, a pair is a linear start and end, and a third element names the curve. For a
  // vector key {1, 2, 3} is one vector, not a start, an end and a curve, so a moving vector needs
  // nested braces.
  const std::vector<std::string> reports = runScript(
      "Shot plain;\n"
      "Shot moving;\n"
      "moving.startDistance = 120;\n"
      "moving.type = Shot::FOLLOW;\n"
      "moving.followTransition = Shot::EASE_IO;\n"
      "moving.heading = 90;\n"
      "moving.pitch = {0, 90};\n"
      "moving.roll = {10, 20, Shot::EASE_IN};\n"
      "moving.fov = {1, 2, 3, 4};\n"
      "moving.position = {{0, 5, 0}, {10, 5, 0}, Shot::EASE_OUT};\n"
      "moving.followOffset = {1, 2, 3};\n"
      "moving.follow2Offset = {{1, 2, 3}, {4, 5, 6}};\n"
      "moving.distance = {4, 8};\n"
      "moving.followSize = 3;\n");
  // Fatal, because every later check reads what the script set. The streamed reports[0] is
  // evaluated only when the assertion fails, so an empty list is never indexed.
  ASSERT_TRUE(reports.empty()) << reports[0];

  Shot plain;
  plain.configure("plain");
  EXPECT_EQ(plain.getName(), "plain");
  EXPECT_EQ(plain.startDistance, -1.0f);
  EXPECT_EQ(plain.endDistance, -1.0f);
  EXPECT_EQ(plain.type, Shot::STATIC);
  EXPECT_EQ(plain.followTransition, Shot::Transition<float>::LINEAR);
  EXPECT_EQ(plain.distance.start, 10.0f);
  // Compared exactly: the default must be the very float this product gives, so a conversion with
  // another factor or rounding fails even when it is close.
  EXPECT_EQ(plain.pitch.start.radians, -10.0f * 0.017453292f);
  EXPECT_EQ(plain.fov.start.radians, 60.0f * 0.017453292f);
  // The negative default stands for no size: a static shot then takes its field of view from
  // `fov`, as the camera tests below rely on.
  EXPECT_EQ(plain.followSize.start, -1.0f);
  expectVector(plain.position.start, Vector3(), "position");

  Shot set;
  set.configure("moving");
  EXPECT_EQ(set.startDistance, 120.0f);
  EXPECT_EQ(set.type, Shot::FOLLOW);
  EXPECT_EQ(set.followTransition, Shot::Transition<float>::EASE_IO);
  // Script angles are in degrees and are stored in radians: 90 becomes pi/2.
  EXPECT_NEAR(set.heading.start.radians, 1.5707963f, 1e-6f);
  EXPECT_EQ(set.heading.type, Shot::Transition<float>::CONSTANT);
  EXPECT_EQ(set.pitch.start.radians, 0.0f);
  EXPECT_NEAR(set.pitch.end.radians, 1.5707963f, 1e-6f);
  EXPECT_EQ(set.pitch.type, Shot::Transition<float>::LINEAR);
  EXPECT_EQ(set.roll.type, Shot::Transition<float>::EASE_IN);
  // Four numbers are no transition of an angle: the default stays.
  EXPECT_EQ(set.fov.start.radians, 60.0f * 0.017453292f);
  expectVector(set.position.start, Vector3(0, 5, 0), "position start");
  expectVector(set.position.end, Vector3(10, 5, 0), "position end");
  EXPECT_EQ(set.position.type, Shot::Transition<float>::EASE_OUT);
  // The end is checked rather than the start, since a lone value has to fill both ends.
  expectVector(set.followOffset.end, Vector3(1, 2, 3), "followOffset");
  EXPECT_EQ(set.followOffset.type, Shot::Transition<float>::CONSTANT);
  EXPECT_EQ(set.follow2Offset.type, Shot::Transition<float>::LINEAR);
  EXPECT_EQ(set.distance.end, 8.0f);
  EXPECT_EQ(set.followSize.start, 3.0f);
}

// Shots evaluated for cars standing in the world.
class ShotCamera : public ::testing::Test {
 protected:
  void SetUp() override { MovableBody::resetSerials(); }
  // The cars are destroyed before the serials are reset, so no body of this test is left over when
  // the numbering starts again for the next one.
  void TearDown() override {
    cars_.clear();
    MovableBody::resetSerials();
  }
  // A car at `at` whose forward (x) axis points along `forward` (level).
  racetest::BoxBody* car(const Vector3& at, const Vector3& forward) {
    // cars_ owns the body. The returned pointer stays valid until TearDown, even when later calls
    // make the vector grow, because only the unique_ptrs move.
    cars_.push_back(std::unique_ptr<racetest::BoxBody>(
        new racetest::BoxBody(Vector3(2.0f, 0.7f, 1.0f), 1200.0f, at)));
    racetest::BoxBody* b = cars_.back().get();
    // This is forward x up, which completes a right-handed frame: forward (1, 0, 0) gives (0, 0,
    // 1) and so the identity, forward (0, 0, 1) gives (-1, 0, 0). `forward` must be level and of
    // unit length, or the matrix is no rotation.
    const Vector3 side(-forward.z, 0.0f, forward.x);
    Math::Matrix4 turn = Math::Matrix4::identity;
    turn.setColumn(0, forward, 0.0f);
    turn.setColumn(1, Vector3(0, 1, 0), 0.0f);
    turn.setColumn(2, side, 0.0f);
    b->rigid.setPose(at, turn);
    b->rigid.updateDerived();
    return b;
  }
  // Sets only the kind and the stretch; everything else keeps the Shot defaults, such as the pitch
  // of -10 degrees and the distance of 10. A test that needs a level view has to clear the pitch
  // itself.
  static Shot stretch(int32_t type, float start, float end) {
    Shot s;
    s.type = type;
    s.startDistance = start;
    s.endDistance = end;
    return s;
  }
  // A camera with a recognisable place, to see that it was left alone.
  static OrbitCamera untouched() {
    // The eye, heading and pitch differ from what the shots in these tests set, so finding them
    // again shows that evaluate() did not write to the camera.
    OrbitCamera c;
    c.setFromEye(Vector3(-7, -7, -7), Angle(0.3f), Angle(0.2f), Angle(0.5f));
    return c;
  }

  std::vector<std::unique_ptr<racetest::BoxBody>> cars_;
};

// The distance is turned into a time of (x - 100) / 100 along the stretch. At x = 150 that is 0.5,
// which gives eye x 5, heading 0.5 and field of view 1 - 0.5 * 0.5 = 0.75.
TEST_F(ShotCamera, ALockedShotTakesTheStretchFromItsStartToItsEndInclusiveAndClampsWhenForced) {
  Shot s = stretch(Shot::LOCKED, 100.0f, 200.0f);
  s.position = {Vector3(0, 5, 0), Vector3(10, 5, 0), Shot::Transition<float>::LINEAR};
  s.heading = {Angle(0.0f), Angle(1.0f), Shot::Transition<float>::LINEAR};
  s.pitch = {Angle(-0.2f), Angle(-0.2f), Shot::Transition<float>::CONSTANT};
  s.fov = {Angle(1.0f), Angle(0.5f), Shot::Transition<float>::LINEAR};
  // Handed in only to show that a locked shot disregards the car: the eye and the heading follow
  // the transitions alone.
  racetest::BoxBody* ignored = car(Vector3(50, 0, 50), Vector3(1, 0, 0));
  // Rows with result 0 expect the values of untouched(). The forced rows lie outside the stretch
  // on both sides and expect the nearer end.
  struct Case {
    float x;
    bool force;
    int result;
    float eyeX, heading, fov;
  } cases[] = {
      {100.0f, false, 1, 0.0f, 0.0f, 1.0f},   {150.0f, false, 1, 5.0f, 0.5f, 0.75f},
      {200.0f, false, 1, 10.0f, 1.0f, 0.5f},  {99.9f, false, 0, -7.0f, 0.3f, 0.5f},
      {200.1f, false, 0, -7.0f, 0.3f, 0.5f},  {-50.0f, true, 1, 0.0f, 0.0f, 1.0f},
      {900.0f, true, 1, 10.0f, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    OrbitCamera camera = untouched();
    EXPECT_EQ(s.evaluate(camera, ignored, nullptr, c.force, c.x), c.result) << c.x;
    EXPECT_NEAR(camera.getPosition().x, c.eyeX, 1e-4f) << c.x;
    EXPECT_NEAR(camera.getHeading().radians, c.heading, 1e-5f) << c.x;
    EXPECT_NEAR(camera.fov.radians, c.fov, 1e-5f) << c.x;
    // An inactive shot leaves the camera at the pitch of 0.2 from untouched(), so the shot's own
    // pitch is expected only when it took effect.
    if (c.result) {
      EXPECT_NEAR(camera.getPitch().radians, -0.2f, 1e-6f) << c.x;
    }
  }

  // A shot whose start is its end is at its start values, not at 0/0.
  Shot point = s;
  point.endDistance = point.startDistance;
  // One distance on the point and one on either side, all forced. On the point itself, dividing by
  // the length of the stretch would be 0/0 and put NaN into every value.
  for (float x : {100.0f, 40.0f, 400.0f}) {
    OrbitCamera camera = untouched();
    EXPECT_EQ(point.evaluate(camera, nullptr, nullptr, true, x), 1);
    expectVector(camera.getPosition(), Vector3(0, 5, 0), "start == end");
    EXPECT_EQ(camera.fov.radians, 1.0f);
  }
  OrbitCamera camera = untouched();
  // Unforced, the single point still counts as inside, since both ends of a stretch are inclusive.
  EXPECT_EQ(point.evaluate(camera, nullptr, nullptr, false, 100.0f), 1);
  EXPECT_FALSE(std::isnan(camera.getHeading().radians));
}

TEST_F(ShotCamera, AStaticShotTurnsToTheCarAndSpansItsFollowSize) {
  racetest::BoxBody* a = car(Vector3(20, 0, 0), Vector3(0, 0, 1));
  Shot s = stretch(Shot::STATIC, 0.0f, 100.0f);
  // The eye is as high as the lifted follow point, so the line of sight is level: straight along
  // +x and 20 long.
  s.position = {Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 0), Shot::Transition<float>::CONSTANT};
  s.fov = {Angle(0.9f), Angle(0.9f), Shot::Transition<float>::CONSTANT};

  // The follow point is the offset in the car's frame, lifted by half a metre.
  OrbitCamera camera = untouched();
  EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 50.0f), 1);
  expectVector(camera.getTarget(), Vector3(20, 0.5f, 0), "target");
  expectVector(camera.getPosition(), Vector3(0, 0.5f, 0), "eye");
  expectVector(camera.getDirection(), Vector3(1, 0, 0), "looks at the car");
  EXPECT_NEAR(camera.getDistance(), 20.0f, 1e-4f);
  EXPECT_EQ(camera.fov.radians, 0.9f);

  // A view 4 m across at 20 m: the field of view from the size.
  s.followSize = {4.0f, 4.0f, Shot::Transition<float>::CONSTANT};
  EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 50.0f), 1);
  // 0.0996687 is atan(2 / 20), half the size over the distance from the eye to the target. It
  // replaces the 0.9 of the shot's own field of view.
  EXPECT_NEAR(camera.fov.radians, 0.0996687f, 1e-6f);

  // The offset forward along the car's x axis (world +z here).
  s.followOffset = {Vector3(3, 0, 0), Vector3(3, 0, 0), Shot::Transition<float>::CONSTANT};
  EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 50.0f), 1);
  expectVector(camera.getTarget(), Vector3(20, 0.5f, 3), "offset target");

  // With a second car the follow point moves to its offset (not lifted) along the follow curve.
  racetest::BoxBody* b = car(Vector3(20, 0, 40), Vector3(1, 0, 0));
  s.followOffset = {};
  s.followTransition = Shot::Transition<float>::LINEAR;
  // At 25 of 100 the weight is 0.25. The point moves from (20, 0.5, 0) to (20, 0, 40), which gives
  // y = 0.5 * 0.75 = 0.375 and z = 40 * 0.25 = 10. Lifting the second point as well would leave y
  // at 0.5.
  EXPECT_EQ(s.evaluate(camera, a, b, false, 25.0f), 1);
  expectVector(camera.getTarget(), Vector3(20, 0.375f, 10), "a quarter of the way");
  s.followTransition = Shot::Transition<float>::CONSTANT;
  EXPECT_EQ(s.evaluate(camera, a, b, false, 25.0f), 1);
  expectVector(camera.getTarget(), Vector3(20, 0.5f, 0), "a constant curve stays on the first car");

  // The car at the eye: the camera stays, the shot is still the active one.
  s.position = {Vector3(20, 0.5f, 0), Vector3(20, 0.5f, 0), Shot::Transition<float>::CONSTANT};
  OrbitCamera still = untouched();
  // The eye and the follow point coincide, so there is no direction to look in. The result must
  // still be 1, or the caller would take the shot for one outside its stretch.
  EXPECT_EQ(s.evaluate(still, a, nullptr, false, 10.0f), 1);
  expectVector(still.getPosition(), Vector3(-7, -7, -7), "car at the eye");

  // Without a car the static shot is a fixed view.
  OrbitCamera fixed = untouched();
  s.heading = {Angle(0.4f), Angle(0.4f), Shot::Transition<float>::CONSTANT};
  // With no car to turn to, the heading transition is used, which the static shot disregards while
  // it has a car.
  EXPECT_EQ(s.evaluate(fixed, nullptr, nullptr, false, 10.0f), 1);
  expectVector(fixed.getPosition(), Vector3(20, 0.5f, 0), "eye without a car");
  EXPECT_NEAR(fixed.getHeading().radians, 0.4f, 1e-6f);
}

TEST_F(ShotCamera, AFollowShotOrbitsBehindTheCarAlongItsForwardAxis) {
  // Heading 0 looks along -z, pi along +z and 1.5 pi along +x. The three directions together catch
  // a swapped axis or a wrong sign.
  struct Case {
    Vector3 forward;
    float baseHeading;
  } cases[] = {{Vector3(0, 0, 1), kPi}, {Vector3(1, 0, 0), 1.5f * kPi}, {Vector3(0, 0, -1), 0.0f}};
  for (const Case& c : cases) {
    racetest::BoxBody* a = car(Vector3(5, 1, 5), c.forward);
    Shot s = stretch(Shot::FOLLOW, 0.0f, 10.0f);
    // Clears the default pitch of -10 degrees, which would otherwise lift the eye off the level
    // line behind the car.
    s.pitch = {};
    s.distance = {6.0f, 6.0f, Shot::Transition<float>::CONSTANT};
    OrbitCamera camera = untouched();
    EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 5.0f), 1);
    expectAngle(camera.getHeading().radians, c.baseHeading, "heading");
    EXPECT_NEAR(camera.getPitch().radians, 0.0f, 1e-6f);
    expectVector(camera.getDirection(), c.forward, "looks along the car");
    // The orbit centre is the car lifted by half a metre, and the eye lies 6 back from it: for
    // forward (1, 0, 0) that is (-1, 1.5, 5).
    expectVector(camera.getPosition(), Vector3(5, 1.5f, 5) - c.forward * 6.0f, "behind the car");
    // Offsets turn the orbit from the car's own heading and pitch.
    s.heading = {Angle(kPi), Angle(kPi), Shot::Transition<float>::CONSTANT};
    s.pitch = {Angle(-0.3f), Angle(-0.3f), Shot::Transition<float>::CONSTANT};
    EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 5.0f), 1);
    expectAngle(camera.getHeading().radians, c.baseHeading + kPi, "turned heading");
    EXPECT_NEAR(camera.getPitch().radians, -0.3f, 1e-6f);
  }

  // Without a car, and for a type outside the three, the camera stays; the shot still counts.
  for (int32_t type : {static_cast<int32_t>(Shot::FOLLOW), 7}) {
    racetest::BoxBody* a = car(Vector3(5, 1, 5), Vector3(1, 0, 0));
    Shot s = stretch(type, 0.0f, 10.0f);
    OrbitCamera camera = untouched();
    // The follow shot is denied its car while type 7 gets one, so the untouched camera for type 7
    // comes from the type and not from a missing car.
    EXPECT_EQ(s.evaluate(camera, type == Shot::FOLLOW ? nullptr : a, nullptr, false, 5.0f), 1) << type;
    expectVector(camera.getPosition(), Vector3(-7, -7, -7), "untouched");
  }
}

// A car pointing steeply down (falling nose first beyond a wall) or up: the
// shot's pitch offset would carry the orbit past the vertical, turning the
// picture upside down; the camera stops looking straight down or up.
TEST_F(ShotCamera, AFollowShotNeverTurnsTheCameraOverTheTop) {
  // The car's pitch and the offset are added and held within a quarter turn: -1.5 - 0.2 = -1.7
  // stops at -pi/2, -1.5 + 0.2 = -1.3 passes unchanged.
  struct Case {
    float carPitch, offset, cameraPitch;
  } cases[] = {
      {-1.5f, -0.2f, -0.5f * kPi},  // nose down, the default offset's way
      {1.5f, 0.3f, 0.5f * kPi},     // nose up, offset upwards
      {-1.5f, 0.2f, -1.3f},         // within the quarter turn: as it sums
      {0.4f, -0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    racetest::BoxBody* a = car(Vector3(5, 1, 5), Vector3(1, 0, 0));
    Math::Matrix4 turn = Math::Matrix4::identity;
    // car() builds only level poses, so the tilt about z is set here: forward is (cos, sin, 0) and
    // up is (-sin, cos, 0). A positive pitch raises the nose.
    turn.setColumn(0, Vector3(std::cos(c.carPitch), std::sin(c.carPitch), 0.0f), 0.0f);
    turn.setColumn(1, Vector3(-std::sin(c.carPitch), std::cos(c.carPitch), 0.0f), 0.0f);
    turn.setColumn(2, Vector3(0, 0, 1), 0.0f);
    a->rigid.setPose(Vector3(5, 1, 5), turn);
    a->rigid.updateDerived();
    Shot s = stretch(Shot::FOLLOW, 0.0f, 10.0f);
    s.pitch = {Angle(c.offset), Angle(c.offset), Shot::Transition<float>::CONSTANT};
    OrbitCamera camera = untouched();
    EXPECT_EQ(s.evaluate(camera, a, nullptr, false, 5.0f), 1);
    EXPECT_NEAR(camera.getPitch().radians, c.cameraPitch, 1e-5f) << c.carPitch << " " << c.offset;
    // The height of the up vector is the cosine of the pitch. At the limit it is about 0 and may
    // round to just below, hence the small allowance; an unlimited -1.7 would give about -0.13.
    EXPECT_GT(camera.getUp().y, -1e-5f) << "upside down: " << c.carPitch << " " << c.offset;
  }
}

// Every transition gets a start that differs from its end, so one left out of the swap shows up. A
// transition added to Shot needs its values and its check here too.
TEST(Shot, ReverseSwapsTheDistancesAndTheEndsOfEveryTransition) {
  Shot s;
  s.startDistance = 100.0f;
  s.endDistance = 300.0f;
  s.position = {Vector3(1, 2, 3), Vector3(4, 5, 6), Shot::Transition<float>::EASE_IN};
  s.followOffset = {Vector3(1, 0, 0), Vector3(2, 0, 0), Shot::Transition<float>::LINEAR};
  s.follow2Offset = {Vector3(0, 1, 0), Vector3(0, 2, 0), Shot::Transition<float>::LINEAR};
  s.distance = {5.0f, 9.0f, Shot::Transition<float>::LINEAR};
  s.heading = {Angle(0.1f), Angle(0.2f), Shot::Transition<float>::LINEAR};
  s.pitch = {Angle(0.3f), Angle(0.4f), Shot::Transition<float>::LINEAR};
  s.roll = {Angle(0.5f), Angle(0.6f), Shot::Transition<float>::LINEAR};
  s.fov = {Angle(0.7f), Angle(0.8f), Shot::Transition<float>::LINEAR};
  s.followSize = {2.0f, 3.0f, Shot::Transition<float>::EASE_OUT};
  // The copy is reversed, and `s` keeps the original ends to compare with.
  Shot r = s;
  r.reverse();
  EXPECT_EQ(r.startDistance, 300.0f);
  EXPECT_EQ(r.endDistance, 100.0f);
  expectVector(r.position.start, s.position.end, "position");
  expectVector(r.position.end, s.position.start, "position");
  // The curve is not mirrored along with the ends: an ease-in stays an ease-in.
  EXPECT_EQ(r.position.type, Shot::Transition<float>::EASE_IN);
  expectVector(r.followOffset.start, s.followOffset.end, "followOffset");
  expectVector(r.follow2Offset.start, s.follow2Offset.end, "follow2Offset");
  EXPECT_EQ(r.distance.start, 9.0f);
  EXPECT_EQ(r.heading.start.radians, 0.2f);
  EXPECT_EQ(r.pitch.start.radians, 0.4f);
  EXPECT_EQ(r.roll.start.radians, 0.6f);
  EXPECT_EQ(r.fov.start.radians, 0.8f);
  EXPECT_EQ(r.followSize.start, 3.0f);
  EXPECT_EQ(r.followSize.end, 2.0f);
  EXPECT_EQ(r.followSize.type, Shot::Transition<float>::EASE_OUT);
}

}  // namespace
