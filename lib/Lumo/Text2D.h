// A block of text on the screen: a text stream with a position anchored to
// an edge or the centre of the screen, per-line and block alignment, an
// optional translucent background box and an optional colour gradient from
// the first line to the last. Every screen text is on a class-wide list;
// `drawAll`, once per frame, draws each one and clears its text, so a screen
// text shows what was written during that frame.
//
// Anchoring, in text units (y upwards): hScrAlign 0 x from the left edge,
// 1 from the right edge, 2 from the centre; vScrAlign 2 y from the centre,
// 3 from the top edge (downwards), 4 from the bottom edge, any other value
// the bottom edge itself. Under PAL the text screen is still 448 units high.
// Block alignment (vAlign): 2 centres the lines on the anchor, 3 puts the
// first baseline one line below it, 4 the last baseline on it; other values
// put the first baseline on it. Line alignment (hAlign): 0 left, 1 right,
// 2 centred. Other hScrAlign and hAlign values act as 0.
//
// The box spans the lines' extent plus the margins, from one line height
// above the first baseline down to marginY below the last baseline with text
// (an empty last line, after a final newline, is left out). It is drawn in GS
// context 0 and maps like the glyphs, so it stays around its text in
// half-height frames too.
#pragma once

#include <cstdint>

#include "lib/Lumo/Text2DStream.h"
#include "lib/math/Vector4.h"

namespace Lumo {
class RenderState;
}

class Text2D : public Text2DStream {
 public:
  Text2D(const char* fontName, int pointSize);
  ~Text2D() override;

  // Draws the collected text and clears it; without a font nothing is drawn
  // and the text stays.
  void draw(Lumo::RenderState& rs);
  // Every screen text in list order, each cleared afterwards; the draw
  // observer, when set, sees each text with its collected bytes first.
  static void drawAll(Lumo::RenderState& rs);
  using DrawObserver = void (*)(Text2D& text, void* user);
  static void setDrawObserver(DrawObserver observer, void* user) {
    drawObserver = observer;
    drawObserverUser = user;
  }
  // The screen texts in construction order.
  static const rt::vector<Text2D*>& all() { return list(); }

  // The anchor of the text in text units.
  void getAnchor(const Lumo::RenderState& rs, float& anchorX, float& anchorY) const;

  void setPosition(float px, float py) {
    x = px;
    y = py;
  }
  void getPosition(float& px, float& py) const {
    px = x;
    py = y;
  }
  void getPosition(int& px, int& py) const;
  int getHScrAlign() const { return hScrAlign; }
  void setHScrAlign(int a) { hScrAlign = a; }
  int getVScrAlign() const { return vScrAlign; }
  void setVScrAlign(int a) { vScrAlign = a; }
  void setBackground(int on) { background = on; }
  void setMargins(int mx, int my) {
    marginX = mx;
    marginY = my;
  }
  void setBackgroundColor(const Math::Vector4& c) { backgroundColor = c; }
  // Colour indices 0 to 3; anything else clears the gradient (and is logged).
  void setGradient(int from, int to);
  void clearGradient() { gradientFrom = gradientTo = -1; }

  static int isDepthWriteEnabled() { return depthWriteEnabled; }
  static void setDepthWriteEnabled(int on) { depthWriteEnabled = on; }

  float x = 320.0f;
  float y = 256.0f;
  int32_t hScrAlign = 0;
  int32_t vScrAlign = 4;
  Math::Vector4 backgroundColor{0.2f, 0.2f, 0.2f, 0.2f};
  int32_t background = 0;
  int32_t marginX = 5;
  int32_t marginY = 5;
  int32_t gradientFrom = -1;
  int32_t gradientTo = -1;

  static inline int32_t depthWriteEnabled = 1;
  static inline DrawObserver drawObserver = nullptr;
  static inline void* drawObserverUser = nullptr;

 private:
  static rt::vector<Text2D*>& list();
  void drawBox(Lumo::RenderState& rs, const unsigned char* const* starts, int count, float anchorX, float firstY,
               int lineHeight);
};
