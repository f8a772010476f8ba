// The car's physics step and its integration stage.
#include <cmath>

#include "lib/Lumo/Collision.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/GroundQuery.h"
#include "lib/carsim/SectionType.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/util/ErrorStream.h"

using Math::Vector3;

namespace {

constexpr float kAirDensity = 1.2257f;
constexpr float kDragSpeed = 8.888889f;
constexpr float kDownforceSpeed = 66.666664f;
constexpr float kDownforceRange = 111.111107f;
constexpr float kPitchTorqueLimit = 6000.0f;

// Surfaces whose out-of-range section type was already reported.
constexpr int kReportedSurfaces = 64;
// The table is shared by all cars, because it belongs to the file and not to a CarSim.
uint32_t reportedSurfaces[kReportedSurfaces];
int reportedCount = 0;

}  // namespace

GroupCollisionData& CarSim::rayGroup() {
  // One group serves every car, so its ray results hold only until the next car's step resets it.
  static GroupCollisionData group;
  return group;
}

int32_t CarSim::sectionTypeOf(uint32_t surface) {
  if (!surface || !ground) return ST_DEFAULT;
  const int32_t type = ground->sectionType(surface);
  if (type >= 0 && type < kSectionTypes) return type;
  bool reported = false;
  for (int i = 0; i < reportedCount; ++i) reported = reported || reportedSurfaces[i] == surface;
  if (!reported) {
    if (reportedCount < kReportedSurfaces) reportedSurfaces[reportedCount++] = surface;
    LOG_MESSAGE(LOG_WARNING, "surface 0x" << std::hex << surface << std::dec << " has section type " << type
                                          << "; the types are 0 to " << kSectionTypes - 1
                                          << ": taken as the default");
  }
  return ST_DEFAULT;
}

int CarSim::step(int tyreFlag, Sceno::Movable* owner) {
  // These flags come from the previous step. A normal with y above 0.95 leans less than about 18
  // degrees, so the home pose is taken only from fairly level ground with all four wheels down.
  if (allWheelsOnGround && groundNormal.y > 0.95f) {
    homePosition = body->position;
    homeOrientation.setRotationTranslation(body->orientation, Vector3());
  }
  engine.update();

  GroupCollisionData& group = rayGroup();
  group.setBodyMovable(owner);
  group.maxCollisionType = 1;
  group.notifyTriggers = 1;
  group.reset();
  group.resize(kWheels);
  for (int i = 0; i < kWheels; ++i)
    wheels[i].suspensionState.prepareRay(*this, group.collisionDataList[i], i);
  group.rayCount = kWheels;
  // The group's box becomes the union of the valid ray boxes. The first valid one is copied whole,
  // as there is nothing yet to merge with.
  for (int i = 0; i < kWheels; ++i) {
    const Math::Box& box = group.collisionDataList[i].bbox;
    if (!box.isValid()) continue;
    if (!group.bbox.isValid()) {
      group.bbox = box;
      continue;
    }
    for (int a = 0; a < 3; ++a) {
      if (box.min[a] < group.bbox.min[a]) group.bbox.min[a] = box.min[a];
      if (box.max[a] > group.bbox.max[a]) group.bbox.max[a] = box.max[a];
    }
  }
  if (ground) ground->collide(group, owner);

  // A wheel whose index lies beyond the ray count left after the query gets null instead of a
  // result.
  for (int i = 0; i < kWheels; ++i)
    wheels[i].suspensionState.update(*this, wheels[i], i < group.rayCount ? &group.collisionDataList[i] : nullptr);

  groundNormal = Vector3();
  wheelsOnGround = 0;
  int detected = 0;
  for (Wheel& wheel : wheels) {
    const Suspension& s = wheel.suspensionState;
    if (s.surface) ++wheelsOnGround;
    if (s.groundDetected) {
      ++detected;
      groundNormal += s.groundNormal;
    }
    // A wheel without a surface leaves the type alone, so a car in the air keeps the last one it
    // had.
    if (wheel.surface) surfaceType = sectionTypeOf(wheel.surface);
  }
  if (detected > 0) groundNormal /= static_cast<float>(detected);

  for (Wheel& wheel : wheels) wheel.step(this, tyreFlag);
  // No wheel's force is added to the body until all four wheels have stepped.
  for (Wheel& wheel : wheels) body->addForceAtPoint(wheel.force, wheel.forcePoint);

  rearRimSpeed = std::fabs(wheels[3].omega) * wheels[3].r;
  allWheelsOnGround = wheelsOnGround == kWheels;
  noWheelOnGround = wheelsOnGround == 0;

  const Vector3 rearMid = (wheels[2].forcePoint + wheels[3].forcePoint) * 0.5f;
  const Vector3 frontMid = (wheels[0].forcePoint + wheels[1].forcePoint) * 0.5f;
  if (wheels[3].suspensionState.surface) {
    // Drive torque pitches the body through opposite forces at the axles. A torque of 3000 pushes
    // the rear down by 1200 and the front up by 600; -3000 lifts the rear by 600 and presses the
    // front down by 900.
    float t = engine.driveTorque;
    if (t > kPitchTorqueLimit) t = kPitchTorqueLimit;
    if (t < -kPitchTorqueLimit) t = -kPitchTorqueLimit;
    body->addForceAtPoint(up * (t > 0.0f ? -t * 0.4f : -t * 0.2f), rearMid);
    body->addForceAtPoint(up * (t > 0.0f ? t * 0.2f : t * 0.3f), frontMid);
  }

  if (SimPhase::isDue(phase, SimData::stepsPerDragUpdate)) {
    CachedVector& v = body->velocity;
    const float speed = v.getLength();
    if (speed > kDragSpeed) {
      const float rho = kAirDensity * (1.0f - config.speedBoostDragFactor * speedBoost());
      const float cx = dragCoefficientOverride != 0.0f ? dragCoefficientOverride : config.Cx;
      body->addForce(-v.getUnit() * (0.5f * rho * speed * speed * config.S * cx) * dragScale);
      // Downforce grows linearly from 66.7 m/s: at 88.9 m/s k is 0.2, a fifth of the car's weight.
      const float k = forwardSpeed >= kDownforceSpeed ? (forwardSpeed - kDownforceSpeed) / kDownforceRange : 0.0f;
      body->addForce(Vector3(0.0f, -RigidBody::gravity * body->mass * k, 0.0f));
    }
  }
  // With gravity already in the accumulator a car off the ground falls at 2 g.
  if (!allWheelsOnGround) body->addForce(Vector3(0.0f, -RigidBody::gravity * body->mass, 0.0f));

  integrateStage();

  // Copies, because the aids below change the body's velocities while still working from these
  // values.
  const Vector3 w = body->angularVelocity.value;
  const Vector3 v = body->velocity.value;
  const float spin = w.length();
  const float vertical = std::fabs(v.y);
  const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
  // Parking needs near rest on all four wheels plus neutral, brake or handbrake, so a car pulling
  // away in gear is not stopped.
  if (wheelsOnGround == kWheels && vertical < 0.02f && horizontal < 0.2f && spin < 0.1f &&
      (engine.gear == 0 || brake != 0.0f || handbrake != 0.0f)) {
    body->stop();
    stuckTime = 0.0f;
    return 0;
  }
  // Stuck means rear rims turning while the upright body hardly moves. After one second opposite
  // side forces turn the car towards the steering: at 1.5 s and full steer, 7500 at the rear and
  // -3750 at the front.
  if (wheelsOnGround < kWheels && vertical < 2.0f && horizontal < 2.0f && spin < 2.0f &&
      rearRimSpeed > 4.4444447f && up.y > 0.5f) {
    stuckTime += SimData::stepTime;
    if (stuckTime > 1.0f) {
      const float k = stuckTime < 2.0f ? stuckTime : 2.0f;
      // Left in the accumulator for the next step's integration.
      body->addForceAtPoint(side * (5000.0f * steerInput * k), rearMid);
      body->addForceAtPoint(side * (-2500.0f * steerInput * k), frontMid);
    }
    return 0;
  }
  stuckTime = 0.0f;
  // Spin above 5 rad/s is scaled back to 5; slower spin loses 1% per step.
  body->setAngularVelocity(spin > 5.0f ? w * (5.0f / spin) : w * 0.99f);
  // A rise of 6 m/s with 8 m/s horizontal is cut to 4.
  if (v.y > 2.0f && v.y > 0.5f * horizontal) body->setVelocity(Vector3(v.x, 0.5f * horizontal, v.z));
  return 0;
}

// The new velocity is compared with the forward axis of the previous frame, as updateFrame runs
// last. forwardSpeed is the whole speed with the sign of d, and forwardVelocity is the projection:
// speed 10 and d = 0.8 give 10 and 8. The acceleration is read before the forces are cleared.
void CarSim::integrateStage() {
  body->integrate();
  CachedVector& v = body->velocity;
  const float speed = v.getLength();
  const Vector3& u = v.getUnit();
  const float d = u.dot(forward);
  forwardVelocity = speed > 0.0f ? speed * d : 0.0f;
  forwardSpeed = d < 0.0f ? -speed : speed;
  longitudinalAcceleration = body->getAcceleration().dot(u);
  body->clearForces();
  updateFrame();
}
