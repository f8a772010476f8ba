// A query of rays that fires the triggers it touches, as a body's queries in
// the race world do: made with room for its rays, sent through the world or
// through the triggers of a name pattern, its records released at the end.
#pragma once

#include "lib/Lumo/Collision.h"
#include "lib/math/Vector3.h"

namespace Sceno {
class Movable;
}

namespace sceneview {

class TriggerQuery {
 public:
  // Room for `rays` rays, carrying the body (or none) to the triggers.
  explicit TriggerQuery(int rays, Sceno::Movable* body = nullptr);
  ~TriggerQuery();
  TriggerQuery(const TriggerQuery&) = delete;
  TriggerQuery& operator=(const TriggerQuery&) = delete;

  TriggerQuery& ray(const Math::Vector3& origin, const Math::Vector3& direction, float length);
  // Through the current world's cells; nothing without a world.
  void throughWorld();
  // Through the loaded triggers whose names match the pattern alone.
  void throughTriggers(const char* pattern);

 private:
  GroupCollisionData query_;
};

}  // namespace sceneview
