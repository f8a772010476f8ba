// The loaded scene in the viewer: the start-up after loading, and one view's
// drawing of every placed geometry through the draw lists.
#pragma once

#include <string>
#include <vector>

#include "lib/math/Matrix4.h"

namespace Lumo {
class RenderState;
}

namespace sceneview {

// The geometries whose names match the pattern (every one when empty), drawn
// with a model matrix.
struct Placement {
  std::string geometry;
  Math::Matrix4 matrix = Math::Matrix4::identity;
};

// The pattern's geometries at (x, y, z), scaled.
Placement placed(const std::string& geometry, float x, float y, float z, float scale);

// The placement without a list: every geometry at the origin, scaled by 0.001
// (mesh units to metres).
Placement defaultPlacement();

// After the files are loaded: the draw keys, the multi-pass painters, the
// texture memory and the transparent lists (10000, 10000, 20000, 10000 and
// 10000 entries for layers 0 to 4).
void startScene(Lumo::RenderState& rs);

// One view: each placement's geometries record themselves, then layer by
// layer the solid entries and the transparent parts; the lists are empty
// afterwards. A placement that matches no loaded geometry draws nothing.
void drawScene(Lumo::RenderState& rs, const std::vector<Placement>& placements);

}  // namespace sceneview
