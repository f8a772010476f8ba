/*
 * Draws a mesh whose batches are interleaved by pass, and projects a decal onto the first batch of
 * each group. Both methods record this painter in the render state and send batches into its
 * current packet with callBatch, choosing a VU1 program for them. draw binds a texture before each
 * pass, whereas drawDecal binds none and uploads a projection matrix instead.
 */
#include "lib/Lumo/SimpleMultitexturePainter.h"

#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"

void SimpleMultitexturePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  const int p = passCount();
  PainterStats::counters.multiItems += 1;
  PainterStats::counters.multiTris += mesh->numTriangles;
  PainterStats::counters.multiPassTris += mesh->numTriangles * p;
  if (rs.litFlag) rs.litFlag = 0;
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  if (batches.empty() || !indexList.empty() || p == 0) return;
  Psx2::Packet& packet = *rs.currentPacket;
  for (int i = 0; i < p; ++i) {
    rs.textureContextMode = i == 0 ? 2 : 3;
    Multitexture::bindSlot(textures, passes[i].textureIndex, rs);
    const int program = i > 0 && useWhiteColor ? Lumo::Vu1::kFill : Lumo::Vu1::kDispatcher;
    // The step of p stays within one pass: with 2 passes and 6 batches, pass 0 draws batches 0, 2
    // and 4, and pass 1 draws 1, 3 and 5.
    for (int a = i; a < batches.size(); a += p) callBatch(packet, batches[a], program);
  }
}

void SimpleMultitexturePainter::drawDecal(DrawTriMesh* mesh, Decal* decal, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  const int p = passCount();
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  // The zero test must come before the remainder, which would otherwise divide by zero. A batch
  // count that is not a whole number of groups draws nothing.
  if (!decal->texture || p == 0 || batches.size() % p != 0) return;
  // Row vectors: a vertex goes through the model matrix, then the decal's.
  Math::Matrix4 projector;
  projector.setProduct(decal->matrix, rs.transformStack->model->top());
  if (batches.empty()) return;
  rs.appendVu1(Lumo::Vu1::kConstants, projector.m, 4);
  Psx2::Packet& packet = *rs.currentPacket;
  for (int a = 0; a < batches.size(); a += p) callBatch(packet, batches[a], Lumo::Vu1::kProjected);
}
