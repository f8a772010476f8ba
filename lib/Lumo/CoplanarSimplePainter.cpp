/*
 * Draws a mesh through the plain or the antialiased coplanar entry, once texture, blending and
 * morph are set up.
 */
#include "lib/Lumo/CoplanarSimplePainter.h"

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/RenderState.h"

void CoplanarSimplePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  if (hidden) return;
  bindTexture(rs);
  if (mesh->isForceTransparent()) {
    rs.setBlending(1);
    // A reference of 0 with GEQUAL passes every alpha, so faint texels blend instead of being
    // dropped.
    rs.setAlphaTest(Lumo::ALPHA_GEQUAL, 0.0f);
    rs.setAlphaTestEnable(1);
  }
  if (mesh->isExactly(Base<MorphTriMesh>::descriptor.classId))
    static_cast<MorphTriMesh*>(mesh)->applyMorph(1, 0, -1, -1);
  if (mesh->getDrawDataList().empty()) return;
  if (antiAlias) rs.setBlending(1);
  drawBatches(mesh, indexList, rs, antiAlias ? antiAliasEntry : vu1Entry);
}
