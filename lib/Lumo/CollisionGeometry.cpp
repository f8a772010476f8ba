#include "lib/Lumo/CollisionGeometry.h"

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/TriMesh.h"

CollisionGeometry::~CollisionGeometry() {
  TriMesh* mesh = collisionMesh;
  // The mesh nulls its owner's pointer when it goes first.
  if (!mesh || !ownsMesh_) return;
  // A mesh read from a file is also in its class's registry: it leaves it, so
  // that clearing the registry does not delete it again.
  Array<TriMesh*>& meshes = Base<TriMesh>::instances;
  for (int i = 0; i < meshes.size(); ++i) {
    if (meshes[i] != mesh) continue;
    for (int j = i + 1; j < meshes.size(); ++j) meshes[j - 1] = meshes[j];
    meshes.setSize(meshes.size() - 1);
    if (i < Base<TriMesh>::snapshotCount) --Base<TriMesh>::snapshotCount;
    break;
  }
  mesh->owner = nullptr;
  delete mesh;
}

Qz::FieldList CollisionGeometry::fields() {
  return {Qz::field("collisionMesh", &collisionMesh), Qz::field("collisionMeshType", &collisionMeshType),
          Qz::field("origGeo", &origGeo)};
}

void CollisionGeometry::init() {
  if (collisionMesh && !collisionMesh->owner) collisionMesh->owner = this;
  ownsMesh_ = collisionMesh && collisionMesh->owner == this;
}

uint32_t CollisionGeometry::tag() const { return ee::toGuest(origGeo); }

void CollisionGeometry::collide(GroupCollisionData& query, bool countOnly) {
  if (!ignoreCollisionFlags && query.maxCollisionType < collisionMeshType) return;
  if (!collisionMesh || !enabled) return;
  collisionMesh->testCollision(query, tag(), countOnly, false);
}
