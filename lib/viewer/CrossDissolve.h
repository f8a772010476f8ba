// A dissolve from the picture shown before the start to the new one. Every
// frame draws the picture of the previous frame over the one just rendered
// with alpha `ratio`; as that picture holds the earlier blends, the weight
// left of the old picture after a frame at t is the product of the ratios,
// `opacity` = 1 - t.
#pragma once

#include "lib/viewer/Transition.h"

class CrossDissolve : public Transition {
 public:
  CrossDissolve() : Transition("CrossDissolve") {}

  // The start time (and an opacity of 1) at the first call, then the
  // opacity for now and its ratio to the last one.
  virtual void update();
  // A textured sprite of the frame buffer that holds the previous picture.
  void draw(Lumo::RenderState& rs) override;
  // Nothing: there is no previous picture outside the frame loop.
  void drawDirect() override {}

  float opacity = 1.0f;
  float ratio = 1.0f;
};
