// The single-texture painter: sets the GS state once, then runs every batch of
// the mesh with the dispatching VU1 entry, with the colours stored in the
// batches. Identical simple painters can be merged
// (`DrawTriMesh::shareSimplePainters`), and the solid lists can draw every item
// of a key in one combined call.
#pragma once

#include <cstdint>

#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Texture.h"

class SimplePainter : public Registered<SimplePainter, Painter> {
 public:
  static constexpr const char* qzName = "SimplePainter";

  // The VU1 entry of every batch: the dispatcher.
  static inline int32_t vu1Entry = 95;

  Qz::FieldList fields() { return {Qz::field("texture", &texture)}; }

  int32_t isTransparent() const override;
  int32_t hasTexture() const override { return texture != nullptr; }
  void setTexture(Texture* t) override { texture = t; }
  void setTexture(int, Texture* t, int) override { texture = t; }
  Texture* getTexture(int pass) override { return pass == 0 ? texture : nullptr; }
  void getTextureSize(int pass, int& width, int& height) override;
  // The state once (texture, blending and alpha test, morph), then the batches
  // first to last, or the listed ones in list order.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  // The first node's mesh sets the state for the whole chain; each node's
  // matrix goes up when its record changes, then its mesh's batches, last to
  // first. Depth write and colour scaling are restored at the end.
  void drawCombined(SolidItemKeyData* list, Lumo::RenderState& rs) override;
  void drawSolidColor(DrawTriMesh*, const float[4], Lumo::RenderState&) override {}
  Painter* clone() override;
  // Exactly a simple painter with the same texture, or an equal one.
  int32_t canShareWith(const Painter* other, int compare) const override;

  Texture* texture = nullptr;

 protected:
  // Texture-context mode 1 and the texture bound (or texturing, blending and
  // the alpha test off).
  void bindTexture(Lumo::RenderState& rs);
  // Every batch of the mesh in order for an empty list, else the listed ones
  // in list order, at the program entry.
  static void drawBatches(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs, int programEntry);

 private:
  // bindTexture, with this painter as the last one.
  void setUpTexture(Lumo::RenderState& rs);
};
