/*
 * Reduces the moving state of one car to a 64-bit number, so that two runs of the simulation can
 * be compared step by step. The body, the wheels, the engine and the controls are fed in a fixed
 * order into one running hash. Changing that order, or adding a value, changes every result, so
 * only hashes from the same field list are comparable.
 */
#include "lib/carsim/CarStateHash.h"

#include <cstring>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/GroundQuery.h"

namespace {

// FNV-1a over the bytes of each value.
class Hash {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each byte is mixed into the value so far, which makes the result depend on order; the
    // product wraps at 64 bits.
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
  }
  // The bit pattern is hashed, so the smallest rounding difference shows, and 0.0 and -0.0 count
  // as different.
  void add(float f) { add(&f, sizeof f); }
  void add(int32_t i) { add(&i, sizeof i); }
  void add(uint32_t i) { add(&i, sizeof i); }
  // Widened to 32 bits so that a flag always adds four bytes.
  void add(bool b) { add(static_cast<int32_t>(b)); }
  void add(const Math::Vector3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
  void add(const Math::Matrix3& m) { add(&m, sizeof m); }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace

uint64_t carStateHash(const CarSim& car) {
  Hash h;
  // Surface tags are addresses, which differ between processes: the hash
  // takes whether there is a surface and its section type.
  const auto surface = [&car, &h](uint32_t tag) {
    h.add(tag != 0);
    // Without a ground the section type counts as 0.
    h.add(tag && car.ground ? car.ground->sectionType(tag) : 0);
  };
  const RigidBody& b = *car.body;
  h.add(b.position);
  h.add(b.orientation);
  h.add(b.quaternion.x);
  h.add(b.quaternion.y);
  h.add(b.quaternion.z);
  h.add(b.quaternion.w);
  h.add(b.momentum);
  h.add(b.angularMomentum);
  h.add(b.velocity.value);
  h.add(b.angularVelocity.value);
  h.add(b.force);
  h.add(b.torque);
  for (const Wheel& w : car.wheels) {
    const Suspension& s = w.suspensionState;
    h.add(s.length);
    h.add(s.lengthVelocity);
    h.add(s.force);
    h.add(s.normalForce);
    h.add(s.inContact);
    h.add(s.groundDetected);
    surface(s.surface);
    h.add(s.hitPoint);
    h.add(s.groundNormal);
    h.add(w.steerAngle);
    h.add(w.omega);
    h.add(w.rotation);
    h.add(w.force);
    h.add(w.forcePoint);
    h.add(w.slipRatio);
    h.add(w.slipAngle);
    h.add(w.slipSpeed);
    h.add(w.longitudinalForce);
    h.add(w.lateralForce);
    h.add(w.loadFactor);
    h.add(w.lateralFactor);
    h.add(w.effectiveRadius);
    surface(w.surface);
  }
  const Engine& e = car.engine;
  h.add(e.gear);
  h.add(e.rpm);
  h.add(e.clutch);
  h.add(e.driveTorque);
  h.add(e.timeSinceShift);
  h.add(car.throttle);
  h.add(car.brake);
  h.add(car.handbrake);
  h.add(car.steerInput);
  h.add(car.steerShape);
  h.add(car.maxSteerAngle);
  h.add(car.forwardSpeed);
  h.add(car.sideSlip);
  h.add(car.stuckTime);
  h.add(car.brakeTime);
  h.add(car.wheelsOnGround);
  h.add(car.surfaceType);
  h.add(car.kerbStrike);
  h.add(car.homePosition);
  h.add(car.groundNormal);
  return h.value();
}
