// The rasteriser's span loops, texture cache and worker bands against the
// plain reference, on random primitives and pipeline states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "console/gs/ClutBuffer.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/tests/ReferenceRasterizer.h"

namespace gs {
namespace {

constexpr uint32_t kFramePage = 0, kZPage = 16, kTextureBlock = 64 * 32;

struct Random {
  std::mt19937 gen;
  explicit Random(uint32_t seed) : gen(seed) {}
  uint32_t below(uint32_t n) { return uint32_t(gen() % n); }
  uint32_t any() { return uint32_t(gen()); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  float real(float lo, float hi) { return lo + (hi - lo) * float(gen() % 100000) / 100000.0f; }
};

// Which parts of the state a trial may vary; Fill is Fast without texture,
// blending or a depth test that can fail (flat sprites fill whole blocks);
// Wide is Fast with repeated nearest texels, 24-bit depth and a GEQUAL test.
enum class Mix { Fast, Everything, Fill, Wide };

DrawState randomState(Random& r, Mix mix) {
  DrawState st;
  bool all = mix == Mix::Everything;
  static const uint32_t kFrames[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S};
  static const uint32_t kZ[] = {0, 1, 2, 0xA};
  static const uint32_t kTex[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,
                                  PSMT4,   PSMT8H,  PSMT4HL, PSMT4HH};
  static const uint32_t kClut[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S};
  uint32_t fpsm = all ? kFrames[r.below(4)] : PSMCT32;
  st.frame.raw = uint64_t(kFramePage) | uint64_t(2) << 16 | uint64_t(fpsm) << 24;
  if (all && r.chance(20)) st.frame.raw |= uint64_t(r.any() & 0x0F0F00F0u) << 32;
  st.zbuf.raw = uint64_t(kZPage) | uint64_t(kZ[r.below(4)]) << 24 | uint64_t(r.chance(20)) << 32;
  uint32_t x0 = r.below(40), y0 = r.below(40);
  st.scissor.raw = uint64_t(x0) | uint64_t(x0 + 40 + r.below(88)) << 16 | uint64_t(y0) << 32 |
                   uint64_t(y0 + 40 + r.below(24)) << 48;
  uint64_t test = uint64_t(r.chance(90)) << 16 | uint64_t(r.below(4)) << 17;
  if (all) {
    test |= uint64_t(r.chance(50)) | uint64_t(r.below(8)) << 1 | uint64_t(r.below(256)) << 4 |
            uint64_t(r.below(4)) << 12 | uint64_t(r.chance(25)) << 14 | uint64_t(r.below(2)) << 15;
  }
  st.test.raw = test;
  st.alpha.raw = uint64_t(r.below(3)) | uint64_t(r.below(3)) << 2 | uint64_t(r.below(3)) << 4 |
                 uint64_t(r.below(3)) << 6 | uint64_t(r.below(256)) << 32;
  if (r.chance(40)) st.alpha.raw = 0 | 1 << 2 | uint64_t(r.below(3)) << 4 | 1 << 6 | uint64_t(r.below(256)) << 32;
  uint64_t prim = uint64_t(r.chance(70)) << 3 | uint64_t(r.chance(70)) << 4 |
                  uint64_t(all && r.chance(30)) << 5 | uint64_t(r.chance(50)) << 6 |
                  uint64_t(r.chance(50)) << 8;
  st.prim.raw = prim;
  uint32_t tpsm = kTex[r.below(9)];
  uint32_t tw = 1 + r.below(6), th = 1 + r.below(6);
  st.tex0.raw = uint64_t(kTextureBlock) | uint64_t(2) << 14 | uint64_t(tpsm) << 20 |
                uint64_t(tw) << 26 | uint64_t(th) << 30 | uint64_t(r.below(2)) << 34 |
                uint64_t(r.below(4)) << 35 | uint64_t(kTextureBlock + 1500) << 37 |
                uint64_t(kClut[r.below(4)]) << 51 | uint64_t(r.below(32)) << 56;
  uint64_t mmin = r.below(all ? 6 : 2), mmag = r.below(2);
  if (!all) mmin = mmag;
  st.tex1.raw = uint64_t(r.below(2)) | uint64_t(all ? r.below(4) : 0) << 2 | mmag << 5 | mmin << 6 |
                uint64_t(r.below(4)) << 19 | uint64_t(r.below(4096)) << 32;
  st.miptbp1 = uint64_t(kTextureBlock + 400) | uint64_t(1) << 14 | uint64_t(kTextureBlock + 700) << 20 |
               uint64_t(1) << 34 | uint64_t(kTextureBlock + 900) << 40 | uint64_t(1) << 54;
  st.clamp.raw = uint64_t(r.below(4)) | uint64_t(r.below(4)) << 2 | uint64_t(r.below(64)) << 4 |
                 uint64_t(r.below(64)) << 14 | uint64_t(r.below(64)) << 24 | uint64_t(r.below(64)) << 34;
  st.texa.raw = uint64_t(r.below(256)) | uint64_t(r.below(2)) << 15 | uint64_t(r.below(256)) << 32;
  if (!all && r.chance(50)) {
    // Repeat and 32- or 24-bit depth: the eight-pixel loops.
    st.clamp.raw &= ~uint64_t(15);
    st.zbuf.raw &= ~(uint64_t(15) << 24);
    st.zbuf.raw |= uint64_t(r.below(2)) << 24;
  }
  if (mix == Mix::Wide) {
    st.clamp.raw &= ~uint64_t(15);
    st.zbuf.raw = (st.zbuf.raw & ~(uint64_t(15) << 24)) | uint64_t(1) << 24;
    st.test.raw = uint64_t(1) << 16 | uint64_t(2) << 17;
    st.tex1.raw &= ~(uint64_t(1) << 5 | uint64_t(7) << 6);
    if (r.chance(70)) st.prim.raw |= uint64_t(1) << 8;
  }
  if (mix == Mix::Fill) {
    st.prim.raw &= ~(uint64_t(1) << 4 | uint64_t(1) << 6);
    st.test.raw = (st.test.raw & ~(uint64_t(3) << 17)) | uint64_t(1) << 17;
    // Half the time from the corner, so that whole pages are covered.
    if (r.chance(50)) st.scissor.raw &= ~(uint64_t(0x7FF) | uint64_t(0x7FF) << 32);
  }
  if (all) {
    st.fogcol = r.any() & 0xFFFFFF;
    st.dimx = uint64_t(r.any()) | uint64_t(r.any()) << 32;
    st.dthe = r.chance(50);
    st.colclamp = r.chance(70);
    st.pabe = r.chance(20);
    st.fba = r.chance(20);
  }
  return st;
}

Vertex randomVertex(Random& r) {
  Vertex v;
  v.x = int32_t(r.below(170 * 16)) - 16 * 16;
  v.y = int32_t(r.below(120 * 16)) - 16 * 16;
  if (r.chance(50)) {  // on whole pixels, where the fill rule decides
    v.x &= ~15;
    v.y &= ~15;
  }
  v.z = r.any();
  if (r.chance(30)) v.z &= 0xFFFF;
  v.r = uint8_t(r.any()); v.g = uint8_t(r.any()); v.b = uint8_t(r.any()); v.a = uint8_t(r.any());
  v.f = uint8_t(r.any());
  v.q = r.real(0.05f, 2.0f);
  v.s = r.real(-1.0f, 2.0f) * v.q;
  v.t = r.real(-1.0f, 2.0f) * v.q;
  v.u = int32_t(r.below(2048));
  v.v = int32_t(r.below(2048));
  return v;
}

struct Target {
  LocalMemory mem;
  ClutBuffer clut;
};

void fillRandom(Target& t, uint32_t seed, const DrawState& clutState) {
  std::mt19937 g(seed);
  uint8_t* b = t.mem.bytes();
  for (uint32_t i = 0; i < 1024 * 1024; ++i) b[i] = uint8_t(g());
  Tex0 t8 = clutState.tex0, t4 = clutState.tex0;
  t8.raw = (t8.raw & ~(uint64_t(63) << 20)) | uint64_t(PSMT8) << 20;
  t4.raw = (t4.raw & ~(uint64_t(63) << 20)) | uint64_t(PSMT4) << 20;
  t.clut.load(t.mem, t8, 0);
  t.clut.load(t.mem, t4, 0);
}

// A mapped (small) triangle's texture coordinates follow its position: one
// texel to a pixel, magnified or (not small) minified two to one, so that
// neighbouring pixels read nearby texels along its rows and columns.
// A level triangle's depth changes down its rows only, or not at all, and a
// level-alpha triangle's alpha. A saturated triangle's vertex colours are 0
// or 255 in each channel.
enum class Shape {
  Triangle, Sprite, Line, Point, SmallTriangle, MappedSmallTriangle, LevelTriangle, SaturatedTriangle, MappedTriangle,
  LevelAlphaTriangle
};

void drawFast(Rasterizer& ras, Shape shape, const DrawState& st, const Vertex* v) {
  switch (shape) {
    case Shape::Triangle: case Shape::SmallTriangle: case Shape::MappedSmallTriangle: case Shape::LevelTriangle:
    case Shape::SaturatedTriangle: case Shape::MappedTriangle: case Shape::LevelAlphaTriangle:
      ras.drawTriangle(st, v[0], v[1], v[2]);
      break;
    case Shape::Sprite: ras.drawSprite(st, v[0], v[1]); break;
    case Shape::Line: ras.drawLine(st, v[0], v[1]); break;
    case Shape::Point: ras.drawPoint(st, v[0]); break;
  }
}

void drawReference(reference::Reference& ref, Shape shape, const DrawState& st, const Vertex* v) {
  switch (shape) {
    case Shape::Triangle: case Shape::SmallTriangle: case Shape::MappedSmallTriangle: case Shape::LevelTriangle:
    case Shape::SaturatedTriangle: case Shape::MappedTriangle: case Shape::LevelAlphaTriangle:
      ref.triangle(st, v[0], v[1], v[2]);
      break;
    case Shape::Sprite: ref.sprite(st, v[0], v[1]); break;
    case Shape::Line: ref.line(st, v[0], v[1]); break;
    case Shape::Point: ref.point(st, v[0]); break;
  }
}

// First differing byte offset, or -1.
long firstDifference(const LocalMemory& a, const LocalMemory& b) {
  const uint8_t* x = a.bytes();
  const uint8_t* y = b.bytes();
  if (std::memcmp(x, y, kLocalMemoryBytes) == 0) return -1;
  for (uint32_t i = 0; i < kLocalMemoryBytes; ++i)
    if (x[i] != y[i]) return long(i);
  return -1;
}

struct Variant {
  const char* name;
  bool generalOnly;
  int threads;
};

uint64_t runTrials(Shape shape, Mix mix, int trials, uint32_t seed) {
  uint64_t drawn = 0;
  static const Variant kVariants[] = {{"span loops", false, 1}, {"general path", true, 1},
                                      {"four bands", false, 4}};
  for (int trial = 0; trial < trials; ++trial) {
    Random r(seed + uint32_t(trial) * 7919u);
    DrawState st[3];
    Vertex v[3][3];
    for (int p = 0; p < 3; ++p) {
      st[p] = randomState(r, mix);
      for (Vertex& x : v[p]) x = randomVertex(r);
      if (mix == Mix::Fill && r.chance(50)) {  // from beyond the corner, as a clear is
        v[p][0].x = -8 * 16;
        v[p][0].y = -8 * 16;
      }
      if (shape == Shape::SmallTriangle || shape == Shape::MappedSmallTriangle) {
        // Within a few pixels of the first vertex: the path of small triangles.
        for (int k = 1; k < 3; ++k) {
          v[p][k].x = v[p][0].x + int32_t(r.below(24 * 16)) - 12 * 16;
          v[p][k].y = v[p][0].y + int32_t(r.below(24 * 16)) - 12 * 16;
        }
      }
      if (shape == Shape::LevelTriangle) {
        const int32_t perSixteenth = r.chance(30) ? 0 : int32_t(r.below(129)) - 64;
        const uint32_t base = (1u << 23) + r.below(1u << 16);
        for (Vertex& x : v[p]) x.z = uint32_t(int32_t(base) + perSixteenth * x.y);
      }
      if (shape == Shape::SaturatedTriangle || shape == Shape::MappedTriangle || shape == Shape::LevelAlphaTriangle) {
        // Depths the buffer holds over the whole box, so that the wide loops take them.
        for (Vertex& x : v[p]) x.z = (1u << 23) + r.below(1u << 16);
      }
      if (shape == Shape::LevelAlphaTriangle) {  // the first two vertices on one row, or one alpha everywhere
        if (r.chance(50)) v[p][1].y = v[p][0].y;
        else v[p][2].a = v[p][0].a;
        v[p][1].a = v[p][0].a;
      }
      if (shape == Shape::SaturatedTriangle) {
        for (Vertex& x : v[p])
          for (uint8_t* c : {&x.r, &x.g, &x.b, &x.a}) *c = r.chance(50) ? 0 : 255;
      }
      if (shape == Shape::MappedSmallTriangle || shape == Shape::MappedTriangle) {
        const int32_t shift = int32_t(r.below(3)), du = int32_t(r.below(64 * 16)), dv = int32_t(r.below(64 * 16));
        const bool minified = shape == Shape::MappedTriangle && r.chance(25);
        for (Vertex& x : v[p]) {
          x.u = (minified ? x.x * 2 : x.x >> shift) + du;
          x.v = (minified ? x.y * 2 : x.y >> shift) + dv;
        }
      }
    }
    Target ref;
    fillRandom(ref, seed + uint32_t(trial), st[0]);
    reference::Reference slow(ref.mem, ref.clut);
    for (int p = 0; p < 3; ++p) drawReference(slow, shape, st[p], v[p]);
    for (const Variant& var : kVariants) {
      Target fast;
      fillRandom(fast, seed + uint32_t(trial), st[0]);
      Rasterizer ras(fast.mem, fast.clut);
      ras.setGeneralOnly(var.generalOnly);
      ras.setThreads(var.threads);
      for (int p = 0; p < 3; ++p) drawFast(ras, shape, st[p], v[p]);
      drawn += ras.pixelsDrawn();
      long at = firstDifference(ref.mem, fast.mem);
      if (at == -1) continue;
      ADD_FAILURE() << var.name << ", trial " << trial << ": first difference at byte " << at
                        << " (frame 0x" << std::hex << st[0].frame.raw << ", test 0x" << st[0].test.raw
                        << ", prim 0x" << st[0].prim.raw << ", tex0 0x" << st[0].tex0.raw << ", tex1 0x"
                        << st[0].tex1.raw << ")";
      return drawn;
    }
  }
  return drawn;
}

struct Case {
  const char* name;
  Shape shape;
  Mix mix;
  int trials;
};

class RasterizerDifferential : public ::testing::TestWithParam<Case> {};

TEST_P(RasterizerDifferential, MatchesReference) {
  const Case& c = GetParam();
  uint64_t drawn =
      runTrials(c.shape, c.mix, c.trials, 1234u + uint32_t(c.shape) * 100003u + uint32_t(c.mix) * 17u);
  // The trials must reach pixels, not just agree on drawing nothing.
  EXPECT_GT(drawn, uint64_t(c.trials));
}

// Large triangles seen through a narrow scissor take the path of small boxes,
// whose edge functions over the box then pass 32 bits: they must be drawn as
// the reference draws them (edges far from the box, crossing it, or both).
TEST(RasterizerDifferentialLarge, TrianglesThroughANarrowScissor) {
  struct Case {
    int32_t x[3], y[3];  // pixels
  } cases[] = {
      {{-4000, 4100, 30}, {-3900, -3950, 4000}},  // covers the box
      {{-4000, 4100, 41}, {-4000, 4047, 4000}},   // an edge through the box
      {{60, 4040, -4030}, {-4040, 50, 4030}},     // another edge through it
      {{-3500, 3800, 44}, {44, 52, 4047}},
  };
  Random r(77);
  for (const Case& c : cases) {
    DrawState st = randomState(r, Mix::Fast);
    st.prim.raw = uint64_t(1) << 3 | uint64_t(1) << 4 | uint64_t(1) << 6 | uint64_t(1) << 8;  // Gouraud, UV texture
    st.clamp.raw = 0;                                                                          // repeat
    st.zbuf.raw = uint64_t(kZPage) | uint64_t(1) << 24;                                        // 24-bit depth
    st.scissor.raw = uint64_t(36) | uint64_t(55) << 16 | uint64_t(30) << 32 | uint64_t(70) << 48;
    Vertex v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = randomVertex(r);
      v[k].x = c.x[k] * 16 + 5;
      v[k].y = c.y[k] * 16 + 3;
    }
    Target ref, fast;
    fillRandom(ref, 5, st);
    fillRandom(fast, 5, st);
    reference::Reference slow(ref.mem, ref.clut);
    slow.triangle(st, v[0], v[1], v[2]);
    Rasterizer ras(fast.mem, fast.clut);
    ras.drawTriangle(st, v[0], v[1], v[2]);
    EXPECT_GT(ras.pixelsDrawn(), 0u) << c.x[0] << "," << c.y[0];
    EXPECT_EQ(firstDifference(ref.mem, fast.mem), -1) << c.x[0] << "," << c.y[0];
  }
}

// A small triangle drawn over one at a depth it meets exactly, or at 32-bit
// depths either side of the sign bit: a greater test fails where the depths
// are equal, a greater-or-equal one passes, and depths order as unsigned
// values. The first triangle is drawn whatever the buffer holds.
TEST(RasterizerDifferentialDepth, SmallTrianglesOverMeetingDepths) {
  constexpr uint32_t kZ32 = 0, kZ24 = 1, kGequal = 2, kGreater = 3;
  struct Case {
    uint32_t zpsm, ztst, first, second;
  } cases[] = {
      {kZ24, kGequal, 0x123456, 0x123456},        {kZ24, kGreater, 0x123456, 0x123456},
      {kZ24, kGreater, 0x123456, 0x123457},       {kZ24, kGequal, 0xFFFFFF, 0xFFFFFE},
      {kZ32, kGequal, 0x80000000, 0x80000000},    {kZ32, kGreater, 0x80000000, 0x80000000},
      {kZ32, kGequal, 0x7FFFFFFF, 0x80000000},    {kZ32, kGreater, 0x80000000, 0x7FFFFFFF},
      {kZ32, kGreater, 0xFFFFFFFE, 0xFFFFFFFF},   {kZ32, kGequal, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    DrawState st[2];
    for (DrawState& s : st) {
      s.frame.raw = uint64_t(kFramePage) | uint64_t(2) << 16 | uint64_t(PSMCT32) << 24;
      s.zbuf.raw = uint64_t(kZPage) | uint64_t(c.zpsm) << 24;
      s.scissor.raw = uint64_t(127) << 16 | uint64_t(63) << 48;
      s.prim.raw = uint64_t(1) << 3;  // Gouraud
    }
    st[0].test.raw = uint64_t(1) << 16 | uint64_t(1) << 17;  // always, writing depth
    st[1].test.raw = uint64_t(1) << 16 | uint64_t(c.ztst) << 17;
    Vertex v[2][3];
    const int32_t corners[3][2] = {{10, 10}, {21, 12}, {13, 20}};
    for (int p = 0; p < 2; ++p)
      for (int k = 0; k < 3; ++k) {
        Vertex& x = v[p][k];
        x.x = corners[k][0] * 16 + p * 24;
        x.y = corners[k][1] * 16 + p * 8;
        x.z = p == 0 ? c.first : c.second;
        x.r = uint8_t(p == 0 ? 200 : 20);
        x.g = uint8_t(40 * k);
        x.b = uint8_t(p == 0 ? 10 : 220);
        x.a = 0x80;
      }
    Target ref;
    fillRandom(ref, 9, st[0]);
    reference::Reference slow(ref.mem, ref.clut);
    for (int p = 0; p < 2; ++p) slow.triangle(st[p], v[p][0], v[p][1], v[p][2]);
    for (int threads : {1, 4}) {
      Target fast;
      fillRandom(fast, 9, st[0]);
      Rasterizer ras(fast.mem, fast.clut);
      ras.setThreads(threads);
      for (int p = 0; p < 2; ++p) ras.drawTriangle(st[p], v[p][0], v[p][1], v[p][2]);
      EXPECT_GT(ras.pixelsDrawn(), 0u);
      EXPECT_EQ(firstDifference(ref.mem, fast.mem), -1)
          << "depth format " << c.zpsm << ", test " << c.ztst << ", 0x" << std::hex << c.first << " then 0x"
          << c.second << ", " << std::dec << threads << " bands";
    }
  }
}

// A layer whose frame buffer runs past the end of local memory (its later
// rows of pages wrap to the first pages) is drawn as the reference draws it,
// with depth or without (which the eight-pixel loops take), at one band and
// at three.
TEST(RasterizerDifferentialLarge, WideLayersWhoseFramePassesTheEndOfLocalMemory) {
  Random r(91);
  for (bool depth : {false, true}) {
    for (int trial = 0; trial < 6; ++trial) {
      DrawState st = randomState(r, Mix::Wide);
      st.prim.raw |= uint64_t(1) << 8;  // UV
      // Two pages a row of pages: 509-510, 511 and 0, 1-2.
      st.frame.raw = (st.frame.raw & ~uint64_t(0x1FF)) | (kPages - 3);
      if (!depth) st.test.raw &= ~(uint64_t(1) << 16);
      st.scissor.raw = uint64_t(127) << 16 | uint64_t(95) << 48;
      Vertex v[4];
      for (Vertex& x : v) {
        x = randomVertex(r);
        x.z = (1u << 23) + r.below(1u << 16);  // within the buffer's depths over the box: no clamp
      }
      v[0].x = -16; v[0].y = -16;
      v[1].x = 130 * 16; v[1].y = -16;
      v[2].x = -16; v[2].y = 98 * 16;
      v[3].x = 130 * 16; v[3].y = 98 * 16;
      for (int threads : {1, 3}) {
        Target ref, fast;
        fillRandom(ref, 9 + uint32_t(trial), st);
        fillRandom(fast, 9 + uint32_t(trial), st);
        reference::Reference slow(ref.mem, ref.clut);
        slow.triangle(st, v[0], v[1], v[2]);
        slow.triangle(st, v[1], v[3], v[2]);
        Rasterizer ras(fast.mem, fast.clut);
        ras.setThreads(threads);
        ras.drawTriangle(st, v[0], v[1], v[2]);
        ras.drawTriangle(st, v[1], v[3], v[2]);
        ras.finish();
        EXPECT_GT(ras.pixelsDrawn(), 0u) << "trial " << trial;
        EXPECT_EQ(firstDifference(ref.mem, fast.mem), -1)
            << (depth ? "with" : "without") << " depth, trial " << trial << ", " << threads << " bands";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RasterizerDifferential,
    ::testing::Values(Case{"TrianglesFast", Shape::Triangle, Mix::Fast, 40},
                      Case{"SmallTrianglesFast", Shape::SmallTriangle, Mix::Fast, 60},
                      Case{"MappedSmallTrianglesFast", Shape::MappedSmallTriangle, Mix::Fast, 40},
                      Case{"WideTrianglesFast", Shape::Triangle, Mix::Wide, 30},
                      Case{"LevelWideTriangles", Shape::LevelTriangle, Mix::Wide, 30},
                      Case{"SaturatedWideTriangles", Shape::SaturatedTriangle, Mix::Wide, 30},
                      Case{"LevelAlphaWideTriangles", Shape::LevelAlphaTriangle, Mix::Wide, 30},
                      Case{"MappedWideTriangles", Shape::MappedTriangle, Mix::Wide, 30},
                      Case{"WideSprites", Shape::Sprite, Mix::Wide, 30},
                      Case{"TrianglesAll", Shape::Triangle, Mix::Everything, 60},
                      Case{"SpritesFast", Shape::Sprite, Mix::Fast, 30},
                      Case{"SpritesAll", Shape::Sprite, Mix::Everything, 40},
                      Case{"FlatSpritesFill", Shape::Sprite, Mix::Fill, 30},
                      Case{"LinesAll", Shape::Line, Mix::Everything, 30},
                      Case{"PointsAll", Shape::Point, Mix::Everything, 20}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gs
