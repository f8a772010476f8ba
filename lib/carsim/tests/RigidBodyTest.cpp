// The rigid body: poses, the integrator against hand-computed steps,
// impulses, reset, the mass-property checks and a reproducible state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"

namespace {

using Math::Matrix3;
using Math::Matrix4;
using Math::Vector3;

// The tests' own copy of the step length. integrate() takes no argument and steps by
// SimData::stepTime, so the hand-computed values below hold only while the two are equal; the
// golden-state test asserts the same rate.
constexpr float kDt = 1.0f / 120.0f;

Matrix3 diagonal(float x, float y, float z) { return Matrix3(x, 0, 0, 0, y, 0, 0, 0, z); }

// A body of the given mass and diagonal inertia at the origin, at rest.
RigidBody makeBody(float mass = 1.0f, const Matrix3& inertia = Matrix3::identity) {
  // The force and torque accumulators start at zero, without the weight. A test that calls
  // integrate() straight away therefore sees no fall in its first step; clearForces() is what puts
  // gravity in.
  RigidBody body;
  body.setMassProperties(inertia, mass);
  body.setHomePose(Vector3(), Matrix4::identity);
  return body;
}

// Compares each component by itself, so the tolerance bounds the error per axis and not the length
// of the difference.
void expectNear(const Vector3& a, const Vector3& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(RigidBody, ConstructionIsAtRestAtTheOrigin) {
  RigidBody body;
  EXPECT_EQ(body.position, Vector3());
  EXPECT_EQ(body.orientation, Matrix3::identity);
  EXPECT_EQ(body.quaternion, Math::Quaternion());
  EXPECT_EQ(body.spin, Math::Quaternion());
  EXPECT_EQ(body.transform, Matrix4::identity);
  // kStale marks a cached length or unit that has not been worked out; the getters fill it in on
  // first use.
  EXPECT_EQ(body.velocity.length, CachedVector::kStale);
  EXPECT_EQ(body.velocity.unit.x, CachedVector::kStale);
  // A bare body has no speed cap. By the time makeBody() has set the mass and the home pose the
  // cap is on, which is why the speed cap test must switch it off for its unlimited case.
  EXPECT_EQ(body.speedLimitEnabled, 0);
}

TEST(RigidBody, ThePoseTakesTheOrientationAndMapsBothWays) {
  RigidBody body = makeBody();
  Matrix4 rotation = Matrix4::identity;
  // Three different angles, one of them negative, so that a transposed matrix or two swapped axes
  // cannot pass by symmetry.
  rotation.setRotationXYZ(0.3f, -1.1f, 0.7f);
  const Vector3 position(10.0f, 2.0f, -5.0f);
  body.setVelocity(Vector3(1.0f, 2.0f, 3.0f));
  body.setPose(position, rotation);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(body.orientation(r, c), rotation(r, c), 1e-6f) << r << "," << c;
  // The velocity stays; the transform and the box follow.
  EXPECT_EQ(body.velocity.value, Vector3(1.0f, 2.0f, 3.0f));
  // The transform keeps the translation in its fourth column, rows 0 to 2.
  EXPECT_EQ(Vector3(body.transform(0, 3), body.transform(1, 3), body.transform(2, 3)), position);
  expectNear(body.box.worldCentre, position, 1e-6f, "box centre");
  // Body x (forward) in the world is the block's first column.
  Vector3 forward(1.0f, 0.0f, 0.0f);
  // transformVector() rotates its argument in place, so forward holds the expected world direction
  // from here on.
  rotation.transformVector(forward);
  expectNear(body.bodyToWorldVector(Vector3(1.0f, 0.0f, 0.0f)), forward, 1e-6f, "forward");
  const Vector3 p(0.5f, -2.0f, 4.0f);
  // Points take the translation into account and vectors do not, so each pair of mappings needs
  // its own round trip.
  expectNear(body.worldToBodyPoint(body.bodyToWorldPoint(p)), p, 1e-5f, "point round trip");
  expectNear(body.worldToBodyVector(body.bodyToWorldVector(p)), p, 1e-5f, "vector round trip");
  // setPosition() must refresh the transform as well; otherwise bodies moved without a new
  // rotation would keep mapping points from the old place.
  body.setPosition(Vector3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(body.transform(1, 3), 1.0f);
}

TEST(RigidBody, GravityAloneIsExplicitEuler) {
  RigidBody body = makeBody(1480.0f, diagonal(590.0f, 1950.0f, 1730.0f));
  body.clearForces();
  // clearForces() leaves the weight in the accumulator, not zero: 9.81 x 1480 = 14518.8 N
  // downwards.
  EXPECT_EQ(body.force, Vector3(0.0f, -9.81f * 1480.0f, 0.0f));
  body.integrate();
  // The position moves with the velocity the step began with.
  EXPECT_EQ(body.position, Vector3());
  // One step of fall gains 9.81 / 120 = 0.08175 m/s, whatever the mass.
  EXPECT_FLOAT_EQ(body.velocity.value.y, -9.81f / 120.0f);
  EXPECT_FLOAT_EQ(body.momentum.y, -9.81f * 1480.0f / 120.0f);
  // The weight is set here, not added to what the last step left: were it added, the second step
  // would gain more than the first and the velocity below would not be exactly twice 0.08175.
  body.clearForces();
  body.integrate();
  // The second step moves by the velocity of the first, 0.08175 / 120 = 0.00068 m. An integrator
  // that updated the velocity first would already have moved in step one.
  EXPECT_FLOAT_EQ(body.position.y, -9.81f / 120.0f / 120.0f);
  EXPECT_FLOAT_EQ(body.velocity.value.y, -2.0f * 9.81f / 120.0f);
  EXPECT_EQ(body.orientation, Matrix3::identity);
}

TEST(RigidBody, TheSpeedCapKeepsTheDirectionAndTheMomentum) {
  struct Case {
    bool limited;
    float speed;
  };
  for (Case c : {Case{true, RigidBody::kSpeedLimit}, Case{false, 140.0f}}) {
    RigidBody body = makeBody(2.0f);
    if (!c.limited) body.speedLimitEnabled = 0;
    // The length is sqrt(84² + 112²) = sqrt(19600) = 140, and dividing by it gives the direction
    // (0.6, 0, 0.8) expected below.
    body.setVelocity(Vector3(84.0f, 0.0f, 112.0f));  // 140 m/s
    body.integrate();
    EXPECT_FLOAT_EQ(body.velocity.getLength(), c.speed) << c.limited;
    expectNear(body.velocity.getUnit(), Vector3(0.6f, 0.0f, 0.8f), 1e-6f, "direction");
    // The momentum is cut down together with the velocity, so that mass times velocity still
    // equals it after the cap.
    EXPECT_FLOAT_EQ(body.momentum.length(), 2.0f * c.speed);
    // The cap takes effect before the position moves: the distance covered matches the capped
    // velocity, not the 84 m/s the step began with. Unlimited, x is 84 / 120 = 0.7 m.
    EXPECT_FLOAT_EQ(body.position.x, body.velocity.value.x * kDt);
  }
}

TEST(RigidBody, TheSpinUsesThePreviousAngularVelocity) {
  RigidBody body = makeBody();
  body.setAngularVelocity(Vector3(0.0f, 2.0f, 0.0f));
  body.integrate();
  // q = normalise((0, 0, 0, 1) + 0.5 (0, 2, 0, 0) dt): a turn of 2 atan(dt) about y.
  const float angle = 2.0f * std::atan(kDt);
  // Before normalising, the quaternion is (0, 1/120, 0, 1). It holds half the turn, so y and w are
  // the sine and cosine of atan(1/120), very slightly less than the 1/120 rad of an exact
  // rotation.
  EXPECT_FLOAT_EQ(body.quaternion.y, std::sin(angle / 2.0f));
  EXPECT_FLOAT_EQ(body.quaternion.w, std::cos(angle / 2.0f));
  // By the right-hand rule a positive turn about y carries x towards -z, hence the minus sign on
  // the sine.
  expectNear(body.bodyToWorldVector(Vector3(1.0f, 0.0f, 0.0f)), Vector3(std::cos(angle), 0.0f, -std::sin(angle)),
             1e-6f, "forward turned about y");
  // No torque: the angular velocity stays.
  expectNear(body.angularVelocity.value, Vector3(0.0f, 2.0f, 0.0f), 1e-5f, "angular velocity");
  // The spin the step used, from the orientation it began with.
  EXPECT_EQ(body.spin, Math::Quaternion(0.0f, 1.0f, 0.0f, 0.0f));
}

// A torque about each axis: the first step gives w = T dt / I with the
// orientation unchanged; the second turns the body about that axis by the
// right-hand rule.
TEST(RigidBody, ATorquePerAxis) {
  struct Case {
    Vector3 torque;
    Vector3 angularVelocity;  // after the first step
    Vector3 axis;             // a body axis that turns ...
    Vector3 toward;           // ... toward this world axis
  };
  // Three different powers of two: the reciprocals 0.5, 0.25 and 0.125 are exact in a float, which
  // permits the exact comparisons below, and a mixed-up axis gives a different number.
  const Matrix3 inertia = diagonal(2.0f, 4.0f, 8.0f);
  const Case cases[] = {
      {{24.0f, 0, 0}, {24.0f * kDt * 0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 24.0f, 0}, {0, 24.0f * kDt * 0.25f, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 24.0f}, {0, 0, 24.0f * kDt * 0.125f}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    RigidBody body = makeBody(3.0f, inertia);
    // A zero force adds no torque, however far from the centre it acts; the torque under test is
    // then written directly.
    body.addForceAtPoint(Vector3(), Vector3(5.0f, 5.0f, 5.0f));
    body.torque = c.torque;
    // The torque of 24 gives 12, 6 or 3 rad/s² about x, y or z.
    EXPECT_EQ(body.getAngularAcceleration(), Vector3(c.torque.x * 0.5f, c.torque.y * 0.25f, c.torque.z * 0.125f));
    body.integrate();
    EXPECT_EQ(body.angularVelocity.value, c.angularVelocity);
    EXPECT_EQ(body.angularMomentum, c.torque * kDt);
    // The turn in a step uses the angular velocity from before it, which was zero, so the first
    // step changes the rotation rate only.
    EXPECT_EQ(body.orientation, Matrix3::identity);
    // With no torque left, the second step turns by the first step's result alone, for example 12
    // / 120 = 0.1 rad/s about x.
    body.torque = Vector3();
    body.integrate();
    const Vector3 turned = body.bodyToWorldVector(c.axis);
    // Only the sign is checked, since the turn is tiny: about 0.1 / 120 = 0.0008 rad for the x
    // axis.
    EXPECT_GT(turned.dot(c.toward), 0.0f) << c.torque.x << " " << c.torque.y << " " << c.torque.z;
    EXPECT_NEAR(turned.length(), 1.0f, 1e-6f);
  }
}

TEST(RigidBody, ForcesAccumulateInTheWorld) {
  RigidBody body = makeBody(2.0f);
  Matrix4 yaw = Matrix4::identity;
  yaw.setRotationY(1.5707964f);
  // The body stands away from the origin so that the lever arm must be taken from its position:
  // the point (2, 0, 0) is 1 m from the centre, not 2.
  body.setPose(Vector3(1.0f, 0.0f, 0.0f), yaw);
  body.addForce(Vector3(1.0f, 0.0f, 0.0f));
  body.addForceAtPoint(Vector3(0.0f, 0.0f, 3.0f), Vector3(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(body.force, Vector3(1.0f, 0.0f, 3.0f));
  EXPECT_EQ(body.torque, Vector3(0.0f, -3.0f, 0.0f));  // (1, 0, 0) x (0, 0, 3)
  // Zeroed by hand because clearForces() would bring the weight back and spoil the exact sums that
  // follow.
  body.force = body.torque = Vector3();
  // Body forward is world -z after a quarter turn about y.
  body.addBodyForce(Vector3(4.0f, 0.0f, 0.0f));
  expectNear(body.force, Vector3(0.0f, 0.0f, -4.0f), 1e-6f, "body force");
  body.addBodyForceAtBodyPoint(Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
  // Up at one metre ahead (world (1, 0, -1)): torque (0, 0, -1) x (0, 1, 0).
  expectNear(body.torque, Vector3(1.0f, 0.0f, 0.0f), 1e-6f, "body torque");
  // The two body forces add up to (0, 1, -4), divided by the mass of 2. No gravity appears, as it
  // enters through the accumulator and not through this getter.
  expectNear(body.getAcceleration(), Vector3(0.0f, 0.5f, -2.0f), 1e-6f, "acceleration");
}

TEST(RigidBody, ImpulsesMoveMomentaAndVelocities) {
  RigidBody body = makeBody(4.0f, diagonal(2.0f, 5.0f, 10.0f));
  // Applied at the centre, the impulse has no lever arm: the velocity changes by 8 / 4 = 2 at
  // once, without an integrate(), and no rotation starts.
  body.applyImpulse(Vector3(0.0f, 0.0f, 8.0f), Vector3());
  EXPECT_EQ(body.velocity.value, Vector3(0.0f, 0.0f, 2.0f));
  EXPECT_EQ(body.angularVelocity.value, Vector3());
  body.applyImpulse(Vector3(0.0f, 0.0f, 10.0f), Vector3(1.0f, 0.0f, 0.0f));
  // L += (1, 0, 0) x (0, 0, 10) = (0, -10, 0); w = L / Iyy.
  EXPECT_EQ(body.velocity.value, Vector3(0.0f, 0.0f, 4.5f));
  // The inertia about y is 5, so an angular momentum of -10 gives -2 rad/s. The first impulse
  // stays in the linear part: 2 + 10 / 4 = 4.5.
  expectNear(body.angularVelocity.value, Vector3(0.0f, -2.0f, 0.0f), 1e-6f, "angular velocity");
  expectNear(body.angularMomentum, Vector3(0.0f, -10.0f, 0.0f), 1e-5f, "angular momentum");
  // The point one metre ahead moves with v + w x r.
  expectNear(body.getPointVelocity(Vector3(1.0f, 0.0f, 0.0f)), Vector3(0.0f, 0.0f, 6.5f), 1e-6f, "point");
}

TEST(RigidBody, ContactImpulseWithRestitutionAndTheSlowTest) {
  struct Case {
    const char* what;
    Vector3 bodyVelocity;
    Vector3 pointOffset;
    Vector3 relative;
    // Equal to the approach speed along the normal where the two bodies approach. The zero and
    // separating rows still pass 2 here and expect no impulse, so the direction of the relative
    // velocity decides whether there is one.
    float closing;
    Vector3 impulse;
    // The expected return value. It is false if the closing speed is high, or if the body itself
    // rises, falls fast or slides fast; the impulse is the same either way.
    bool slow;
  };
  // Mass 2, Izz 4: at one metre ahead along x, k = 1/2 + 1/4 for a normal along y.
  const Case cases[] = {
      {"zero relative velocity", {0, -1, 0}, {}, {}, 2.0f, {}, true},
      {"at the centre", {0, -1, 0}, {}, {0, -2, 0}, 2.0f, {0, 2.0f * 1.05f / 0.5f, 0}, true},
      {"off the centre", {0, -1, 0}, {1, 0, 0}, {0, -2, 0}, 2.0f, {0, 2.0f * 1.05f / 0.75f, 0}, true},
      {"separating", {0, -1, 0}, {}, {0, 2, 0}, 2.0f, {}, true},
      {"fast closing", {0, -1, 0}, {}, {0, -5, 0}, 5.0f, {0, 5.0f * 1.05f / 0.5f, 0}, false},
      {"rising body", {0, 1, 0}, {}, {0, -1, 0}, 1.0f, {0, 1.0f * 1.05f / 0.5f, 0}, false},
      {"falling fast", {0, -3, 0}, {}, {0, -1, 0}, 1.0f, {0, 1.0f * 1.05f / 0.5f, 0}, false},
      {"sliding fast", {4, -1, 0}, {}, {0, -1, 0}, 1.0f, {0, 1.0f * 1.05f / 0.5f, 0}, false},
  };
  for (const Case& c : cases) {
    RigidBody body = makeBody(2.0f, diagonal(1.0f, 1.0f, 4.0f));
    body.setVelocity(c.bodyVelocity);
    // Filled with nines so that a row expecting zero fails unless the call really writes the
    // impulse.
    Vector3 impulse(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(body.computeContactImpulse(c.pointOffset, Vector3(0, 1, 0), c.relative, c.closing, impulse), c.slow)
        << c.what;
    // The factor 1.05 adds a little bounce to a full stop: at the centre 2 x 1.05 / 0.5 = 4.2, and
    // one metre out, where the body also gives way by turning, 2 x 1.05 / 0.75 = 2.8.
    EXPECT_FLOAT_EQ(impulse.y, c.impulse.y) << c.what;
    EXPECT_EQ(impulse.x, 0.0f) << c.what;
  }
  // getStoppingImpulse() works out the point's velocity from the body's own motion, so both
  // velocities are set. Its result carries no 1.05: 2 / 0.75 = 2.667 just stops the point.
  RigidBody body = makeBody(2.0f, diagonal(1.0f, 1.0f, 4.0f));
  body.setVelocity(Vector3(0.0f, -3.0f, 0.0f));
  body.setAngularVelocity(Vector3(0.0f, 0.0f, 1.0f));
  // v + w x r = (0, -3, 0) + (0, 1, 0) = (0, -2, 0).
  EXPECT_FLOAT_EQ(body.getStoppingImpulse(Vector3(1.0f, 0.0f, 0.0f), Vector3(0, 1, 0)), 2.0f / 0.75f);
}

TEST(RigidBody, ResetReturnsHomeAtRest) {
  RigidBody body = makeBody(10.0f);
  Matrix4 home = Matrix4::identity;
  home.setRotationZ(0.4f);
  // Replaces the home pose given by makeBody(); reset() goes to the latest one.
  body.setHomePose(Vector3(3.0f, 4.0f, 5.0f), home);
  body.setVelocity(Vector3(1.0f, 2.0f, 3.0f));
  body.setAngularVelocity(Vector3(0.1f, 0.2f, 0.3f));
  for (int i = 0; i < 10; ++i) {
    body.clearForces();
    // The push acts off the centre, so after ten steps the position, orientation, momenta and both
    // velocities have all left their home values.
    body.addForceAtPoint(Vector3(50.0f, 0.0f, 0.0f), Vector3(3.0f, 5.0f, 5.0f));
    body.integrate();
  }
  body.reset();
  EXPECT_EQ(body.position, Vector3(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(body.velocity.value, Vector3());
  EXPECT_EQ(body.angularVelocity.value, Vector3());
  EXPECT_EQ(body.momentum, Vector3());
  // The accumulator holds gravity alone, as after every step: the first step
  // after a reset falls as every later one does.
  EXPECT_EQ(body.force, Vector3(0.0f, -RigidBody::gravity * 10.0f, 0.0f));
  EXPECT_EQ(body.torque, Vector3());
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(body.orientation(r, c), home(r, c), 1e-6f);
  // Integrated without clearForces() on purpose: the weight must already be there, giving -9.81 /
  // 120 = -0.08175 m/s.
  body.integrate();
  EXPECT_NEAR(body.velocity.value.y, -RigidBody::gravity * SimData::stepTime, 1e-6f);
  // Nothing of the 50 N push along x may survive the reset.
  EXPECT_EQ(body.velocity.value.x, 0.0f);
}

TEST(RigidBody, TheCachesAreComputedOncePerWrite) {
  RigidBody body = makeBody();
  body.setVelocity(Vector3(3.0f, 4.0f, 0.0f));
  EXPECT_EQ(body.velocity.getLength(), 5.0f);
  // Changing the value behind the cache's back shows that it is not recomputed.
  body.velocity.value = Vector3(30.0f, 40.0f, 0.0f);
  EXPECT_EQ(body.velocity.getLength(), 5.0f);
  // The unit vector is the current value divided by the cached length, (30, 40, 0) / 5, and so not
  // of length one. Code that changes the velocity has to go through setVelocity(), which marks
  // both caches stale.
  EXPECT_EQ(body.velocity.getUnit(), Vector3(6.0f, 8.0f, 0.0f));
  body.setVelocity(Vector3(0.0f, 0.0f, 2.0f));
  EXPECT_EQ(body.velocity.length, CachedVector::kStale);
  EXPECT_EQ(body.velocity.getUnit(), Vector3(0.0f, 0.0f, 1.0f));
  body.setVelocity(Vector3());
  // A zero vector has no direction; its unit is zero instead of the result of a division by zero.
  EXPECT_EQ(body.velocity.getUnit(), Vector3());
}

TEST(RigidBody, ImpossibleMassPropertiesStopTheProgram) {
  struct Case {
    float mass;
    Matrix3 inertia;
    // Text the error message must contain. The space after the mass ends the number, so that "mass
    // 0 " cannot match a mass such as 0.5.
    const char* shown;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN compares false with everything, so a plain test for mass <= 0 would let it through. The
  // last inertia has a positive diagonal but the determinant 1 x 1 - 1 x 1 = 0, and so no inverse.
  const Case cases[] = {
      {0.0f, Matrix3::identity, "mass 0 "},
      {-5.0f, Matrix3::identity, "mass -5 "},
      {nan, Matrix3::identity, "mass nan "},
      {inf, Matrix3::identity, "mass inf "},
      {1.0f, diagonal(0.0f, 1.0f, 1.0f), "[[0 0 0]"},
      {1.0f, diagonal(1.0f, -2.0f, 1.0f), "[0 -2 0]"},
      {1.0f, diagonal(1.0f, 1.0f, inf), "[0 0 inf]"},
      {1.0f, Matrix3(1, 1, 0, 1, 1, 0, 0, 0, 1), "[[1 1 0] [1 1 0]"},
  };
  for (const Case& c : cases) {
    // EXPECT_EXIT runs the block in a child process, so the halt ends only that process, and then
    // checks its exit status and its error output.
    EXPECT_EXIT(
        {
          RigidBody body;
          body.setMassProperties(c.inertia, c.mass);
        },
        testing::ExitedWithCode(ee::kHaltStatus), testing::HasSubstr(c.shown))
        << c.shown;
  }
}

// FNV-1a over the bit patterns of the body's state.
uint64_t stateHash(const RigidBody& body) {
  uint64_t hash = 1469598103934665603ull;
  auto add = [&hash](float f) {
    uint32_t bits;
    // The bits are hashed, not the value, so even a difference in the last place, or between 0 and
    // -0, changes the hash.
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      // Shifting takes the lowest byte first on every machine, whatever its byte order in memory.
      hash ^= (bits >> (8 * i)) & 0xffu;
      hash *= 1099511628211ull;
    }
  };
  // The order of the fields is part of the hash: adding, dropping or moving one makes the stored
  // golden value invalid.
  for (const Vector3* v : {&body.position, &body.momentum, &body.angularMomentum, &body.velocity.value,
                           &body.angularVelocity.value, &body.force, &body.torque}) {
    add(v->x);
    add(v->y);
    add(v->z);
  }
  for (float f : {body.quaternion.x, body.quaternion.y, body.quaternion.z, body.quaternion.w}) add(f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) add(body.inverseWorldInertia(r, c));
  for (float f : body.transform.m) add(f);
  return hash;
}

// Ten simulated seconds of a car-sized body: gravity, a ground spring at each
// corner, a drive force and a steering torque that change with the step, a
// kick now and then.
uint64_t scriptedRun() {
  RigidBody body = makeBody(1480.0f, diagonal(590.0f, 1950.0f, 1730.0f));
  Matrix4 home = Matrix4::identity;
  home.setRotationY(0.3f);
  body.setHomePose(Vector3(10.0f, 0.5f, -20.0f), home);
  const Vector3 corners[4] = {{1.4f, -0.4f, 0.8f}, {1.4f, -0.4f, -0.8f}, {-1.0f, -0.4f, -0.8f}, {-1.0f, -0.4f, 0.8f}};
  // 1200 steps of 1/120 s are the ten seconds.
  for (int step = 0; step < 1200; ++step) {
    // Must come first in the step: it discards the last step's sums and puts in the weight, to
    // which the springs and the drive then add.
    body.clearForces();
    for (const Vector3& corner : corners) {
      const Vector3 p = body.bodyToWorldPoint(corner);
      // Each spring acts below a height of 0.2. A level body at height 0.5 has its corners at 0.1,
      // so each is compressed by 0.1 and pushes with 4000 N.
      const float compression = 0.2f - p.y;
      if (compression > 0.0f) {
        // Opposes the corner's vertical motion: sinking at 0.5 m/s gives -1500, which the
        // subtraction below turns into 1500 N more lift.
        const float damping = body.getPointVelocity(p).y * 3000.0f;
        body.addForceAtPoint(Vector3(0.0f, compression * 40000.0f - damping, 0.0f), p);
      }
    }
    // Runs from 0 to just under 1 every 240 steps, which is two seconds; the drive force fades
    // from 4000 N along with it.
    const float phase = static_cast<float>(step % 240) / 240.0f;
    body.addBodyForce(Vector3(4000.0f * (1.0f - phase), 0.0f, 0.0f));
    // Added, not assigned, as the springs have already put their torque into the accumulator.
    body.torque += Vector3(0.0f, phase < 0.5f ? 900.0f : -700.0f, 0.0f);
    // Kicks at steps 150, 450, 750 and 1050. Each changes the velocities at once, after the step's
    // forces were summed and before they are integrated.
    if (step % 300 == 150) body.applyImpulse(Vector3(0.0f, 800.0f, 300.0f), body.bodyToWorldPoint(corners[1]));
    body.integrate();
  }
  // A sound run: on its springs, moved along, not blown up.
  EXPECT_TRUE(std::isfinite(body.position.x) && std::isfinite(body.quaternion.w));
  // These bounds catch a run that has gone wrong physically, which a hash alone could not tell
  // from a harmless change in rounding.
  EXPECT_GT(body.position.y, 0.0f);
  EXPECT_LT(body.position.y, 1.0f);
  EXPECT_GT((body.position - Vector3(10.0f, 0.5f, -20.0f)).length(), 10.0f);
  return stateHash(body);
}

TEST(RigidBody, AScriptedRunEndsInTheGoldenState) {
  // The stored hash belongs to this step length; at another rate the comparison would say nothing,
  // so the test stops here.
  ASSERT_EQ(SimData::stepTime, 1.0f / 120.0f);
  const uint64_t hash = scriptedRun();
  // A second run in the same process must agree, which shows that no state carries over from one
  // body to the next.
  EXPECT_EQ(scriptedRun(), hash);
  std::ifstream golden(CARSIM_TEST_DATA "/rigid_body_run.hash");
  std::string expected;
  // If the file cannot be read, expected stays empty and the comparison fails.
  golden >> expected;
  std::ostringstream actual;
  // Lower-case hex without a prefix or leading zeros, the form the golden file must have.
  actual << std::hex << hash;
  EXPECT_EQ(actual.str(), expected) << "the state hash of the scripted run";
}

}  // namespace
