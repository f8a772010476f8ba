// The collision shape of one object of the world: a collision tri-mesh, the
// drawable geometry it stands for and a collision type. The world's query
// calls collide on each geometry listed in the cells it visits; the trigger
// class derives from it.
#pragma once

#include <cstdint>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Registered.h"

class Geometry;
class TriMesh;

class CollisionGeometry : public Registered<CollisionGeometry> {
 public:
  static constexpr const char* qzName = "CollisionGeometry";

  // Deletes the mesh it owns. Geometries may share a mesh; the others never
  // touch it here, since it may be gone by then.
  ~CollisionGeometry() override;

  Qz::FieldList fields();
  // Makes the geometry the owner of its mesh unless another one is.
  void init();

  // Tests the mesh against the query's rays, with origGeo as the tag of every
  // hit, unless the query's level is below the type, there is no mesh or the
  // geometry is disabled. The hits reach the rays when the query ends.
  virtual void collide(GroupCollisionData& query, bool countOnly);

  // The tag that hits on the geometry carry: origGeo's console address.
  uint32_t tag() const;

  // Skips the type test (a debug switch).
  static inline bool ignoreCollisionFlags = false;

  int32_t enabled = 1;
  TriMesh* collisionMesh = nullptr;
  Geometry* origGeo = nullptr;
  // Queries whose level is below it pass through the shape.
  uint8_t collisionMeshType = 0;

 private:
  // Set by init when it claims the mesh.
  bool ownsMesh_ = false;
};
