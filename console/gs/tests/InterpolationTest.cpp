/*
 * Checks the triangle set-up of console/gs/Interpolation.h in three layers, each resting on the
 * one before. A table of known results pins down detail::toFixed; planeThrough then uses toFixed
 * to build one plane in plain double arithmetic, and triangleGradients has to match it exactly;
 * triangleGradients in turn is the reference for triangleGradientsAvx2. When several tests fail
 * together, start with the first of them. The comparisons are exact, so reordering floating-point
 * operations in the set-up can break them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "console/gs/Interpolation.h"

namespace gs {
namespace {

// Values become 16.16 fixed point rounded down, clamped to about +-9e18.
TEST(Interpolation, FixedPointRoundsDownAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A row holds a value, whether half a unit is added before rounding, and the result. For -1.5 /
  // 65536 the scaled value is -1.5 and floor gives -2, where truncation would give -1. For -0.5 -
  // 1 / 131072 with the bias, -32768.5 + 32768 is -0.5, which becomes -1.
  struct Case {
    double v;
    bool bias;
    int64_t fixed;
  } cases[] = {
      {0.0, false, 0},
      {-0.0, false, 0},
      {1.0, false, 65536},
      {-1.0, false, -65536},
      {1.5 / 65536.0, false, 1},
      {-1.5 / 65536.0, false, -2},
      {-0.25 / 65536.0, false, -1},
      {-0.5 / 65536.0, true, 32767},   // the bias lifts a half below zero to just under a half
      {-0.5, true, 0},
      {-0.5 - 1.0 / 131072.0, true, -1},
      {3.0e12, false, int64_t(3.0e12 * 65536.0)},  // past 2^53: whole already
      {-3.0e12 - 0.5, false, int64_t(-3.0e12 * 65536.0) - 32768},
      {1.0e300, false, int64_t(9.0e18)},
      {-1.0e300, false, int64_t(-9.0e18)},
      {inf, false, int64_t(9.0e18)},
      {-inf, true, int64_t(-9.0e18)},
      {nan, false, int64_t(-9.0e18)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::toFixed(c.v, c.bias), c.fixed) << c.v << (c.bias ? " biased" : "");
    // NaN passes through both comparisons of the clamp below, and converting it to int64_t is
    // undefined, so its row is checked against the table alone.
    if (!std::isnan(c.v)) {
      double s = c.v * 65536.0 + (c.bias ? 32768.0 : 0.0);
      // The clamp has to come before the conversion: 1e300 does not fit an int64_t, while 9.0e18
      // stays under the type's limit of about 9.22e18.
      s = s < -9.0e18 ? -9.0e18 : s > 9.0e18 ? 9.0e18 : s;
      EXPECT_EQ(detail::toFixed(c.v, c.bias), int64_t(std::floor(s))) << c.v;
    }
  }
}

// The planes of a triangle, worked out one value at a time.
Plane planeThrough(const Vertex& v0, const Vertex& v1, const Vertex& v2, double a0, double a1, double a2,
                   bool bias) {
  // Vertex positions count sixteenths of a pixel, so 160 is pixel 10.
  double x0 = v0.x / 16.0, y0 = v0.y / 16.0;
  double e1x = v1.x / 16.0 - x0, e1y = v1.y / 16.0 - y0, e2x = v2.x / 16.0 - x0, e2y = v2.y / 16.0 - y0;
  // Zero for a line or a point, which makes the slopes infinite or NaN; toFixed turns those into
  // its limits. Vertices (5,5), (21,21), (37,37) have edges (1,1) and (2,2), so det is 1 * 2 - 2 *
  // 1 = 0, and reds of 1, 2, 250 give gx = -247 / 0, minus infinity.
  double det = e1x * e2y - e2x * e1y;
  double d1 = a1 - a0, d2 = a2 - a0;
  double gx = (d1 * e2y - d2 * e1y) / det, gy = (d2 * e1x - d1 * e2x) / det;
  auto clamp = [](int64_t g) { return g > detail::kMaxGradient ? detail::kMaxGradient : g < -detail::kMaxGradient ? -detail::kMaxGradient : g; };
  Plane p;
  p.dx = clamp(detail::toFixed(gx, false));
  p.dy = clamp(detail::toFixed(gy, false));
  // The origin is the value at the whole pixel at or below v0, not at v0 itself: x = -17 is
  // -1.0625 pixels and shifts down to -2, so the plane is moved by -0.9375 pixels. It uses the
  // double slopes from before the clamp.
  p.origin = detail::toFixed(a0 + gx * ((v0.x >> 4) - x0) + gy * ((v0.y >> 4) - y0), bias);
  return p;
}

// Slopes and origins are the same as worked out value by value, for ordinary,
// thin (slopes past the clamp), degenerate (infinite or NaN slopes) and
// fractional triangles, and depths up to 32 bits.
TEST(Interpolation, TriangleGradientsMatchValueByValue) {
  // The other attributes are derived from c and u in different ways, so that mixed-up planes show.
  // For c = 200, g is 55, b is 1400 mod 256 = 120 and a is 66.
  auto vertex = [](int32_t x, int32_t y, uint32_t z, uint8_t c, int32_t u) {
    Vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.r = c;
    v.g = uint8_t(255 - c);
    v.b = uint8_t(c * 7);
    v.a = uint8_t(c / 3);
    v.f = uint8_t(c ^ 0x55);
    v.u = u;
    v.v = -u * 3;
    v.s = float(c) * 0.37f;
    v.t = float(u) * -1.5f;
    v.q = 1.0f + float(c) / 64.0f;
    return v;
  };
  struct Case {
    Vertex v0, v1, v2;
  } cases[] = {
      {vertex(160, 160, 100, 10, 0), vertex(320, 176, 5000, 200, 4096), vertex(192, 304, 0xFFFFFFFF, 90, -77)},
      {vertex(1000, 9, 7, 255, 13), vertex(37, 2000, 0, 0, -8000), vertex(-3000, -5, 123456789, 128, 1)},
      {vertex(0, 0, 0, 0, 0), vertex(16000, 1, 0xFFFFFFFF, 255, 65535), vertex(1, 2, 0, 255, -65535)},  // thin
      {vertex(5, 5, 1, 1, 1), vertex(21, 21, 2, 2, 2), vertex(37, 37, 3, 250, 3)},                     // a line: det 0
      {vertex(8, 8, 9, 9, 9), vertex(8, 8, 9, 9, 9), vertex(8, 8, 9, 9, 9)},                           // a point
      {vertex(-17, -33, 40, 3, -5), vertex(-15, 70, 41, 4, 6), vertex(99, -32, 39, 5, 7)},
  };
  for (const Case& c : cases) {
    const Vertex& a = c.v0;
    const Vertex& b = c.v1;
    const Vertex& d = c.v2;
    const Gradients gr = triangleGradients(a, b, d, true, d, kAllPlanes);
    auto same = [&](const Plane& p, double a0, double a1, double a2, bool bias, const char* name) {
      const Plane want = planeThrough(a, b, d, a0, a1, a2, bias);
      EXPECT_EQ(p.dx, want.dx) << name << " at " << a.x << "," << a.y;
      EXPECT_EQ(p.dy, want.dy) << name << " at " << a.x << "," << a.y;
      EXPECT_EQ(p.origin, want.origin) << name << " at " << a.x << "," << a.y;
    };
    // Colours, fog and depth carry the half-unit bias in their origins; u and v do not.
    same(gr.r, a.r, b.r, d.r, true, "r");
    same(gr.g, a.g, b.g, d.g, true, "g");
    same(gr.b, a.b, b.b, d.b, true, "b");
    same(gr.a, a.a, b.a, d.a, true, "a");
    same(gr.f, a.f, b.f, d.f, true, "f");
    same(gr.z, a.z, b.z, d.z, true, "z");
    same(gr.u, a.u, b.u, d.u, false, "u");
    same(gr.v, a.v, b.v, d.v, false, "v");
    EXPECT_EQ(gr.ax, a.x >> 4);
    EXPECT_EQ(gr.ay, a.y >> 4);
    // Float planes: the same slopes as doubles, narrowed.
    double x0 = a.x / 16.0, y0 = a.y / 16.0;
    double e1x = b.x / 16.0 - x0, e1y = b.y / 16.0 - y0, e2x = d.x / 16.0 - x0, e2y = d.y / 16.0 - y0;
    double det = e1x * e2y - e2x * e1y;
    double d1 = double(b.s) - a.s, d2 = double(d.s) - a.s;
    double gx = (d1 * e2y - d2 * e1y) / det, gy = (d2 * e1x - d1 * e2x) / det;
    // Bits are compared because the degenerate triangles give NaN slopes, and NaN never equals
    // itself as a float.
    auto bitsOf = [](float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; };
    EXPECT_EQ(bitsOf(gr.s.dx), bitsOf(float(gx)));
    EXPECT_EQ(bitsOf(gr.s.dy), bitsOf(float(gy)));
    EXPECT_EQ(bitsOf(gr.s.origin), bitsOf(float(a.s + gx * ((a.x >> 4) - x0) + gy * ((a.y >> 4) - y0))));
  }
  // Planes left out stay zero; flat shading takes the flat vertex's colour.
  const Gradients flat = triangleGradients(cases[0].v0, cases[0].v1, cases[0].v2, false, cases[1].v0, kDepthPlane);
  // The flat vertex has r = 255, so the origin is 255 * 65536 + 32768 = 16744448. Colour is filled
  // in although only the depth plane was asked for.
  EXPECT_EQ(flat.r.origin, (int64_t(cases[1].v0.r) << 16) + 32768);
  EXPECT_EQ(flat.r.dx, 0);
  EXPECT_EQ(flat.u.dx, 0);
  EXPECT_EQ(flat.f.origin, 0);
  EXPECT_EQ(flat.q.origin, 0.0f);
  // A non-zero slope here shows that the plane asked for is worked out, so the zeros above are not
  // just an empty result.
  EXPECT_NE(flat.z.dx, 0);
}

#if defined(__x86_64__)
// The AVX2 set-up gives the planes of triangleGradients to the bit, for every
// choice of planes and shading: over random triangles, ones whose slopes or
// origins are too large for a quick floor, and degenerate ones.
TEST(Interpolation, TriangleGradientsAvx2MatchTheScalarOnes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  // The fixed seed gives the same triangles on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  auto random = [&](int32_t span) {
    Vertex v;
    // A span of 1 << 8 gives -128 to 127 sixteenths, a triangle within 16 pixels; 1 << 16 spreads
    // the vertices over 4096 pixels.
    v.x = int32_t(rng() % uint32_t(span)) - span / 2;
    v.y = int32_t(rng() % uint32_t(span)) - span / 2;
    v.z = uint32_t(rng());
    v.r = uint8_t(rng());
    v.g = uint8_t(rng());
    v.b = uint8_t(rng());
    v.a = uint8_t(rng());
    v.f = uint8_t(rng());
    v.u = int32_t(rng() % 65536) - 32768;
    v.v = int32_t(rng() % 65536) - 32768;
    v.s = float(int32_t(rng() % 2001) - 1000) / 64.0f;
    v.t = float(int32_t(rng() % 2001) - 1000) / 16.0f;
    v.q = float(rng() % 64) / 32.0f;
    return v;
  };
  std::vector<std::array<Vertex, 3>> triangles;
  for (int i = 0; i < 300; ++i) triangles.push_back({random(1 << 8), random(1 << 8), random(1 << 8)});
  for (int i = 0; i < 300; ++i) triangles.push_back({random(1 << 16), random(1 << 16), random(1 << 16)});
  for (int i = 0; i < 100; ++i) {
    // Thin, with a vertex off the pixel grid: origins far past 2^51 sixteenths.
    Vertex a = random(1 << 8), b = a, c = a;
    b.x += 16000;
    b.y += 1;
    c.x += 1;
    c.y += 2;
    c.r = uint8_t(a.r + 1);
    c.z = a.z + 1000;
    triangles.push_back({a, b, c});
    // A line and a point: infinite and NaN slopes.
    c = a;
    // Puts c on the line through a and b: the edges are (1000, 0.0625) and (2000, 0.125) pixels,
    // so det is exactly 0.
    c.x += 2 * (b.x - a.x);
    c.y += 2 * (b.y - a.y);
    triangles.push_back({a, b, c});
    triangles.push_back({a, a, a});
  }
  auto same = [](const void* x, const void* y, std::size_t n) { return std::memcmp(x, y, n) == 0; };
  for (const auto& t : triangles) {
    for (unsigned planes : {kAllPlanes, kDepthPlane | kUvPlanes, kDepthPlane | kStqPlanes, kFogPlane, 0u}) {
      for (bool gouraud : {true, false}) {
        // The flat vertex is the middle one, so a set-up that takes the colour from the first or
        // last vertex fails.
        const Gradients want = triangleGradients(t[0], t[1], t[2], gouraud, t[1], planes);
        Gradients got;
        std::memset(static_cast<void*>(&got), 0x5A, sizeof got);  // every member is written
        triangleGradientsAvx2(t[0], t[1], t[2], gouraud, t[1], planes, got);
        // The index in a failure message follows this order: plane 0 is r, 4 is f, 7 is z.
        const Plane Gradients::* const fixed[] = {&Gradients::r, &Gradients::g, &Gradients::b, &Gradients::a,
                                                   &Gradients::f, &Gradients::u, &Gradients::v, &Gradients::z};
        const PlaneF Gradients::* const floats[] = {&Gradients::s, &Gradients::t, &Gradients::q};
        for (int i = 0; i < 8; ++i) {
          const Plane &w = want.*fixed[i], &g = got.*fixed[i];
          EXPECT_TRUE(w.origin == g.origin && w.dx == g.dx && w.dy == g.dy)
              << "plane " << i << " of (" << t[0].x << "," << t[0].y << ") (" << t[1].x << "," << t[1].y << ") ("
              << t[2].x << "," << t[2].y << ") planes " << planes << ": " << g.origin << " " << g.dx << " " << g.dy
              << " for " << w.origin << " " << w.dx << " " << w.dy;
        }
        for (int i = 0; i < 3; ++i)
          EXPECT_TRUE(same(&(want.*floats[i]), &(got.*floats[i]), sizeof(PlaneF))) << "float plane " << i;
        EXPECT_EQ(got.ax, want.ax);
        EXPECT_EQ(got.ay, want.ay);
      }
    }
  }
}
#endif

}  // namespace
}  // namespace gs
