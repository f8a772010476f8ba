// The orbit and top cameras: their placement maths and the steering from
// scripted pad frames (each frame's mapped values written into the port).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "lib/input/InputFunctions.h"
#include "lib/input/tests/TestDevice.h"
#include "lib/math/Box.h"
#include "lib/sound/Listener.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/TopCamera.h"

namespace {

constexpr float kPi = 3.14159265f;

void expectNear(const Math::Vector3& got, const Math::Vector3& want, float eps, const char* what) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

// A pad whose mapped values each frame are given: the last frame's become
// the previous values, as the per-frame update leaves them.
class ScriptedPad : public TestDevice {
 public:
  ScriptedPad() : TestDevice(0) {}
  void frame(std::initializer_list<std::pair<int, float>> values) {
    PortState& s = *getPortState();
    for (int i = 0; i < UI_MAPPED_FUNCTION_COUNT; ++i) {
      s.previous[i] = s.current[i];
      s.current[i] = 0.0f;
    }
    for (auto [f, v] : values) s.current[f] = v;
  }
};

TEST(OrbitCameraTest, TheDefaultCameraStandsBackAndAboveLookingAtTheOrigin) {
  OrbitCamera c;
  expectNear(c.getPosition(), Math::Vector3(-8.660254f, 5.0f, 0.0f), 1e-4f, "eye");
  expectNear(c.getDirection(), Math::Vector3(0.8660254f, -0.5f, 0.0f), 1e-5f, "direction");
}

TEST(OrbitCameraTest, ADirectionGivesTheHeadingAndPitchThatLookAlongIt) {
  struct Case {
    Math::Vector3 d;
    float heading, pitch;
  } cases[] = {
      {{1, 0, 0}, -kPi / 2, 0.0f},
      {{0, 0, -1}, 0.0f, 0.0f},
      // atan2(-0, -1) is -pi.
      {{-1, 0, 0}, -3 * kPi / 2, 0.0f},
      {{0, 1, 0}, -kPi / 2, kPi / 2},
      {{1, -1, 0}, -kPi / 2, -kPi / 4},
  };
  for (const Case& k : cases) {
    OrbitCamera c;
    c.setDirection(k.d);
    EXPECT_NEAR(c.getHeading(), k.heading, 1e-5f) << k.d;
    EXPECT_NEAR(c.getPitch(), k.pitch, 1e-5f) << k.d;
    Math::Vector3 unit = k.d;
    unit.normalize();
    expectNear(c.getDirection(), unit, 1e-5f, "looks along it");
    // The invariant: the eye is distance back from the target.
    expectNear(c.getPosition() + c.getDirection() * c.getDistance(), c.getTarget(), 1e-4f, "target");
  }
}

TEST(OrbitCameraTest, TheDirectorsSetUpsPlaceTheEyeAndTarget) {
  OrbitCamera c;
  const Math::Angle fov = Math::Angle::fromDegrees(40.0f);
  c.setOrbit({10, 0, 5}, Math::Angle(0.0f), Math::Angle(0.0f), fov, 20.0f);
  expectNear(c.getPosition(), Math::Vector3(10, 0, 25), 1e-4f, "orbit: 20 m behind along +z");
  EXPECT_FLOAT_EQ(c.fov, fov);
  c.setFromDirection({0, 0, 0}, {0, 0, 2}, fov, 5.0f);
  expectNear(c.getPosition(), Math::Vector3(0, 0, -5), 1e-4f, "from direction");
  c.setFromEye({1, 2, 3}, Math::Angle(-kPi / 2), Math::Angle(0.0f), Math::Angle::fromDegrees(70.0f));
  expectNear(c.getPosition(), Math::Vector3(1, 2, 3), 0.0f, "the eye as given");
  expectNear(c.getTarget(), Math::Vector3(6, 2, 3), 1e-4f, "distance ahead, the distance kept");
  EXPECT_FLOAT_EQ(c.getDistance(), 5.0f);
}

TEST(OrbitCameraTest, SetPositionMovesTheTargetAndKeepsTheAngles) {
  OrbitCamera c;
  c.setPosition({100, 50, -20});
  EXPECT_FLOAT_EQ(c.getHeading(), -kPi / 2);
  EXPECT_FLOAT_EQ(c.getPitch(), -0.5235988f);
  c.recompute();
  expectNear(c.getPosition(), Math::Vector3(100, 50, -20), 1e-4f, "a recompute puts the eye back");
  OrbitCamera copy;
  copy.setDistance(3.0f);
  copy.copyFrom(c);
  expectNear(copy.getPosition(), c.getPosition(), 1e-4f, "copyFrom");
}

TEST(OrbitCameraTest, SteeringIsRelativeToTheStickWhenTheButtonWentDown) {
  ScriptedPad pad;
  OrbitCamera c;
  c.setInput(&pad);
  const float h = c.getHeading(), p = c.getPitch();
  // Held without moving: steering, no turn; an already deflected stick
  // turns nothing until it moves from there.
  pad.frame({{UI_CAMERA_YAW, 1.0f}, {UI_MAIN_ANALOG_LEFT, 0.5f}});
  c.updateControls(0.1f);
  pad.frame({{UI_CAMERA_YAW, 1.0f}, {UI_MAIN_ANALOG_LEFT, 0.5f}});
  c.updateControls(0.1f);
  EXPECT_EQ(c.isSteering(), 1);
  EXPECT_FLOAT_EQ(c.getHeading(), h);
  // The stick a further 0.5 left and 1 up for a second.
  pad.frame({{UI_CAMERA_YAW, 1.0f}, {UI_MAIN_ANALOG_LEFT, 1.0f}, {UI_MAIN_ANALOG_UP, 1.0f}});
  c.updateControls(1.0f);
  EXPECT_NEAR(c.getHeading(), h - 0.5f * 20.0f * 0.0174532924f, 1e-5f);
  EXPECT_NEAR(c.getPitch(), p - 1.0f * 20.0f * 0.0174532924f, 1e-5f);
  pad.frame({});
  c.updateControls(1.0f);
  EXPECT_EQ(c.isSteering(), 0);
}

TEST(OrbitCameraTest, ZoomPanAndFieldOfViewFollowTheStickAndRestoreFovUndoesThem) {
  ScriptedPad pad;
  OrbitCamera c;
  c.setInput(&pad);
  c.saveFov();
  const Math::Vector3 eye = c.getPosition();
  const float fov = c.fov;
  // A stick pushed fully down for a second at 60 frames a second.
  pad.frame({{UI_CAMERA_ZOOM, 1.0f}});
  c.updateControls(1.0f / 60);
  for (int i = 0; i < 60; ++i) {
    pad.frame({{UI_CAMERA_ZOOM, 1.0f}, {UI_MAIN_ANALOG_DOWN, 1.0f}});
    c.updateControls(1.0f / 60);
  }
  EXPECT_NEAR(c.getDistance(), 10.0f * std::pow(1.0f - 1.0f / 60, 60.0f), 1e-3f);
  // Pan: the target moves at distance units a second against the right axis.
  const Math::Vector3 target = c.getTarget(), right = c.getRight();
  const float d = c.getDistance();
  pad.frame({{UI_CAMERA_PAN, 1.0f}});
  c.updateControls(0.5f);
  pad.frame({{UI_CAMERA_PAN, 1.0f}, {UI_MAIN_ANALOG_RIGHT, 1.0f}});
  c.updateControls(0.5f);
  expectNear(c.getTarget(), target - right * (d * 0.5f), 1e-4f, "pan");
  // The field of view narrows with the stick up.
  pad.frame({{UI_CAMERA_FOV, 1.0f}});
  c.updateControls(0.5f);
  pad.frame({{UI_CAMERA_FOV, 1.0f}, {UI_MAIN_ANALOG_UP, 1.0f}});
  c.updateControls(0.5f);
  EXPECT_NEAR(c.fov, 2.0f * std::atan(std::tan(fov * 0.5f) * 0.5f), 1e-5f);
  c.restoreFov();
  EXPECT_FLOAT_EQ(c.fov, fov);
  EXPECT_FLOAT_EQ(c.getDistance(), 10.0f);
  // The pan moved the target, which restoreFov keeps.
  expectNear(c.getPosition() - c.getTarget(), eye, 1e-4f, "angles and distance back");
}

TEST(OrbitCameraTest, WithoutAControllerTheSteeringUpdateDoesNothing) {
  OrbitCamera c;
  const Math::Vector3 eye = c.getPosition();
  c.updateControls(1.0f);
  EXPECT_EQ(c.isSteering(), 0);
  EXPECT_EQ(c.getPosition(), eye);
}

TEST(OrbitCameraTest, TheListenerFollowsTheEyeWhileEnabled) {
  OrbitCamera c;
  c.updateListener();
  c.enableListener(1);
  Sound::Listener* l = c.getListener();
  ASSERT_NE(l, nullptr);
  c.setTarget({0, 0, 100});
  c.updateListener();
  EXPECT_FLOAT_EQ(l->position[0], c.getPosition().x);
  EXPECT_FLOAT_EQ(l->position[2], c.getPosition().z);
  EXPECT_FLOAT_EQ(l->side[0], c.getRight().x);
  l->enabled = 0;
  c.setTarget({0, 0, 0});
  c.updateListener();
  EXPECT_NE(l->position[2], c.getPosition().z);
  c.enableListener(0);
  EXPECT_EQ(c.getListener(), nullptr);
  delete l;
}

Math::Box box(float x0, float z0, float x1, float z1) {
  return Math::Box(Math::Vector3(x0, -10, z0), Math::Vector3(x1, 10, z1));
}

TEST(TopCameraTest, ZoomKeepsTheCentreAndPanIsProportionalToTheBox) {
  ScriptedPad pad;
  TopCamera t;
  t.init(&pad);
  t.setBox(box(0, 0, 100, 200));
  // Zoom in: the stick down half a unit for a second halves nothing yet
  // on the press frame, then scales the half-extents by 1 - 0.25.
  pad.frame({{UI_TOP_CAMERA_ZOOM, 1.0f}});
  t.updateControls(1.0f);
  EXPECT_EQ(t.isSteering(), 0) << "the press frame only takes the reference";
  pad.frame({{UI_TOP_CAMERA_ZOOM, 1.0f}, {UI_MAIN_ANALOG_DOWN, 0.5f}});
  t.updateControls(1.0f);
  EXPECT_EQ(t.isSteering(), 1);
  expectNear(t.getBox().min, Math::Vector3(12.5f, -7.5f, 25.0f), 1e-4f, "zoomed min");
  expectNear(t.getBox().max, Math::Vector3(87.5f, 7.5f, 175.0f), 1e-4f, "zoomed max");
  // Pan a full deflection right and up for a second: a quarter of the box.
  pad.frame({{UI_TOP_CAMERA_PAN, 1.0f}});
  t.updateControls(1.0f);
  pad.frame({{UI_TOP_CAMERA_PAN, 1.0f}, {UI_MAIN_ANALOG_RIGHT, 1.0f}, {UI_MAIN_ANALOG_UP, 1.0f}});
  t.updateControls(1.0f);
  expectNear(t.getBox().getCentre(), Math::Vector3(50 + 75 * 0.25f, 0, 100 + 150 * 0.25f), 1e-4f, "panned");
  expectNear(t.getBox().getSize(), Math::Vector3(75, 15, 150), 1e-4f, "extents kept");
}

}  // namespace
