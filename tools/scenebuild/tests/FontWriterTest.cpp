// The builder's fonts: glyphs rasterised into their rectangles (upside down,
// as the glyph sprites map them), letter records that match, a font file that
// cannot be read, and the special characters' cells.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/scenebuild/FontWriter.h"

namespace {

using scenebuild::RasterFont;

uint32_t at(const scenebuild::ImageDesc& image, int x, int y) { return image.pixels[size_t(y) * image.width + x]; }

TEST(FontWriter, GlyphsLieInTheirRectanglesUpsideDown) {
  RasterFont f = scenebuild::rasterFont(scenebuild::kDejaVuSansBold, "hud", 24);
  ASSERT_EQ(f.font.letters.size(), 256u);
  EXPECT_EQ(f.image.width, 256);
  EXPECT_GT(f.font.height, 24);
  EXPECT_LT(f.font.height, 32);
  for (int c : {int('A'), int('L'), int('g'), int('/'), int('1'), 0xE9}) {
    SCOPED_TRACE(c);
    const scenebuild::LetterDesc& l = f.font.letters[size_t(c)];
    ASSERT_GT(l.width, 0);
    ASSERT_GT(l.height, 0);
    EXPECT_GE(l.advance, l.width / 2);
    uint64_t inside = 0, around = 0;
    for (int y = l.v - 1; y <= l.v + l.height; ++y)
      for (int x = l.u - 1; x <= l.u + l.width; ++x) {
        bool in = x >= l.u && y >= l.v && x < l.u + l.width && y < l.v + l.height;
        (in ? inside : around) += at(f.image, x, y);
      }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(around, 0u);
  }
  // L: its stem on the left from bottom to top, its foot along the bottom,
  // and the bottom is texture row v.
  const scenebuild::LetterDesc& l = f.font.letters['L'];
  EXPECT_EQ(l.yOffset, 0);
  EXPECT_GT(at(f.image, l.u + 1, l.v + l.height - 1), 128u);
  EXPECT_GT(at(f.image, l.u + l.width - 1, l.v), 64u);
  EXPECT_EQ(at(f.image, l.u + l.width - 1, l.v + l.height - 1), 0u);
  // g hangs below the baseline; space advances without an image.
  EXPECT_GT(f.font.letters['g'].yOffset, 0);
  EXPECT_EQ(f.font.letters[' '].width, 0);
  EXPECT_GT(f.font.letters[' '].advance, 0);
  EXPECT_EQ(f.font.letters[10].advance, 0);
  // The same bytes every time.
  EXPECT_EQ(scenebuild::rasterFont(scenebuild::kDejaVuSansBold, "hud", 24).image.pixels, f.image.pixels);
}

TEST(FontWriter, AFileThatIsNoFontIsNamed) {
  try {
    scenebuild::rasterFont("/nonexistent/font.ttf", "x", 24);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos) << e.what();
  }
}

TEST(FontWriter, SpecialCharactersFillTheirCells) {
  scenebuild::ImageDesc image = scenebuild::specialCharactersImage();
  EXPECT_EQ(image.name, scenebuild::kSpecialCharactersTexture);
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.height, 32);
  for (int cell = 0; cell < 8; ++cell) {
    SCOPED_TRACE(cell);
    // The ring (cell 5) is open in its middle.
    EXPECT_EQ(at(image, cell * 32 + (cell == 5 ? 26 : 16), 16) >> 24, 255u);
    EXPECT_EQ(at(image, cell * 32, 0) >> 24, 0u);
  }
  // The arrow up has its point at the top: row 27 from the bottom is narrower
  // than row 6.
  auto widthAt = [&](int row) {
    int n = 0;
    for (int x = 64; x < 96; ++x) n += at(image, x, row) >> 24 ? 1 : 0;
    return n;
  };
  EXPECT_LT(widthAt(27), widthAt(6));
}

}  // namespace
