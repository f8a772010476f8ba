// The pixel tests the scene drawing leans on: depth functions over a depth
// buffer cleared to 0 (larger is nearer), alpha-test methods, the scissor of
// each drawing context, and a render target drawn inside a one-pixel border
// and then read back as a texture.
#include <gtest/gtest.h>

#include "console/gs/Gs.h"

namespace gs {
namespace {

constexpr uint32_t kFramePage = 0, kDepthPage = 8, kTargetPage = 16;

uint64_t xyz(int x, int y, uint32_t z = 0) { return uint64_t(x * 16) | uint64_t(y * 16) << 16 | uint64_t(z) << 32; }
uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0x80) {
  return r | g << 8 | b << 16 | uint64_t(a) << 24 | uint64_t(0x3F800000) << 32;
}
uint64_t scissor(int x0, int x1, int y0, int y1) {
  return uint64_t(x0) | uint64_t(x1) << 16 | uint64_t(y0) << 32 | uint64_t(y1) << 48;
}
// TEST: alpha test (enable, method, reference), depth test (enable, function).
uint64_t test(bool ate, uint32_t atst, uint32_t aref, bool zte, uint32_t ztst) {
  return uint64_t(ate) | uint64_t(atst) << 1 | uint64_t(aref) << 4 | uint64_t(zte) << 16 | uint64_t(ztst) << 17;
}

// A 64 x 64 PSMCT32 frame at `page` with a 32-bit depth buffer in context
// `ctx`, the whole frame in the scissor.
void frame(Gs& gs, int ctx, uint32_t page, bool depth = true) {
  gs.writeRegister(uint8_t(FRAME_1 + ctx), uint64_t(page) | uint64_t(1) << 16);
  gs.writeRegister(uint8_t(ZBUF_1 + ctx), uint64_t(kDepthPage) | uint64_t(depth ? 0 : 1) << 32);
  gs.writeRegister(uint8_t(SCISSOR_1 + ctx), scissor(0, 63, 0, 63));
  gs.writeRegister(uint8_t(TEST_1 + ctx), test(false, 0, 0, true, 1));
  gs.writeRegister(uint8_t(XYOFFSET_1 + ctx), 0);
}

void sprite(Gs& gs, uint64_t colour, uint32_t z, int x0 = 0, int y0 = 0, int x1 = 64, int y1 = 64, int ctx = 0) {
  gs.writeRegister(PRIM, kSprite | uint64_t(ctx) << 9);
  gs.writeRegister(RGBAQ, colour);
  gs.writeRegister(XYZ2, xyz(x0, y0, z));
  gs.writeRegister(XYZ2, xyz(x1, y1, z));
}

uint32_t pixel(const Gs& gs, uint32_t page, uint32_t x, uint32_t y) {
  return gs.memory().readPixel(PSMCT32, page * 32, 1, x, y);
}
uint32_t depth(const Gs& gs, uint32_t x, uint32_t y) {
  return gs.memory().readPixel(PSMZ32, kDepthPage * 32, 1, x, y);
}

// The frame's clear: colour and depth 0 through a sprite that always passes.
void clear(Gs& gs) {
  gs.writeRegister(TEST_1, test(false, 0, 0, true, 1));
  sprite(gs, rgba(0, 0, 0, 0), 0);
}

TEST(GsPixelTests, DepthFunctionsOverABufferClearedToZeroWhereLargerIsNearer) {
  enum { kNever, kAlways, kGequal, kGreater };
  struct Case {
    const char* what;
    uint32_t ztst;
    bool first;  // a first sprite at depth 100
    uint32_t z;
    bool drawn;
    uint32_t depthAfter;
  } cases[] = {
      {"the cleared buffer takes anything", kGequal, false, 0, true, 0},
      {"nearer passes GEQUAL", kGequal, true, 101, true, 101},
      {"equal passes GEQUAL", kGequal, true, 100, true, 100},
      {"farther fails GEQUAL", kGequal, true, 99, false, 100},
      {"equal fails GREATER", kGreater, true, 100, false, 100},
      {"nearer passes GREATER", kGreater, true, 101, true, 101},
      {"ALWAYS writes a farther depth", kAlways, true, 5, true, 5},
      {"NEVER draws nothing", kNever, true, 200, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gs gs;
    frame(gs, 0, kFramePage);
    clear(gs);
    EXPECT_EQ(depth(gs, 10, 10), 0u);
    if (c.first) sprite(gs, rgba(255, 0, 0), 100);
    gs.writeRegister(TEST_1, test(false, 0, 0, true, c.ztst));
    sprite(gs, rgba(0, 255, 0), c.z, 8, 8, 16, 16);
    const uint32_t before = c.first ? 0x800000FFu : 0u;
    EXPECT_EQ(pixel(gs, kFramePage, 10, 10), c.drawn ? 0x8000FF00u : before);
    EXPECT_EQ(depth(gs, 10, 10), c.depthAfter);
    // Outside the sprite nothing changed.
    EXPECT_EQ(pixel(gs, kFramePage, 20, 20), before);
  }
  // A masked depth buffer keeps its values while colour passes.
  Gs gs;
  frame(gs, 0, kFramePage);
  clear(gs);
  frame(gs, 0, kFramePage, false);
  gs.writeRegister(TEST_1, test(false, 0, 0, true, kGequal));
  sprite(gs, rgba(0, 255, 0), 300);
  EXPECT_EQ(pixel(gs, kFramePage, 3, 3), 0x8000FF00u);
  EXPECT_EQ(depth(gs, 3, 3), 0u);
}

TEST(GsPixelTests, AlphaTestMethodsAgainstTheReference) {
  // Per method: whether alpha 0x3F, 0x40, 0x41 pass a reference of 0x40.
  struct Case {
    const char* method;
    uint32_t atst;
    bool below, equal, above;
  } cases[] = {
      {"NEVER", 0, false, false, false},  {"ALWAYS", 1, true, true, true},    {"LESS", 2, true, false, false},
      {"LEQUAL", 3, true, true, false},   {"EQUAL", 4, false, true, false},   {"GEQUAL", 5, false, true, true},
      {"GREATER", 6, false, false, true}, {"NOTEQUAL", 7, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Gs gs;
    frame(gs, 0, kFramePage);
    clear(gs);
    gs.writeRegister(TEST_1, test(true, c.atst, 0x40, true, 1));
    const uint32_t alphas[3] = {0x3F, 0x40, 0x41};
    const bool expected[3] = {c.below, c.equal, c.above};
    for (int i = 0; i < 3; ++i) {
      sprite(gs, rgba(0, 0, 255, alphas[i]), 50, 8 * i, 0, 8 * i + 8, 8);
      // A failing fragment keeps both colour and depth.
      EXPECT_EQ(pixel(gs, kFramePage, 8 * i + 3, 3), expected[i] ? 0x00FF0000u | alphas[i] << 24 : 0u) << i;
      EXPECT_EQ(depth(gs, 8 * i + 3, 3), expected[i] ? 50u : 0u) << i;
    }
  }
  // GREATER against 0, the test that keeps a shadow's empty texels out.
  Gs gs;
  frame(gs, 0, kFramePage);
  clear(gs);
  gs.writeRegister(TEST_1, test(true, 6, 0, true, 1));
  sprite(gs, rgba(9, 9, 9, 0), 1, 0, 0, 8, 8);
  sprite(gs, rgba(9, 9, 9, 1), 1, 8, 0, 16, 8);
  EXPECT_EQ(pixel(gs, kFramePage, 3, 3), 0u);
  EXPECT_EQ(pixel(gs, kFramePage, 11, 3), 0x01090909u);
}

TEST(GsPixelTests, EachContextClipsToItsOwnScissor) {
  Gs gs;
  frame(gs, 0, kFramePage);
  frame(gs, 1, kTargetPage);
  gs.writeRegister(SCISSOR_1, scissor(1, 62, 1, 62));
  gs.writeRegister(SCISSOR_2, scissor(10, 19, 20, 29));
  sprite(gs, rgba(1, 2, 3), 1, 0, 0, 64, 64, 0);
  sprite(gs, rgba(4, 5, 6), 1, 0, 0, 64, 64, 1);
  struct Count {
    uint32_t page;
    int x0, x1, y0, y1;
  } expected[] = {{kFramePage, 1, 62, 1, 62}, {kTargetPage, 10, 19, 20, 29}};
  for (const Count& e : expected) {
    SCOPED_TRACE(e.page);
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const bool in = int(x) >= e.x0 && int(x) <= e.x1 && int(y) >= e.y0 && int(y) <= e.y1;
        if (pixel(gs, e.page, x, y) != 0) ++(in ? inside : outside);
      }
    EXPECT_EQ(inside, (e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1));
    EXPECT_EQ(outside, 0);
  }
}

TEST(GsPixelTests, ARenderTargetKeepsItsBorderAndReadsBackAsATexture) {
  Gs gs;
  frame(gs, 0, kFramePage, false);
  gs.writeRegister(TEST_1, 0);
  // The target: cleared whole, then a silhouette inside a one-pixel border.
  frame(gs, 1, kTargetPage, false);
  gs.writeRegister(TEST_2, 0);
  sprite(gs, rgba(0, 0, 0, 0), 0, 0, 0, 64, 64, 1);
  gs.writeRegister(SCISSOR_2, scissor(1, 62, 1, 62));
  sprite(gs, rgba(20, 20, 20, 0x40), 0, 0, 0, 64, 64, 1);
  // Context 1 draws the target as a 64 x 64 texture (decal), texel for pixel.
  gs.writeRegister(TEX0_1, uint64_t(kTargetPage * 32) | uint64_t(1) << 14 | uint64_t(6) << 26 | uint64_t(6) << 30 |
                               uint64_t(1) << 34 | uint64_t(1) << 35);
  gs.writeRegister(PRIM, kSprite | 1 << 4 | 1 << 8);
  gs.writeRegister(UV, 8);
  gs.writeRegister(XYZ2, xyz(0, 0));
  gs.writeRegister(UV, (64 * 16 + 8) | uint64_t(64 * 16 + 8) << 16);
  gs.writeRegister(XYZ2, xyz(64, 64));
  for (uint32_t i : {0u, 63u}) {
    EXPECT_EQ(pixel(gs, kFramePage, i, 30), 0u) << i;
    EXPECT_EQ(pixel(gs, kFramePage, 30, i), 0u) << i;
  }
  EXPECT_EQ(pixel(gs, kFramePage, 1, 1), 0x40141414u);
  EXPECT_EQ(pixel(gs, kFramePage, 62, 62), 0x40141414u);
}

}  // namespace
}  // namespace gs
