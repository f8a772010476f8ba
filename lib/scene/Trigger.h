// Loadable class read from QZ data files; its fields and initialisation come
// with the scene graph. Its collision test keeps the hit count of the last
// trigger tested.
#pragma once

#include <cstdint>

#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/TriMesh.h"

namespace Sceno {

class Trigger : public Registered<Trigger, CollisionGeometry> {
 public:
  static constexpr const char* qzName = "Sceno::Trigger";

  // Set by every trigger test: 0, then the hits of the test when it runs.
  static inline int32_t lastHitCount = 0;

  // The mesh is tested, and waited for, when the query's level is not below
  // the trigger's type.
  void collide(GroupCollisionData& query, bool countOnly) override {
    lastHitCount = 0;
    if (!ignoreCollisionFlags && query.maxCollisionType < collisionMeshType) return;
    if (!collisionMesh || !enabled) return;
    lastHitCount = collisionMesh->testCollision(query, tag(), countOnly, true);
  }
};

}  // namespace Sceno
