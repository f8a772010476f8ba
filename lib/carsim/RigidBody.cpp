/*
 * Keeps a rigid body's pose, velocities and momenta consistent and moves them forward by one step.
 * Callers start a step with clearForces(), add forces, then call integrate(), which does not empty
 * the accumulators itself. The quaternion is the source of the attitude: the matrices and the
 * world inertia are rebuilt from it, and the transform and box follow. Linear and angular velocity
 * are set through methods that also write the matching momentum, so each pair stays in step.
 */
#include "lib/carsim/RigidBody.h"

#include <cmath>

#include "lib/carsim/SimData.h"
#include "lib/util/ErrorStream.h"

using Math::Matrix3;
using Math::Matrix4;
using Math::Quaternion;
using Math::Vector3;

const float RigidBody::gravity = 9.81f;

namespace {

// The upper block of a transform.
Matrix3 blockOf(const Matrix4& m) {
  Matrix3 b;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b(r, c) = m(r, c);
  return b;
}

bool finite(const Matrix3& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m(r, c))) return false;
  return true;
}

}  // namespace

RigidBody::RigidBody()
    : orientation(Matrix3::identity),
      inverseOrientation(Matrix3::identity),
      inverseWorldInertia(Matrix3::identity),
      bodyInertia(Matrix3::identity),
      inverseBodyInertia(Matrix3::identity),
      homeOrientation(Matrix4::identity),
      transform(Matrix4::identity) {}

// Leaves the world inertia and the momenta as they were. Follow it with reset(), or with setPose()
// and the velocity setters, before the body is used.
void RigidBody::setMassProperties(const Matrix3& inertia, float bodyMass) {
  Matrix3 inverse;
  inverse.setInverse(inertia);
  const bool valid = std::isfinite(bodyMass) && bodyMass > 0.0f && finite(inertia) && inertia(0, 0) > 0.0f &&
                     inertia(1, 1) > 0.0f && inertia(2, 2) > 0.0f && finite(inverse);
  if (!valid)
    FATAL_ERROR(
        "RigidBody::setMassProperties - mass %g and inertia [[%g %g %g] [%g %g %g] [%g %g %g]]: the mass and the "
        "inertia's diagonal must be positive and finite, the tensor invertible",
        bodyMass, inertia(0, 0), inertia(0, 1), inertia(0, 2), inertia(1, 0), inertia(1, 1), inertia(1, 2),
        inertia(2, 0), inertia(2, 1), inertia(2, 2));
  mass = bodyMass;
  inverseMass = 1.0f / bodyMass;
  bodyInertia = inertia;
  inverseBodyInertia = inverse;
  // Setting the mass turns the speed limit on again, so a caller that wants it off must clear it
  // afterwards.
  speedLimitEnabled = 1;
}

void RigidBody::setHomePose(const Vector3& homePos, const Matrix4& homeRot) {
  homePosition = homePos;
  homeOrientation = homeRot;
  setPose(homePos, homeRot);
}

void RigidBody::orientationFromQuaternion() {
  Quaternion::toMatrix3(quaternion, orientation);
  // The transpose is the inverse only for a pure rotation, which is why the quaternion must have
  // unit length here.
  inverseOrientation.setTranspose(orientation);
  // Rotates the body-frame inverse inertia into world axes; it must be redone whenever the
  // attitude changes.
  inverseWorldInertia = orientation * inverseBodyInertia * inverseOrientation;
}

// The quaternion's rate of change: half the product of the angular velocity, as a quaternion with
// no scalar part, and the attitude.
void RigidBody::updateSpin() {
  Quaternion w(angularVelocity.value.x, angularVelocity.value.y, angularVelocity.value.z, 0.0f);
  Quaternion::multiply(spin, w, quaternion);
  spin *= 0.5f;
}

void RigidBody::setPose(const Vector3& pos, const Matrix4& rot) {
  position = pos;
  // The library's conversion gives the rotation of the transposed block.
  Matrix3 block = blockOf(rot);
  quaternion.fromMatrix(block.transpose());
  updateSpin();
  orientationFromQuaternion();
  updateDerived();
}

void RigidBody::setPosition(const Vector3& pos) {
  position = pos;
  updateDerived();
}

void RigidBody::reset() {
  // The accumulator as every step starts it: gravity, no torque.
  clearForces();
  // Stopping comes before the pose is set because setPose() derives the spin from the angular
  // velocity; the other way round, the old spin would remain.
  stop();
  setPose(homePosition, homeOrientation);
}

void RigidBody::stop() {
  setVelocity(Vector3());
  setAngularVelocity(Vector3());
}

void RigidBody::setVelocity(const Vector3& v) {
  velocity.set(v);
  momentum = v * mass;
}

void RigidBody::setAngularVelocity(const Vector3& w) {
  angularVelocity.set(w);
  // The inertia in world axes at the current attitude, so the orientation must be up to date
  // before this is called.
  const Matrix3 worldInertia = orientation * bodyInertia * inverseOrientation;
  angularMomentum = worldInertia.transformVector(w);
}

void RigidBody::clearForces() {
  // Gravity enters as an ordinary force: a mass of 1000 starts each step with -9810 on y, and
  // getAcceleration() includes it.
  force = Vector3(0.0f, -gravity * mass, 0.0f);
  torque = Vector3();
}

void RigidBody::addForce(const Vector3& f) { force += f; }

void RigidBody::addForceAtPoint(const Vector3& f, const Vector3& point) {
  force += f;
  // The point is in world coordinates. A force of 100 up, applied 2 ahead on z, gives a torque of
  // -200 about x.
  torque += Math::cross(point - position, f);
}

void RigidBody::addBodyForce(const Vector3& bodyForce) { addForce(bodyToWorldVector(bodyForce)); }

void RigidBody::addBodyForceAtBodyPoint(const Vector3& bodyForce, const Vector3& bodyPoint) {
  addForceAtPoint(bodyToWorldVector(bodyForce), bodyToWorldPoint(bodyPoint));
}

// Takes effect at once, without waiting for integrate(). The momenta change first and the
// velocities follow from them: an impulse of 500 along x adds 0.5 to the x velocity of a mass of
// 1000.
void RigidBody::applyImpulse(const Vector3& impulse, const Vector3& point) {
  momentum += impulse;
  angularMomentum += Math::cross(point - position, impulse);
  const Vector3 l = angularMomentum;
  setVelocity(momentum * inverseMass);
  setAngularVelocity(inverseWorldInertia.transformVector(l));
}

Vector3 RigidBody::getAcceleration() const { return force * inverseMass; }

Vector3 RigidBody::getAngularAcceleration() const { return inverseWorldInertia.transformVector(torque); }

Vector3 RigidBody::getPointVelocity(const Vector3& point) const {
  return velocity.value + Math::cross(angularVelocity.value, point - position);
}

// Here `r` is an offset from the body's position, not a world point, and the normal must have unit
// length. The divisor is the speed gained along the normal per unit of impulse. If `r` lies along
// the normal the turning term vanishes, so a mass of 1000 at 2 m/s without rotation needs 2000.
float RigidBody::getStoppingImpulse(const Vector3& r, const Vector3& normal) {
  const Vector3 vp = velocity.value + Math::cross(angularVelocity.value, r);
  const Vector3 turn = Math::cross(inverseWorldInertia.transformVector(Math::cross(r, normal)), r);
  return vp.length() / (inverseMass + normal.dot(turn));
}

// The return value tells whether the body is slow and sinking gently, whether or not an impulse
// results. The impulse stays zero when there is no relative motion or the surfaces are not
// approaching.
bool RigidBody::computeContactImpulse(const Vector3& point, const Vector3& normal, const Vector3& relativeVelocity,
                                      float closingSpeed, Vector3& impulse) {
  const Vector3& v = velocity.value;
  const bool slow = closingSpeed < 3.0f && -3.0f < v.y && v.y < 0.0f && velocity.getLength() < 3.0f;
  impulse = Vector3();
  // Leaves before the division by the length, which would be zero.
  if (relativeVelocity == Vector3()) return slow;
  const Vector3 u = relativeVelocity / relativeVelocity.length();
  if (u.dot(normal) < 0.0f) {
    const Vector3 r = point - position;
    const float k =
        inverseMass + normal.dot(Math::cross(inverseWorldInertia.transformVector(Math::cross(r, normal)), r));
    // The extra 5 percent makes the body part slightly from the surface. At a closing speed of 2,
    // through the centre of a mass of 1000, the impulse is 2100.
    impulse = normal * (closingSpeed * 1.05f / k);
  }
  return slow;
}

Vector3 RigidBody::bodyToWorldPoint(const Vector3& p) const { return position + orientation.transformVector(p); }

Vector3 RigidBody::worldToBodyPoint(const Vector3& p) const {
  return inverseOrientation.transformVector(p - position);
}

Vector3 RigidBody::bodyToWorldVector(const Vector3& v) const { return orientation.transformVector(v); }

Vector3 RigidBody::worldToBodyVector(const Vector3& v) const { return inverseOrientation.transformVector(v); }

// Must follow each change of position or orientation, or the transform and the box lag behind.
void RigidBody::updateDerived() {
  transform = Matrix4::identity;
  transform.setRotationTranslation(orientation, position);
  box.setTransform(transform);
}

void RigidBody::integrate() {
  const float dt = SimData::stepTime;
  const float speed = velocity.getLength();
  // Scales the velocity without turning it, and before the move, so the step covers at most
  // kSpeedLimit x dt. Forces added below may exceed the limit until the next step.
  if (speedLimitEnabled && speed > kSpeedLimit) setVelocity(velocity.value * (kSpeedLimit / speed));
  updateSpin();
  // Moves with the velocity from the start of the step; this step's forces show only in the next
  // one. From rest with dt 0.01, gravity first gives -0.0981 m/s, and the following step moves the
  // body by -0.000981 m.
  position += velocity.value * dt;
  Quaternion step = spin;
  step *= dt;
  quaternion += step;
  // Adding the spin lengthens the quaternion a little, and the matrix code needs unit length.
  quaternion.normalize();
  orientationFromQuaternion();
  momentum += force * dt;
  angularMomentum += torque * dt;
  const Vector3 l = angularMomentum;
  setVelocity(momentum * inverseMass);
  // Uses the inertia of the new attitude, so a tumbling body's angular velocity can change even
  // without torque while its angular momentum is kept.
  setAngularVelocity(inverseWorldInertia.transformVector(l));
  updateDerived();
}
