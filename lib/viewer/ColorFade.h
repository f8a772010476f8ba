// A fade between the picture and a colour: an overlay over the whole screen
// whose colour and opacity go from `fromColour` to `toColour` over the
// duration. `FadeIn` lets the picture emerge from the colour, `FadeOut` lets
// it disappear into it. The last frame draws with t = 1, then the fade ends.
#pragma once

#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/viewer/Transition.h"

namespace Psx2 {
class Packet;
}

class ColorFade : public Transition {
 public:
  using Transition::Transition;

  virtual void setColor(const Math::Vector3& colour) = 0;
  // The start time at the first call, then t and the colour for now.
  virtual void update();

  // A triangle strip over the whole viewport under an orthographic
  // projection, blended by its alpha.
  void draw(Lumo::RenderState& rs) override;
  // One alpha-blended sprite over the window, sent at once on DMA channel 1
  // (the loading screen's drawing, outside the frame loop).
  void drawDirect() override;

  // The packet of drawDirect, made on first use and kept for the run.
  static Psx2::Packet& immediatePacket();

  Math::Vector4 fromColour{0.0f, 0.0f, 0.0f, 0.0f};
  Math::Vector4 toColour{0.0f, 0.0f, 0.0f, 0.0f};
  Math::Vector4 colour{0.0f, 0.0f, 0.0f, 0.0f};
};

class FadeIn : public ColorFade {
 public:
  FadeIn() : ColorFade("FadeIn") {}
  // From the colour, opaque, to the colour, clear.
  void setColor(const Math::Vector3& c) override;
};

class FadeOut : public ColorFade {
 public:
  FadeOut() : ColorFade("FadeOut") {}
  // From the colour, clear, to the colour, opaque.
  void setColor(const Math::Vector3& c) override;
};
