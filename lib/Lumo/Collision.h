// The records of a collision query: one ray with its results, and a query of
// several rays with the box around them.
//
// A caller sets maxCollisionType, notifyTriggers and triggerUserData, then
// reset, resize to the number of rays, update once per ray, hands the query to
// the world's collide and reads records 0 to rayCount - 1: a record whose
// hitDistance is 0 or more was hit.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Box.h"
#include "lib/math/Vector3.h"

struct CollisionData {
  CollisionData();

  Math::Vector3 origin;
  // The ray covers origin + direction * s for s from 0 to length.
  Math::Vector3 direction;
  float length;
  Math::Box bbox;
  // -1 while no hit is recorded.
  float hitDistance;
  float hitDistance2;
  Math::Vector3 hitPoint;
  Math::Vector3 hitPoint2;
  Math::Vector3 hitNormal;
  Math::Vector3 hitNormal2;
  // Not written by the query operations nor by the collision test.
  Math::Vector3 scratch[6];
  uint32_t hitInfo;
  uint32_t hitInfo2;
};

namespace Sceno {
class Movable;
}

class GroupCollisionData {
 public:
  GroupCollisionData() = default;
  virtual ~GroupCollisionData() {}

  // An empty box and no rays; the records keep their contents.
  void reset();
  // Room for n rays: a list of n records or fewer gets exactly n (new records
  // keep what the buffer held); a longer list keeps its size.
  void resize(int n);
  // Adds one ray.
  void update(const Math::Vector3& origin, const Math::Vector3& direction, float length);

  Array<CollisionData> collisionDataList;
  // Collision geometry above this level does not take part.
  int32_t maxCollisionType = 0;
  // The union of the boxes of the rays added since the last reset.
  Math::Box bbox;
  int32_t rayCount = 0;
  // When not 0, a trigger hit by the query runs its callbacks.
  int32_t notifyTriggers = 0;
  // Handed to those callbacks: the console address of the body's movable that
  // runs the query (0: none); set and read it through the two accessors.
  uint32_t triggerUserData = 0;

  void setBodyMovable(Sceno::Movable* body);
  Sceno::Movable* getBodyMovable() const;
};
