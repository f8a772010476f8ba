/*
 * Sets the blend state for a billboard set, then sends its positions to VU1 in groups, each
 * followed by the template mesh's first batch. Positions must have gone through preparePositions
 * once beforehand, because drawBillboards copies their fourth word as it is. The ordinary mesh
 * draws only log a message.
 */
#include "lib/Lumo/BillboardPainter.h"

#include <cstring>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/util/ErrorStream.h"

Qz::FieldList BillboardPainter::fields() { return {Qz::field("texture", &texture)}; }

int32_t BillboardPainter::isTransparent() const { return texture && texture->isTransparent() ? 1 : 0; }

void BillboardPainter::getTextureSize(int pass, int& width, int& height) {
  const bool has = pass == 0 && texture;
  width = has ? texture->getWidth(0) : 0;
  height = has ? texture->getHeight(0) : 0;
}

void BillboardPainter::draw(DrawTriMesh*, const Array<int>&, Lumo::RenderState&) {
  LOG_MESSAGE(LOG_INFO2, "BillboardPainter::draw1() shouldn't be called");
}

void BillboardPainter::drawSolidColor(DrawTriMesh*, const float*, Lumo::RenderState&) {
  LOG_MESSAGE(LOG_INFO2, "BillboardPainter::drawSolidColor shouldn't be called");
}

Painter* BillboardPainter::clone() {
  auto* p = new BillboardPainter();
  p->material = material;
  p->texture = texture;
  return p;
}

int BillboardPainter::templatesIn(int qwords) {
  // For 83 qwords, (83 - 59) / 12 gives 2 templates; a record shorter than the offset gives 0.
  const int n = (qwords - kTemplateOffset) / kTemplateQwords;
  return n < 0 ? 0 : n < kMaxTemplates ? n : kMaxTemplates;
}

void BillboardPainter::preparePositions(Math::Vector3* positions, int count) {
  for (int i = 0; i < count; ++i) {
    int32_t t = 0;
    // The word holds integer bits in a float field, so it is copied, not converted. Index 2
    // becomes 59 + 24 = 83; a second run would take 83 for an index.
    std::memcpy(&t, &positions[i].w, 4);
    t = kTemplateOffset + kTemplateQwords * t;
    std::memcpy(&positions[i].w, &t, 4);
  }
}

void BillboardPainter::drawBillboards(DrawTriMesh* templateMesh, const Math::Vector3* positions, int count,
                                      const Math::Matrix4& vp, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  if (texture) {
    texture->bind(rs);
    rs.setBlending(1);
  } else {
    rs.setTexturing(0);
    rs.setBlending(1);
    rs.setAlphaTest(Lumo::ALPHA_GEQUAL, 0.05f);
    rs.setAlphaTestEnable(1);
  }
  if (!templateMesh || templateMesh->getDrawDataList().empty()) return;
  const DrawDataEntry& batch = templateMesh->getDrawDataList()[0];
  // {n, 0, 0, 0}, the four rows, then the positions.
  alignas(16) float upload[4 * (kMaxPerCall + 5)];
  // 70 positions go as 32, 32 and 6; a count of 0 sends nothing.
  for (int first = 0; first < count; first += kMaxPerCall) {
    const int n = count - first < kMaxPerCall ? count - first : kMaxPerCall;
    const int32_t header[4] = {n, 0, 0, 0};
    std::memcpy(upload, header, 16);
    std::memcpy(upload + 4, vp.m, 64);
    // Counts on a Vector3 being four packed floats, 16 bytes.
    std::memcpy(upload + 20, positions + first, 16 * static_cast<std::size_t>(n));
    rs.appendVu1(kCountAddress, upload, static_cast<uint32_t>(n + 5));
    callBatch(*rs.currentPacket, batch, kEntry);
  }
}
