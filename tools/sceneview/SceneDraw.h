// The loaded scene in the viewer: the start-up after loading, and one view's
// drawing of every placed geometry through the draw lists.
#pragma once

#include <string>
#include <vector>

#include "lib/math/Matrix4.h"

class Texture;
namespace Lumo {
class RenderState;
}

namespace sceneview {

// The geometries whose names match the pattern (every one when empty), drawn
// with a model matrix.
struct Placement {
  std::string geometry;
  Math::Matrix4 matrix = Math::Matrix4::identity;
  // Instead: the statics of the loaded world's cells, each cell's asked to
  // draw themselves in the cell's frame, as the cell pass asks them.
  bool worldStatics = false;
};

// The pattern's geometries at (x, y, z), scaled.
Placement placed(const std::string& geometry, float x, float y, float z, float scale);

// A decal of the viewer: the texture projected straight down (along -y) onto
// the meshes whose names match, over a square of `size` metres centred at
// (x, z), drawn in group `pass` (0 or 1), in one pass or in two.
struct DecalPlacement {
  std::string texture;
  std::string meshes;
  int pass = 0;
  bool twoPass = false;
  float x = 0.0f, z = 0.0f, size = 1.0f;
};

// The loaded texture of that name (image textures and the other classes), or null.
Texture* findTexture(const std::string& name);

// The projector of such a decal: world x and z to texture s and t over the
// square, q = 1.
Math::Matrix4 groundProjector(float x, float z, float size);

// The placement without a list: every geometry at the origin, scaled by 0.001
// (mesh units to metres).
Placement defaultPlacement();
// The placement a loaded world gives: its cells' statics.
Placement worldPlacement();

// After the files are loaded: the draw keys, the multi-pass painters, the
// texture memory, the transparent lists (10000, 10000, 20000, 10000 and
// 10000 entries for layers 0 to 4) and the default light group, the first
// four loaded directional lights.
void startScene(Lumo::RenderState& rs);

// One view, a drawing pass: the directional lights' half vectors for its
// camera, the decals are made and attached, each
// placement's geometries record themselves, then layer by layer the solid
// entries, the transparent parts, the decals and the fade quads; after the
// five layers the post-drawn fade meshes. The lists are empty afterwards. A
// placement that matches no loaded geometry draws nothing; a decal whose
// texture is not loaded is left out (run checks them first).
void drawScene(Lumo::RenderState& rs, const std::vector<Placement>& placements,
               const std::vector<DecalPlacement>& decals = {});
// The first half of drawScene inside a view's pass: the lights, the decals
// and the placements recorded into the lists, which the view draws.
void queueScene(Lumo::RenderState& rs, const std::vector<Placement>& placements,
                const std::vector<DecalPlacement>& decals);

}  // namespace sceneview
