// The car step's ground in a race: the track's world (the first registered
// one). A hit's surface tag is the console address of the geometry its
// collision shape stands for; the section type is that geometry's.
#pragma once

#include "lib/carsim/GroundQuery.h"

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
};
