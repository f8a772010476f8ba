// The suspension: its ray, and one update over tables of ray results.
#include <cmath>

#include "lib/Lumo/Collision.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace {

using Math::Vector3;

class SuspensionTest : public CarSimTest {
 protected:
  // The default car level with its attachment points at world y 1.
  CarSim& levelCar() {
    CarSim& car = buildCar();
    car.setTransform(Vector3(0.0f, 1.0f, 0.0f), Math::Matrix4::identity);
    car.reset();
    return car;
  }
  // A ray of wheel 0 that meets level ground `distance` below its origin.
  static CollisionData hitAt(CarSim& car, float distance) {
    CollisionData ray;
    car.wheels[0].suspensionState.prepareRay(car, ray, 0);
    ray.hitDistance = ray.hitDistance2 = distance;
    ray.hitPoint.setXYZ(ray.origin + ray.direction * distance);
    ray.hitNormal.setXYZ(Vector3(0.0f, 1.0f, 0.0f));
    ray.hitInfo = ray.hitInfo2 = 7;
    return ray;
  }
};

TEST_F(SuspensionTest, TheRayStartsAboveTheAttachmentAndReachesFullDroop) {
  CarSim& car = levelCar();
  CollisionData ray;
  ray.hitDistance = 3.0f;
  ray.hitInfo = 9;
  car.wheels[0].suspensionState.prepareRay(car, ray, 0);
  EXPECT_NEAR(ray.origin.y, 1.427f, 1e-6f);
  EXPECT_EQ(ray.direction, Vector3(0.0f, -1.0f, 0.0f));
  EXPECT_NEAR(ray.length, 2.554f, 1e-6f);
  EXPECT_NEAR(ray.bbox.min.y, 1.427f - 2.554f, 1e-6f);
  EXPECT_NEAR(ray.bbox.max.y, 1.427f, 1e-6f);
  EXPECT_TRUE(ray.bbox.isValid());
  EXPECT_EQ(ray.hitDistance, -1.0f);
  EXPECT_EQ(ray.hitInfo, 0u);
}

TEST_F(SuspensionTest, OneUpdateOverRayResults) {
  // reach 0.427 + radius 0.327: the room below the wheel is distance - 0.754.
  struct Case {
    const char* what;
    float startLength;
    float startVelocity;
    float distance;  // < 0: no hit
    bool contact;
    float length;
    float force;
    float load;
  };
  const float dt = 1.0f / 120.0f;
  const float fall = 9.81f * 0.5f * dt * dt;
  const Case cases[] = {
      // Without a hit the wheel drops under gravity, out of contact.
      {"no hit", 0.8f, 0.0f, -1.0f, false, 0.8f + fall, 30000.0f * fall + 6000.0f * fall * 120.0f, 0.0f},
      // A hit beyond the reach counts as none (10000).
      {"far hit", 0.8f, 0.0f, 2.554f, false, 0.8f + fall, 30000.0f * fall + 6000.0f * fall * 120.0f, 0.0f},
      // Pushed 0.05 m into the ground: room + 0.02, still in contact.
      {"pushed in", 0.8f, 0.0f, 1.504f, true, 0.77f, 30000.0f * -0.03f + 6000.0f * -3.6f, 10000.0f},
      // Within 0.02 of the ground counts as contact; the length stays.
      {"touching", 0.8f, 0.0f, 0.754f + 0.8f + 0.015f, true, 0.8f + fall, 30000.0f * fall + 6000.0f * fall * 120.0f,
       0.0f},
      // At lmin the progressive rate and damping apply fully.
      {"at lmin", 0.12f, 0.0f, 0.754f + 0.08f, true, 0.1f, 60000.0f * -0.7f + 12000.0f * -2.4f, 10000.0f},
      // At lprog the plain rate and damping.
      {"at lprog", 0.52f, 0.0f, 0.754f + 0.48f, true, 0.5f, 30000.0f * -0.3f + 6000.0f * -2.4f, 10000.0f},
      // A hard compression is stopped at maxStoppingForce.
      {"stopping", 0.6f, 0.0f, 0.754f + 0.08f, true, 0.1f, -100000.0f, 10000.0f},
      // Rebound has no limit.
      {"rebound", 0.1f, 100.0f, -1.0f, false, 0.1f + 100.0f * dt + fall, 0.0f, 0.0f},
      // Never shorter than lmin - lfreeplay.
      {"floor", 0.1f, 0.0f, 0.254f, true, 0.0f, 0.0f, 10000.0f},
  };
  for (const Case& c : cases) {
    CarSim& car = levelCar();
    Suspension& s = car.wheels[0].suspensionState;
    s.length = c.startLength;
    s.lengthVelocity = c.startVelocity;
    CollisionData ray = hitAt(car, c.distance);
    s.update(car, car.wheels[0], &ray);
    EXPECT_EQ(s.inContact, c.contact) << c.what;
    EXPECT_EQ(s.surface, c.contact ? 7u : 0u) << c.what;
    EXPECT_EQ(s.groundDetected, c.distance >= 0.0f) << c.what;
    EXPECT_NEAR(s.length, c.length, 2e-5f) << c.what;
    if (c.what == std::string("rebound")) {
      // k x (length - l0) + cRebound x velocity, far above maxStoppingForce.
      EXPECT_NEAR(s.force, 30000.0f * (s.length - 0.8f) + 6000.0f * s.lengthVelocity, 1.0f);
      EXPECT_GT(s.force, 500000.0f);
    } else if (c.what != std::string("floor")) {
      EXPECT_NEAR(s.force, c.force, std::fabs(c.force) * 1e-4f + 0.05f) << c.what;
    }
    if (c.contact) {
      EXPECT_EQ(s.normalForce, std::min(std::max(-s.force, 0.0f), 10000.0f)) << c.what;
    }
    // The wheel centre never rises above lmin below the attachment point.
    EXPECT_LE(s.wheelCentre.y, s.attachPoint.y - 0.1f + 1e-6f) << c.what;
  }
}

TEST_F(SuspensionTest, AKerbStrikeHalvesTheDampingAndFlagsTheCar) {
  for (const float rise : {0.04f, 0.06f}) {
    CarSim& car = levelCar();
    Suspension& s = car.wheels[0].suspensionState;
    CollisionData before = hitAt(car, 1.504f);
    s.update(car, car.wheels[0], &before);
    const float length = s.length;
    CollisionData after = hitAt(car, 1.504f - rise);
    s.update(car, car.wheels[0], &after);
    const bool strike = rise > SuspensionConfig::curbHeight;
    EXPECT_EQ(car.kerbStrike, strike ? 1 : 0) << rise;
    const float damper = 6000.0f * s.lengthVelocity * (strike ? 0.5f : 1.0f);
    EXPECT_NEAR(s.force, 30000.0f * (s.length - 0.8f) + damper, 1.0f) << rise;
    EXPECT_LT(s.length, length) << rise;
  }
}

TEST_F(SuspensionTest, TheAntiRollPullNeedsAWheelOnTheGroundInThePreviousStep) {
  for (const int airborne : {0, 1}) {
    CarSim& car = buildCar("CarSimConfig car; car.antiRollFactor = 1000;");
    // Rolled so that wheel 0's corner is above the body's centre.
    Math::Matrix4 roll = Math::Matrix4::identity;
    roll.setRotationX(Math::Angle(-0.3f));
    car.setTransform(Vector3(0.0f, 1.0f, 0.0f), roll);
    car.reset();
    car.noWheelOnGround = airborne;
    Suspension& s = car.wheels[0].suspensionState;
    // The ground is seen but out of reach of the tyre.
    CollisionData ray = hitAt(car, 2.5f);
    car.body->clearForces();
    const Vector3 gravityOnly = car.body->force;
    s.update(car, car.wheels[0], &ray);
    EXPECT_FALSE(s.inContact);
    if (airborne) {
      EXPECT_EQ(car.body->force, gravityOnly);
    } else {
      EXPECT_EQ(s.normalForce, 0.0f);
      // Pulled down along the body's y axis: less lift than gravity alone.
      EXPECT_LT(car.body->force.y, gravityOnly.y);
      EXPECT_GT(car.body->torque.lengthSquared(), 0.0f);
    }
  }
}

}  // namespace
