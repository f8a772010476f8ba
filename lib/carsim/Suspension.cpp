/*
 * Simulates one wheel's travel as a mass on a spring and damper. Each step prepareRay sets up the
 * ground ray, and update turns the ray's result into contact, length, force and a push on the
 * body. Length, velocity and force carry over between steps, so setDefaults, place and reset must
 * come in that order before the first update.
 */
#include "lib/carsim/Suspension.h"

#include "lib/Lumo/Collision.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"

using Math::Vector3;

SuspensionConfig* Suspension::setDefaults() {
  config = SuspensionConfig();
  return &config;
}

void Suspension::place(const Vector3& attachment, float wheelRadius) {
  attachPoint = attachment;
  reach = config.lmin + wheelRadius;
  rayOrigin = attachPoint + Vector3(0.0f, reach, 0.0f);
}

void Suspension::reset() {
  lengthVelocity = 0.0f;
  length = config.l0;
  force = 0.0f;
  normalForce = 0.0f;
  inContact = false;
  groundDetected = false;
  // Surface 0 also keeps the jump from the zeroed hitPoint to the first real hit from counting as
  // a kerb strike.
  surface = 0;
  groundNormal = Vector3::unitY;
  hitPoint = Vector3();
  rayOriginWorld = Vector3();
  wheelCentre = attachPoint - Vector3(0.0f, config.l0, 0.0f);
}

void Suspension::prepareRay(CarSim& car, CollisionData& ray, int wheelIndex) {
  rayOriginWorld = car.body->bodyToWorldPoint(rayOrigin);
  const float radius = car.wheels[wheelIndex].r;
  ray.origin.setXYZ(rayOriginWorld);
  ray.direction.setXYZ(-car.up);
  ray.length = config.lmax - config.lmin + 2.0f * radius;
  for (int a = 0; a < 3; ++a) {
    const float end = ray.origin[a] + ray.direction[a] * ray.length;
    ray.bbox.min[a] = ray.origin[a] < end ? ray.origin[a] : end;
    ray.bbox.max[a] = ray.origin[a] < end ? end : ray.origin[a];
  }
  ray.bbox.setValid(1);
  // A negative distance means no hit; update tests for it.
  ray.hitDistance = -1.0f;
  ray.hitDistance2 = -1.0f;
  ray.hitInfo = 0;
  ray.hitInfo2 = 0;
}

void Suspension::update(CarSim& car, const Wheel& wheel, const CollisionData* ray) {
  const float dt = SimData::stepTime;
  const Vector3 previousHit = hitPoint;
  const float previousLength = length;
  const bool hadSurface = surface != 0;

  float hit = -1.0f;
  uint32_t hitSurface = 0;
  if (ray) {
    groundNormal = ray->hitNormal;
    hitPoint = ray->hitPoint;
    hit = ray->hitDistance;
    hitSurface = ray->hitInfo;
  }
  groundDetected = hit >= 0.0f;
  if (!groundDetected) hit = 10000.0f;

  const float mass = wheel.mass;
  // The wheel accelerates by gravity along the body's down axis less force / mass; a negative
  // force, as from a compressed spring, lengthens the suspension.
  length += lengthVelocity * dt + (mass * car.up.y * RigidBody::gravity - force) / mass * 0.5f * dt * dt;
  if (length > config.lmax) length = config.lmax;

  // The ray starts reach above the attachment point: hit 1.4, reach 0.4 and radius 0.3 leave 0.7
  // for the length.
  const float room = hit - reach - wheel.effectiveRadius;
  inContact = room - length <= 0.02f;
  if (inContact && room - length < 0.0f) length = room + 0.02f;
  surface = inContact ? hitSurface : 0;

  // Taken after the contact correction, so that movement of the ground reaches the damper.
  lengthVelocity = (length - previousLength) * SimData::stepsPerSecond;

  if (lengthVelocity >= 0.0f) {
    // Rebound is deliberately not limited.
    force = config.k * (length - config.l0) + config.cRebound * lengthVelocity;
  } else {
    float rate = config.k;
    float damping = config.cCompression;
    if (length <= config.lprog) {
      // With the defaults, length 0.3 gives t = 0.5, a rate of 45000 and damping of 9000.
      float t = (config.lprog - length) / (config.lprog - config.lmin);
      if (t > 1.0f) t = 1.0f;
      rate = config.k + (config.kmax - config.k) * t;
      damping = config.cCompression + (config.cCompressionMax - config.cCompression) * t;
    }
    const float spring = rate * (length - config.l0);
    float damper = damping * lengthVelocity;
    if (hadSurface && surface != 0 && (hitPoint - previousHit).dot(groundNormal) > SuspensionConfig::curbHeight) {
      car.kerbStrike = 1;
      damper *= SuspensionConfig::curbFactor;
    }
    force = spring + damper;
    if (force < -config.maxStoppingForce) force = -config.maxStoppingForce;
    if (force < -15000.0f && groundNormal.y < 0.95f && hitPoint.y - previousHit.y > 0.01f) force = -15000.0f;
  }

  const float shortest = config.lmin - config.lfreeplay;
  // Applied after the force, which is therefore computed from the length before this floor.
  if (length < shortest) length = shortest;
  wheelCentre = attachPoint - Vector3(0.0f, length > config.lmin ? length : config.lmin, 0.0f);

  if (inContact) {
    car.body->addBodyForceAtBodyPoint(Vector3(0.0f, -force, 0.0f), attachPoint);
    // Only the tyre load is limited here: at force -12000 the body gets the full 12000, the load
    // the default 10000.
    float load = -force;
    if (load < 0.0f) load = 0.0f;
    if (load > config.maxNormalForce) load = config.maxNormalForce;
    normalForce = load;
  } else if (groundDetected && !car.noWheelOnGround) {
    normalForce = 0.0f;
    // d.y is negative while the raised attachment point is higher than the body's position, and
    // the pull grows with that height.
    const Vector3 p = car.body->bodyToWorldPoint(attachPoint + Vector3(0.0f, config.lmin, 0.0f));
    const Vector3 d = car.body->position - p;
    if (d.y < 0.0f) car.body->addBodyForceAtBodyPoint(Vector3(0.0f, d.y * car.config.antiRollFactor, 0.0f), attachPoint);
  }
}
