/*
 * Compares the squared distance from the camera to the replacement with the squared switch
 * distance and hides one side or the other; the cells to hide can be gathered beforehand from the
 * world's grid.
 */
#include "lib/scene/DistanceSwitch.h"

#include <algorithm>

#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"

namespace Sceno {

void DistanceSwitch::addCellsInArea(const Math::Vector3& a, const Math::Vector3& b) {
  World* w = World::getWorld();
  if (!w) return;
  const Math::Vector3 lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  const Math::Vector3 hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  // A result of 2 to 6 on an axis gives 3, 4 and 5 below; a span of two cells or fewer adds none.
  int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  w->queryCells(Math::Box(lo, hi), false, x0, z0, x1, z1);
  // Both bounds are left out: only cells the area covers wholly.
  for (int32_t i = x0 + 1; i < x1; ++i)
    for (int32_t j = z0 + 1; j < z1; ++j)
      if (GridCell* c = w->getCellAt(i, j)) cells.append(c);
}

void DistanceSwitch::update(Lumo::RenderState& rs) {
  if (!replacement) return;
  const Math::Vector3 c = replacement->center;
  const float dx = rs.cameraPosition.x - c.x, dy = rs.cameraPosition.y - c.y, dz = rs.cameraPosition.z - c.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  int32_t now = switchDistance * switchDistance < d2 ? kFar : kNear;
  if (superLODDisabled) now = kNear;
  // level starts as kUnset, which matches neither result, so the first update with a replacement
  // sets every flag.
  if (now == level) return;
  const bool far = now == kFar;
  replacement->setHidden(!far);
  for (GridCell* cell : cells) cell->setHidden(far);
  for (Geometry* g : geometries) g->setHidden(far);
  level = now;
}

}  // namespace Sceno
