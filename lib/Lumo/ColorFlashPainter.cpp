/*
 * Binds the texture state, then draws the batches through one VU1 entry.
 */
#include "lib/Lumo/ColorFlashPainter.h"

#include "lib/Lumo/DrawTriMesh.h"

void ColorFlashPainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  bindTexture(rs);
  drawBatches(mesh, indexList, rs, vu1Entry);
}
