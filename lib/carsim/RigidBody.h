// The dynamics state of one simulated body (a car or a movable prop) and its
// integrator over one step of SimData::stepTime.
//
// Conventions: world = body x R for row vectors, so the rows of the
// orientation R are the body's x (forward), y (up) and z (side) axes in world
// coordinates. In the math library's column-vector terms the Matrix3 held in
// `orientation` maps body to world (world = orientation.transformVector(body))
// and its columns are the body axes; the memory is the same. Forces are world
// vectors in newtons and points world positions in metres unless a name says
// "body".
//
// Use: setMassProperties and setHomePose once; then each step the owner adds
// forces, calls integrate, then clearForces (which preloads gravity for the
// next step). The integrator neither damps nor clears the accumulators.
#pragma once

#include <cstdint>

#include "lib/math/Matrix3.h"
#include "lib/math/Matrix4.h"
#include "lib/math/OrientedBox.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"

// A vector with its unit vector and length computed on demand. Every write of
// the value marks both stale (-2 in unit.x and in length).
struct CachedVector {
  static constexpr float kStale = -2.0f;

  Math::Vector3 value;
  Math::Vector3 unit{kStale, 0.0f, 0.0f};
  float length = kStale;

  void set(const Math::Vector3& v) {
    value = v;
    unit.x = kStale;
    length = kStale;
  }
  // sqrt(x^2 + y^2 + z^2), computed once per write.
  float getLength() {
    if (length == kStale) length = value.length();
    return length;
  }
  // value x (1 / length), computed once per write; the zero vector's unit is
  // the zero vector.
  const Math::Vector3& getUnit() {
    if (unit.x == kStale) {
      const float l = getLength();
      unit = l > 0.0f ? value * (1.0f / l) : Math::Vector3();
    }
    return unit;
  }
};

class RigidBody {
 public:
  // The standard gravity, m/s^2, shared by the whole simulation.
  static const float gravity;
  // The speed cap of integrate while speedLimitEnabled: 480 km/h, one float
  // step below 400/3 m/s.
  static constexpr float kSpeedLimit = 133.33331f;

  // At the origin with the identity orientation, at rest; identity inertia.
  // Mass and the speed-limit flag are set by setMassProperties only.
  RigidBody();

  // Mass, body inertia and their inverses; enables the speed limit. A mass or
  // a diagonal inertia element of 0 or less, a value that is not finite, or a
  // singular tensor is a fatal error naming the values: callers validate
  // what comes from scripts or data first.
  void setMassProperties(const Math::Matrix3& bodyInertia, float mass);
  // Stores the home pose and takes it (setPose).
  void setHomePose(const Math::Vector3& position, const Math::Matrix4& orientation);
  // Position and orientation (the block of the matrix); the velocities and
  // momenta stay.
  void setPose(const Math::Vector3& position, const Math::Matrix4& orientation);
  void setPosition(const Math::Vector3& position);
  // Home pose, at rest; the accumulator as clearForces leaves it (gravity).
  void reset();
  void stop();
  // Each also sets its momentum from the mass properties.
  void setVelocity(const Math::Vector3& v);
  void setAngularVelocity(const Math::Vector3& w);

  // force = gravity's pull (0, -gravity x mass, 0); torque = 0.
  void clearForces();
  void addForce(const Math::Vector3& force);
  void addForceAtPoint(const Math::Vector3& force, const Math::Vector3& point);
  void addBodyForce(const Math::Vector3& bodyForce);
  void addBodyForceAtBodyPoint(const Math::Vector3& bodyForce, const Math::Vector3& bodyPoint);
  // Momenta += the impulse at the world point; the velocities follow.
  void applyImpulse(const Math::Vector3& impulse, const Math::Vector3& point);

  Math::Vector3 getAcceleration() const;
  Math::Vector3 getAngularAcceleration() const;
  // Velocity of the world point: v + w x (p - position).
  Math::Vector3 getPointVelocity(const Math::Vector3& point) const;
  // |v + w x r| / (1/m + n . ((Iw^-1 (r x n)) x r)), r relative to the centre
  // of mass.
  float getStoppingImpulse(const Math::Vector3& r, const Math::Vector3& normal);
  // The impulse along `normal` that stops an approach at `point` with a
  // restitution of 0.05 (closingSpeed x 1.05 / k); zero when the bodies do not
  // approach or the relative velocity is zero. Returns whether the contact is
  // slow: closingSpeed < 3, -3 < v.y < 0 and |v| < 3, with v this body's
  // velocity.
  bool computeContactImpulse(const Math::Vector3& point, const Math::Vector3& normal,
                             const Math::Vector3& relativeVelocity, float closingSpeed, Math::Vector3& impulse);

  Math::Vector3 bodyToWorldPoint(const Math::Vector3& p) const;
  Math::Vector3 worldToBodyPoint(const Math::Vector3& p) const;
  Math::Vector3 bodyToWorldVector(const Math::Vector3& v) const;
  Math::Vector3 worldToBodyVector(const Math::Vector3& v) const;

  // The transform from the pose, and the collision box moved with it.
  void updateDerived();
  // One step of stepTime: speed cap, spin from the previous angular velocity,
  // explicit Euler for the position and the quaternion (normalised), the
  // world inverse inertia, momenta from the accumulated force and torque,
  // velocities from the momenta, updateDerived.
  void integrate();

  Math::Vector3 position;
  Math::Matrix3 orientation;
  Math::Matrix3 inverseOrientation;
  // Maps body to world; normalised every step.
  Math::Quaternion quaternion;
  Math::Vector3 momentum;
  Math::Vector3 angularMomentum;
  Math::Matrix3 inverseWorldInertia;
  CachedVector velocity;
  CachedVector angularVelocity;
  // dq/dt = 0.5 (w, 0) q.
  Math::Quaternion spin;
  Math::Vector3 force;
  Math::Vector3 torque;
  float mass = 0.0f;
  Math::Matrix3 bodyInertia;
  float inverseMass = 0.0f;
  Math::Matrix3 inverseBodyInertia;
  Math::Vector3 homePosition;
  Math::Matrix4 homeOrientation;
  // Rows of R, then the position as translation (the math library's block
  // and translation column).
  Math::Matrix4 transform;
  Math::OrientedBox box;
  int32_t speedLimitEnabled = 0;

 private:
  void orientationFromQuaternion();
  void updateSpin();
};
