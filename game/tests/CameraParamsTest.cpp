// Camera settings: the player's camera() method and its errors, the
// paramsList conversion, the keys' defaults, and the frame's placement of
// follow and fixed cameras with the speed shake, over a fake car.
#include "game/CameraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "console/ee/Random.h"
#include "game/FollowCamera.h"
#include "lib/carsim/SimData.h"
#include "lib/config/Class.h"
#include "lib/config/InstanceKey.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/viewer/View.h"

namespace {

using Math::Quaternion;
using Math::Vector3;

// A script class with a player's paramsList key and its camera() method.
class Holder : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static Class* describe() {
    static ClassDescription description;
    // The first call builds the class and later ones return the same one, so its variable and
    // method are registered once.
    if (Class* cls = description.cached()) return cls;
    Class* cls = description.begin("CameraHolder");
    // The variable finds its field by the offset within the object, so configure() can fill
    // paramsList through the converter without knowing Holder.
    cls->add(new InstanceVariable(SymbolName("paramsList"), static_cast<int32_t>(offsetof(Holder, paramsList)),
                                  ValueConverter<CameraParamsList>::instance(), nullValue()))
        ->add(new ExternalFunction(SymbolName("camera"), CameraParams::addCamera));
    return cls;
  }
#pragma GCC diagnostic pop
  ~Holder() override {
    // The list holds plain pointers and the holder owns the settings behind them.
    for (CameraParams* p : paramsList) delete p;
  }
  CameraParamsList paramsList;
};

std::vector<std::string> names(const CameraParamsList& list) {
  std::vector<std::string> out;
  for (const CameraParams* p : list) out.push_back(p->getName().c_str());
  return out;
}

// Stands in for the car: it answers with fields a test can set and records what the last
// attachCamera call was given. Tests can thus tell a camera handed to the car from one the setting
// places itself.
class FakeCar : public CameraCar {
 public:
  Vector3 bodyPosition() const override { return position; }
  Quaternion bodyOrientation() const override { return orientation; }
  float forwardSpeed() const override { return speed; }
  const rt::vector<float>& inCarXOffset() const override { return xOffsets; }
  const rt::vector<float>& inCarHeightOffset() const override { return heights; }
  void attachCamera(FollowCamera* camera, const Quaternion& shake, int32_t paused, bool snap) override {
    attached = camera;
    lastShake = shake;
    lastPaused = paused;
    lastSnap = snap;
    ++attachCount;
  }
  Vector3 position{100.0f, 2.0f, 50.0f};
  Quaternion orientation;
  float speed = 0.0f;
  // The first value is for a single screen, the second for a split one. The heights below follow
  // the same order, with a third for a hidden car.
  rt::vector<float> xOffsets{0.5f, 0.8f};
  rt::vector<float> heights{1.1f, 1.3f, 0.9f};
  FollowCamera* attached = nullptr;
  Quaternion lastShake;
  // Neither 0 nor 1, so it cannot be mistaken for a paused flag that was passed.
  int32_t lastPaused = -1;
  bool lastSnap = false;
  int attachCount = 0;
};

class CameraParamsTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // The class has to be registered before a script can create a CameraHolder.
    Holder::describe();
    // The simulation time and the camera switches are static, so values set by one test would
    // reach the next. The time is saved here and put back in TearDown, the switches return to
    // fixed values.
    savedSimTime_ = SimData::simTime;
    SimData::simTime = 0.0f;
    CameraParams::splitScreen = false;
  }
  void TearDown() override {
    SimData::simTime = savedSimTime_;
    CameraParams::splitScreen = false;
    CameraParams::enableCameraCollisions = true;
    ConfigFileTest::TearDown();
  }
  float savedSimTime_ = 0.0f;
};

// Runs the script's faulty calls first, then loads the good holder from the same script. The
// faults must be reported at their own lines without stopping the rest.
TEST_F(CameraParamsTest, CameraMethodReportsItsFaultsAndRepeatsReturnTheSameSetting) {
  const std::vector<std::string> reports = runScript(
      "CameraHolder a;\n"
      "with a { variable r = camera(); }\n"
      "with a { variable r = camera(\"x\", \"y\"); }\n"
      "CameraHolder b;\n"
      "b.paramsList = 5;\n"
      "with b { variable r = camera(\"x\"); }\n"
      "CameraHolder c;\n"
      "c.paramsList = { 1 };\n"
      "with c { variable r = camera(\"x\"); }\n"
      "CameraHolder p;\n"
      "with p { camera(\"chase\").initDistance = 7; camera(\"bumper\").follow = false;\n"
      "         camera(\"chase\").initPitch = -10; }\n");
  std::vector<std::string> errors;
  // A failed call also leads to stack reports, which are beside the point here and are filtered
  // out.
  for (const std::string& r : reports)
    if (r.find("Stack underflow") == std::string::npos) errors.push_back(r);
  EXPECT_EQ(errors, (std::vector<std::string>{"main.cfg(2): addCamera(): Wrong number of args",
                                               "main.cfg(3): addCamera(): Wrong number of args",
                                               "main.cfg(6): paramsList not an array",
                                               "main.cfg(9): paramsList element 0 illegal"}));
  // The same name twice is one setting, configured by both calls.
  Holder p;
  p.configure("p");
  // Three calls but two names: the second "chase" finds the existing setting, and the list keeps
  // the order of first use.
  ASSERT_EQ(names(p.paramsList), (std::vector<std::string>{"chase", "bumper"}));
  EXPECT_EQ(p.paramsList[0]->initDistance, 7.0f);
  // The script's -10 degrees arrive as about -0.1745 radians, set by the later of the two calls,
  // while the distance of 7 from the first one is kept.
  EXPECT_NEAR(p.paramsList[0]->initPitch, -10.0f * 0.017453292f, 1e-6f);
  EXPECT_TRUE(p.paramsList[0]->follow);
  EXPECT_FALSE(p.paramsList[1]->follow);
  // Configured again, the list keeps one setting per name.
  p.configure("p");
  EXPECT_EQ(names(p.paramsList), (std::vector<std::string>{"chase", "bumper"}));
  // The number is skipped by the conversion.
  Holder c;
  c.configure("c");
  EXPECT_TRUE(c.paramsList.empty());

  // These two faults concern the scope itself, which a script's holder has in order, so the
  // method's handler is called directly with scopes made by hand.
  auto* camera = static_cast<ExternalFunction*>(Holder::describe()->find("camera"));
  ASSERT_NE(camera, nullptr);
  Value* name = new StringValue("x");
  // The test's own reference keeps the name alive through both calls; it is given back at the end.
  name->AddRef(1);
  Scope bare(SymbolName("bare"), true);
  Scope odd(SymbolName("odd"), true);
  // Something called paramsList exists here but is a scope, which must be told apart from a
  // missing name.
  odd.add(new Scope(SymbolName("paramsList"), true));
  struct Case {
    Scope* scope;
    const char* message;
  } cases[] = {{&bare, "Instance variable paramsList not found"}, {&odd, "paramsList is not a variable"}};
  for (const Case& k : cases) {
    Value* result = camera->getHandler()(k.scope, 1, &name);
    ASSERT_TRUE(result->IsError());
    EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), k.message);
    // The caller owns the returned error value.
    delete result;
  }
  name->Release(1);
}

// One setting is left untouched by the script and read for its defaults. The other changes two
// class-wide keys, which must then show although another object was configured.
TEST_F(CameraParamsTest, KeysKeepTheirDefaultsAndClassWideKeysAreShared) {
  const std::vector<std::string> reports = runScript(
      "CameraParams plain;\n"
      "CameraParams other;\n"
      "other.splitScreen = true;\n"
      "other.enableCameraCollisions = false;\n");
  ASSERT_TRUE(reports.empty()) << reports[0];
  CameraParams s;
  s.configure("plain");
  const float degree = 0.017453292f;
  EXPECT_TRUE(s.follow);
  EXPECT_NEAR(s.rotationSpeed, 25.132742f, 1e-5f);
  EXPECT_NEAR(s.initPitch, -20.0f * degree, 1e-6f);
  EXPECT_NEAR(s.initHeading, -90.0f * degree, 1e-6f);
  EXPECT_EQ(s.initDistance, 10.0f);
  EXPECT_EQ(static_cast<float>(s.flyinHeading), 0.0f);
  EXPECT_NEAR(s.flyinPitch, -45.0f * degree, 1e-6f);
  EXPECT_EQ(s.flyinDistance, 20.0f);
  EXPECT_NEAR(s.hfov, 60.0f * degree, 1e-6f);
  EXPECT_FALSE(s.inCarView);
  EXPECT_FALSE(s.hideCar);
  EXPECT_EQ(s.jiggleSpeedMin, 60.0f);
  EXPECT_EQ(s.jiggleSpeedMax, 120.0f);
  EXPECT_EQ(s.jigglePitchMagnitudeMax, 0.008f);
  EXPECT_EQ(s.jiggleYawMagnitudeMax, 0.004f);
  EXPECT_EQ(s.volumeScale, 1.0f);
  // Set in one setting, the class-wide keys hold for all.
  EXPECT_TRUE(CameraParams::splitScreen);
  EXPECT_FALSE(CameraParams::enableCameraCollisions);
}

// Yaw and pitch of the shake rotation q = yaw(Y) x pitch(X): q rotates the
// forward axis -z to (-sin y cos p, sin p, -cos y cos p).
void shakeAngles(const Quaternion& q, float& yaw, float& pitch) {
  Vector3 d;
  Quaternion::rotate(d, q, Vector3(0.0f, 0.0f, -1.0f));
  // Undoes the formula above: y is sin p, so the arcsine gives the pitch. Negated x and z share
  // the factor cos p, which cancels in atan2 as long as it is positive, as it is for these small
  // angles.
  pitch = std::asin(d.y);
  yaw = std::atan2(-d.x, -d.z);
}

TEST_F(CameraParamsTest, ShakeGrowsWithSpeedBetweenItsLimitsAndIsZeroAtRest) {
  CameraParams s;
  struct Case {
    const char* what;
    float dt, speed;
    // The share of the full shake expected at this speed, running from 0 at 60 to 1 at 120: 90
    // gives (90 - 60) / (120 - 60) = 0.5.
    float scale;  // of the random factors times the largest magnitudes
  } cases[] = {
      {"below the start speed", 0.1f, 59.0f, 0.0f}, {"at the start speed", 0.1f, 60.0f, 0.0f},
      {"dt 0", 0.0f, 200.0f, 0.0f},                 {"half way", 0.1f, 90.0f, 0.5f},
      {"at full speed", 0.1f, 120.0f, 1.0f},        {"beyond it", 0.1f, 300.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // The two numbers are drawn in advance and the seed is set again, so shake() draws the same
    // pair: the first for pitch, the second for yaw.
    ee::srand(7);
    const float r1 = static_cast<float>(ee::rand() / 2147483648.0);
    const float r2 = static_cast<float>(ee::rand() / 2147483648.0);
    ee::srand(7);
    const Quaternion q = s.shake(c.dt, c.speed);
    float yaw, pitch;
    shakeAngles(q, yaw, pitch);
    // Without shake the rotation must be exactly the identity, hence the comparisons without a
    // tolerance. A draw would also shift the random sequence for everything after it, so the next
    // number must still be the first.
    if (c.scale == 0.0f) {
      EXPECT_EQ(q.x, 0.0f) << c.what;
      EXPECT_EQ(q.y, 0.0f) << c.what;
      EXPECT_EQ(q.w, 1.0f) << c.what;
      // No random number was drawn.
      EXPECT_EQ(static_cast<float>(ee::rand() / 2147483648.0), r1) << c.what;
      continue;
    }
    // At half way the pitch is 0.5 * r1 * 0.008, and the yaw uses half of its own, smaller limit.
    EXPECT_NEAR(pitch, c.scale * r1 * 0.008f, 1e-6f) << c.what;
    EXPECT_NEAR(yaw, c.scale * r2 * 0.004f, 1e-6f) << c.what;
  }
}

// Each case picks its offsets from the car's lists by split screen and hidden car. The third
// height is used for a hidden car even on a split screen, and a default steps in when the list has
// just two.
TEST_F(CameraParamsTest, FixedCamerasSitOnTheCarAndFaceBackWhenLookingBack) {
  const float degree = 0.017453292f;
  struct Case {
    const char* what;
    bool split, hideCar, lookingBack;
    std::vector<float> heights;
    float wantX, wantHeight;  // the eye's place along the car's forward and up
    Vector3 wantDirection;    // for a car at heading 0 (its forward is +x)
  } cases[] = {
      {"single screen", false, false, false, {1.1f, 1.3f, 0.9f}, 0.5f, 1.1f, {1, 0, 0}},
      {"split screen", true, false, false, {1.1f, 1.3f, 0.9f}, 0.8f, 1.3f, {1, 0, 0}},
      {"looking back", false, false, true, {1.1f, 1.3f, 0.9f}, 0.5f, 1.1f, {-1, 0, 0}},
      {"hidden car: the third height", true, true, false, {1.1f, 1.3f, 0.9f}, 0.8f, 0.9f + 0.25f, {1, 0, 0}},
      {"hidden car, two heights", false, true, false, {1.1f, 1.3f}, 0.5f,
       CameraParams::kDefaultHideCarHeight + 0.25f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    CameraParams s;
    s.follow = false;
    s.hideCar = c.hideCar;
    // Added to the height for a hidden car alone: 0.9 becomes 1.15, while the first case stays at
    // 1.1.
    s.heightOffset = 0.25f;
    s.hfov = Math::Angle(50.0f * degree);
    CameraParams::splitScreen = c.split;
    s.createCamera(nullptr, false);
    ASSERT_NE(s.getCamera(), nullptr);
    // With follow off the setting makes a plain orbit camera, not one that trails the car.
    EXPECT_EQ(dynamic_cast<FollowCamera*>(s.getCamera()), nullptr) << c.what;
    EXPECT_NEAR(s.getCamera()->fov, 50.0f * degree, 1e-6f) << c.what;
    FakeCar car;
    car.heights.assign(c.heights.begin(), c.heights.end());
    View view("test");
    // The time moves on between cases, so each update sees a new simulation step.
    SimData::simTime += 0.1f;
    s.update(false, view, car, c.lookingBack);
    OrbitCamera& camera = *s.getCamera();
    const Vector3 d = camera.getDirection();
    EXPECT_NEAR(d.x, c.wantDirection.x, 1e-5f) << c.what;
    EXPECT_NEAR(d.y, 0.0f, 1e-5f) << c.what;
    EXPECT_NEAR(d.z, 0.0f, 1e-5f) << c.what;
    const Vector3 eye = camera.getPosition();
    // Looking back turns the camera where it sits.
    EXPECT_NEAR(eye.x, car.position.x + c.wantX, 1e-4f) << c.what;
    // The car stands at height 2, so the first case expects the eye at 3.1, and at x = 100.5
    // because its forward is +x.
    EXPECT_NEAR(eye.y, car.position.y + c.wantHeight, 1e-4f) << c.what;
    EXPECT_NEAR(eye.z, car.position.z, 1e-4f) << c.what;
    // A fixed camera is placed by the setting itself and never handed to the car.
    EXPECT_EQ(car.attachCount, 0) << c.what;
  }
}

// A following setting leaves the placement to the car and decides just whether to snap. The steps
// share one setting and one car, so each expectation depends on the updates before it.
TEST_F(CameraParamsTest, FollowSettingHandsItsCameraToTheCarAndSnapsWhenAsked) {
  CameraParams s;
  s.heightOffset = 0.7f;
  s.createCamera(nullptr, false);
  auto* chase = dynamic_cast<FollowCamera*>(s.getCamera());
  ASSERT_NE(chase, nullptr);
  EXPECT_EQ(chase->getHeightOffset(), 0.7f);
  EXPECT_NEAR(chase->getPitch(), -20.0f * 0.017453292f, 1e-6f);
  EXPECT_EQ(chase->getDistance(), 10.0f);
  FakeCar car;
  View view("test");
  struct Step {
    const char* what;
    float advance;
    bool paused, requestSnap;
    bool wantSnap;
  } steps[] = {
      {"created with snapping", 0.1f, false, false, true},
      {"then smoothing", 0.1f, true, false, false},
      {"the same simulation time", 0.0f, false, false, true},
      {"a requested snap", 0.1f, false, true, true},
  };
  for (const Step& k : steps) {
    // An advance of 0 leaves the time where the last update saw it, and that makes the camera
    // snap. The second step shows that the snap from creation was used up by the first update.
    SimData::simTime += k.advance;
    if (k.requestSnap) s.requestSnap();
    s.update(k.paused, view, car, false);
    EXPECT_EQ(car.attached, chase) << k.what;
    EXPECT_EQ(car.lastSnap, k.wantSnap) << k.what;
    // The flag reaches the car as a number, 1 for paused and 0 otherwise.
    EXPECT_EQ(car.lastPaused, k.paused ? 1 : 0) << k.what;
  }
  // One call for each update, paused or not.
  EXPECT_EQ(car.attachCount, 4);
}

}  // namespace
