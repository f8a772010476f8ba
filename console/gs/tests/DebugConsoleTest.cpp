// The debug text console: its font, the cursor and cells, and the text it
// draws into the displayed frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/gs/DebugConsole.h"
#include "console/gs/DebugFont.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/Libgraph.h"
#include "console/gs/Registers.h"
#include "console/gs/Screen.h"

namespace gs {
namespace {

// Collects each glyph's rows into a string, so that one comparison with every glyph before it
// finds two characters that look the same.
TEST(DebugFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
  std::vector<std::string> seen;
  for (int c = kGlyphFirst; c <= kGlyphLast; ++c) {
    std::string glyph;
    int lit = 0;
    for (int row = 0; row < kGlyphRows; ++row) {
      uint8_t bits = glyphRow(c, row);
      // A glyph's pixels sit in the low kGlyphColumns bits of each row; a bit above them would
      // fall outside the columns the drawing test looks at.
      EXPECT_EQ(bits >> kGlyphColumns, 0) << "glyph " << char(c) << " wider than its columns";
      glyph += char(bits);
      for (int col = 0; col < kGlyphColumns; ++col) lit += (bits >> col) & 1;
    }
    if (c == ' ') EXPECT_EQ(lit, 0);
    else EXPECT_GT(lit, 0) << "glyph " << char(c) << " is blank";
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_NE(seen[i], glyph) << "'" << char(c) << "' looks like '" << char(kGlyphFirst + int(i)) << "'";
    seen.push_back(glyph);
  }
  // Characters outside the font and rows outside the glyph give no pixels. The -1 matters because
  // a plain char may be signed and reach glyphRow as a negative number.
  for (int c : {0, 31, 127, 200, -1}) {
    for (int row = 0; row < kGlyphRows; ++row) EXPECT_EQ(glyphRow(c, row), 0) << c;
  }
  EXPECT_EQ(glyphRow('A', -1), 0);
  EXPECT_EQ(glyphRow('A', kGlyphRows), 0);
}

// Cells of console `cd` row by row, '.' for an empty cell.
std::string cells(int cd, int columns, int rows) {
  std::string s;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // A cell nothing was written to reads as 0 and becomes a dot, while a written space stays a
      // space. The tab case depends on the difference: its first row is four spaces, not four
      // dots.
      char c = debugConsoleCell(cd, x, y);
      s += c ? c : '.';
    }
    s += '|';
  }
  return s;
}

TEST(DebugConsoleTest, CursorWrapsScrollsAndClears) {
  struct Case {
    const char* name;
    void (*write)(int cd);
    const char* expected;  // 4 columns x 3 rows
  } cases[] = {
      {"plain text", [](int cd) { sceDevConsolePuts(cd, "ab"); }, "ab..|....|....|"},
      {"new line", [](int cd) { sceDevConsolePuts(cd, "a\nbc"); }, "a...|bc..|....|"},
      {"wrap at the last column", [](int cd) { sceDevConsolePuts(cd, "abcdef"); }, "abcd|ef..|....|"},
      {"scroll past the last row",
       [](int cd) { sceDevConsolePuts(cd, "1\n2\n3\n4"); }, "2...|3...|4...|"},
      {"tab", [](int cd) { sceDevConsolePuts(cd, "\tx"); }, "    |x...|....|"},
      {"locate",
       [](int cd) {
         // The column comes before the row: 2, 1 puts the 7 third in the second row.
         sceDevConsoleLocate(cd, 2, 1);
         sceDevConsolePrintf(cd, "%d", 7);
       },
       "....|..7.|....|"},
      {"locate clamps",
       [](int cd) {
         // On a 4 by 3 console 9, 9 is pulled back to the last cell, column 3 of row 2.
         sceDevConsoleLocate(cd, 9, 9);
         sceDevConsolePuts(cd, "z");
       },
       "....|....|...z|"},
      {"clear box clipped",
       [](int cd) {
         // Twelve characters fill the 4 by 3 cells exactly, and the first row must still be there:
         // filling the last cell does not scroll by itself. The box from 1, 1 is then cut to the 3
         // by 2 cells that exist.
         sceDevConsolePuts(cd, "abcdefghijkl");
         sceDevConsoleClearBox(cd, 1, 1, 80, 30);
       },
       "abcd|e...|i...|"},
      {"clear",
       [](int cd) {
         // The cursor stands at column 2 of row 1 after six characters, so the q in the top left
         // corner shows that clearing also sends it home.
         sceDevConsolePuts(cd, "abcdef");
         sceDevConsoleClear(cd);
         sceDevConsolePuts(cd, "q");
       },
       "q...|....|....|"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh console, so neither cells nor cursor carry over from the case before.
    int cd = sceDevConsoleOpen(0, 0, 4, 3);
    ASSERT_GE(cd, 0);
    c.write(cd);
    EXPECT_EQ(cells(cd, 4, 3), c.expected) << c.name;
    sceDevConsoleClose(cd);
  }
}

TEST(DebugConsoleTest, HandlesAndSizes) {
  EXPECT_EQ(sceDevConsoleOpen(0, 0, 0, 5), -1);
  EXPECT_EQ(sceDevConsoleOpen(0, 0, 5, 0), -1);
  EXPECT_EQ(sceDevConsoleOpen(0, 0, kDebugConsoleMaxColumns + 1, 5), -1);
  EXPECT_EQ(sceDevConsoleOpen(0, 0, 5, kDebugConsoleMaxRows + 1), -1);
  // Takes every handle at the largest size allowed, so the next open has to fail whatever its
  // size. This needs the tests run before it to have closed theirs.
  int open[kDebugConsoles];
  for (int& cd : open) {
    cd = sceDevConsoleOpen(0, 0, kDebugConsoleMaxColumns, kDebugConsoleMaxRows);
    EXPECT_GE(cd, 0);
  }
  EXPECT_EQ(sceDevConsoleOpen(0, 0, 1, 1), -1);
  sceDevConsoleClose(open[1]);
  // Only one handle is free at this point, so the same number must come back.
  EXPECT_EQ(sceDevConsoleOpen(0, 0, 1, 1), open[1]);
  for (int cd : open) sceDevConsoleClose(cd);
  // The call runs in a child process, so its halt does not end the test run. The message expects
  // open[0] to be handle 0.
  EXPECT_EXIT(sceDevConsolePuts(open[0], "x"), testing::ExitedWithCode(ee::kHaltStatus),
              "sceDevConsolePuts: debug console 0 is not open");
}

class DebugConsoleDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::setClockMode(ee::ClockMode::Virtual);
    setFrameDirectory("");
    setWindowEnabled(false);
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
    sceGsSetDefDBuffDc(&db_, 0, 640, 224, SCE_GS_ZGEQUAL, 0x31, 1);
    // The low 24 bits are the clear colour with red lowest: 0x302010 comes back as the background
    // 0xFF302010 in the glyph test.
    db_.clear0.rgbaq = db_.clear1.rgbaq = 0x3F80000080302010ull;
    sceGsSyncV(0);
    sceGsSwapDBuffDc(&db_, 0);
  }
  void TearDown() override { ee::setClockMode(ee::ClockMode::Real); }

  // Shows what was drawn since the last swap.
  void show() {
    sceGsSyncV(0);
    // The count goes up by one each time, so its parity changes and the two buffers take turns at
    // being shown and drawn into.
    sceGsSwapDBuffDc(&db_, ++frame_);
    ASSERT_TRUE(readDisplay(consoleGs(), picture_));
    ASSERT_EQ(picture_.width, 640);
    ASSERT_EQ(picture_.height, 448);
  }
  // A pixel of the drawing buffer; frame mode shows each line twice.
  uint32_t pixel(int x, int y) {
    uint32_t top = picture_.pixels[std::size_t(2 * y * 640 + x)];
    EXPECT_EQ(top, picture_.pixels[std::size_t((2 * y + 1) * 640 + x)]) << x << "," << y;
    return top;
  }

  sceGsDBuffDc db_;
  int frame_ = 0;
  Picture picture_;
};

TEST_F(DebugConsoleDrawTest, GlyphPixelsLandInTheirCellsInTheTextColour) {
  // Red is the lowest byte of a picture pixel, so the colour set below as E0, C0, 40 reads back as
  // 0x40C0E0.
  const uint32_t background = 0xFF302010u, ink = 0xFF40C0E0u;
  int cd = sceDevConsoleOpen(16, 24, 10, 3);
  ASSERT_GE(cd, 0);
  sceDevConsoleColor(cd, 0xE0, 0xC0, 0x40);
  // The empty middle row and the leading space in the last one check that cells without ink leave
  // the background as it was.
  const char* rows[3] = {"Hi!@", "", " g|~"};
  sceDevConsolePrintf(cd, "%s\n%s\n%s", rows[0], rows[1], rows[2]);
  uint64_t test = consoleGs().readRegister(TEST_1);
  sceDevConsoleDraw(cd);
  EXPECT_EQ(consoleGs().readRegister(TEST_1), test) << "the depth test is restored";

  // Twice: each buffer in turn, the second with the half-pixel offset.
  for (int pass = 0; pass < 2; ++pass) {
    show();
    // Looks at every pixel around the text and samples the rest to save time: y runs 0, 7, 14, 21,
    // then line by line to 56, then 63 and on.
    for (int y = 0; y < 224; y += (y >= 16 && y < 56) ? 1 : 7) {
      for (int x = 0; x < 640; x += (x >= 8 && x < 112) ? 1 : 5) {
        uint32_t expected = background;
        int cx = x - 16, cy = y - 24;
        if (cx >= 0 && cy >= 0 && cx < 10 * kCellWidth && cy < 3 * kCellHeight) {
          const char* text = rows[cy / kCellHeight];
          int col = cx / kCellWidth;
          int gx = cx % kCellWidth - kGlyphLeft;
          // Cells past the end of a row's text are expected to look like spaces.
          char ch = col < int(std::strlen(text)) ? text[col] : ' ';
          if (gx >= 0 && gx < kGlyphColumns &&
              (glyphRow(ch, cy % kCellHeight) >> (kGlyphColumns - 1 - gx) & 1))
            expected = ink;
        }
        ASSERT_EQ(pixel(x, y), expected) << "pass " << pass << " at " << x << "," << y;
      }
    }
    sceGsSetHalfOffset(&db_.draw01, 2048, 2048, 1);
    sceGsSetHalfOffset(&db_.draw11, 2048, 2048, 1);
    // The swap in show has turned drawing to the other buffer, so the text must be drawn again for
    // the second pass to find it.
    sceDevConsoleDraw(cd);
  }
  sceDevConsoleClose(cd);
}

TEST_F(DebugConsoleDrawTest, TextDrawsOverDeeperPixels) {
  // A sprite with the greatest depth first: text still shows over it.
  Gs& g = consoleGs();
  g.writeRegister(PRIM, kSprite);
  g.writeRegister(RGBAQ, 0x3F80000080000000ull);
  uint64_t off = g.readRegister(XYOFFSET_1);
  // Vertex coordinates are in sixteenths of a pixel and include the drawing offset. Starting from
  // it puts the first corner at pixel 0, 0, and adding 64 * 16 puts the second 64 pixels right and
  // down.
  uint32_t ox = bits(off, 0, 16), oy = bits(off, 32, 16);
  g.writeRegister(XYZ2, ox | uint64_t(oy) << 16 | uint64_t(0xFFFFFF) << 32);
  g.writeRegister(XYZ2, (ox + 64 * 16) | uint64_t(oy + 64 * 16) << 16 | uint64_t(0xFFFFFF) << 32);
  int cd = sceDevConsoleOpen(0, 0, 2, 1);
  sceDevConsolePuts(cd, "|");
  sceDevConsoleDraw(cd);
  show();
  EXPECT_EQ(pixel(kGlyphLeft + 2, 0), 0xFFFFFFFFu);
  // Black here, not the clear colour, shows that the sprite really was drawn beneath the text.
  EXPECT_EQ(pixel(kGlyphLeft, 0), 0xFF000000u);
  sceDevConsoleClose(cd);
}

}  // namespace
}  // namespace gs
