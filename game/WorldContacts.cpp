// World contacts: a body describes itself as segments in the shared ray
// group, the world query records where they cross the collision surfaces,
// and each crossing becomes one or two contacts, or one blended contact at
// an edge.
#include <cmath>

#include "game/Contact.h"
#include "game/MovableBody.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"

using Math::Vector3;

namespace {

// Collision geometry up to this level takes part; the world's triggers fire.
constexpr int32_t kMaxCollisionType = 2;
// The cosine of about 5 degrees: contacts whose normals lie closer together than that may be
// merged into one.
constexpr float kMergeCosine = 0.99619f;
// A normal whose y is above this leans less than 45 degrees from upright. Such a crossing counts
// even when it faces away from the body's position.
constexpr float kUpFacing = 0.7071f;
constexpr float kEdgeProbeLength = 0.5f;

// Coinciding points give the zero vector instead of a division by zero, and every dot product with
// it is then 0, neither facing nor facing away.
Vector3 unitTowards(const Vector3& from, const Vector3& to) {
  Vector3 d = to - from;
  const float l = d.length();
  return l > 0.0f ? d / l : Vector3();
}

void prepare(GroupCollisionData& group, Sceno::Movable* body) {
  group.reset();
  group.maxCollisionType = kMaxCollisionType;
  group.notifyTriggers = 1;
  group.setBodyMovable(body);
}

// Kept apart from worldRays() because the edge probe runs while findWorldContacts still walks that
// group and holds a reference into its list; sharing one group would overwrite the ray being read.
GroupCollisionData& probeRays() {
  static GroupCollisionData* group = new GroupCollisionData;
  return *group;
}

}  // namespace

// One group serves all bodies, so its results hold just until the next body begins its rays.
GroupCollisionData& MovableBody::worldRays() {
  static GroupCollisionData* group = new GroupCollisionData;
  return *group;
}

GroupCollisionData& MovableBody::beginWorldRays(Sceno::Movable* body, int rays) {
  GroupCollisionData& group = worldRays();
  prepare(group, body);
  group.resize(rays);
  return group;
}

// The world query tests only the cells' static collision geometry, so the
// body's own node needs no skipping: it is named as the query's body, which
// the triggers it fires receive.
void MovableBody::collideWithWorld() {
  GroupCollisionData& group = beginWorldRays(movable, 4);
  const Math::OrientedBox& box = getBounds();
  const Vector3& c = box.worldCentre;
  const Vector3 a0 = box.worldAxes[0] * box.worldHalfExtents.x;
  const Vector3 a1 = box.worldAxes[1] * box.worldHalfExtents.y;
  const Vector3 a2 = box.worldAxes[2] * box.worldHalfExtents.z;
  auto corner = [&](float s0, float s1, float s2) { return c + a0 * s0 + a1 * s1 + a2 * s2; };
  // Each row is a start corner and its negation the far one. All four start on the box's local -y
  // face, so the rays are the four space diagonals: half extents 1, 0.5 and 2 give a length of 2 *
  // sqrt(5.25), about 4.58.
  const float signs[4][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}};
  for (const auto& s : signs) {
    const Vector3 from = corner(s[0], s[1], s[2]);
    const Vector3 to = corner(-s[0], -s[1], -s[2]);
    const Vector3 d = to - from;
    const float length = d.length();
    if (length > 0.0f) group.update(from, d / length, length);
  }
}

void MovableBody::findWorldContacts(ContactList& contacts) {
  if (!isEnabled() || sleeping) return;
  collideWithWorld();
  Sceno::World* world = Sceno::World::getWorld();
  GroupCollisionData& group = worldRays();
  if (!world) return;
  world->collide(group);
  for (int i = 0; i < group.rayCount; ++i) {
    const CollisionData& ray = group.collisionDataList[i];
    // A negative distance marks a ray without a hit, and a crossing past the far corner lies
    // outside the box.
    if (ray.hitDistance >= 0.0f && ray.hitDistance <= ray.length) addWorldContactsFromRay(ray, contacts);
  }
}

void MovableBody::addWorldContactsFromRay(const CollisionData& ray, ContactList& contacts) {
  const Vector3 p = getPosition();
  Vector3 h0 = ray.hitPoint, n0 = ray.hitNormal;
  uint32_t w0 = ray.hitInfo;
  const Vector3 h1 = ray.hitPoint2, n1 = ray.hitNormal2;
  const uint32_t w1 = ray.hitInfo2;
  const float d0 = n0.dot(unitTowards(h0, p));
  const float d1 = n1.dot(unitTowards(h1, p));
  if (!(d0 > 0.0f || d1 > 0.0f || n0.y > kUpFacing || n1.y > kUpFacing)) return;
  // When the first surface faces away, the second crossing takes its place. Both points are then
  // equal, so the next test ends with a single contact.
  if (d0 < 0.0f) {
    h0 = h1;
    n0 = n1;
    w0 = w1;
  }
  if (d1 < 0.0f || h0 == h1) {
    addWorldContact(contacts, Contact::world(this, w0, h0, n0));
    return;
  }
  const Vector3 m = (h0 + h1) * 0.5f;
  const Vector3 e = unitTowards(h0, h1);
  // The first surface facing the second point means an inner corner, where both surfaces hold the
  // body separately. Otherwise an edge pokes into it: normals (0,1,0) at (-0.4,0,0) and (1,0,0) at
  // (0,-0.4,0) blend to (0.707,0.707,0).
  if (n0.dot(e) > 0.0f) {
    addWorldContact(contacts, Contact::world(this, w0, h0, n0));
    addWorldContact(contacts, Contact::world(this, w1, h1, n1));
    return;
  }
  Vector3 n;
  // Opposite normals, as from both faces of a thin wall, would add up to zero. The horizontal
  // direction along the wall replaces the sum, turned towards the body.
  if (n0 == -n1) {
    n = Math::cross(n0, Vector3(0.0f, 1.0f, 0.0f));
    if (n.dot(unitTowards(m, p)) < 0.0f) n = -n;
  } else {
    n = n0 + n1;
  }
  const float l = n.length();
  if (l > 0.0f) n /= l;
  Vector3 at = m;
  if (Sceno::World* world = Sceno::World::getWorld()) {
    GroupCollisionData& probe = probeRays();
    prepare(probe, nullptr);
    probe.resize(1);
    probe.update(m, n, kEdgeProbeLength);
    world->collide(probe);
    const float s = probe.collisionDataList[0].hitDistance2;
    // The contact moves from the chord's midpoint out to the probe's second crossing; without one
    // it stays at the midpoint.
    if (s >= 0.0f) at = m + n * s;
  }
  addWorldContact(contacts, Contact::world(this, w0, at, n));
}

void MovableBody::addWorldContact(ContactList& contacts, Contact c) {
  Vector3 meet, meetNormal;
  float depth = 0.0f;
  c.bodyA->getBounds().depthAlong(c.point, c.normal, meet, meetNormal, depth);
  for (Contact& d : contacts) {
    if (d.bodyA != c.bodyA || d.bodyB != c.bodyB || !d.bodyA->mergeWorldContacts) continue;
    if (!(d.normal.dot(c.normal) > kMergeCosine)) continue;
    const float w = d.weight;
    // A running mean: at weight 1, points 0 and 2 give 1; at weight 2, a further 4 gives (1 * 2 +
    // 4) / 3 = 2. The depth is not averaged, the latest one replaces it.
    d.point = (d.point * w + c.point) / (w + 1.0f);
    Vector3 n = (d.normal * w + c.normal) / (w + 1.0f);
    const float l = n.length();
    d.normal = l > 0.0f ? n / l : n;
    d.depth = depth;
    d.weight = w + 1.0f;
    return;
  }
  if ((c.bodyA && !c.bodyA->collides) || (c.bodyB && !c.bodyB->collides)) return;
  c.depth = depth;
  contacts.push_back(c);
}
