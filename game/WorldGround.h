// The car step's ground in a race: the track's world (the first registered
// one). A hit's surface tag is the console address of the geometry its
// collision shape stands for; the section type is that geometry's.
#pragma once

#include "lib/carsim/GroundQuery.h"
#include "lib/math/Vector3.h"

class WorldGround : public GroundQuery {
 public:
  // Without a world no ray finds ground. Before the query the scene's ground
  // light group is cleared; after it, a car node that is exactly a movable
  // (not a derived kind) and has a lighting family takes the group the query
  // left.
  void collide(GroupCollisionData& group, Sceno::Movable* owner) override;
  int32_t sectionType(uint32_t surface) const override;

  // The height of the world's ground under (x, z), found by a ray from 20
  // down to -20; 0 without a world or a hit.
  static float heightUnder(float x, float z);

  // The level of the collision shapes the wheels' rays meet: the road, the
  // kerbs and other raised ground, not the walls.
  static constexpr int32_t kWheelLevel = 1;
  // The lowest ground under the points: a ray from each straight down,
  // `length` long, meeting what the wheels meet; 1e10 without a world or a
  // hit. The rays go into the caller's group.
  static float lowestUnder(GroupCollisionData& rays, const Math::Vector3* origins, int count, float length);
};
