// The bitmap font: one texture of glyph images and a letter record per byte
// value. A font measures a byte string and draws one line of it as GS sprites
// written straight into the render state's packet.
//
// Text coordinates: text units of a 640 x 448 screen, x to the right from the
// window's left edge, y upwards from its bottom edge; a glyph's baseline is at
// the pen's y. Under PAL, y is scaled by 8/7 when the sprites are made.
//
// Text is a byte string with control bytes:
//   1 to 4    colour index 0 to 3
//   9         the pen jumps to the next tab stop (a fifth tab uses the last)
//   14 n      n = 1/2 raised mode on/off, 3/4 horizontal scaling on/off,
//             5/6 vertical scaling on/off
//   15 n      current scale = the style's scale * n / 64
//   16 to 31  special characters: with `specialCharactersTexture` set they
//             come from that texture's 32 x 32 cells
//   32        space: advances, draws nothing
// Bytes 0, 5 to 8 and 10 to 13 draw their letter (if any) but measure as
// nothing. A byte without a letter record is skipped: no glyph, no advance.
//
// How a text looks is a `TextColorTable`; what its control bytes did is a
// caller-owned `TextState`, carried from one call to the next so that a text
// cut into lines keeps its colour and scale.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Vector4.h"

namespace Lumo {
class RenderState;
}
class Texture;

// The text style: a plain record copied by value.
struct TextColorTable {
  // Colour channels are kept within 0 to this.
  static constexpr float kMaxChannel = 2.0f;

  int32_t lineSpacing = 0;
  // Above 0: every glyph advances by this instead of its own advance.
  int32_t fixedAdvance = -1;
  // The sprites' GS Z is 0xFFFFFF - depth.
  int32_t depth = 127;
  float scale = 0.9f;
  Math::Vector4 colors[4];
  uint32_t packedColors[4] = {};
  // The shadow colour.
  Math::Vector4 extraColor;
  uint32_t packedExtraColor = 0;
  int32_t shadow = 0;
  // Shadow displacement in pixels, right and down.
  int32_t shadowOffset = 1;
  int32_t tabStops[4] = {};

  TextColorTable();
  // Stores the colour with its channels clamped to 0..2 and packs its GS word
  // (1.0 is 0x80). An index outside 0..3 is a fatal error.
  void setColor(const Math::Vector4& colour, int index);
  void setExtraColor(const Math::Vector4& colour);
  // R | G << 8 | B << 16 | A << 24 on the GS scale.
  static uint32_t pack(const Math::Vector4& colour);
};

// What the control bytes of the text so far did.
struct TextState {
  int32_t valid = 0;
  int32_t colorIndex = 0;
  float scale = 0.0f;
  int32_t raised = 0;
  int32_t hScaled = 1;
  int32_t vScaled = 1;
};

// One letter as the file holds it (eight little-endian int32).
struct LetterRecord {
  int32_t width;
  int32_t height;
  int32_t xOffset;
  int32_t yOffset;
  int32_t advance;
  int32_t reserved;
  int32_t u;
  int32_t v;
};
static_assert(sizeof(LetterRecord) == 32);

// A glyph's texture rectangle in 1/16 texel: (uStart, vStart) goes to the
// sprite's lower-left corner on screen, (uEnd, vEnd) to its upper-right.
struct GlyphRect {
  int32_t uEnd;
  int32_t vStart;
  int32_t uStart;
  int32_t vEnd;
};

class Font : public Registered<Font> {
 public:
  static constexpr const char* qzName = "Font";
  static constexpr int kLetters = 256;
  // Letters 16 to 30 take the size of this one (the capital M).
  static constexpr int kModelLetter = 77;
  // PAL's vertical factor: 448 text lines on 512 display lines.
  static constexpr float kPalFactor = 1.1428572f;

  ~Font() override;

  Qz::FieldList fields();
  // Glyph rectangles, PAL letter heights, the letters 16 to 30 and the check
  // of the letter records; once per font.
  void init();

  // The first font of that name and point size; a null name, or no such
  // font, gives the first font; null when no font is loaded.
  static Font* findClosestMatch(const char* name, int pointSize);

  // Width in text units, rounded; updates the state when one is given.
  int getTextWidth(const unsigned char* text, int length, const TextColorTable& style, TextState* state) const;
  // Draws one line with the pen starting at (x, y); updates the state when
  // one is given. A font without a texture draws nothing.
  virtual void drawText(Lumo::RenderState& rs, const unsigned char* text, int length, const TextColorTable& style,
                        TextState* state, float x, float y);
  int getLineHeight(const TextColorTable& style) const;

  // Whether byte c has a usable letter record.
  bool hasLetter(int c) const { return c >= 0 && c < kLetters && (present[c >> 5] >> (c & 31) & 1u) != 0; }
  const LetterRecord& letter(int c) const { return letters[c]; }
  const GlyphRect& glyphRect(int c) const { return glyphRects[c]; }

  // The texture of the special characters 16 to 31; null: the font's own.
  static inline Texture* specialCharactersTexture = nullptr;

  int32_t pointSize = 0;
  int32_t height = 0;
  Texture* texture = nullptr;
  QzArray<LetterRecord> letters;
  Array<GlyphRect> glyphRects;
  // One bit per byte value: its letter record is there and sane.
  uint32_t present[kLetters / 32] = {};
  int32_t initialised = 0;

 private:
  void checkLetters();
};
