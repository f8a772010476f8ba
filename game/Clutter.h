// The loose scenery of a track: every scene movable marked as a prop becomes
// one Clutter body that sleeps where it stands until something hits it, then
// tumbles as a rigid body until it settles again. An animated prop follows
// its animation as an obstacle without a rigid body. Script class "Clutter",
// with no keys of its own.
#pragma once

#include <cstdint>

#include "game/MovableBody.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Matrix3.h"

namespace Sceno {
class Movable;
}

class Clutter : public ConfigObject, public MovableBody {
 public:
  // Mass per cubic metre of a prop's local box when its node gives none.
  static constexpr float kDensity = 20.0f;
  static constexpr float kInertiaFactor = 0.08f;

  Clutter();
  ~Clutter() override;

  static void* operator new(std::size_t size) { return MovableBody::operator new(size); }
  static void operator delete(void* p) { MovableBody::operator delete(p); }

  Class* getClass() override { return describe(); }
  static Class* describe();

  bool isClutter() const override { return true; }
  void applyImpulse(const Math::Vector3& impulse, const Math::Vector3& point, const Math::Vector3& normal,
                    bool withBody) override;

  // Binds the prop's node, with a rigid body from the mass rule unless the
  // node is animated, and registers the body.
  void init(int index, Sceno::Movable* movable);

  // The mass rule of a node of `mass` over a local box of extents (dx, dy,
  // dz): a mass of 0 or below (the node's default is -1) takes kDensity.
  // False when the mass or an inertia component comes out 0 or less, or not
  // finite: such a prop gets no rigid body.
  struct MassProperties {
    float mass;
    Math::Vector3 inertia;  // the diagonal
  };
  static bool massRule(float mass, const Math::Vector3& extents, MassProperties& out);

 private:
  RigidBody body_;
  SimPhase phase_{0, 0, 0};
};
