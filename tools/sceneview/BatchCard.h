// A card of VU1 batches drawn through the painters' batch call in the current
// camera (one that looks down -z at the origin from z = 1000 frames it): on
// the left a 300 x 300 quad with the "checker" texture in one pass; on the
// right the same quad drawn with "checker", then again with "stripes" through
// the output-only entry; below both a floor that runs from far in front of the
// camera to behind it, drawn as a fan clipped at the near plane. A texture not
// loaded draws its quad untextured.
#pragma once

namespace Lumo {
class RenderState;
}

namespace sceneview {

void drawBatchCard(Lumo::RenderState& rs);

}  // namespace sceneview
