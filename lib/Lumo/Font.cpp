/*
 * Measures and draws byte strings whose control bytes steer a pen. init checks the letter records
 * and derives texture rectangles and special characters from them; until it has run, no byte
 * counts as having a letter. getTextWidth and drawText both start a Pen from the caller's
 * TextState and the style, walk the bytes and write the pen back, so successive pieces of a text
 * join up. Sprites go into the render state's packet between openSprites and closeSprites, which
 * are closed and reopened around a texture change.
 */
#include "lib/Lumo/Font.h"

#include <cmath>
#include <cstring>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/GsColor.h"
#include "lib/math/Truncate.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace {

enum : uint8_t { kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05 };
// Texture coordinates of the GS's UV register reach 1024 texels.
constexpr int32_t kMaxTexel = 1024;
// The special characters' cells in their texture.
constexpr int32_t kSpecialCell = 32;
// Bytes 16 to 31 are special in colour and shadow, init overwrites only 16 to 30, and of these
// only 16 to 23 have a cell.
constexpr int kFirstSpecial = 16, kLastSpecial = 31, kLastCell = 23, kLastCopied = 30;

// A GIF tag of GS sprites with UV coordinates (SPRITE, TME, ABE, FST) in the
// render state's current context, A+D, NLOOP left for gifEnd.
uint64_t spriteTag(const Lumo::RenderState& rs) {
  uint64_t prim = 0x156 | uint64_t(rs.currentContext == 1 ? 1 : 0) << 9;
  return 0x8000 | uint64_t(1) << 46 | prim << 47 | uint64_t(1) << 60;
}

void openSprites(Lumo::RenderState& rs) {
  Psx2::Packet& p = *rs.currentPacket;
  p.closeTag();
  p.cnt();
  p.beginDirect();
  p.gifBegin(spriteTag(rs), 0xE);
}

void closeSprites(Lumo::RenderState& rs) {
  Psx2::Packet& p = *rs.currentPacket;
  p.gifEnd();
  p.endDirect();
}

uint64_t uv(int32_t u, int32_t v) { return uint64_t(uint32_t(u) & 0x3FFF) | uint64_t(uint32_t(v) & 0x3FFF) << 16; }
// The casts and masks keep the sign bits of a negative x or y out of the neighbouring fields.
uint64_t xyz(int32_t x, int32_t y, uint32_t z) {
  return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}

// The effect of the control bytes so far.
struct Pen {
  int32_t colorIndex = 0;
  float scale = 0.0f;
  int32_t raised = 0;
  int32_t hScaled = 1;
  int32_t vScaled = 1;

  Pen(const TextState* s, const TextColorTable& style) {
    scale = style.scale;
    if (!s || !s->valid) return;
    // The mask keeps a caller's index within the four packed colours.
    colorIndex = s->colorIndex & 3;
    scale = s->scale;
    raised = s->raised;
    hScaled = s->hScaled;
    vScaled = s->vScaled;
  }
  // With scaling off on an axis, the style's own scale replaces the one set by byte 15.
  float hs(const TextColorTable& style) const { return hScaled ? scale : style.scale; }
  float vs(const TextColorTable& style) const { return vScaled ? scale : style.scale; }
};

}  // namespace

// TextColorTable.

TextColorTable::TextColorTable() {
  for (int i = 0; i < 4; ++i) setColor(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f), i);
  setExtraColor(Math::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

namespace {
Math::Vector4 clampedColour(const Math::Vector4& c) {
  Math::Vector4 out;
  for (int k = 0; k < 4; ++k) {
    float v = c[k];
    // A NaN fails both comparisons and becomes 0.
    out[k] = v > TextColorTable::kMaxChannel ? TextColorTable::kMaxChannel : v > 0.0f ? v : 0.0f;
  }
  return out;
}
}  // namespace

uint32_t TextColorTable::pack(const Math::Vector4& c) {
  return uint32_t(gsColorScaleOf(c.x)) | uint32_t(gsColorScaleOf(c.y)) << 8 | uint32_t(gsColorScaleOf(c.z)) << 16 |
         uint32_t(gsColorScaleOf(c.w)) << 24;
}

void TextColorTable::setColor(const Math::Vector4& colour, int index) {
  if (index < 0 || index > 3) FATAL_ERROR("TextColorTable::setColor - colour index %d is outside 0 to 3", index);
  colors[index] = clampedColour(colour);
  packedColors[index] = pack(colors[index]);
}

void TextColorTable::setExtraColor(const Math::Vector4& colour) {
  extraColor = clampedColour(colour);
  packedExtraColor = pack(extraColor);
}

// Font.

Font::~Font() {
  letters.release();
  glyphRects.release();
}

Qz::FieldList Font::fields() {
  return {Qz::field("pointSize", &pointSize), Qz::field("height", &height), Qz::field("texture", &texture),
          Qz::field("letters", &letters)};
}

void Font::checkLetters() {
  const char* name = getName() ? getName() : "";
  std::memset(present, 0, sizeof present);
  const int n = letters.size();
  if (n > kLetters)
    LOG_MESSAGE(LOG_WARNING, "Font '" << name << "' has " << n << " letter records; those past " << kLetters
                                      << " are never used");
  else if (n < kLetters)
    LOG_MESSAGE(LOG_WARNING, "Font '" << name << "' has " << n << " letter records; the bytes from " << n
                                      << " on draw nothing");
  int bad = 0, firstBad = -1;
  for (int c = 0; c < n && c < kLetters; ++c) {
    const LetterRecord& r = letters[c];
    // The sizes are bounded first and then subtracted from the limit, so no sum of file values can
    // overflow; a width of 32 allows u up to 992.
    bool sane = r.width >= 0 && r.height >= 0 && r.u >= 0 && r.v >= 0 && r.width <= kMaxTexel &&
                r.height <= kMaxTexel && r.u <= kMaxTexel - r.width && r.v <= kMaxTexel - r.height;
    if (sane) {
      // One bit per byte value: 77 is bit 13 of word 2.
      present[c >> 5] |= 1u << (c & 31);
    } else if (bad++ == 0) {
      firstBad = c;
    }
  }
  if (bad)
    LOG_MESSAGE(LOG_WARNING, "Font '" << name << "': " << bad << " letter record(s) with a negative size or a "
                                      << "rectangle outside 1024 x 1024 texels, the first for byte " << firstBad
                                      << "; those bytes draw nothing");
}

void Font::init() {
  // A second run would stretch the PAL heights again, since they are scaled in place.
  if (initialised) return;
  initialised = 1;
  checkLetters();
  const int n = letters.size();
  glyphRects.reserve(n);
  glyphRects.setSize(n);
  for (int c = 0; c < n; ++c) {
    LetterRecord& r = letters[c];
    // Only the records checkLetters kept have a rectangle inside the texture.
    if (!hasLetter(c)) {
      glyphRects[c] = {0, 0, 0, 0};
      continue;
    }
    // Taken before the PAL scaling, so the rectangle keeps the texture's own height while the
    // sprite grows. With u 32 and width 10, uStart is 512 and uEnd 672.
    glyphRects[c] = {(r.u + r.width) * 16, r.v * 16, r.u * 16, (r.v + r.height) * 16};
    if (frameGlobals.palMode) r.height = Math::truncToInt(float(r.height) * kPalFactor + 0.5f);
  }
  if (n <= kModelLetter) {
    LOG_MESSAGE(LOG_WARNING, "Font '" << (getName() ? getName() : "") << "' has no letter " << kModelLetter
                                      << ": the special characters keep their own records");
    return;
  }
  // Runs after the loop above, so the copies inherit the model letter's PAL height and its present
  // bit. Letter 31 keeps its own record.
  for (int c = kFirstSpecial; c <= kLastCopied; ++c) {
    letters[c] = letters[kModelLetter];
    if (hasLetter(kModelLetter))
      present[c >> 5] |= 1u << (c & 31);
    else
      present[c >> 5] &= ~(1u << (c & 31));
    int32_t u = (c - kFirstSpecial) * kSpecialCell;
    // The cells lie in one row: byte 18 spans texels 64 to 96, or 1024 to 1536 in sixteenths.
    // Bytes 24 to 30 get an empty rectangle but still advance like the model letter.
    glyphRects[c] = c <= kLastCell ? GlyphRect{(u + kSpecialCell) * 16, 0, u * 16, kSpecialCell * 16}
                                   : GlyphRect{0, 0, 0, 0};
  }
}

// Name and size must both match exactly; a known name in another size also ends at the first font.
Font* Font::findClosestMatch(const char* name, int size) {
  Array<Font*>& fonts = Base<Font>::instances;
  if (fonts.empty()) return nullptr;
  if (name)
    for (Font* f : fonts)
      if (f->getName() && std::strcmp(f->getName(), name) == 0 && f->pointSize == size) return f;
  return fonts[0];
}

int Font::getLineHeight(const TextColorTable& style) const {
  return Math::truncToInt(float(height) * style.scale + 0.5f);
}

// Measuring moves the state's scale and horizontal flag to the end of the text, so a caller that
// then draws the same text needs the state as it was before. Tabs add nothing here, although
// drawText moves the pen for them.
int Font::getTextWidth(const unsigned char* text, int length, const TextColorTable& style, TextState* state) const {
  Pen pen(state, style);
  float sum = 0.0f;
  for (int i = 0; i < length; ++i) {
    int c = text[i];
    if (c == 14 || c == 15) {
      if (i + 1 >= length) break;
      int a = text[++i];
      if (c == 15)
        pen.scale = style.scale * (float(a) * 0.015625f);
      else if (a == 3)
        pen.hScaled = 1;
      else if (a == 4)
        pen.hScaled = 0;
      continue;
    }
    if (c < kFirstSpecial || !hasLetter(c)) continue;
    float advance = float(style.fixedAdvance > 0 ? style.fixedAdvance : letters[c].advance);
    sum += pen.hs(style) * advance;
  }
  if (state) {
    // Only a state without valid contents gets defaults for what measuring does not track; a valid
    // one keeps its colour, raised and vertical settings.
    if (!state->valid) {
      state->colorIndex = 0;
      state->vScaled = 1;
      state->raised = 0;
    }
    state->hScaled = pen.hScaled;
    state->scale = pen.scale;
    state->valid = 1;
  }
  return Math::truncToInt(sum + 0.5f);
}

void Font::drawText(Lumo::RenderState& rs, const unsigned char* text, int length, const TextColorTable& style,
                    TextState* state, float x, float y) {
  if (!texture) return;
  // Texturing is switched on just for the bind, and the caller's setting is put back.
  int32_t texturing = Texture::texturingEnabled;
  Texture::texturingEnabled = 1;
  texture->bind(rs);
  Texture::texturingEnabled = texturing;

  Pen pen(state, style);
  openSprites(rs);
  if (frameGlobals.palMode) y *= kPalFactor;
  const Lumo::Window& w = rs.window ? *rs.window : Lumo::Window::instance();
  // GS positions are in sixteenths of a pixel. Screen y grows downwards and text y upwards, hence
  // the subtraction in gsY.
  const float left = 16.0f * float(w.offsetX), bottom = 16.0f * float(w.bottomY);
  const float across = 16.0f * float(w.xScale()), down = 8.0f * float(w.yScale());
  auto gsX = [&](float px) { return Math::truncToInt(left + px * across); };
  auto gsY = [&](float py) { return Math::truncToInt(bottom - py * down); };
  // A greater depth gives a smaller Z: the default 127 yields 0xFFFF80.
  const uint32_t z = uint32_t(0xFFFFFF - style.depth);
  const int32_t s = 16 * style.shadowOffset;
  Psx2::Packet& p = *rs.currentPacket;
  float penX = x;
  int tab = 0;
  for (int i = 0; i < length; ++i) {
    int c = text[i];
    switch (c) {
      case 1: case 2: case 3: case 4:
        pen.colorIndex = c - 1;
        continue;
      case 9:
        // A tab sets the pen outright, ignoring the starting x, and may move it back. The tab
        // count restarts with each call.
        penX = float(style.tabStops[tab < 3 ? tab : 3]);
        ++tab;
        continue;
      case 14: case 15: {
        // This leaves only the switch; the test below then drops the control byte that lacks its
        // argument.
        if (i + 1 >= length) break;
        int a = text[++i];
        if (c == 15) {
          pen.scale = style.scale * (float(a) * 0.015625f);
        } else if (a >= 1 && a <= 6) {
          // Odd arguments switch on and even ones off; other values are consumed without effect.
          int32_t on = a & 1;
          if (a <= 2) pen.raised = on;
          else if (a <= 4) pen.hScaled = on;
          else pen.vScaled = on;
        }
        continue;
      }
      default:
        break;
    }
    if (c == 14 || c == 15 || !hasLetter(c)) continue;
    const LetterRecord& r = letters[c];
    const GlyphRect& g = glyphRects[c];
    const float hs = pen.hs(style), vs = pen.vs(style);
    const float advance = hs * float(style.fixedAdvance > 0 ? style.fixedAdvance : r.advance);
    if (c == 32) {
      penX += advance;
      continue;
    }
    float x0 = penX + hs * float(r.xOffset), x1 = penX + hs * float(r.xOffset + r.width);
    float y0 = y - vs * float(r.yOffset), y1 = y - vs * float(r.yOffset - r.height);
    if (pen.raised) {
      // Lifts a reduced glyph by the height it lost: with height 20, style scale 1.0 and current
      // scale 0.5, by 10 units.
      float lift = float(Math::truncToInt(float(height) * (style.scale - vs)));
      y0 += lift;
      y1 += lift;
    }
    const bool special = c >= kFirstSpecial && c <= kLastSpecial;
    const bool ownTexture = special && specialCharactersTexture;
    if (ownTexture) {
      closeSprites(rs);
      specialCharactersTexture->bind(rs);
      openSprites(rs);
    }
    const int32_t X0 = gsX(x0), Y0 = gsY(y0), X1 = gsX(x1), Y1 = gsY(y1);
    // The shadow is written first because the GS draws in packet order and the glyph belongs on
    // top.
    if (style.shadow && !special) {
      p.adPair(style.packedExtraColor, kRgbaq);
      p.adPair(uv(g.uStart, g.vStart), kUv);
      p.adPair(xyz(X0 + s, Y0 + s, z), kXyz2);
      p.adPair(uv(g.uEnd, g.vEnd), kUv);
      p.adPair(xyz(X1 + s, Y1 + s, z), kXyz2);
    }
    uint32_t colour = style.packedColors[pen.colorIndex];
    // Special characters keep the text's alpha but take 0x80, the GS value for 1.0, in red, green
    // and blue, so the text colour does not tint them.
    if (special) colour = (colour & 0xFF000000u) | 0x808080u;
    p.adPair(colour, kRgbaq);
    p.adPair(uv(g.uStart, g.vStart), kUv);
    p.adPair(xyz(X0, Y0, z), kXyz2);
    p.adPair(uv(g.uEnd, g.vEnd), kUv);
    p.adPair(xyz(X1, Y1, z), kXyz2);
    // After the last byte there is nothing left to draw with the font's texture, so it is not
    // bound again.
    if (ownTexture && i + 1 < length) {
      closeSprites(rs);
      texture->bind(rs);
      openSprites(rs);
    }
    penX += advance;
  }
  closeSprites(rs);
  if (state) {
    state->valid = 1;
    state->colorIndex = pen.colorIndex;
    state->scale = pen.scale;
    state->raised = pen.raised;
    state->hScaled = pen.hScaled;
    state->vScaled = pen.vScaled;
  }
}
