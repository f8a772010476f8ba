// The follow camera over a fake car pose: heading closing, pitch clamp and
// transitions, the four-ray obstruction test against geometry that hits
// chosen rays, rising over the car, pausing, and the orientation.
#include "game/FollowCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Collision.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/tests/SceneTestSupport.h"

namespace {

using Math::Vector3;

constexpr float kPi = 3.141593f;
constexpr float kDegree = 0.017453292f;

// Collision geometry that hits the rays it is told to, at a given distance.
class PickedRays : public CollisionGeometry {
 public:
  void collide(GroupCollisionData& query, bool) override {
    for (const auto& [ray, at] : hits)
      if (ray < query.rayCount) query.collisionDataList[ray].hitDistance = at;
  }
  std::map<int, float> hits;
};

class FollowCameraTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    savedTime_ = SimData::simTime;
    SimData::simTime = 1.0f;
    FollowCamera::setCollisionsEnabled(0);
    // One 400 m cell round the origin, the first world, holding the picked rays.
    grid(1, 1, 400.0f, -200.0f, -200.0f);
    Array<Sceno::World*>& worlds = Base<Sceno::World>::instances;
    worlds.append(&world_);
    std::rotate(worlds.begin(), worlds.end() - 1, worlds.end());
    picked_ = own(new PickedRays());
    cell(0, 0)->collisionGeometryList.append(picked_);
  }
  void TearDown() override {
    Array<Sceno::World*>& worlds = Base<Sceno::World>::instances;
    std::rotate(worlds.begin(), worlds.begin() + 1, worlds.end());
    worlds.setSize(worlds.size() - 1);
    FollowCamera::setCollisionsEnabled(1);
    SimData::simTime = savedTime_;
    scenetest::SceneTest::TearDown();
  }
  // A setting looking straight along the car's heading (heading -90 degrees).
  static void set(FollowCamera& camera, float pitchDegrees, float distance) {
    camera.setHeading(Math::Angle(-kPi / 2.0f));
    camera.setPitch(Math::Angle(pitchDegrees * kDegree));
    camera.setDistance(distance);
  }
  static void step(float dt = SimData::stepTime) { SimData::simTime += dt; }

  PickedRays* picked_ = nullptr;
  float savedTime_ = 0.0f;
};

TEST_F(FollowCameraTest, FirstUpdateJumpsBehindTheCarAndTheOrientationLooksAtIt) {
  FollowCamera camera;
  set(camera, -20.0f, 10.0f);
  camera.setHeightOffset(1.5f, 3.0f);
  const Vector3 car(10.0f, 0.0f, 20.0f);
  camera.update(car, 0.3f, 0, false);
  EXPECT_NEAR(camera.getCurrentHeading(), 0.3f, 1e-6f);
  EXPECT_NEAR(camera.getCurrentPitch(), -20.0f * kDegree, 1e-6f);
  EXPECT_EQ(camera.getCurrentDistance(), 10.0f);
  const Vector3 look = car + Vector3(0.0f, 1.5f, 0.0f);
  EXPECT_NEAR(camera.getTarget().y, 1.5f, 1e-6f);
  const Vector3 eye = camera.getPosition();
  const Vector3 want = look + FollowCamera::dir(0.3f, -20.0f * kDegree) * 10.0f;
  EXPECT_NEAR(eye.x, want.x, 1e-4f);
  EXPECT_NEAR(eye.y, want.y, 1e-4f);
  EXPECT_NEAR(eye.z, want.z, 1e-4f);
  EXPECT_GT(eye.y, look.y);  // a negative pitch looks down from above
  // Without shake the camera looks from the eye at the look-at point.
  camera.applyOrientation(Math::Quaternion());
  Vector3 towards = look - eye;
  towards.normalize();
  const Vector3 d = camera.getDirection();
  EXPECT_NEAR(d.x, towards.x, 1e-5f);
  EXPECT_NEAR(d.y, towards.y, 1e-5f);
  EXPECT_NEAR(d.z, towards.z, 1e-5f);
}

TEST_F(FollowCameraTest, HeadingClosesAtFourTimesItsErrorPerSecondTheShortWay) {
  struct Case {
    const char* what;
    float errorDegrees;
    float dt;         // simulated time since the jump; 0 = the same step
    float wantTurn;   // radians turned by the update
  } cases[] = {
      {"within a tenth of a degree: whole", 0.09f, SimData::stepTime, 0.09f * kDegree},
      {"30 degrees", 30.0f, SimData::stepTime, 4.0f * SimData::stepTime * 30.0f * kDegree},
      {"-30 degrees", -30.0f, 0.05f, -4.0f * 0.05f * 30.0f * kDegree},
      {"350 degrees turns back 10", 350.0f, SimData::stepTime, -4.0f * SimData::stepTime * 10.0f * kDegree},
      {"same step: dt is the step time", 30.0f, 0.0f, 4.0f * SimData::stepTime * 30.0f * kDegree},
  };
  for (const Case& c : cases) {
    FollowCamera camera;
    set(camera, -20.0f, 10.0f);
    camera.update(Vector3(), 0.0f, 0, false);
    step(c.dt);
    camera.update(Vector3(), c.errorDegrees * kDegree, 0, false);
    EXPECT_NEAR(camera.getCurrentHeading(), c.wantTurn, 2e-5f) << c.what;
    step();
  }
}

TEST_F(FollowCameraTest, PitchIsClampedWithCollisionsAndBlendsOverACopyTransition) {
  struct Case {
    const char* what;
    int collisions;
    float pitchDegrees, wantDegrees;
  } cases[] = {
      {"-85 with collisions", 1, -85.0f, -80.0f},
      {"positive with collisions", 1, 10.0f, 0.0f},
      {"inside the range", 1, -30.0f, -30.0f},
      {"-85 without collisions", 0, -85.0f, -85.0f},
  };
  for (const Case& c : cases) {
    FollowCamera::setCollisionsEnabled(c.collisions);
    FollowCamera camera;
    set(camera, c.pitchDegrees, 10.0f);
    camera.update(Vector3(), 0.0f, 0, false);
    EXPECT_NEAR(camera.getCurrentPitch(), c.wantDegrees * kDegree, 1e-6f) << c.what;
    EXPECT_NEAR(camera.getPitch(), c.wantDegrees * kDegree, 1e-6f) << c.what;
  }
  FollowCamera::setCollisionsEnabled(0);

  // From a camera at -60 degrees into one set to -20, over 2 s.
  FollowCamera from, to;
  set(from, -60.0f, 12.0f);
  set(to, -20.0f, 10.0f);
  from.update(Vector3(), 0.0f, 0, false);
  to.copyFrom(from, 2.0f);
  EXPECT_EQ(to.getCurrentDistance(), 12.0f);
  float pitch = -60.0f * kDegree;
  for (int i = 1; i <= 5; ++i) {
    step(0.5f);
    to.update(Vector3(), 0.0f, 0, false);
    const float k = std::min(1.0f, 0.25f * static_cast<float>(i));
    if (i == 5) {
      // Past the end the transition is over: k is 1.
      EXPECT_NEAR(to.getCurrentPitch(), -20.0f * kDegree, 1e-6f);
      continue;
    }
    pitch += (-20.0f * kDegree - pitch) * k;
    EXPECT_NEAR(to.getCurrentPitch(), pitch, 1e-5f) << "after " << i * 0.5f << " s";
  }
}

TEST_F(FollowCameraTest, ObstructionPullsTheCameraInAndItBacksOutSlowly) {
  FollowCamera::setCollisionsEnabled(1);
  const float s = 10.0f;
  const float dt = SimData::stepTime;
  // Each ray runs from 1 m out towards a corner of the frame round the wanted
  // eye, 0.6 m along the side and up axes (D x Y and its cross with D, both
  // cos(pitch) long); c is the cosine between a ray and the view axis.
  const float side = 0.6f * std::cos(20.0f * kDegree);
  const float rayLength = std::sqrt(81.0f + 2.0f * side * side);
  const float c = 9.0f / rayLength;
  struct Case {
    const char* what;
    std::map<int, float> hits;
    float startDistance;
    float want;
  } cases[] = {
      {"nothing in the way", {}, s, s},
      {"a wall across one side pulls in at once", {{0, 4.0f}, {2, 5.0f}}, s, 1.0f + 4.0f * c},
      {"the other pair", {{1, 3.0f}, {3, 6.0f}}, s, 1.0f + 3.0f * c},
      {"one corner pulls in at most 3 s per second", {{0, 2.0f}}, s, s - 3.0f * s * dt},
      {"corners on two sides are no side", {{0, 2.0f}, {3, 2.0f}}, s, s - 3.0f * s * dt},
      {"a near-miss shortens less than the rate", {{1, 8.9f}}, s, 1.0f + 8.9f * c},
      {"cleared, it backs out at most s per second", {}, 4.0f, 4.0f + s * dt},
  };
  for (const Case& k : cases) {
    FollowCamera camera;
    set(camera, -20.0f, s);
    // Far from the car: no rising over it.
    picked_->hits.clear();
    camera.update(Vector3(), 0.0f, 0, false);
    if (k.startDistance != s) {
      // Pulled in by a side wall first.
      picked_->hits = {{0, (k.startDistance - 1.0f) / c}, {2, 9.0f}};
      step();
      camera.update(Vector3(), 0.0f, 0, false);
      ASSERT_NEAR(camera.getCurrentDistance(), k.startDistance, 1e-4f) << k.what;
    }
    picked_->hits = k.hits;
    step();
    camera.update(Vector3(), 0.0f, 0, false);
    EXPECT_NEAR(camera.getCurrentDistance(), k.want, 1e-4f) << k.what;
    const GroupCollisionData& rays = FollowCamera::rays();
    ASSERT_EQ(rays.rayCount, 4) << k.what;
    EXPECT_NEAR(rays.collisionDataList[0].length, rayLength, 1e-4f) << k.what;
  }
  // Without collisions the distance is the setting's at once.
  FollowCamera::setCollisionsEnabled(0);
  FollowCamera camera;
  set(camera, -20.0f, s);
  picked_->hits = {{0, 1.0f}, {2, 1.0f}};
  camera.update(Vector3(), 0.0f, 0, false);
  step();
  camera.update(Vector3(), 0.0f, 0, false);
  EXPECT_EQ(camera.getCurrentDistance(), s);
}

// A wall of the world's own collision geometry: an upright rectangle across
// x at depth z, from height y0 to y1.
CollisionGeometry* wallAt(float z, float x0, float x1, float y0, float y1) {
  TriMesh* mesh = scenetest::stripMesh({{x0, y0, z}, {x0, y1, z}, {x1, y0, z}, {x1, y1, z}});
  auto* g = new CollisionGeometry();
  g->collisionMesh = mesh;
  g->init();
  return g;
}

TEST_F(FollowCameraTest, AWallOfTheWorldBehindTheCarStopsTheCameraInFrontOfIt) {
  FollowCamera::setCollisionsEnabled(1);
  // The setting puts the eye at +z: 10 m out at 20 degrees down, z about 9.4.
  // The wall stops it beyond the 5 m within which it would rise over the car.
  cell(0, 0)->collisionGeometryList.append(own(wallAt(7.0f, -10.0f, 10.0f, -5.0f, 10.0f)));
  FollowCamera camera;
  set(camera, -20.0f, 10.0f);
  camera.update(Vector3(), 0.0f, 0, false);
  step();
  camera.update(Vector3(), 0.0f, 0, false);
  const GroupCollisionData& rays = FollowCamera::rays();
  for (int i = 0; i < 4; ++i) EXPECT_GE(rays.collisionDataList[i].hitDistance, 0.0f) << "ray " << i;
  // Every ray hit, so both sides are blocked: in front of the wall at once.
  const float eyeZ = camera.getPosition().z;
  EXPECT_LT(eyeZ, 7.0f);
  EXPECT_GT(eyeZ, 6.5f);
  const float c = rays.collisionDataList[0].direction.dot(FollowCamera::dir(camera.getCurrentHeading(),
                                                                            camera.getCurrentPitch()));
  // The nearest hit along the view axis: the lower corners, the wall being nearer there.
  float nearest = rays.collisionDataList[0].hitDistance;
  for (int i = 1; i < 4; ++i) nearest = std::min(nearest, rays.collisionDataList[i].hitDistance);
  EXPECT_LT(rays.collisionDataList[1].hitDistance, rays.collisionDataList[0].hitDistance);
  EXPECT_NEAR(camera.getCurrentDistance(), 1.0f + nearest * c, 1e-4f);
}

TEST_F(FollowCameraTest, PressedAgainstTheCarItRisesAndLooksDown) {
  FollowCamera::setCollisionsEnabled(1);
  const float s = 8.0f;
  FollowCamera camera;
  set(camera, -10.0f, s);
  camera.setHeightOffset(1.0f, 3.0f);
  picked_->hits.clear();
  camera.update(Vector3(), 0.0f, 0, false);
  // Pull it in hard behind the car: the previous eye was 8 m out, beyond the
  // 5 m of rising, so this update does not rise.
  picked_->hits = {{0, 1.0f}, {2, 1.0f}};
  step();
  camera.update(Vector3(), 0.0f, 0, false);
  EXPECT_NEAR(camera.getSmoothTarget().y, 1.0f, 1e-6f);
  EXPECT_NEAR(camera.getCurrentPitch(), -10.0f * kDegree, 1e-6f);
  const Vector3 eye = camera.getPosition();
  const float q = std::sqrt(eye.x * eye.x + eye.z * eye.z);
  ASSERT_LT(q, 5.0f);
  // Now within 5 m: the look-at point rises and the pitch drops by f.
  step();
  camera.update(Vector3(), 0.0f, 0, false);
  const float f = 1.0f - q / 5.0f;
  EXPECT_NEAR(camera.getSmoothTarget().y, 1.0f + 2.0f * f, 1e-5f);
  EXPECT_NEAR(camera.getCurrentPitch(), -10.0f * kDegree - f * 45.0f * kDegree, 1e-5f);
  EXPECT_NEAR(camera.getTarget().y, camera.getSmoothTarget().y, 1e-6f);
}

TEST_F(FollowCameraTest, PausedItKeepsItsStateAndRestoringTheFovSnaps) {
  FollowCamera camera;
  set(camera, -20.0f, 10.0f);
  camera.update(Vector3(), 0.0f, 0, false);
  step();
  camera.update(Vector3(5.0f, 0.0f, 0.0f), 1.0f, 1, false);
  const float heading = camera.getCurrentHeading();
  EXPECT_NEAR(heading, 0.0f, 1e-6f);
  EXPECT_EQ(camera.getSmoothTarget().x, 0.0f);
  const Vector3 eye = camera.getPosition();
  const Vector3 want = FollowCamera::dir(heading, -20.0f * kDegree) * 10.0f;
  EXPECT_NEAR(eye.x, want.x, 1e-5f);
  EXPECT_NEAR(eye.z, want.z, 1e-5f);
  // Paused with snap jumps all the same.
  step();
  camera.update(Vector3(5.0f, 0.0f, 0.0f), 1.0f, 1, true);
  EXPECT_NEAR(camera.getCurrentHeading(), 1.0f, 1e-6f);
  EXPECT_EQ(camera.getSmoothTarget().x, 5.0f);
  // After the saved field of view comes back, the next update jumps.
  camera.saveFov();
  camera.restoreFov();
  step();
  camera.update(Vector3(), 2.0f, 0, false);
  EXPECT_NEAR(camera.getCurrentHeading(), 2.0f, 1e-6f);
  // Without smoothing every update jumps.
  camera.setSmoothingEnabled(false);
  step();
  camera.update(Vector3(), -1.0f, 0, false);
  EXPECT_NEAR(camera.getCurrentHeading(), -1.0f, 1e-6f);
}

}  // namespace
