// The movables' side of family lighting: building the families, the zone a
// trigger stores, the light group the painters ask for and the choice of
// point lights.
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"

namespace Sceno {

void Movable::initAllFamilies() {
  topMovables.clear();
  for (Movable* m : allMovables) m->topMovable = 1;
  for (Movable* m : allMovables)
    for (Movable* child : m->children)
      if (child) child->topMovable = 0;
  if (topMovables.capacity() < allMovables.size()) topMovables.reserve(allMovables.size());
  for (Movable* m : allMovables) {
    if (!m->topMovable) continue;
    // A former child still holds its old tree's record: that lights by
    // another root, so it gets its own.
    FamilyData* family = m->familyData;
    if (!family || family->root != m) {
      family = new FamilyData();
      family->root = m;
    }
    m->setFamilyData(family);
    topMovables.append(m);
  }
}

void Movable::setFamilyData(FamilyData* family) {
  familyData = family;
  for (Movable* child : children)
    if (child) child->setFamilyData(family);
}

void Movable::setFamilyLightGroup(Movable* movable, LightGroup* group) {
  if (!movable || !movable->familyData) return;
  movable->familyData->zoneLightGroup = group;
  movable->familyData->zoneStamp = frameGlobals.lightContext;
}

LightGroup* Movable::getLightGroup(Lumo::RenderState& rs) {
  FamilyData* family = familyData;
  if (!family) return nullptr;
  if (family->zoneLightGroup && family->zoneStamp == frameGlobals.lightContext) {
    family->updateLighting(rs);
    return family->blend < 1.0f ? &family->ownLightGroup : family->zoneLightGroup;
  }
  // Counted as updated once, so that the first update in a zone is limited.
  if (family->lightingStamp == -1) family->lightingStamp = 0;
  return nullptr;
}

void Movable::selectPointLights(Lumo::RenderState& rs) {
  FamilyData* family = familyData;
  if (!family) return;
  Array<PointLight*>& chosen = family->pointLights;
  chosen.clear();
  if (!movablePointLights) return;
  chosen.reserve(LightGroup::kPointLights);
  float held[LightGroup::kPointLights] = {};
  const auto isHeld = [&chosen](const PointLight* light) {
    for (const PointLight* l : chosen)
      if (l == light) return true;
    return false;
  };
  // The group's lights hold distance 0: nothing nearer replaces them.
  if (LightGroup* group = getLightGroup(rs))
    for (int i = 0; i < LightGroup::kPointLights; ++i) {
      PointLight* light = group->getPointLight(i);
      if (!light || isHeld(light)) continue;
      held[chosen.size()] = 0.0f;
      chosen.append(light);
    }
  World* world = World::getWorld();
  if (!world || chosen.size() == LightGroup::kPointLights) return;

  Math::Vector3 p;
  Math::Matrix4::transformPoint(p, rs.transformStack->model->top(), center);
  const int32_t cx = gridCoordinate(p.x, world->getOriginX(), world->invCellSize);
  const int32_t cz = gridCoordinate(p.z, world->getOriginZ(), world->invCellSize);
  if (cx == kOffGrid || cz == kOffGrid) return;
  for (int32_t x = cx - 1; x <= cx + 1; ++x)
    for (int32_t z = cz - 1; z <= cz + 1; ++z) {
      const GridCell* cell = world->getCellAt(x, z);
      if (!cell) continue;
      for (PointLight* light : cell->getPointLights()) {
        if (!light) continue;
        const float d2 = (p - light->position).lengthSquared();
        // A light that reaches several cells is still one light.
        if (!(d2 < light->clampDistanceSquared) || isHeld(light)) continue;
        if (chosen.size() < LightGroup::kPointLights) {
          held[chosen.size()] = d2;
          chosen.append(light);
          continue;
        }
        int farthest = -1;
        for (int i = 0; i < chosen.size(); ++i)
          if (held[i] > d2 && (farthest < 0 || held[i] > held[farthest])) farthest = i;
        if (farthest < 0) continue;
        chosen[farthest] = light;
        held[farthest] = d2;
      }
    }
}

}  // namespace Sceno
