/*
 * Answers the car step's ground queries from the scene's world by casting rays into its collision
 * geometry. The caller's group carries the rays in and the hits out, and a hit's surface tag can
 * then be turned into a section type. The two height helpers build their own downward rays, and
 * each sets the collision level, resets, resizes and fills its group before the query. Without a
 * world every query falls back to a fixed answer.
 */
#include "game/WorldGround.h"

#include <cmath>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Geometry.h"
#include "lib/scene/FamilyData.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"

void WorldGround::collide(GroupCollisionData& group, Sceno::Movable* owner) {
  Sceno::Movable* movable = owner && owner->isExactly(Base<Sceno::Movable>::descriptor.classId) ? owner : nullptr;
  // Cleared before the world is looked up, so that even without one no group from an earlier query
  // stays behind.
  Sceno::Movable::groundLightGroup = nullptr;
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return;
  world->collide(group);
  if (movable && movable->getFamilyData()) movable->getFamilyData()->groundLightGroup = Sceno::Movable::groundLightGroup;
}

int32_t WorldGround::sectionType(uint32_t surface) const {
  // Tag 0 stands for no geometry and gives type 0.
  const Geometry* geometry = surface ? ee::fromGuest<Geometry>(surface) : nullptr;
  return geometry ? geometry->getSectionType() : 0;
}

float WorldGround::heightUnder(float x, float z) {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return 0.0f;
  GroupCollisionData q;
  q.maxCollisionType = 2;
  q.reset();
  q.resize(1);
  q.update(Math::Vector3(x, 20.0f, z), Math::Vector3(0.0f, -1.0f, 0.0f), 40.0f);
  world->collide(q);
  const CollisionData& r = q.collisionDataList[0];
  const float y = r.hitDistance >= 0.0f ? r.hitPoint.y : 0.0f;
  q.collisionDataList.release();
  return y;
}

float WorldGround::lowestUnder(GroupCollisionData& rays, const Math::Vector3* origins, int count, float length) {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return 1.0e10f;
  rays.maxCollisionType = kWheelLevel;
  rays.reset();
  rays.resize(count);
  for (int i = 0; i < count; ++i) rays.update(origins[i], Math::Vector3(0.0f, -1.0f, 0.0f), length);
  world->collide(rays);
  float lowest = 1.0e10f;
  for (int i = 0; i < rays.rayCount; ++i) {
    const CollisionData& ray = rays.collisionDataList[i];
    // Misses are passed over, so hits at 0.3 and -0.1 beside a miss give -0.1.
    if (ray.hitDistance >= 0.0f) lowest = std::fmin(lowest, ray.hitPoint.y);
  }
  return lowest;
}
