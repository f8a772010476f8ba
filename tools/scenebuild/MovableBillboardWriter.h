// The writer of "Sceno::MovableBillboard": a movable whose level-0 meshes are
// sprites at offsets from it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/scenebuild/SceneGraphWriters.h"

namespace scenebuild {

struct MovableBillboardDesc {
  MovableDesc movable;
  // One per level-0 mesh; written as given, so that a broken file can be made.
  std::vector<Vec3> offsets;
  std::vector<Vec3> positions;
  int32_t rotAxis = 1;
  int32_t numSolids = 0;
  bool singlePainter = false;
};

int32_t addMovableBillboard(SceneFile& file, const MovableBillboardDesc& set);

}  // namespace scenebuild
