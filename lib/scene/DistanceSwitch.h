// Swaps a detailed part of the track for one low-detail geometry while the
// camera is far from it: beyond `switchDistance` from the replacement's
// centre the replacement shows and the listed cells and geometries hide; at
// that distance or nearer the reverse. The drawing pass updates every switch
// of the world at its start; flags change only when the level changes.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Vector3.h"

class Geometry;
namespace Lumo {
class RenderState;
}

namespace Sceno {

class GridCell;

class DistanceSwitch {
 public:
  enum Level : int32_t { kUnset = 0, kFar = 1, kNear = 2 };

  // Appends the cells wholly inside the rectangle with corners a and b (x and
  // z) of the first world; an area reaching off the grid adds none.
  void addCellsInArea(const Math::Vector3& a, const Math::Vector3& b);
  void update(Lumo::RenderState& rs);

  // Set by the debug menu: every detailed version stays shown.
  static inline int32_t superLODDisabled = 0;
  static const char* menuText() { return superLODDisabled ? "enable Super LOD" : "Disable Super LOD"; }

  float switchDistance = 1000.0f;
  Geometry* replacement = nullptr;
  Array<GridCell*> cells;
  Array<Geometry*> geometries;
  int32_t level = kUnset;
};

}  // namespace Sceno
