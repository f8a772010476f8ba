// The scene host's marks over the drawn world: the racing line in yellow and
// the downward hits under its vertices as white marks, projected by the
// current camera and drawn over everything.
#pragma once

#include <vector>

#include "lib/math/Box.h"
#include "lib/math/Vector3.h"

class Line;
namespace Lumo {
class RenderState;
}

namespace sceneview {

void drawWorld(Lumo::RenderState& rs, const Line* racingLine, const std::vector<Math::Vector3>& hits);
// Every loaded racing line: the first in yellow and the others in white,
// the road edges each one holds on the driver's left in green and on the
// right in red, and over the first its speed-limit zones, a factor's in
// orange and a limit in miles per hour in magenta, as bars across the line.
void drawRacingLines(Lumo::RenderState& rs);
// A box's roof and four walls, each face flat in its own shade of the colour.
void drawBox(Lumo::RenderState& rs, const Math::Box& box, int r, int g, int b);

}  // namespace sceneview
