/*
 * Checks how the displayed picture is read out of local memory, and which memory pages it comes
 * from. The first test fills memory with repeatable noise, sets the display registers for each
 * case and compares readDisplay with pixelByPixel, a slow model that works out every pixel by
 * itself. It then copies just the pages displayedPages names into an empty memory and expects the
 * same picture from them. The second test checks page ranges against numbers worked out by hand.
 */
#include "console/gs/Display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "console/gs/Gs.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"

namespace gs {
namespace {

uint64_t dispfb(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx, uint32_t dby) {
  return uint64_t(fbp) | uint64_t(fbw) << 9 | uint64_t(psm) << 15 | uint64_t(dbx) << 32 | uint64_t(dby) << 43;
}

// Magnifications and sizes are stored less one, so none of them may be passed as 0. The width
// counts magnified units: 2560 at magnification 4 shows 640 buffer pixels.
uint64_t display(uint32_t dx, uint32_t dy, uint32_t magh, uint32_t magv, uint32_t w, uint32_t h) {
  return uint64_t(dx) | uint64_t(dy) << 12 | uint64_t(magh - 1) << 23 | uint64_t(magv - 1) << 27 |
         uint64_t(w - 1) << 32 | uint64_t(h - 1) << 44;
}

// The picture worked out pixel by pixel from the display registers.
Picture pixelByPixel(const Gs& gs) {
  struct Circuit {
    bool on;
    uint64_t fb, d;
    int32_t dx() const { return int32_t(bits(d, 0, 12)); }
    int32_t dy() const { return int32_t(bits(d, 12, 11)); }
    int32_t magh() const { return int32_t(bits(d, 23, 4)) + 1; }
    int32_t magv() const { return int32_t(bits(d, 27, 2)) + 1; }
    int32_t dw() const { return int32_t(bits(d, 32, 12)) + 1; }
    int32_t dh() const { return int32_t(bits(d, 44, 11)) + 1; }
  };
  uint64_t pmode = gs.readPrivileged(PMODE);
  Circuit c[2] = {{bool(pmode & 1), gs.readPrivileged(DISPFB1), gs.readPrivileged(DISPLAY1)},
                  {bool(pmode & 2), gs.readPrivileged(DISPFB2), gs.readPrivileged(DISPLAY2)}};
  // The picture is the smallest box around the enabled circuits, stepped by the smaller
  // magnification of the two. The large starting values give way to the first enabled circuit.
  int32_t x0 = 1 << 30, x1 = 0, y0 = 1 << 30, y1 = 0, stepX = 1 << 30, stepY = 1 << 30;
  for (const Circuit& k : c) {
    if (!k.on) continue;
    x0 = std::min(x0, k.dx());
    x1 = std::max(x1, k.dx() + k.dw());
    y0 = std::min(y0, k.dy());
    y1 = std::max(y1, k.dy() + k.dh());
    stepX = std::min(stepX, k.magh());
    stepY = std::min(stepY, k.magv());
  }
  Picture p;
  // Rounds up so that a partly covered last step still gets a pixel. In the flicker filter case x
  // runs from 636 to 3200, and (2564 + 3) / 4 gives 641 columns, one more than either circuit has.
  p.width = (x1 - x0 + stepX - 1) / stepX;
  p.height = (y1 - y0 + stepY - 1) / stepY;
  uint64_t bg = gs.readPrivileged(BGCOLOR);
  bool frameMode = (gs.readPrivileged(SMODE2) & 3) == 3;
  for (int32_t py = 0; py < p.height; ++py) {
    for (int32_t px = 0; px < p.width; ++px) {
      int32_t x = x0 + px * stepX, y = y0 + py * stepY;
      uint32_t col[2] = {0, 0};
      bool have[2] = {false, false};
      for (int i = 0; i < 2; ++i) {
        const Circuit& k = c[i];
        if (!k.on || x < k.dx() || x >= k.dx() + k.dw() || y < k.dy() || y >= k.dy() + k.dh()) continue;
        // In frame mode each buffer line serves two picture lines, so the line number is halved
        // after the magnification is taken out.
        uint32_t sy = uint32_t((y - k.dy()) / k.magv()) / (frameMode ? 2 : 1);
        uint32_t psm = bits(k.fb, 15, 5);
        // The frame base counts pages and readPixel takes blocks, 32 to a page. Coordinates wrap
        // at 2048: from a start of 2030, the pixel 18 to the right is read at column 0.
        uint32_t v = gs.memory().readPixel(Psm(psm), bits(k.fb, 0, 9) * 32, bits(k.fb, 9, 6),
                                           (bits(k.fb, 32, 11) + uint32_t((x - k.dx()) / k.magh())) & 2047,
                                           (bits(k.fb, 43, 11) + sy) & 2047);
        // Each 5-bit colour moves to the top of its byte with zeros below, so 31 becomes 248, and
        // the single alpha bit becomes 0x80 or 0. A 24-bit pixel has no alpha of its own and gets
        // 0x80.
        if (psm == PSMCT16 || psm == PSMCT16S)
          v = (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | (v & 0x8000) << 16;
        else if (psm == PSMCT24)
          v |= 0x80000000u;
        col[i] = v;
        have[i] = true;
      }
      uint32_t rgb = 0xFF000000u;
      for (int s = 0; s < 24; s += 8) {
        // Bit 7 of PMODE puts the background colour beneath the first circuit in place of the
        // second; the background also fills in where the second circuit does not reach.
        uint32_t under = have[1] && !(pmode & 0x80) ? (col[1] >> s) & 255 : uint32_t(bits(bg, s, 8));
        uint32_t a = (pmode & 0x20) ? bits(pmode, 8, 8) : col[0] >> 24;
        uint32_t top = (col[0] >> s) & 255;
        // The weights add up to 255 and the division rounds down: 200 over 100 at alpha 128 gives
        // (25600 + 12700) / 255 = 150. Where the first circuit does not reach, what lies beneath
        // passes unchanged.
        rgb |= (have[0] ? (top * a + under * (255 - a)) / 255 : under) << s;
      }
      p.pixels.push_back(rgb);
    }
  }
  return p;
}

// Every display set-up reads the same picture as the pixel-by-pixel rules.
TEST(DisplayTest, ReadsWhatEachPixelShows) {
  struct Case {
    const char* name;
    uint64_t pmode, smode2, fb1, d1, fb2, d2, bg;
  } cases[] = {
      {"one circuit, alpha from the pixel", 0x01, 0, dispfb(0, 2, PSMCT32, 0, 0), display(0, 0, 1, 1, 100, 40), 0, 0,
       0x203040},
      {"fixed alpha over a magnified 16-bit circuit", 0x03 | 0x20 | 0x40 << 8, 0,
       dispfb(0, 2, PSMCT24, 5, 3), display(21, 2, 3, 1, 90, 30), dispfb(40, 4, PSMCT16, 0, 7),
       display(6, 0, 2, 2, 120, 36), 0x102030},
      {"background under a frame-mode PSMCT16S circuit", 0x03 | 0x80, 3, dispfb(8, 1, PSMCT16S, 0, 0),
       display(0, 0, 1, 2, 64, 48), dispfb(0, 2, PSMCT32, 0, 0), display(10, 4, 1, 1, 50, 20), 0x405060},
      {"opaque circuit wrapping at 2048, the second further left", 0x03 | 0x20 | 0xFF << 8, 0,
       dispfb(0, 2, PSMCT32, 2030, 2040), display(40, 0, 1, 1, 60, 20), dispfb(16, 2, PSMCT32, 0, 0),
       display(8, 3, 1, 1, 70, 10), 0},
      {"alpha from each pixel over a 24-bit circuit, at odd columns and widths", 0x03, 0,
       dispfb(0, 2, PSMCT32, 3, 1), display(5, 0, 1, 1, 37, 12), dispfb(20, 2, PSMCT24, 0, 0),
       display(0, 2, 1, 1, 51, 9), 0x0F1E2D},
      {"second circuit only", 0x02, 0, 0, 0, dispfb(4, 3, PSMCT16, 2040, 0), display(0, 0, 4, 1, 77, 9), 0x0A0B0C},
      {"the flicker filter: one buffer, the second circuit a line down and a pixel right, at half alpha",
       0x03 | 0x20 | 0x80 << 8, 3, dispfb(0, 10, PSMCT32, 0, 0), display(636, 50, 4, 1, 2560, 448),
       dispfb(0, 10, PSMCT32, 0, 1), display(640, 50, 4, 1, 2560, 448), 0},
  };
  Gs gs;
  const auto only = std::make_unique<LocalMemory>();
  // A fixed seed makes the same noise on every run, so a failure can be repeated. The bytes come
  // from the high bits because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  uint8_t* bytes = gs.memory().bytes();
  for (uint32_t i = 0; i < kLocalMemoryBytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = uint8_t(seed >> 23);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs.writePrivileged(PMODE, c.pmode);
    gs.writePrivileged(SMODE2, c.smode2);
    gs.writePrivileged(DISPFB1, c.fb1);
    gs.writePrivileged(DISPLAY1, c.d1);
    gs.writePrivileged(DISPFB2, c.fb2);
    gs.writePrivileged(DISPLAY2, c.d2);
    gs.writePrivileged(BGCOLOR, c.bg);
    Picture picture;
    ASSERT_TRUE(readDisplay(gs, picture));
    Picture expected = pixelByPixel(gs);
    EXPECT_EQ(picture.width, expected.width);
    EXPECT_EQ(picture.height, expected.height);
    // Compared as one truth value, so a mismatch does not print whole pixel arrays.
    EXPECT_TRUE(picture.pixels == expected.pixels);
    // The pages said to be shown hold every pixel read: a memory with only
    // those reads the same picture.
    const DisplayRegisters registers = displayRegisters(gs);
    uint32_t first[2], count[2];
    ASSERT_TRUE(displayedPages(registers, first, count));
    // Cleared for each case, or pages left from the one before could hide a page missing from the
    // list.
    std::memset(only->bytes(), 0, kLocalMemoryBytes);
    for (int i = 0; i < 2; ++i)
      for (uint32_t p = 0; p < count[i]; ++p) {
        // A run of pages may pass the end of local memory and go on from page 0.
        const std::size_t at = std::size_t((first[i] + p) % kPages) * kPageBytes;
        std::memcpy(only->bytes() + at, bytes + at, kPageBytes);
      }
    Picture fromShown;
    ASSERT_TRUE(readDisplay(registers, *only, fromShown));
    EXPECT_TRUE(fromShown.pixels == picture.pixels);
  }
}

// A buffer shown whole is its own pages and no more: the page after it is the
// next buffer's, which the game draws into while this one is written out.
TEST(DisplayTest, AShownBufferIsItsOwnPages) {
  // A page holds 64 by 32 pixels at 32 bits and 64 by 64 at 16 bits. So 640 by 448 takes 10 * 14 =
  // 140 pages or 10 * 7 = 70, and frame mode, reading 224 lines, takes 70 at 32 bits.
  const struct {
    const char* name;
    uint64_t smode2, fb, d;
    uint32_t first, count;
  } cases[] = {
      {"640x448 at page 0", 0, dispfb(0, 10, PSMCT32, 0, 0), display(636, 50, 4, 1, 2560, 448), 0, 140},
      {"640x448 at page 140", 0, dispfb(140, 10, PSMCT32, 0, 0), display(636, 50, 4, 1, 2560, 448), 140, 140},
      {"16-bit 640x448 at page 70", 0, dispfb(70, 10, PSMCT16, 0, 0), display(636, 50, 4, 1, 2560, 448), 70, 70},
      {"frame mode: half the lines", 3, dispfb(0, 10, PSMCT32, 0, 0), display(636, 50, 4, 1, 2560, 448), 0, 70},
      {"from line 32: a page row later", 0, dispfb(0, 10, PSMCT32, 0, 32), display(636, 50, 4, 1, 2560, 448), 10,
       140},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayRegisters r{};
    r.pmode = 0x01;
    r.smode2 = c.smode2;
    r.dispfb1 = c.fb;
    r.display1 = c.d;
    uint32_t first[2], count[2];
    ASSERT_TRUE(displayedPages(r, first, count));
    EXPECT_EQ(first[0], c.first);
    EXPECT_EQ(count[0], c.count);
    // The second circuit is off and must claim no pages; its first page then means nothing and is
    // not checked.
    EXPECT_EQ(count[1], 0u);
  }
}

}  // namespace
}  // namespace gs
