/*
 * Collects the rays of a group collision query. Each `update` appends one ray with its own
 * bounding box and widens a box around every ray since the last `reset`. `rayCount`, not the size
 * of the list, tells how many entries are live, so entries are reused after a reset.
 */
#include "lib/Lumo/Collision.h"

#include "console/ee/GuestMemory.h"

CollisionData::CollisionData() : length(1.0f) {
  origin.setXYZ(Math::Vector3::zero);
  direction.set(1.0f, 0.0f, 0.0f);
  bbox.min.setXYZ(Math::Vector3::zero);
  bbox.max.setXYZ(Math::Vector3::zero);
  bbox.setValid(0);
  hitPoint.setXYZ(Math::Vector3::zero);
  hitPoint2.setXYZ(Math::Vector3::zero);
  hitNormal.setXYZ(Math::Vector3::zero);
  hitNormal2.setXYZ(Math::Vector3::zero);
  for (Math::Vector3& v : scratch) v.setXYZ(Math::Vector3::zero);
}

void GroupCollisionData::reset() {
  bbox.setValid(0);
  rayCount = 0;
}

void GroupCollisionData::resize(int n) {
  // Never shrinks: with 8 entries in the list, resize(3) returns at once.
  if (collisionDataList.size() > n) return;
  collisionDataList.reserve(n);
  collisionDataList.setSize(n);
}

void GroupCollisionData::update(const Math::Vector3& origin, const Math::Vector3& direction, float length) {
  if (collisionDataList.size() <= rayCount) resize(rayCount + 1);
  CollisionData& ray = collisionDataList[rayCount];
  ray.origin.setXYZ(origin);
  ray.direction.setXYZ(direction);
  ray.length = length;
  float end[3];
  for (int a = 0; a < 3; ++a) {
    float product = direction[a] * length;
    end[a] = origin[a] + product;
  }
  for (int a = 0; a < 3; ++a) {
    // A negative direction puts the end below the origin: origin 5, direction -1 and length 3 give
    // min 2, max 5.
    bool originSmaller = origin[a] < end[a];
    ray.bbox.min[a] = originSmaller ? origin[a] : end[a];
    ray.bbox.max[a] = originSmaller ? end[a] : origin[a];
  }
  ray.bbox.setValid(1);
  // A reused entry still holds its earlier results, so they are overwritten here.
  ray.hitDistance = -1.0f;
  ray.hitDistance2 = -1.0f;
  ray.hitInfo = 0;
  ray.hitInfo2 = 0;
  if (bbox.isValid()) {
    for (int a = 0; a < 3; ++a) {
      if (ray.bbox.min[a] < bbox.min[a]) bbox.min[a] = ray.bbox.min[a];
      if (ray.bbox.max[a] > bbox.max[a]) bbox.max[a] = ray.bbox.max[a];
    }
  } else {
    // The corners are stale after a reset, so the first box is copied, not merged.
    bbox = ray.bbox;
  }
  ++rayCount;
}

void GroupCollisionData::setBodyMovable(Sceno::Movable* body) { triggerUserData = body ? ee::toGuest(body) : 0; }

Sceno::Movable* GroupCollisionData::getBodyMovable() const {
  return triggerUserData ? ee::fromGuest<Sceno::Movable>(triggerUserData) : nullptr;
}
