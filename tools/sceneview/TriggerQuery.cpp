/*
 * Collects rays into a collision query that notifies triggers and sends it out. The constructor
 * sizes the query before ray can fill it, and the destructor releases its collision records, so
 * those records must not be used after the object is gone.
 */
#include "tools/sceneview/TriggerQuery.h"

#include "lib/Lumo/Base.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"

namespace sceneview {

TriggerQuery::TriggerQuery(int rays, Sceno::Movable* body) {
  query_.maxCollisionType = 1;
  query_.notifyTriggers = 1;
  query_.setBodyMovable(body);
  query_.reset();
  query_.resize(rays);
}

TriggerQuery::~TriggerQuery() { query_.collisionDataList.release(); }

TriggerQuery& TriggerQuery::ray(const Math::Vector3& origin, const Math::Vector3& direction, float length) {
  query_.update(origin, direction, length);
  return *this;
}

void TriggerQuery::throughWorld() {
  if (Sceno::World* w = Sceno::World::getWorld()) w->collide(query_);
}

void TriggerQuery::throughTriggers(const char* pattern) {
  // These two calls bracket the direct trigger tests, which do not go through the world.
  TriMesh::beginCollisionTest(query_);
  for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching(pattern)) t->collide(query_, false);
  TriMesh::endCollisionTest(query_);
}

}  // namespace sceneview
