/*
 * Carries a body through one simulation step and keeps its scene node, broad-phase entry and
 * sleeping state in line with its motion. processInputs opens the step with a velocity estimate
 * and cleared contact counts, step integrates, and postStep caps and damps the speeds. A body
 * without a rigid body is never integrated: its position comes from the scene node and its
 * velocity from the estimate. init has to follow construction, because until then the rigid body
 * and node pointers are null and most operations return early.
 */
#include "game/MovableBody.h"

#include "console/ee/Heap.h"
#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "lib/Lumo/Geometry.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

using Math::Vector3;

namespace {

// Both the next serial and the count of bodies built since resetSerials. Destruction does not
// lower it, so serials are not reused within a race world.
int32_t serialCounter = 0;

}  // namespace

void* MovableBody::operator new(std::size_t size) {
  void* p = ee::heapMemalign(alignof(MovableBody) > 16 ? alignof(MovableBody) : 16, size);
  if (!p) FATAL_ERROR("MovableBody: out of heap for a body of %d bytes", static_cast<int>(size));
  return p;
}

void MovableBody::operator delete(void* p) { ee::heapFree(p); }

MovableBody::MovableBody()
    : serial(serialCounter),
      xMin{this, nullptr, nullptr, 0.0f, 1},
      xMax{this, nullptr, nullptr, 0.0f, 0},
      zMin{this, nullptr, nullptr, 0.0f, 1},
      zMax{this, nullptr, nullptr, 0.0f, 0} {
  // Tested before the increment: the 150th body sees 149 and takes it as its serial, the 151st
  // sees 150 and is fatal.
  if (serialCounter >= kMaxBodies) FATAL_ERROR("MovableBody::MovableBody() Too many movable bodies!");
  ++serialCounter;
}

MovableBody::~MovableBody() {
  leaveBroadPhase();
  CollisionSystem::forget(this);
  // Another body may have claimed the node through a later init, so the link is cleared only while
  // it still points here.
  if (movable && movable->ownerBody == this) movable->ownerBody = nullptr;
}

void MovableBody::resetSerials() { serialCounter = 0; }

int MovableBody::bodyCount() { return serialCounter; }

void MovableBody::init(SimPhase* phase_, RigidBody* rigidBody_, Sceno::Movable* movable_,
                       const Math::OrientedBox& box, bool placeAsWorldTransform_, bool mergeWorldContacts_) {
  phase = phase_;
  rigidBody = rigidBody_;
  movable = movable_;
  placeAsWorldTransform = placeAsWorldTransform_ ? 1 : 0;
  mergeWorldContacts = mergeWorldContacts_ ? 1 : 0;
  if (movable) movable->ownerBody = this;
  if (rigidBody) rigidBody->box = box;
}

void MovableBody::reset(int mode) {
  if (mode != 2 || !rigidBody) return;
  rigidBody->reset();
  // The qualified call bypasses virtual dispatch, so an override in a derived class does not run
  // during a reset.
  MovableBody::updateGeometry();
  updateBroadPhase();
  if (movable) setEnabled(!movable->fragment);
  setSleeping(true);
  // Starting from the restored position makes the next processInputs measure no movement, instead
  // of the jump back to the start.
  previousPosition = rigidBody->position;
  velocity.set(Vector3());
  contactCount = restingContactCount = settleSteps = 0;
  auxValue = 0.0f;
  separated = Vector3();
  // The ray group is shared by all bodies, so this empties it for the others too.
  GroupCollisionData& rays = worldRays();
  rays.reset();
}

void MovableBody::processInputs() {
  const Vector3 position = getPosition();
  // An all-zero previous position means none has been recorded yet; taking the current one gives a
  // first velocity of zero.
  if (previousPosition.x == 0.0f && previousPosition.y == 0.0f && previousPosition.z == 0.0f)
    previousPosition = position;
  // Distance per step times steps per second: 0.5 units in a step at 60 steps per second would
  // give 30 units per second.
  velocity.set((position - previousPosition) * SimData::stepsPerSecond);
  previousPosition = position;
  auxVector = Vector3();
  separated = Vector3();
  contactCount = restingContactCount = 0;
}

void MovableBody::step() {
  if (isEnabled() && !sleeping && rigidBody) {
    rigidBody->integrate();
    // Forces count for one step only; left in place they would be integrated again.
    rigidBody->clearForces();
    Sceno::World* world = Sceno::World::getWorld();
    const Vector3 position = rigidBody->position;
    Sceno::GridCell* cell = world ? world->getCell(position) : nullptr;
    // A body outside the grid, or below the floor of its cell's box, is taken out of the
    // simulation: asleep, disabled and hidden.
    if (!cell || position.y < cell->getBBox().min.y) {
      setSleeping(true);
      setEnabled(false);
    }
  }
  // Also runs for sleeping bodies and those without a rigid body, which can still be moved by
  // their scene node.
  updateBroadPhase();
}

void MovableBody::postStep() {
  if (!isEnabled() || sleeping || !rigidBody) return;
  Vector3 w = rigidBody->angularVelocity.value;
  const float speed = w.length();
  // Scaling the whole vector keeps the spin axis. A speed of 400 is halved to 200, then damped to
  // 199.8.
  if (speed > kMaxAngularSpeed) w *= kMaxAngularSpeed / speed;
  rigidBody->setAngularVelocity(w * kAngularDamping);
  // The damping is per step, not per second: after 100 steps about 61% of the linear speed is
  // left.
  rigidBody->setVelocity(rigidBody->velocity.value * kLinearDamping);
}

void MovableBody::updateGeometry() {
  if (!rigidBody || !movable) return;
  if (placeAsWorldTransform)
    movable->setWorldTransform(rigidBody->transform, true, Sceno::Movable::kWholeTree);
  else
    movable->setTransform(rigidBody->transform, true, 2);
}

void MovableBody::applyImpulse(const Vector3& impulse, const Vector3& point, const Vector3&, bool) {
  rigidBody->applyImpulse(impulse, point);
}

void MovableBody::applyForce(const Vector3& force, const Vector3& point) { rigidBody->addForceAtPoint(force, point); }

void MovableBody::setPosition(const Vector3& position) { rigidBody->setPosition(position); }

void MovableBody::setPose(const Vector3& position, const Math::Matrix4& orientation) {
  rigidBody->setPose(position, orientation);
}

// Only a change of state touches the moving list, so repeated calls neither add the body twice nor
// remove it twice. Without a rigid body the constructor's sleeping state stays.
void MovableBody::setSleeping(bool sleep) {
  if (!rigidBody) return;
  if (sleeping && !sleep)
    CollisionSystem::addMoving(this);
  else if (!sleeping && sleep)
    CollisionSystem::removeMoving(this);
  sleeping = sleep ? 1 : 0;
}

void MovableBody::setEnabled(bool enabled) {
  if (!movable) return;
  movable->setEnabled(enabled);
  movable->setHidden(!enabled);
}

void MovableBody::setCollisionCallback(CollisionCallback callback, void* owner, void* data) {
  callbacks.push_back({callback, data});
  // There is one owner per body: the latest one passed is handed to every registered callback.
  callbackOwner = owner;
}

void MovableBody::callCollisionCallbacks(const Contact& contact) const {
  for (const CallbackEntry& entry : callbacks) entry.callback(callbackOwner, entry.data, contact);
}

Vector3 MovableBody::getPosition() const {
  if (rigidBody) return rigidBody->position;
  return movable ? movable->worldPosition : Vector3();
}

// Needs a rigid body or a node; unlike getPosition it has no fallback when both are null.
const Math::OrientedBox& MovableBody::getBounds() const {
  if (rigidBody) return rigidBody->box;
  return movable->getWorldBounds();
}

Vector3 MovableBody::getVelocity() const { return rigidBody ? rigidBody->velocity.value : velocity.value; }

bool MovableBody::isEnabled() const { return movable && movable->enabled != 0; }

bool MovableBody::isAnimated() const { return movable && (movable->isAnimated() || movable->hasAnimatedAncestor()); }

bool MovableBody::familyHasFragments() const { return movable && movable->familyHasFragments(); }

bool MovableBody::isFragmentOfSameFamily(const MovableBody* other) const {
  return movable && other && movable->isFragmentOfSameFamily(other->movable);
}
