/*
 * Turns a scene node into a physics body and registers it with CollisionSystem. init() chooses
 * between two outcomes: an obstacle, bound with null phase and body pointers, or a rigid body
 * whose mass and inertia come from massRule(). The contact code later tells the two apart by
 * whether getRigidBody() is null.
 */
#include "game/Clutter.h"

#include <cmath>

#include "game/CollisionSystem.h"
#include "lib/Lumo/Geometry.h"
#include "lib/config/Class.h"
#include "lib/math/Box.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

using Math::Vector3;

namespace {

// Must stay above `described`: objects in one file are initialized in order of declaration, and
// describe() uses this one.
ClassDescription description;
const bool described = describeAtStartup<&Clutter::describe>();

const char* nodeName(const Sceno::Movable* movable) {
  const char* name = movable->getName();
  return name && *name ? name : "(unnamed)";
}

}  // namespace

Class* Clutter::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  return description.begin("Clutter");
}

Clutter::Clutter() = default;

Clutter::~Clutter() = default;

void Clutter::applyImpulse(const Vector3& impulse, const Vector3& point, const Vector3& normal, bool withBody) {
  MovableBody::applyImpulse(impulse, point, normal, withBody);
}

bool Clutter::massRule(float mass, const Vector3& extents, MassProperties& out) {
  const float dx = extents.x, dy = extents.y, dz = extents.z;
  const float m = mass > 0.0f ? mass : dx * dy * dz * kDensity;
  out.mass = m;
  // Each axis takes the squares of the other two extents. A box of 1 x 2 x 1 without a mass gets 2
  // * 20 = 40, and inertia (5, 2, 5) * 0.08 * 40 = (16, 6.4, 16).
  out.inertia = Vector3(dy * dy + dz * dz, dx * dx + dz * dz, dx * dx + dy * dy) * (kInertiaFactor * m);
  auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
  // out is filled even on failure, because init() logs the values. With a given mass a flat box
  // passes, but one with two zero extents has a zero component and fails.
  return usable(out.mass) && usable(out.inertia.x) && usable(out.inertia.y) && usable(out.inertia.z);
}

void Clutter::init(int index, Sceno::Movable* node) {
  if (node->isAnimated() || node->hasAnimatedAncestor()) {
    MovableBody::init(nullptr, nullptr, node, node->getWorldBounds(), true, false);
    CollisionSystem::addBody(this);
    return;
  }
  if (node->mass < 0.0f)
    LOG_MESSAGE(LOG_WARNING, "Clutter: prop '" << nodeName(node) << "' has mass " << node->mass
                                               << "; its box's volume gives it one");
  const Math::Box& local = *node->getBBox();
  // Zeroed because an invalid box skips massRule(), and the warning below still prints these
  // values.
  MassProperties props{};
  if (!local.isValid() || !massRule(node->mass, local.max - local.min, props)) {
    LOG_MESSAGE(LOG_WARNING, "Clutter: prop '" << nodeName(node) << "' gets mass " << props.mass << " and inertia ("
                                               << props.inertia.x << ", " << props.inertia.y << ", "
                                               << props.inertia.z << "); it stays put as an obstacle");
    MovableBody::init(nullptr, nullptr, node, node->getWorldBounds(), true, false);
    CollisionSystem::addBody(this);
    return;
  }
  phase_ = SimPhase(index, 0, 0);
  MovableBody::init(&phase_, &body_, node, node->getWorldBounds(), true, false);
  Math::Matrix3 inertia = Math::Matrix3::identity;
  inertia(0, 0) = props.inertia.x;
  inertia(1, 1) = props.inertia.y;
  inertia(2, 2) = props.inertia.z;
  body_.setMassProperties(inertia, props.mass);
  Math::Matrix4 orientation = Math::Matrix4::identity;
  // Rotation only; the position goes to setHomePose separately.
  orientation.setRotationTranslation(node->worldRotation, Vector3());
  body_.setHomePose(node->worldPosition, orientation);
  CollisionSystem::addBody(this);
}
