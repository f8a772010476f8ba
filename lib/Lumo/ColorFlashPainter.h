// A single-texture painter that draws a mesh in one flat colour: VU1 entry 87
// replaces every vertex colour with the colour at VU1 data address 2 before
// the transform. That colour is the one the last lit or raw painter's
// drawSolidColor uploaded (128, 128, 128, 128 until then); this painter
// uploads none. Its texture, when it has one, is still bound.
//
// Inherited unchanged: everything but draw; clone gives a plain SimplePainter.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimplePainter.h"

class ColorFlashPainter : public Registered<ColorFlashPainter, SimplePainter> {
 public:
  static constexpr const char* qzName = "ColorFlashPainter";

  static inline int32_t vu1Entry = 87;

  // Texture state (mode 1), then every batch (or the listed ones) with entry
  // 87; no mesh flag is looked at.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
};
