// Fonts: the file's letters and their rectangles, the special letters, the
// closest match, widths under the control bytes, the sprites of a line (with
// shadow, tabs, raised mode, special characters and carried state), and bad
// letter records and styles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Lumo/Font.h"
#include "lib/Lumo/tests/OverlayTestSupport.h"
#include "lib/platform/GsColor.h"

namespace {

using namespace overlay_test;

using FontTest = OverlayTest;

// The pointer reaches into the string's own storage, so it holds only as long as the string does.
// A literal passed here makes a temporary that lasts to the end of the full call expression, which
// is long enough for one measuring or drawing call.
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST_F(FontTest, LettersAndRectanglesFromTheFileWithTheSpecialLetters) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    // Each mode starts from a fresh fixture, and palMode is set before the load so that the file
    // is read under the mode being tested.
    SetUp();
    frameGlobals.palMode = pal ? 1 : 0;
    scenebuild::FontDesc desc = testFont();
    // M is made wider than A so that the checks on 16 and 30, which must report M's width of 12,
    // cannot pass with A's 8. Byte 31 has a record of its own in the file and must keep it.
    desc.letters['M'].width = 12;
    desc.letters[31] = desc.letters['A'];
    load(fontFile(desc));
    ASSERT_EQ(fault_, "");
    Font* f = Font::findClosestMatch("test", 10);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->texture, nullptr);
    EXPECT_EQ(f->texture->getWidth(0), 256);
    ASSERT_EQ(f->letters.size(), 256);

    // Rectangles are in sixteenths of a texel, in the order uEnd, vStart, uStart, vEnd: A covers u
    // 16 to 24 and v 64 to 78. Bytes 16 and 23 are cells of 32 by 32 texels, the latter starting
    // at u 7 * 32 = 224. Byte 30 has an empty rectangle although it still has a width.
    struct Case {
      int c;
      GlyphRect rect;
    } cases[] = {
        {'A', {(16 + 8) * 16, 64 * 16, 16 * 16, (64 + 14) * 16}},
        {'M', {(208 + 12) * 16, 64 * 16, 208 * 16, (64 + 14) * 16}},
        {16, {32 * 16, 0, 0, 32 * 16}},
        {23, {(7 * 32 + 32) * 16, 0, 7 * 32 * 16, 32 * 16}},
        {24, {0, 0, 0, 0}},
        {30, {0, 0, 0, 0}},
        {31, {(16 + 8) * 16, 64 * 16, 16 * 16, (64 + 14) * 16}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.c);
      const GlyphRect& g = f->glyphRect(k.c);
      EXPECT_EQ(std::vector<int32_t>({g.uEnd, g.vStart, g.uStart, g.vEnd}),
                std::vector<int32_t>({k.rect.uEnd, k.rect.vStart, k.rect.uStart, k.rect.vEnd}));
    }
    // Under PAL the letters grow to 8/7 of their height; the rectangles keep it.
    EXPECT_EQ(f->letter('A').height, pal ? 16 : 14);
    for (int c : {16, 30}) {
      EXPECT_EQ(f->letter(c).width, 12);
      EXPECT_EQ(f->letter(c).height, f->letter('M').height);
      EXPECT_TRUE(f->hasLetter(c));
    }
    EXPECT_EQ(f->letter(31).width, 8);
    EXPECT_EQ(f->getLineHeight(TextColorTable()), 18);  // trunc(20 * 0.9 + 0.5)
  }
}

TEST_F(FontTest, ClosestMatchIsExactOrTheFirstFont) {
  EXPECT_EQ(Font::findClosestMatch("test", 10), nullptr);
  scenebuild::SceneFile file;
  int32_t image = scenebuild::addImageTexture(file, whiteImage("glyphs", 256, 128, true));
  // The fonts share one image. Their order in the file matters, because the font added first is
  // the fallback that the checks below expect.
  for (auto [name, size] : {std::pair{"first", 10}, {"second", 12}, {"second", 14}}) {
    scenebuild::FontDesc f = testFont(name, size);
    f.texture = {file.classIndex("ImageTexture"), image};
    scenebuild::addFont(file, f);
  }
  load(file);
  ASSERT_EQ(fault_, "");
  Font* first = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getName(), "first");
  EXPECT_EQ(Font::findClosestMatch("second", 14)->pointSize, 14);
  // Sizes 12 and 14 both exist, yet 13 does not settle for either: name and size must agree
  // exactly, letter case included, or the first font is returned.
  EXPECT_EQ(Font::findClosestMatch("second", 13), first);
  EXPECT_EQ(Font::findClosestMatch("Second", 12), first);
}

TEST_F(FontTest, WidthsUnderTheControlBytes) {
  load(fontFile(testFont()));
  Font* f = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(f, nullptr);
  TextColorTable fixed;
  // A fixed advance replaces the letters' own but is still scaled: two glyphs give trunc(0.9 * 40
  // + 0.5) = 36.
  fixed.fixedAdvance = 20;
  const TextColorTable normal;
  struct Case {
    const char* what;
    // Control bytes and the letter after them are separate literals because a hex escape takes
    // every hex digit that follows: "\x20A" would be one escape, not a space and an A.
    std::string text;
    const TextColorTable& style;
    int width;
    // The byte after 0x0f sets the scale to 0.9 * byte / 0x40, so 0x20 gives 0.45. A's advance of
    // 10 then measures trunc(0.45 * 10 + 0.5) = 5.
    float stateScale;
    // With hScaled at 0 the width ignores the scale byte: A still measures 9 although the state's
    // scale has dropped to 0.45.
    int hScaled;
  } cases[] = {
      {"two glyphs", "AB", normal, 20, 0.9f, 1},  // trunc(0.9 * 22 + 0.5)
      {"half scale", std::string("\x0f\x20", 2) + "A", normal, 5, 0.45f, 1},
      {"scale restored", std::string("\x0f\x20\x0f\x40", 4) + "A", normal, 9, 0.9f, 1},
      {"horizontal scaling off", std::string("\x0e\x04\x0f\x20", 4) + "A", normal, 9, 0.45f, 0},
      {"colours, tab and newline measure nothing", std::string("\x01\x02\x09\x0a", 4) + "A", normal, 9, 0.9f, 1},
      {"a space measures", " A", normal, 18, 0.9f, 1},
      {"special characters measure", "\x10", normal, 9, 0.9f, 1},
      {"fixed advance", "AB", fixed, 36, 0.9f, 1},
      {"a lone 15 at the end", std::string("A\x0f", 2), normal, 9, 0.9f, 1},
      {"bytes without a letter", "A\x80\xff", normal, 9, 0.9f, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new state for each case keeps one text's scale out of the next. The last call passes no
    // state and must give the same width.
    TextState state;
    EXPECT_EQ(f->getTextWidth(bytes(k.text), int(k.text.size()), k.style, &state), k.width);
    EXPECT_EQ(state.valid, 1);
    EXPECT_FLOAT_EQ(state.scale, k.stateScale);
    EXPECT_EQ(state.hScaled, k.hScaled);
    EXPECT_EQ(f->getTextWidth(bytes(k.text), int(k.text.size()), k.style, nullptr), k.width);
  }
  // A state carries the scale into the next call.
  TextState state;
  // These bytes measure nothing but leave 0.45 in the state, so the two letters that follow give
  // trunc(0.45 * 20 + 0.5) = 9 instead of 18.
  f->getTextWidth(bytes("\x0f\x20"), 2, normal, &state);
  EXPECT_EQ(f->getTextWidth(bytes("AA"), 2, normal, &state), 9);
}

// The sprites of one drawn line, as (RGBAQ, UV, XYZ2, UV, XYZ2) groups.
struct Sprites {
  std::vector<lumotest::GsRegisterWrite> writes;
  // The division drops an incomplete group at the end, and at() does no bounds check of its own.
  std::size_t count() const { return writes.size() / 5; }
  uint64_t at(std::size_t sprite, int k) const { return writes[sprite * 5 + std::size_t(k)].value; }
};

TEST_F(FontTest, ALineIsSpritesAtThePenWithShadowTabsAndRaisedMode) {
  load(fontFile(testFont()));
  Font* f = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(f, nullptr);
  const uint32_t z = 0xFFFFFF - 127;
  const GlyphRect& a = f->glyphRect('A');
  auto draw = [&](const std::string& text, const TextColorTable& style, float x, float y, TextState* state) {
    return vertexWrites(frame([&](Lumo::RenderState& r) { f->drawText(r, bytes(text), int(text.size()), style, state, x, y); }));
  };

  // "A B" at (100, 50): the space writes nothing and the B starts 18 further.
  const TextColorTable plain;
  Sprites line{draw("A B", plain, 100.0f, 50.0f, nullptr)};
  ASSERT_EQ(line.count(), 2u);
  EXPECT_EQ(line.at(0, 0), 0x80808080u);
  EXPECT_EQ(line.at(0, 1), uv(a.uStart, a.vStart));
  // A's record puts its first corner at (1, 2) from the pen and makes it 8 by 14, all scaled by
  // 0.9. The first corner is thus at 100.9 and 50 - 1.8 = 48.2, the second at 100 + 8.1 = 108.1
  // and 50 + 10.8 = 60.8.
  EXPECT_EQ(line.at(0, 2), xyz(textX(100.9f), textY(50.0f - 1.8f), z));
  EXPECT_EQ(line.at(0, 3), uv(a.uEnd, a.vEnd));
  EXPECT_EQ(line.at(0, 4), xyz(textX(100.0f + 0.9f * 9.0f), textY(50.0f - 0.9f * (2.0f - 14.0f)), z));
  // A and the space advance 10 units each, which puts the pen for B at 100 + 0.9 * 20 = 118.
  EXPECT_EQ(line.at(1, 2), xyz(textX(118.0f + 0.9f), textY(50.0f - 1.8f), z));

  // The shadow comes first, one pixel right and down, in the extra colour.
  TextColorTable shadowed;
  shadowed.shadow = 1;
  Sprites both{draw("A", shadowed, 100.0f, 50.0f, nullptr)};
  ASSERT_EQ(both.count(), 2u);
  EXPECT_EQ(both.at(0, 0), 0x80000000u);
  // Writes 2 and 4 are the sprite's two corners. X is in the low 16 bits and Y in the next 16,
  // both in sixteenths of a pixel, so a difference of 16 is one pixel.
  for (int k : {2, 4}) {
    uint64_t shadow = both.at(0, k), glyph = both.at(1, k);
    EXPECT_EQ(shadow & 0xFFFF, (glyph & 0xFFFF) + 16);
    EXPECT_EQ(shadow >> 16 & 0xFFFF, (glyph >> 16 & 0xFFFF) + 16);
  }

  // Tabs jump to absolute stops, counted afresh in each call; a fifth tab
  // uses the last stop.
  TextColorTable tabs;
  tabs.tabStops[0] = 200;
  tabs.tabStops[1] = 260;
  tabs.tabStops[2] = 300;
  tabs.tabStops[3] = 340;
  Sprites tabbed{draw("\tA\tA\tA\tA\tA", tabs, 50.0f, 50.0f, nullptr)};
  ASSERT_EQ(tabbed.count(), 5u);
  // Five tabs meet four stops, so the fourth and fifth letters land on the same place.
  const int32_t stops[] = {200, 260, 300, 340, 340};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(tabbed.at(i, 2) & 0xFFFF, uint64_t(textX(float(stops[i]) + 0.9f)));
  Sprites again{draw("\tA", tabs, 0.0f, 50.0f, nullptr)};
  EXPECT_EQ(again.at(0, 2) & 0xFFFF, uint64_t(textX(200.9f)));

  // Raised at half the scale: both edges go up by trunc(20 * (0.9 - 0.45)) = 9.
  Sprites raised{draw(std::string("\x0e\x01\x0f\x20", 4) + "A", plain, 100.0f, 50.0f, nullptr)};
  ASSERT_EQ(raised.count(), 1u);
  // The corner's own offset follows the halved scale, 0.45 * 2 = 0.9, while the shift of 9 is the
  // same for both corners, so the glyph keeps its halved size.
  EXPECT_EQ(raised.at(0, 2) >> 16 & 0xFFFF, uint64_t(textY(50.0f - 0.9f + 9.0f)));
  EXPECT_EQ(raised.at(0, 4) >> 16 & 0xFFFF, uint64_t(textY(50.0f - 0.45f * (2.0f - 14.0f) + 9.0f)));

  // Colour 2 set on one line holds on the next through the state.
  TextColorTable colours;
  colours.setColor(Math::Vector4(1.0f, 0.0f, 0.0f, 0.5f), 1);
  TextState state;
  // Byte 2 selects colour index 1. This call matters only for what it leaves in the state: the
  // next text has no colour byte and still comes out red, with 1.0 packed as 0x80 in the low byte
  // and alpha 0.5 as 0x40 in the top one.
  draw("\x02" "A", colours, 0.0f, 50.0f, &state);
  Sprites next{draw("A", colours, 0.0f, 30.0f, &state)};
  ASSERT_EQ(next.count(), 1u);
  EXPECT_EQ(next.at(0, 0), 0x40000080u);
  EXPECT_EQ(state.colorIndex, 1);
}

TEST_F(FontTest, SpecialCharactersSwitchTextures) {
  scenebuild::SceneFile file = fontFile(testFont());
  scenebuild::addImageTexture(file, whiteImage("special", 256, 32, true));
  load(file);
  Font* f = Font::findClosestMatch(nullptr, 0);
  ImageTexture* special = Base<ImageTexture>::find("special");
  ASSERT_TRUE(f && special);
  TextColorTable style;
  style.shadow = 1;
  style.setColor(Math::Vector4(1.0f, 0.0f, 0.0f, 0.5f), 0);

  struct Case {
    std::string text;
    bool specialTexture;
    // The three sprites are A's shadow, A itself and the special character.
    std::size_t sprites;
    // The texture of the last character drawn stays bound. With no special texture set, the
    // special character still makes its sprite and the font's own texture stays bound.
    Texture* boundAfter;
  } cases[] = {
      {"A\x10", true, 3, special},
      {"\x10" "A", true, 3, f->texture},
      {"A\x10", false, 3, f->texture},
  };
  for (const Case& k : cases) {
    // This pointer is static and outlasts the case; the last case leaves it null.
    Font::specialCharactersTexture = k.specialTexture ? special : nullptr;
    Texture* bound = nullptr;
    Sprites s{vertexWrites(frame([&](Lumo::RenderState& r) {
      f->drawText(r, bytes(k.text), int(k.text.size()), style, nullptr, 10.0f, 50.0f);
      bound = r.boundTexture[r.currentContext];
    }))};
    ASSERT_EQ(s.count(), k.sprites) << int(k.text[0]);
    // The special character has no shadow and is grey with the colour's alpha.
    std::size_t at = k.text[0] == '\x10' ? 0 : 2;
    EXPECT_EQ(s.at(at, 0), 0x40808080u);
    EXPECT_EQ(bound, k.boundAfter);
  }
}

TEST_F(FontTest, BadLettersAndStylesAreKeptInBounds) {
  scenebuild::FontDesc desc = testFont();
  // The texture is 256 texels wide, so a letter starting at u 2000 lies wholly outside it.
  desc.letters['C'].u = 2000;
  desc.letters['D'].width = -3;
  // Values whose rectangle would overflow: the largest, and a float NaN's bits.
  desc.letters['E'].u = 2147483647;
  desc.letters['F'].width = 2147483647;
  desc.letters['G'].u = 0x7FC00000;
  load(fontFile(desc));
  Font* f = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(log_.find("Font 'test'"), std::string::npos) << log_;
  EXPECT_NE(log_.find("5 letter record(s)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("the first for byte 67"), std::string::npos) << log_;
  // A rejected record is emptied while the font stays usable, so looking up its rectangle still
  // works and gives zeros.
  for (int c : {'C', 'D', 'E', 'F', 'G'}) {
    EXPECT_FALSE(f->hasLetter(c)) << c;
    const GlyphRect& g = f->glyphRect(c);
    EXPECT_EQ(std::vector<int32_t>({g.uEnd, g.vStart, g.uStart, g.vEnd}), std::vector<int32_t>(4, 0)) << c;
  }
  // Skipped: no glyph and no advance.
  EXPECT_EQ(f->getTextWidth(bytes("ACDA"), 4, TextColorTable(), nullptr), 18);
  EXPECT_EQ(Sprites{vertexWrites(frame([&](Lumo::RenderState& r) {
              f->drawText(r, bytes("ACD"), 3, TextColorTable(), nullptr, 0.0f, 50.0f);
            }))}.count(),
            1u);

  // Channels beyond 0 to 2 are clamped.
  TextColorTable style;
  style.setColor(Math::Vector4(5.0f, -1.0f, 2.0f, 1.0f), 0);
  // Red 5 and blue 2 both end at 2, that is 510 on the 0 to 255 scale, and green -1 ends at 0.
  // Alpha 1 packs as 0x80 in the top byte.
  EXPECT_EQ(style.packedColors[0], 0x80000000u | 0x00 << 8 | uint32_t(gsColorScale(510)) | uint32_t(gsColorScale(510)) << 16);
  EXPECT_FLOAT_EQ(style.colors[0].x, 2.0f);
}

TEST_F(FontTest, FilesWithBadLettersNameTheFault) {
  // A letters element size other than 32 is a fault of the file.
  scenebuild::FontDesc wide = testFont();
  wide.elementSize = 28;
  load(fontFile(wide), "wide.qz");
  EXPECT_NE(log_.find("'wide.qz'"), std::string::npos) << log_;
  EXPECT_NE(fault_.find("elements of 28 bytes where the class's have 32"), std::string::npos) << fault_;

  // Fewer than 78 letters: measured and drawn as far as they go.
  SetUp();
  scenebuild::FontDesc few = testFont();
  // Records 0 to 39 remain. '!' is byte 33 and measures trunc(0.9 * 10 + 0.5) = 9; A, byte 65,
  // lies past the end and adds nothing. The log names 77 because that is M, whose size the special
  // letters take.
  few.letters.resize(40);
  load(fontFile(few), "few.qz");
  EXPECT_EQ(fault_, "");
  Font* f = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(log_.find("has no letter 77"), std::string::npos) << log_;
  EXPECT_EQ(f->getTextWidth(bytes("!A"), 2, TextColorTable(), nullptr), 9);

  // Without a texture a font measures and draws nothing, leaving the state.
  SetUp();
  load(fontFile(testFont(), false), "bare.qz");
  f = Font::findClosestMatch(nullptr, 0);
  ASSERT_NE(f, nullptr);
  TextState state;
  EXPECT_EQ(Sprites{vertexWrites(frame([&](Lumo::RenderState& r) {
              f->drawText(r, bytes("AB"), 2, TextColorTable(), &state, 0.0f, 50.0f);
            }))}.count(),
            0u);
  EXPECT_EQ(state.valid, 0);
  // The width comes from the letter records alone, so it is the same 20 as with a texture.
  EXPECT_EQ(f->getTextWidth(bytes("AB"), 2, TextColorTable(), nullptr), 20);
}

}  // namespace
