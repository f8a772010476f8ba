/*
 * Turns the bytes of each registered text into positioned glyph lines, with an optional box
 * beneath them. draw cuts the bytes into lines, finds the anchor, shifts it for the block
 * alignment and then steps down one line height per line. drawAll sets the render state the texts
 * share before its loop and turns alpha test, immediate drawing and depth writes on after it; draw
 * alone leaves those to its caller. Texts join the list in the constructor and leave it in the
 * destructor, so the list holds live objects.
 */
#include "lib/Lumo/Text2D.h"

#include <algorithm>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/math/Truncate.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace {

enum : uint8_t { kRgbaq = 0x01, kXyz2 = 0x05 };
// NLOOP from gifEnd, EOP, PRE, PRIM 0x4C (triangle strip, Gouraud, blending,
// context 0), PACKED, NREG 1.
constexpr uint64_t kBoxTag = 0x1026400000008000ull;
// Height of the text screen in text units under PAL (its 512 lines show 448).
constexpr int kPalTextHeight = 448;
constexpr int kPalBoxAdjust = -5;

// The negated comparison also sends NaN to 0, which must not reach the cast. The fraction is
// dropped: 0.2 gives 51 at scale 255 and 25 at scale 128.
uint32_t channel(float v, float scale) {
  float s = v * scale;
  if (!(s > 0.0f)) return 0;
  return s >= 255.0f ? 255u : static_cast<uint32_t>(s);
}

// The -1 drops the newline. It suits the last line too, because splitLines puts the closing entry
// one past the end of the text.
int lineLength(const unsigned char* const* starts, int i) { return int(starts[i + 1] - starts[i]) - 1; }

}  // namespace

rt::vector<Text2D*>& Text2D::list() {
  static rt::vector<Text2D*> texts;
  return texts;
}

Text2D::Text2D(const char* fontName, int pointSize) : Text2DStream(fontName, pointSize) { list().push_back(this); }

Text2D::~Text2D() {
  rt::vector<Text2D*>& texts = list();
  texts.erase(std::remove(texts.begin(), texts.end(), this), texts.end());
}

void Text2D::getPosition(int& px, int& py) const {
  px = Math::truncToInt(x);
  py = Math::truncToInt(y);
}

void Text2D::setGradient(int from, int to) {
  if (from < 0 || from > 3 || to < 0 || to > 3) {
    LOG_MESSAGE(LOG_WARNING, "Text2D::setGradient - colour indices " << from << " and " << to
                                                                     << " must lie in 0 to 3; no gradient");
    clearGradient();
    return;
  }
  gradientFrom = from;
  gradientTo = to;
}

void Text2D::getAnchor(const Lumo::RenderState& rs, float& anchorX, float& anchorY) const {
  const Lumo::Window& w = rs.window ? *rs.window : Lumo::Window::instance();
  const int width = w.getWidth();
  const int height = frameGlobals.palMode ? kPalTextHeight : w.getHeight();
  switch (hScrAlign) {
    case 1: anchorX = float(width) - x; break;
    case 2: anchorX = float(width / 2) + x; break;
    default: anchorX = x; break;
  }
  switch (vScrAlign) {
    case 2: anchorY = float(height / 2) + y; break;
    case 3: anchorY = float(height) - y; break;
    case 4: anchorY = y; break;
    default: anchorY = 0.0f; break;
  }
}

void Text2D::drawBox(Lumo::RenderState& rs, const unsigned char* const* starts, int count, float anchorX,
                     float firstY, int lineHeight) {
  int minX = 1000, maxX = -1000;
  TextState measuring;
  for (int i = 0; i < count; ++i) {
    // Width and start follow the same formula as in draw, so the box and the glyphs agree for each
    // hAlign.
    int w = font->getTextWidth(starts[i], lineLength(starts, i), style, &measuring);
    float start = hAlign == 1 ? anchorX - float(w) : hAlign == 2 ? anchorX - float(w / 2) : anchorX;
    int xi = Math::truncToInt(start + 0.5f);
    minX = std::min(minX, xi);
    maxX = std::max(maxX, xi + w);
  }
  rs.setTexturing(0);

  Psx2::Packet& p = *rs.currentPacket;
  p.closeTag();
  p.cnt();
  p.beginDirect();
  p.gifBegin(kBoxTag, 0xE);
  const Math::Vector4& c = backgroundColor;
  // Alpha is scaled by 128 because GS blending takes 0x80 as 1.0. The colour is sent once and
  // holds for all four corners.
  p.adPair(channel(c.x, 255.0f) | channel(c.y, 255.0f) << 8 | channel(c.z, 255.0f) << 16 |
               channel(c.w, 128.0f) << 24,
           kRgbaq);
  int yi = Math::truncToInt(firstY), hb = lineHeight, adjust = 0;
  if (frameGlobals.palMode) {
    yi = Math::truncToInt(firstY * Font::kPalFactor + 0.5f);
    // The line height is rounded once and multiplied afterwards, so each row of the box has the
    // same whole height.
    hb = Math::truncToInt(float(lineHeight) * Font::kPalFactor + 0.5f);
    adjust = kPalBoxAdjust;
  }
  // A last line that is empty (the text ends with a newline) is left out;
  // any other last line is inside the box.
  const int boxed = count > 1 && lineLength(starts, count - 1) == 0 ? count - 1 : count;
  const int top = yi + hb;
  // With yi 100, hb 20, three boxed lines and marginY 5, top is 120 and bottom is 100 - 40 - 5 =
  // 55, outside PAL.
  const int bottom = yi - (boxed - 1) * hb - marginY + adjust;
  const Lumo::Window& w = rs.window ? *rs.window : Lumo::Window::instance();
  const int across = 16 * w.xScale(), down = 8 * w.yScale();
  // GS vertex coordinates count sixteenths of a pixel in 16-bit fields; the mask keeps a negative
  // value from spilling into the neighbouring field.
  const uint32_t left = uint32_t(16 * w.offsetX + (minX - marginX) * across) & 0xFFFF;
  const uint32_t right = uint32_t(16 * w.offsetX + (maxX + marginX) * across) & 0xFFFF;
  // Subtracting from bottomY turns the upward text y into the downward screen y.
  const uint32_t upper = uint32_t(16 * w.bottomY - top * down) & 0xFFFF;
  const uint32_t lower = uint32_t(16 * w.bottomY - bottom * down) & 0xFFFF;
  // A larger style.depth gives a smaller z, which sits in the upper half of the vertex word.
  const uint64_t z = uint64_t(uint32_t(0xFFFFFF - style.depth)) << 32;
  // This zigzag order, lower pair then upper pair, lets the two triangles of the strip cover the
  // rectangle.
  for (uint32_t corner : {left | lower << 16, right | lower << 16, left | upper << 16, right | upper << 16})
    p.adPair(corner | z, kXyz2);
  p.gifEnd();
  p.endDirect();
}

void Text2D::draw(Lumo::RenderState& rs) {
  const unsigned char* starts[kMaxLines + 1];
  int count = 0;
  // starts points into the buffer of text, so text must not change before the clear() at the end.
  getLines(starts, count);
  if (!font) return;
  const bool gradient = gradientFrom != -1;
  // The gradient works by overwriting colour 0. Both ends are copied first, as either index may be
  // 0, and the old colour 0 is put back on each later way out.
  Math::Vector4 from, to, first;
  if (gradient) {
    from = style.colors[gradientFrom];
    to = style.colors[gradientTo];
    first = style.colors[0];
  }
  if (text.empty() || text[0] == '\0') {
    if (gradient) style.setColor(first, 0);
    clear();
    return;
  }
  const int lineHeight = font->getLineHeight(style) + style.lineSpacing;
  float anchorX = 0.0f, lineY = 0.0f;
  getAnchor(rs, anchorX, lineY);
  // Three lines of height 20 give a spread of 40: the first baseline rises 20 above the anchor
  // when centred and 40 for vAlign 4.
  const int spread = (count - 1) * lineHeight;
  switch (vAlign) {
    case 2: lineY += float(spread / 2); break;
    case 3: lineY -= float(lineHeight); break;
    case 4: lineY += float(spread); break;
    default: break;
  }
  if (background) drawBox(rs, starts, count, anchorX, lineY, lineHeight);

  TextState drawing, aligning;
  for (int i = 0; i < count; ++i) {
    if (gradient) {
      // A single line takes the first colour, which also avoids a division by zero. Three lines
      // get t = 0, 0.5 and 1; empty lines count as steps.
      float t = count >= 2 ? float(i) / float(count - 1) : 0.0f;
      style.setColor(from + (to - from) * t, 0);
    }
    const int n = lineLength(starts, i);
    if (n >= 1) {
      int w = font->getTextWidth(starts[i], n, style, &aligning);
      float start = hAlign == 1 ? anchorX - float(w) : hAlign == 2 ? anchorX - float(w / 2) : anchorX;
      font->drawText(rs, starts[i], n, style, &drawing, start, lineY);
    }
    lineY -= float(lineHeight);
  }
  if (gradient) style.setColor(first, 0);
  clear();
}

void Text2D::drawAll(Lumo::RenderState& rs) {
  rt::vector<Text2D*>& texts = list();
  if (texts.empty()) return;
  rs.setDepthTest(1);
  rs.setAlphaTestEnable(0);
  rs.immediateDrawFlag = 0;
  rs.setBlending(1);
  if (!depthWriteEnabled) rs.setDepthWrite(0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The observer must run before draw, which clears the text.
    if (drawObserver) {
      texts[i]->collectText();
      drawObserver(*texts[i], drawObserverUser);
    }
    texts[i]->draw(rs);
    // draw returns early without a font and keeps the text; this clear stops it from growing frame
    // after frame.
    texts[i]->clear();
  }
  rs.setAlphaTestEnable(1);
  rs.immediateDrawFlag = 1;
  rs.setDepthWrite(1);
}
