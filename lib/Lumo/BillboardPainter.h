// The painter of a billboard set's transparent positions: one upload of the
// positions and the view-projection, the set's template batch, and VU1 entry
// 819, which expands each position into a quad from the template that its
// fourth word selects.
//
// VU1 layout (qwords): at 10 the count and the next index, 11 to 14 the
// view-projection rows, from 15 the positions (so at most 32 per call);
// templates of 4 vertices of 3 qwords each, template t at 59 + 12t of the
// input buffer (t from 0 to 30). Sets larger than one call holds go in
// several calls, each with the template batch sent again.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Painter.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

class BillboardPainter : public Registered<BillboardPainter, Painter> {
 public:
  static constexpr const char* qzName = "BillboardPainter";
  static constexpr int kEntry = 819;
  static constexpr int kCountAddress = 10;
  static constexpr int kMaxPerCall = 32;
  static constexpr int kTemplateOffset = 59;
  static constexpr int kTemplateQwords = 12;
  static constexpr int kMaxTemplates = (431 - kTemplateOffset) / kTemplateQwords;

  Qz::FieldList fields();

  int32_t isTransparent() const override;
  int32_t hasTexture() const override { return texture != nullptr; }
  void setTexture(Texture* t) override { texture = t; }
  void setTexture(int, Texture* t, int) override { texture = t; }
  Texture* getTexture(int pass) override { return pass == 0 ? texture : nullptr; }
  void getTextureSize(int pass, int& width, int& height) override;
  // Meshes of this painter are drawn only through drawBillboards.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  void drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) override;
  Painter* clone() override;

  // The templates a batch record of `qwords` holds.
  static int templatesIn(int qwords);
  // Each position's template index (its fourth word, an int32) becomes its
  // VU1 offset 59 + 12t.
  static void preparePositions(Math::Vector3* positions, int count);
  // The positions, each carried by vp, as quads of the template mesh's first
  // batch.
  void drawBillboards(DrawTriMesh* templateMesh, const Math::Vector3* positions, int count, const Math::Matrix4& vp,
                      Lumo::RenderState& rs);

  Texture* texture = nullptr;
};
