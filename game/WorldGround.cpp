#include "game/WorldGround.h"

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Geometry.h"
#include "lib/scene/FamilyData.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"

void WorldGround::collide(GroupCollisionData& group, Sceno::Movable* owner) {
  Sceno::Movable* movable = owner && owner->isExactly(Base<Sceno::Movable>::descriptor.classId) ? owner : nullptr;
  Sceno::Movable::groundLightGroup = nullptr;
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return;
  world->collide(group);
  if (movable && movable->getFamilyData()) movable->getFamilyData()->groundLightGroup = Sceno::Movable::groundLightGroup;
}

int32_t WorldGround::sectionType(uint32_t surface) const {
  const Geometry* geometry = surface ? ee::fromGuest<Geometry>(surface) : nullptr;
  return geometry ? geometry->getSectionType() : 0;
}
