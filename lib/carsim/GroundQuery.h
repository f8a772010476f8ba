// What the car step asks the world: where its four wheel rays meet the
// ground, and what kind of surface each hit is. The race asks the track's
// world; tests and tools can stand an analytic ground in its place.
#pragma once

#include <cstdint>

class GroupCollisionData;
namespace Sceno {
class Movable;
}

class GroundQuery {
 public:
  virtual ~GroundQuery() = default;
  // Runs the group's rays (records 0 to rayCount - 1). A hit leaves the
  // nearest surface in hitDistance, hitPoint, hitNormal and hitInfo (the
  // surface's tag, never 0), the farthest in the ...2 fields. `owner` is the
  // car's scene node, or null.
  virtual void collide(GroupCollisionData& group, Sceno::Movable* owner) = 0;
  // The section type of a hit's surface tag: the top 8 bits of its flags
  // word. May be out of range; the car treats 14 or more as the default.
  virtual int32_t sectionType(uint32_t surface) const = 0;
};
