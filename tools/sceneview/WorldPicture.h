// A picture of the world's collision geometry for the scene viewer, until the
// statics draw themselves: each cell's drivable surfaces and walls as flat
// triangles (road grey, kerbs red, walls light; triggers are not shown), the
// placed statics by their boxes as shaded blocks (the buildings, brown), the
// racing line in yellow and the downward hits under its vertices as white
// marks, all projected by the current camera.
#pragma once

#include <vector>

#include "lib/math/Vector3.h"

class Line;
namespace Lumo {
class RenderState;
}

namespace sceneview {

void drawWorld(Lumo::RenderState& rs, const Line* racingLine, const std::vector<Math::Vector3>& hits);

}  // namespace sceneview
