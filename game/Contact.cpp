/*
 * Finds contacts between bodies, works out their impulses and friction, and applies them. A
 * contact carries its results with it: computeResponse fills in the impulses and friction, and
 * applyResponse and applyFriction spend them later. The normal is the direction in which body A is
 * pushed; body B gets its negative. MovableBody counts its contacts and sums its separations along
 * the way, so that several contacts of one body share an impulse and do not lift it repeatedly.
 */
#include "game/Contact.h"

#include <cmath>

#include "game/CollisionSystem.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/Movable.h"

using Math::Vector3;

namespace {

// Keeps the low 32 bits of the address, enough for an identifying word but not to get a pointer
// back on a 64-bit platform.
uint32_t movableWord(const Sceno::Movable* movable) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(movable));
}

float rigidMass(const MovableBody* body) { return body->getRigidBody() ? body->getRigidBody()->mass : 0.0f; }

bool isWorldContact(const Contact& c) { return c.bodyB == nullptr; }

// Animated, or a prop without a rigid body: it follows its node and is never
// pushed.
bool isObstacle(const MovableBody* body) { return body->isAnimated() || !body->getRigidBody(); }

// What is left of a separation after the body's earlier separations of the
// step along the same direction: four corners of a box sunk into the ground
// lift it once, not four times.
float stillToSeparate(const MovableBody& body, const Vector3& normal, float amount) {
  const float done = body.getSeparated().dot(MovableBody::separationDirection(normal));
  // After a lift of 0.1, a corner 0.15 deep along the same direction adds only 0.05. Movement the
  // opposite way does not count, so the full amount is then applied.
  return done > 0.0f ? std::fmax(amount - done, 0.0f) : amount;
}

}  // namespace

Contact Contact::world(MovableBody* body, uint32_t hitObject, const Vector3& point, const Vector3& normal) {
  Contact c;
  c.bodyA = body;
  c.movableA = body->getMovable();
  c.hitObject = hitObject;
  c.point = point;
  c.normal = normal;
  return c;
}

Contact Contact::pair(MovableBody* a, MovableBody* b, const Vector3& point, const Vector3& normal, float depth) {
  Contact c;
  c.bodyA = a;
  c.bodyB = b;
  c.movableA = a->getMovable();
  c.hitObject = movableWord(b->getMovable());
  c.point = point;
  c.normal = normal;
  c.depth = depth;
  return c;
}

namespace Contacts {

// Puts a lone obstacle second, because computeResponse reads A's rigid body without a check.
// Otherwise the heavier body comes first, and the serial breaks ties so that the order of the
// arguments does not matter.
void orderPair(MovableBody*& a, MovableBody*& b) {
  MovableBody* p = a;
  MovableBody* q = b;
  if (isObstacle(p)) {
    a = q;
    b = p;
  } else if (isObstacle(q)) {
    a = p;
    b = q;
  } else {
    const float mp = rigidMass(p), mq = rigidMass(q);
    const bool pFirst = mp > mq || (mp == mq && p->getSerial() < q->getSerial());
    a = pFirst ? p : q;
    b = pFirst ? q : p;
  }
}

bool findPairContact(MovableBody* p, MovableBody* q, Contact& contact) {
  if (!p->isEnabled() || !q->isEnabled() || !p->getCollides() || !q->getCollides()) return false;
  if (p->getSleeping() && q->getSleeping()) return false;
  MovableBody* a = p;
  MovableBody* b = q;
  orderPair(a, b);
  const Math::OrientedBox& boxA = a->getBounds();
  const Math::OrientedBox& boxB = b->getBounds();
  const float reach = boxA.getRadius() + boxB.getRadius();
  // Comparing bounding spheres by squared distance is cheap and spares most distant pairs the box
  // test.
  if ((a->getPosition() - b->getPosition()).lengthSquared() > reach * reach) return false;
  if (!boxA.overlaps(boxB)) return false;
  // How far B moves relative to A in one step; it tells separate() how the boxes came together.
  const Vector3 displacement = (b->getVelocity() - a->getVelocity()) * SimData::stepTime;
  // separate() runs on a copy, so the body's own bounds are not changed here.
  Math::OrientedBox moved = boxA;
  Vector3 point, normal;
  float depth = 0.0f;
  moved.separate(boxB, displacement, point, normal, depth);
  contact = Contact::pair(a, b, point, normal, depth);
  return true;
}

void breakFragments(ContactList& contacts) {
  for (std::size_t i = 0; i < contacts.size();) {
    // A copy, because breakIntoFragments appends to this vector and may reallocate it, leaving a
    // reference dangling.
    Contact c = contacts[i];
    if (!c.bodyB) {
      ++i;
      continue;
    }
    bool broke = false;
    // Both bodies may break in one contact, so the two tests are independent. The original contact
    // goes afterwards, and i stays put because the next one moves into its place.
    if (c.bodyA->familyHasFragments()) {
      c.bodyA->breakIntoFragments(c.bodyB, c.point, c.normal, contacts);
      broke = true;
    }
    if (c.bodyB->familyHasFragments()) {
      c.bodyB->breakIntoFragments(c.bodyA, c.point, c.normal, contacts);
      broke = true;
    }
    if (broke)
      contacts.erase(contacts.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

Vector3 snapWorldNormal(const Contact& c) {
  // Ground within about 20 degrees of level pushes straight up, so gentle slopes give no sideways
  // push.
  if (c.normal.y > 0.94f) return Vector3(0.0f, 1.0f, 0.0f);
  // A normal pointing down by more than 45 degrees is replaced by the direction from the point to
  // the body's centre: a centre 0.5 above the point gives (0, 1, 0). A zero distance keeps the
  // normal, avoiding a division by zero.
  if (c.normal.y < -0.707f) {
    Vector3 u = c.bodyA->getPosition() - c.point;
    const float l = u.length();
    return l > 0.0f ? u / l : c.normal;
  }
  return c.normal;
}

void computeResponse(Contact& c) {
  if (isWorldContact(c)) c.normal = snapWorldNormal(c);
  const Vector3 vA = c.bodyA->getRigidBody()->getPointVelocity(c.point);
  Vector3 vB;
  if (c.bodyB) {
    // An obstacle moves with its node, so its plain velocity serves for every point on it.
    if (isObstacle(c.bodyB))
      vB = c.bodyB->getVelocity();
    else
      vB = c.bodyB->getRigidBody()->getPointVelocity(c.point);
  }
  c.relativeVelocity = vA - vB;
  c.normalSpeed = std::fabs(c.relativeVelocity.dot(c.normal));
  c.bodyA->computeContactResponse(c.point, c.normal, c.relativeVelocity, c.normalSpeed, c.impulseA, c.frictionA);
  if (c.bodyB && c.bodyB->getRigidBody())
    c.bodyB->computeContactResponse(c.point, -c.normal, -c.relativeVelocity, c.normalSpeed, c.impulseB,
                                    c.frictionB);
}

void applyResponse(ContactList& contacts, std::size_t i) {
  Contact& c = contacts[i];
  MovableBody* a = c.bodyA;
  MovableBody* b = c.bodyB;
  if (b && b->isClutter()) b->setSleeping(false);
  bool applyA = true;
  bool applyB = b && !isObstacle(b);
  const float mA = rigidMass(a), mB = b ? rigidMass(b) : 0.0f;
  // The lighter body gives way more: with masses 1200 and 300, A takes 300 / 1500 = 0.2 of the
  // correction and B 0.8. Against an obstacle or the world A takes all of it.
  float share = applyB ? mB / (mA + mB) : 1.0f;
  // A body held by a world contact cannot give way, so the other takes the whole share. The tests
  // inside skip clutter, so this affects only pairs in which neither body is clutter.
  if (b && a->isClutter() == b->isClutter()) {
    for (std::size_t j = 0; j < contacts.size(); ++j) {
      if (j == i) continue;
      const Contact& d = contacts[j];
      if (d.bodyB) continue;
      const float k = c.normal.dot(d.normal);
      if (d.bodyA == a && !a->isClutter() && k < kBlockingCosine) {
        share = 0.0f;
        applyA = false;
        break;
      }
      if (d.bodyA == b && !b->isClutter() && k > kBlockingCosine) {
        applyB = false;
        share = 1.0f;
        break;
      }
    }
  }
  if (c.depth > 0.0f) {
    const float speedA = a->getVelocity().length();
    // Limits how far a slow body is lifted out of near-level ground in one step. At a vertical
    // speed of 1 and a stepTime of 0.01 the cap is 0.02.
    if (!b && c.normal.y > 0.95f && speedA < kSlowGroundSpeed)
      // The body's own vertical speed, either way: a falling body is never
      // pushed further in.
      c.depth = std::fmin(c.depth, std::fabs(a->getVelocity().y) * SimData::stepTime + 0.01f);
    if (b && isObstacle(b) && c.depth > kAnimatedDepthLimit && speedA < kSlowObstacleSpeed)
      c.depth = kAnimatedDepthLimit;
    if (applyA) a->separate(c.point, c.normal, stillToSeparate(*a, c.normal, c.depth * share));
    if (applyB) b->separate(c.point, -c.normal, stillToSeparate(*b, -c.normal, c.depth * (1.0f - share)));
  }
  if (applyA) {
    // Divides by the contacts counted in computeContactResponse, so four corners with the same
    // impulse add up to one impulse, not four. The fallback to 1 prevents a division by zero.
    const int n = a->getContactCount() > 0 ? a->getContactCount() : 1;
    a->applyImpulse(c.impulseA * (share / static_cast<float>(n)), c.point, c.normal, b != nullptr);
    CollisionSystem::markDisturbed(a);
  }
  if (applyB) {
    const int n = b->getContactCount() > 0 ? b->getContactCount() : 1;
    b->applyImpulse(c.impulseB * ((1.0f - share) / static_cast<float>(n)), c.point, c.normal, true);
    CollisionSystem::markDisturbed(b);
  }
}

void applyFriction(const Contact& c) {
  if (!(c.frictionA == Vector3())) c.bodyA->applyForce(c.frictionA, c.point);
  if (c.bodyB && c.bodyB->getRigidBody() && !(c.frictionB == Vector3())) c.bodyB->applyForce(c.frictionB, c.point);
}

}  // namespace Contacts

void MovableBody::computeContactResponse(const Vector3& point, const Vector3& normal, const Vector3& relativeVelocity,
                                         float normalSpeed, Vector3& impulse, Vector3& friction) {
  const bool resting = rigidBody->computeContactImpulse(point, normal, relativeVelocity, normalSpeed, impulse);
  ++contactCount;
  if (resting) {
    ++restingContactCount;
  } else {
    // A contact that is not resting wakes the body and restarts its settling count.
    setSleeping(false);
    settleSteps = 0;
  }
  friction = Vector3();
  const float l = relativeVelocity.length();
  if (l <= 0.0f) return;
  const Vector3 u = relativeVelocity / l;
  // Motion straight along the normal has no sliding part, so there is no direction for friction.
  if (std::fabs(u.dot(normal)) == 1.0f) return;
  // For a unit normal this leaves the part of u along the surface. With normal (0, 1, 0) and
  // velocity (3, -4, 0), u is (0.6, -0.8, 0), t is (0.6, 0, 0) and s is 1.8; friction then points
  // along -x.
  const Vector3 t = Math::cross(normal, Math::cross(u, normal));
  const float s = t.dot(relativeVelocity);
  const float tl = t.length();
  if (s > 0.0f && tl > 0.0f)
    friction = -(t / tl) * (std::fmin(s, Contacts::kFrictionSpeedLimit) * rigidBody->mass * SimData::frictionFactor);
}

// Shared by separate() and stillToSeparate(), which must agree on the direction or the sum in
// `separated` would be measured along the wrong axis. A normal straight down is turned up.
Vector3 MovableBody::separationDirection(const Vector3& normal) {
  Vector3 n = normal;
  if (n.y == -1.0f) n = -n;
  return n.y > 0.94f ? Vector3(0.0f, 1.0f, 0.0f) : n;
}

void MovableBody::separate(const Vector3&, const Vector3& normal, float amount) {
  const Vector3 direction = separationDirection(normal);
  setPosition(getPosition() + direction * amount);
  separated += direction * amount;
  // The position changed outside the body's own step, so the broad phase has to be told.
  updateBroadPhase();
}

void MovableBody::breakIntoFragments(MovableBody* hitter, const Vector3& point, const Vector3& normal,
                                     ContactList& contacts) {
  // The whole body is hidden and its fragments take its place, each with its own contact against
  // the hitter so that the same step pushes them.
  setSleeping(true);
  setEnabled(false);
  for (MovableBody* body : CollisionSystem::bodies()) {
    if (body == hitter || !body->isFragmentOfSameFamily(this)) continue;
    body->setSleeping(false);
    body->setEnabled(true);
    // The fragment is always body A here, whatever the masses, so it needs a rigid body when
    // computeResponse runs.
    contacts.push_back(Contact::pair(body, hitter, point, normal, 0.05f));
  }
}
