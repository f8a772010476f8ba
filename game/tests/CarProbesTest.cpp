// The car's probe rays: counts by box, speed and car kind, where they start
// and how far they reach, the rotating stagger, the four diagonals and the
// group's box; a car driven at a wall of the street circuit stops against it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/WorldGround.h"
#include "game/tests/CarFixture.h"
#include "game/tests/StreetCircuitWorld.h"
#include "lib/Lumo/Collision.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/input/InputFunctions.h"

namespace {

using Math::Vector3;

// Absolute, so it is tightest on the largest numbers: the huge box's diagonal is about 113 long,
// where neighbouring floats lie 7.6e-6 apart, which leaves under three float steps. A much bigger
// box in the table could fail on rounding alone.
constexpr float kTolerance = 2e-5f;

void expectNear(const Vector3& got, const Vector3& want, const char* what, int ray) {
  EXPECT_NEAR(got.x, want.x, kTolerance) << what << " of ray " << ray;
  EXPECT_NEAR(got.y, want.y, kTolerance) << what << " of ray " << ray;
  EXPECT_NEAR(got.z, want.z, kTolerance) << what << " of ray " << ray;
}

// The ray count depends on box, field size and velocity together, so a test sets all three through
// these helpers before it calls collideWithWorld.
class CarProbesTest : public cartest::CarFixture {
 protected:
  // A car without simulation at rest at the origin's height, its box of the
  // half extents, heading +x (its side axis +z).
  Car& boxCar(const Vector3& half, bool autoDriver) {
    Car& c = car(Vector3(0.0f, 1.2f, 0.0f), false, !autoDriver);
    c.getRigidBody()->box.setHalfExtents(half);
    return c;
  }
  void moving(Car& c, const Vector3& v) { c.getRigidBody()->velocity.set(v); }
  // A field of `n` cars in the standings.
  void field(Car& c, int n) { Car::initStandings(rt::vector<Car*>(static_cast<std::size_t>(n), &c)); }
};

TEST_F(CarProbesTest, RaysByBoxSpeedAndCarKind) {
  // Two step times show that the reach follows the step: at 20 m/s a player car's front rays are
  // 0.633 long with the fast step and 0.833 with the slow one.
  const float slow = 1.0f / 120.0f, fast = 1.0f / 300.0f;
  struct Case {
    const char* what;
    Vector3 half;
    Vector3 velocity;
    bool autoDriver;
    int cars;  // in the standings
    float stepTime;
    int front, sides;
  };
  // Inside this test the name hides the fixture's car(), so cars are made through boxCar.
  const Vector3 car(2.2f, 0.6f, 0.9f);
  // Counts are cut to whole rays: 1.8 / 0.3 gives 6, 4.4 / 1.5 = 2.93 gives 2. The huge box would
  // ask for 266 and 53 and gets the limits. A velocity of (20, 0, 1.5) has a side share of 1.5 /
  // 20.06 = 0.075, under the 0.1 a face needs.
  const Case cases[] = {
      {"at rest: the diagonals alone", car, {0, 0, 0}, false, 1, slow, 0, 0},
      {"straight ahead: 1.8 / 0.3 front rays", car, {20, 0, 0}, false, 1, fast, 6, 0},
      {"backwards: on the rear face", car, {-20, 0, 0}, false, 1, slow, 6, 0},
      {"sideways to +side: 4.4 / 1.5 side rays", car, {0, 0, 10}, false, 1, slow, 0, 2},
      {"sideways to -side", car, {0, 0, -10}, false, 1, slow, 0, 2},
      {"at 45 degrees: both faces", car, {10, 0, 10}, false, 1, slow, 6, 2},
      {"a side share below 0.1 leads no face", car, {20, 0, 1.5f}, false, 1, slow, 6, 0},
      {"a computer car among 3: spacing 0.4, period 4", car, {20, 0, 0}, true, 3, slow, 1, 0},
      {"a computer car among 8: spacing 1.0666667, none", car, {20, 0, 20}, true, 8, slow, 0, 0},
      {"a huge box: at most 16 and 32", {40, 1, 40}, {10, 0, 10}, false, 1, slow, 16, 32},
      {"faster than the box is long: the length caps", car, {400, 0, 0}, false, 1, slow, 6, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SimData::stepTime = k.stepTime;
    Car& c = boxCar(k.half, k.autoDriver);
    // One car fills every place of the standings, as only their size matters here.
    field(c, k.cars);
    moving(c, k.velocity);
    c.collideWithWorld();
    const GroupCollisionData& group = MovableBody::worldRays();
    // The list holds front rays first, then side rays, then the four diagonals. A wrong count must
    // end the test here, since the indices below are built on that order.
    ASSERT_EQ(group.rayCount, k.front + k.sides + 4);

    const Math::OrientedBox& box = c.getBounds();
    const Vector3 centre = box.worldCentre;
    const Vector3& h = k.half;
    const float speed = k.velocity.length();
    // The shares of the speed along the car's own axes, which are the world's x and z here. At
    // rest they are set to 0, as 0 / 0 would give NaN.
    const float a = speed > 0.0f ? k.velocity.x / speed : 0.0f, b = speed > 0.0f ? k.velocity.z / speed : 0.0f;
    // The number of calls after which the stagger repeats. A ray has to reach as far as the car
    // travels in that many steps, because the same spot is not probed again sooner.
    const float p = k.autoDriver ? 4.0f : 2.0f;
    // Travel over one period plus half a metre, capped at the box's length. The computer car among
    // 3 gets 20 / 120 * 4 + 0.5 = 1.167; at 400 m/s the sum is 7.17 and the cap of 4.4 applies.
    const float frontLength = std::min(std::abs(a) * speed * k.stepTime * p + 0.5f, 2.0f * h.x);
    const float sideLength = std::min(std::abs(b) * speed * k.stepTime * p + 0.5f, 2.0f * h.z);
    for (int i = 0; i < k.front; ++i) {
      const CollisionData& ray = group.collisionDataList[i];
      // Six rays cut the width of 1.8 into seven gaps of 0.257, so none starts on a corner.
      const float gap = 2.0f * h.z / static_cast<float>(k.front + 1);
      // Rays start on the bottom edge, a millimetre inside the leading face, and aim at the
      // centre. There is no stagger term, because a car's first call has a shift of zero.
      const Vector3 start(centre.x + (a > 0.0f ? h.x - 0.001f : -h.x + 0.001f), centre.y - h.y,
                          centre.z - h.z + static_cast<float>(i + 1) * gap);
      expectNear(ray.origin, start, "start", i);
      expectNear(ray.direction, (centre - start) / (centre - start).length(), "direction", i);
      EXPECT_NEAR(ray.length, frontLength, kTolerance) << "ray " << i;
      EXPECT_EQ(ray.hitDistance, -1.0f);
    }
    for (int i = 0; i < k.sides; ++i) {
      const CollisionData& ray = group.collisionDataList[k.front + i];
      const float gap = 2.0f * h.x / static_cast<float>(k.sides + 1);
      const Vector3 start(centre.x - h.x + static_cast<float>(i + 1) * gap, centre.y - h.y,
                          centre.z + (b > 0.0f ? h.z - 0.001f : -h.z + 0.001f));
      expectNear(ray.origin, start, "start", k.front + i);
      EXPECT_NEAR(ray.length, sideLength, kTolerance) << "ray " << k.front + i;
    }
    // The diagonals, each from a bottom corner to the opposite top one.
    const float diagonal = std::sqrt(4.0f * h.z * h.z + 4.0f * h.y * h.y + 4.0f * h.x * h.x);
    // The signs of x and z for each bottom corner, in the order in which the diagonals must
    // appear.
    const float corners[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    for (int d = 0; d < 4; ++d) {
      const int i = k.front + k.sides + d;
      const CollisionData& ray = group.collisionDataList[i];
      const Vector3 from = centre + Vector3(corners[d][0] * h.x, -h.y, corners[d][1] * h.z);
      expectNear(ray.origin, from, "start", i);
      // Mirroring a corner through the centre gives the opposite one: an offset of (2.2, -0.6,
      // -0.9) becomes (-2.2, 0.6, 0.9).
      expectNear(ray.origin + ray.direction * ray.length, centre * 2.0f - from, "end", i);
      EXPECT_NEAR(ray.length, diagonal, kTolerance);
    }
    // The group's box holds every ray.
    for (int i = 0; i < group.rayCount; ++i)
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_LE(group.bbox.min[axis], group.collisionDataList[i].bbox.min[axis]);
        EXPECT_GE(group.bbox.max[axis], group.collisionDataList[i].bbox.max[axis]);
      }
  }
}

TEST_F(CarProbesTest, TheStaggerShiftsTheRaysCallByCallAndAResetStartsItAgain) {
  struct Case {
    const char* what;
    bool autoDriver;
    int cars;
    Vector3 velocity;
    std::vector<float> shares;  // of the spacing, call by call
  };
  const Case cases[] = {
      {"a player car alternates", false, 1, {20, 0, 0}, {0.0f, 0.5f, 0.0f, 0.5f}},
      {"a computer car cycles through four", true, 3, {20, 0, 0}, {0.0f, 0.5f, 0.25f, 0.75f, 0.0f}},
      {"backwards the shift goes the other way", false, 1, {-20, 0, 0}, {0.0f, -0.5f, 0.0f}},
  };
  const Vector3 half(2.2f, 0.6f, 0.9f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car& c = boxCar(half, k.autoDriver);
    field(c, k.cars);
    moving(c, k.velocity);
    const GroupCollisionData& group = MovableBody::worldRays();
    // Each call runs the probes once and so moves the stagger on. The result solves the start
    // formula for the shift, in gaps. It needs at least one front ray: without any, record 0 is a
    // diagonal and the result is -1.
    auto firstShift = [&] {
      c.collideWithWorld();
      const int n = group.rayCount - 4;
      const float gap = 2.0f * half.z / static_cast<float>(n + 1);
      return (group.collisionDataList[0].origin.z - c.getBounds().worldCentre.z + half.z - gap) / gap;
    };
    for (std::size_t i = 0; i < k.shares.size(); ++i) EXPECT_NEAR(firstShift(), k.shares[i], 1e-5f) << "call " << i;
    // The player car's four calls complete two cycles, so this fifth one leaves the stagger off
    // its start and gives the reset something to undo.
    c.collideWithWorld();
    c.reset(0);
    EXPECT_EQ(c.staggerIndex, 0);
    EXPECT_NEAR(firstShift(), 0.0f, 1e-5f) << "after the reset";
  }
}

TEST_F(CarProbesTest, TheRecordsAreReusedAndNeverShrink) {
  Car& c = boxCar(Vector3(40.0f, 1.0f, 40.0f), false);
  field(c, 1);
  moving(c, Vector3(10.0f, 0.0f, 10.0f));
  c.collideWithWorld();
  const GroupCollisionData& group = MovableBody::worldRays();
  ASSERT_EQ(group.rayCount, Car::kMaxFrontRays + Car::kMaxSideRays + 4);
  const CollisionData* records = &group.collisionDataList[0];
  moving(c, Vector3());
  c.collideWithWorld();
  EXPECT_EQ(group.rayCount, 4);
  // The list's size is storage, not the number of live rays; readers must stop at rayCount,
  // because records beyond it are left from earlier calls.
  EXPECT_GE(group.collisionDataList.size(), Car::kMaxFrontRays + Car::kMaxSideRays + 4);
  EXPECT_EQ(&group.collisionDataList[0], records);
}

// Across the first straight of the circuit (along +x at z = -130) a car
// faces the low-z wall, 7.5 m from the middle of the road, and drives at it:
// fast from a flying start with full throttle, and at a crawl from rest.
TEST_F(CarProbesTest, ACarDrivenAtAWallStopsAgainstItAndNeverPassesThrough) {
  const cartest::StreetCircuitWorld world;
  const float roadY = world.roadY();
  const float wallZ = world.lowWallZ();
  WorldGround ground;

  struct Case {
    const char* what;
    float speed;     // at the start, m/s
    float throttle;  // held all along
    float impactAtLeast;
  };
  const Case cases[] = {
      {"at racing speed", 30.0f, 1.0f, 20.0f},
      {"at a crawl", 0.0f, 0.25f, 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The address difference is the case's index, so the second car starts 40 m along the wall
    // from the first. It works only while k is a reference into the array.
    const Vector3 start(40.0f * static_cast<float>(&k - cases), roadY + 0.8f, -124.0f);
    Car& c = car(start);
    c.setActive(true);
    field(c, 1);
    // Facing -z.
    Math::Matrix4 facing = Math::Matrix4::identity;
    // A quarter turn whose sign is found by trying it on the forward axis, so the test does not
    // rely on the rotation's handedness.
    facing.setRotationY(Math::Angle(1.5707964f));
    Vector3 ahead(1.0f, 0.0f, 0.0f);
    facing.transformVector(ahead);
    if (ahead.z > 0.0f) facing.setRotationY(Math::Angle(-1.5707964f));
    c.carSim->ground = &ground;
    c.carSim->setTransform(start, facing);
    c.carSim->reset();
    // Set after the simulation's reset, so that nothing the reset does to the motion can cancel
    // the flying start.
    c.getRigidBody()->setVelocity(Vector3(0.0f, 0.0f, -k.speed));
    // Rolling with it.
    for (Wheel& w : c.carSim->wheels) w.omega = k.speed / w.r;
    pad.set(UI_CAR_THROTTLE, k.throttle);
    float nearest = 1.0e9f, impact = 0.0f;
    bool touched = false;
    Vector3 second;  // where it was a second before the end
    // 240 frames are eight seconds at 30 frames a second; frame 210 lies one second before the
    // end.
    for (int f = 0; f < 30 * 8; ++f) {
      if (f == 30 * 7) second = c.getPosition();
      cartest::runFrame(4, pad, [&] {
        // The lowest z of the box's corners: how near the nose is to the wall.
        const Math::OrientedBox& box = c.getBounds();
        float low = 1.0e9f;
        // The bits of i choose the sign on each axis: 5, binary 101, is plus, minus, plus.
        for (int i = 0; i < 8; ++i) {
          Vector3 corner = box.worldCentre;
          for (int axis = 0; axis < 3; ++axis)
            corner += box.worldAxes[axis] * (box.worldHalfExtents[axis] * ((i >> axis) & 1 ? 1.0f : -1.0f));
          low = std::min(low, corner.z);
        }
        nearest = std::min(nearest, low);
        // The speed is taken just before contact, within 0.3 m of the wall, since the collision
        // itself takes it away.
        if (!touched && low < wallZ + 0.3f) {
          touched = true;
          impact = c.getRigidBody()->velocity.value.length();
        }
        // This checks the car's position, the limit on nearest its nose. A failure here leaves
        // only the lambda, so the frame loop goes on.
        ASSERT_GT(c.getPosition().z, wallZ) << "through the wall at step " << SimData::stepCounter;
      });
    }
    EXPECT_TRUE(touched);
    EXPECT_GE(impact, k.impactAtLeast) << "the speed it hit the wall at";
    EXPECT_GT(nearest, wallZ - 0.3f) << "how far the nose went into the wall";
    // Pressed against the wall, it stays there.
    EXPECT_LT((c.getPosition() - second).length(), 0.05f);
    // With its nose on the wall the car's position is about half a length away; the extra metre
    // allows for some rebound but not for a car that has driven off.
    EXPECT_LT(c.getPosition().z, wallZ + Car::kHalfExtents.x + 1.0f);
    // The pad outlives the case, so the throttle is released before the next car is set up.
    pad.set(UI_CAR_THROTTLE, 0.0f);
  }
}

}  // namespace
