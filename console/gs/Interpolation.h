// How attributes vary across a primitive and how texture coordinates become
// texels. Both the span loops and any per-pixel evaluation use these, so the
// value at a pixel does not depend on how the pixel was reached.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/gs/Registers.h"

namespace gs {

// A fixed-point plane with 16 fractional bits, anchored at pixel (ax, ay).
struct Plane {
  int64_t origin = 0, dx = 0, dy = 0;
  int64_t at(int32_t px, int32_t py, int32_t ax, int32_t ay) const {
    return origin + dx * (px - ax) + dy * (py - ay);
  }
};

// A float plane; the row part is added first, then the column part.
struct PlaneF {
  float origin = 0, dx = 0, dy = 0;
  float rowBase(int32_t py, int32_t ay) const { return origin + dy * float(py - ay); }
  float at(int32_t px, int32_t py, int32_t ax, int32_t ay) const {
    return rowBase(py, ay) + dx * float(px - ax);
  }
};

// The planes of one primitive's attributes.
struct Gradients {
  int32_t ax = 0, ay = 0;
  Plane r, g, b, a, f, u, v, z;
  PlaneF s, t, q;

  int64_t zAt(int32_t px, int32_t py) const { return z.at(px, py, ax, ay); }
};

// Clamped integer value of a fixed-point plane sample.
inline uint32_t planeValue(int64_t v, int64_t max) {
  v >>= 16;
  return uint32_t(v < 0 ? 0 : v > max ? max : v);
}
inline int32_t planeSigned(int64_t v) {
  v >>= 16;
  return int32_t(v < -(int64_t(1) << 24) ? -(int64_t(1) << 24)
                 : v > (int64_t(1) << 24) ? (int64_t(1) << 24) : v);
}

namespace detail {
constexpr int64_t kMaxGradient = int64_t(1) << 46;
inline int64_t toFixed(double v, bool bias) {
  double s = v * 65536.0 + (bias ? 32768.0 : 0.0);
  if (!(s > -9.0e18)) s = -9.0e18;  // also catches NaN
  if (s > 9.0e18) s = 9.0e18;
  // The floor without a library call: the conversion truncates toward zero,
  // and a double too large for a fraction is a whole number already.
  const int64_t i = int64_t(s);
  return double(i) > s ? i - 1 : i;
}
inline int64_t gradient(double v) {
  int64_t g = toFixed(v, false);
  return g > kMaxGradient ? kMaxGradient : g < -kMaxGradient ? -kMaxGradient : g;
}
#if defined(__SSE2__)
// gradient() of both lanes. Clamping before the floor gives the same result,
// as the bounds are whole; within them the floor is exact in doubles: adding
// 1.5 * 2^52 rounds to a whole number, whose low bits are the integer.
inline void gradients(__m128d v, int64_t& first, int64_t& second) {
  const __m128d bound = _mm_set1_pd(double(kMaxGradient)), magic = _mm_set1_pd(6755399441055744.0);
  __m128d s = _mm_mul_pd(v, _mm_set1_pd(65536.0));
  s = _mm_min_pd(_mm_max_pd(s, _mm_sub_pd(_mm_setzero_pd(), bound)), bound);  // NaN becomes the low bound
  const __m128d t = _mm_add_pd(s, magic);
  const __m128d nearest = _mm_sub_pd(t, magic);
  __m128i i = _mm_sub_epi64(_mm_castpd_si128(t), _mm_castpd_si128(magic));
  i = _mm_add_epi64(i, _mm_castpd_si128(_mm_cmpgt_pd(nearest, s)));  // one less where it rounded up
  first = _mm_cvtsi128_si64(i);
  second = _mm_cvtsi128_si64(_mm_unpackhi_epi64(i, i));
}
#endif
}  // namespace detail

// Which planes besides colour a triangle's gradients work out; the others stay zero.
constexpr unsigned kFogPlane = 1, kDepthPlane = 2, kUvPlanes = 4, kStqPlanes = 8;
constexpr unsigned kAllPlanes = kFogPlane | kDepthPlane | kUvPlanes | kStqPlanes;

namespace detail {
// What the planes of a triangle share: the anchor pixel, the edges from v0 in
// pixels, their determinant and the anchor's offset from v0.
struct TriangleBasis {
  int32_t ax, ay;
  double e1x, e1y, e2x, e2y, det, offX, offY;
};
inline TriangleBasis triangleBasis(const Vertex& v0, const Vertex& v1, const Vertex& v2) {
  const int32_t ax = v0.x >> 4, ay = v0.y >> 4;
  double x0 = v0.x / 16.0, y0 = v0.y / 16.0;
  double e1x = v1.x / 16.0 - x0, e1y = v1.y / 16.0 - y0;
  double e2x = v2.x / 16.0 - x0, e2y = v2.y / 16.0 - y0;
  return {ax, ay, e1x, e1y, e2x, e2y, e1x * e2y - e2x * e1y, ax - x0, ay - y0};
}
}  // namespace detail

// Planes through three vertices (window coordinates, 4 fractional bits). Flat
// shading takes the colour of `flat`.
inline Gradients triangleGradients(const Vertex& v0, const Vertex& v1, const Vertex& v2,
                                   bool gouraud, const Vertex& flat, unsigned planes = kAllPlanes) {
  const detail::TriangleBasis basis = detail::triangleBasis(v0, v1, v2);
  const int32_t ax = basis.ax, ay = basis.ay;
  const double e1x = basis.e1x, e1y = basis.e1y, e2x = basis.e2x, e2y = basis.e2y, det = basis.det;
  const double offX = basis.offX, offY = basis.offY;
#if defined(__SSE2__)
  // A plane's two slopes side by side, (gx, gy), with the operations of the
  // scalar form below in the same order.
  const __m128d eFirst = _mm_set_pd(e1x, e2y), eSecond = _mm_set_pd(e2x, e1y), detPair = _mm_set1_pd(det);
  const __m128d offPair = _mm_set_pd(offY, offX);
  auto slopes = [&](double a0, double a1, double a2) {
    const __m128d d = _mm_sub_pd(_mm_set_pd(a2, a1), _mm_set1_pd(a0));  // (d1, d2)
    const __m128d num = _mm_sub_pd(_mm_mul_pd(d, eFirst), _mm_mul_pd(_mm_shuffle_pd(d, d, 1), eSecond));
    return _mm_div_pd(num, detPair);
  };
  auto plane = [&](double a0, double a1, double a2, bool bias) {
    const __m128d g = slopes(a0, a1, a2);
    Plane p;
    detail::gradients(g, p.dx, p.dy);
    const __m128d moved = _mm_mul_pd(g, offPair);
    p.origin = detail::toFixed(a0 + _mm_cvtsd_f64(moved) + _mm_cvtsd_f64(_mm_unpackhi_pd(moved, moved)), bias);
    return p;
  };
  auto planeF = [&](float a0, float a1, float a2) {
    const __m128d g = slopes(a0, a1, a2);
    const __m128d moved = _mm_mul_pd(g, offPair);
    PlaneF p;
    p.dx = float(_mm_cvtsd_f64(g));
    p.dy = float(_mm_cvtsd_f64(_mm_unpackhi_pd(g, g)));
    p.origin = float(a0 + _mm_cvtsd_f64(moved) + _mm_cvtsd_f64(_mm_unpackhi_pd(moved, moved)));
    return p;
  };
#else
  auto plane = [&](double a0, double a1, double a2, bool bias) {
    double d1 = a1 - a0, d2 = a2 - a0;
    double gx = (d1 * e2y - d2 * e1y) / det;
    double gy = (d2 * e1x - d1 * e2x) / det;
    Plane p;
    p.dx = detail::gradient(gx);
    p.dy = detail::gradient(gy);
    p.origin = detail::toFixed(a0 + gx * offX + gy * offY, bias);
    return p;
  };
  auto planeF = [&](float a0, float a1, float a2) {
    double d1 = double(a1) - a0, d2 = double(a2) - a0;
    double gx = (d1 * e2y - d2 * e1y) / det;
    double gy = (d2 * e1x - d1 * e2x) / det;
    PlaneF p;
    p.dx = float(gx);
    p.dy = float(gy);
    p.origin = float(a0 + gx * offX + gy * offY);
    return p;
  };
#endif
  auto flatPlane = [](uint32_t value) {
    Plane p;
    p.origin = (int64_t(value) << 16) + 32768;
    return p;
  };
  const bool uv = planes & kUvPlanes, stq = planes & kStqPlanes;
  // Every member written once, without clearing the whole first.
  return Gradients{ax,
                   ay,
                   gouraud ? plane(v0.r, v1.r, v2.r, true) : flatPlane(flat.r),
                   gouraud ? plane(v0.g, v1.g, v2.g, true) : flatPlane(flat.g),
                   gouraud ? plane(v0.b, v1.b, v2.b, true) : flatPlane(flat.b),
                   gouraud ? plane(v0.a, v1.a, v2.a, true) : flatPlane(flat.a),
                   planes & kFogPlane ? plane(v0.f, v1.f, v2.f, true) : Plane{},
                   uv ? plane(v0.u, v1.u, v2.u, false) : Plane{},
                   uv ? plane(v0.v, v1.v, v2.v, false) : Plane{},
                   planes & kDepthPlane ? plane(double(v0.z), double(v1.z), double(v2.z), true) : Plane{},
                   stq ? planeF(v0.s, v1.s, v2.s) : PlaneF{},
                   stq ? planeF(v0.t, v1.t, v2.t) : PlaneF{},
                   stq ? planeF(v0.q, v1.q, v2.q) : PlaneF{}};
}

#if defined(__x86_64__)
// triangleGradients four planes at a time, the same to the bit, into `out`;
// only for a machine that has AVX2.
void triangleGradientsAvx2(const Vertex& v0, const Vertex& v1, const Vertex& v2, bool gouraud, const Vertex& flat,
                           unsigned planes, Gradients& out);
#endif

// Planes of a sprite from corner v0 to corner v1: colour, depth, fog and Q of
// v1; texture coordinates vary along x and y from v0's to v1's.
inline Gradients spriteGradients(const Vertex& v0, const Vertex& v1) {
  Gradients gr;
  gr.ax = v0.x >> 4;
  gr.ay = v0.y >> 4;
  auto flatPlane = [](uint32_t value) {
    Plane p;
    p.origin = (int64_t(value) << 16) + 32768;
    return p;
  };
  gr.r = flatPlane(v1.r);
  gr.g = flatPlane(v1.g);
  gr.b = flatPlane(v1.b);
  gr.a = flatPlane(v1.a);
  gr.f = flatPlane(v1.f);
  gr.z = flatPlane(v1.z);
  double w = (v1.x - v0.x) / 16.0, h = (v1.y - v0.y) / 16.0;
  double offX = gr.ax - v0.x / 16.0, offY = gr.ay - v0.y / 16.0;
  double gu = w != 0 ? (v1.u - v0.u) / w : 0, gv = h != 0 ? (v1.v - v0.v) / h : 0;
  gr.u.dx = detail::gradient(gu);
  gr.u.origin = detail::toFixed(v0.u + gu * offX, false);
  gr.v.dy = detail::gradient(gv);
  gr.v.origin = detail::toFixed(v0.v + gv * offY, false);
  double gs = w != 0 ? (double(v1.s) - v0.s) / w : 0, gt = h != 0 ? (double(v1.t) - v0.t) / h : 0;
  gr.s.dx = float(gs);
  gr.s.origin = float(v0.s + gs * offX);
  gr.t.dy = float(gt);
  gr.t.origin = float(v0.t + gt * offY);
  gr.q.origin = v1.q;
  return gr;
}

// Texture coordinate in texels with 4 fractional bits from S (or T) and Q.
inline int32_t stToFixed(float s, float q, uint32_t logSize) {
  float v = s / q * float(16u << logSize);
  if (!(v > -16777216.0f)) return -16777216;
  if (v > 16777216.0f) return 16777216;
  return int32_t(std::floor(v));
}

// The level of detail from Q: (log2(1/|Q|) << L) + K, or K alone with LCM.
inline float levelOfDetail(const Tex1& t1, float q) {
  float k = float(t1.k()) / 16.0f;
  if (t1.lcm()) return k;
  float aq = std::fabs(q);
  if (!(aq > 0.0f)) return 1000.0f;
  return -std::log2(aq) * float(1u << t1.l()) + k;
}

// A texel coordinate after the wrap mode (0 repeat, 1 clamp, 2 region clamp,
// 3 region repeat) for a texture level of `size` texels.
inline int32_t wrapCoordinate(int32_t c, uint32_t mode, int32_t size, int32_t lo, int32_t hi) {
  switch (mode) {
    case 0: return c & (size - 1);
    case 1: return c < 0 ? 0 : c >= size ? size - 1 : c;
    // Region modes stay inside the level, whatever the register says.
    case 2: return (c < lo ? lo : c > hi ? hi : c) & (size - 1);
    default: return ((c & lo) | hi) & (size - 1);
  }
}

}  // namespace gs

namespace gs {

// Which texture levels a sample reads: `level0` alone, or `level0` and `level1`
// mixed by `mix` sixteenths; `linear` selects bilinear filtering in the level.
struct MipChoice {
  uint32_t level0 = 0, level1 = 0, mix = 0;
  bool linear = false;
};

// The filter and levels of TEX1 for a level of detail.
inline MipChoice chooseMip(const Tex1& t1, float lod) {
  MipChoice m;
  uint32_t mxl = t1.mxl() > 6 ? 6 : t1.mxl();
  if (lod <= 0.0f) {
    m.linear = t1.mmag() != 0;
    return m;
  }
  uint32_t mode = t1.mmin();
  if (mode > 5) mode = 0;
  m.linear = mode == 1 || mode == 4 || mode == 5;
  if (mode < 2) return m;
  if (lod > 64.0f) lod = 64.0f;
  if (mode == 2 || mode == 4) {
    uint32_t l = uint32_t(std::floor(lod + 0.5f));
    m.level0 = m.level1 = l > mxl ? mxl : l;
    return m;
  }
  uint32_t l = uint32_t(std::floor(lod));
  m.mix = uint32_t((lod - std::floor(lod)) * 16.0f);
  if (m.mix > 15) m.mix = 15;
  m.level0 = l > mxl ? mxl : l;
  m.level1 = l + 1 > mxl ? mxl : l + 1;
  return m;
}

// Whether the level of detail changes anything for these TEX1 settings.
inline bool lodMatters(const Tex1& t1) {
  uint32_t mode = t1.mmin() > 5 ? 0 : t1.mmin();
  if (mode >= 2 && t1.mxl() > 0) return true;
  bool minLinear = mode == 1 || mode == 4 || mode == 5;
  return minLinear != (t1.mmag() != 0);
}

// Base block and buffer width of texture level `level`.
inline void levelBuffer(const DrawState& st, uint32_t level, uint32_t& bp, uint32_t& bw) {
  if (level == 0) {
    bp = st.tex0.tbp();
    bw = st.tex0.tbw();
    return;
  }
  uint64_t reg = level <= 3 ? st.miptbp1 : st.miptbp2;
  uint32_t i = (level - 1) % 3;
  bp = bits(reg, int(i * 20), 14);
  bw = bits(reg, int(i * 20 + 14), 6);
}

inline uint32_t logWidth(const Tex0& t) { return t.tw() > 10 ? 10 : t.tw(); }
inline uint32_t logHeight(const Tex0& t) { return t.th() > 10 ? 10 : t.th(); }
inline int32_t levelSize(uint32_t logSize, uint32_t level) {
  return level >= logSize ? 1 : int32_t(1u << (logSize - level));
}

// The minor-axis pixel of a line at major-axis pixel `p`: the line from
// (a0, b0) to (a1, b1), a0 < a1, in 4-bit fixed point, rounded to nearest.
inline int32_t lineMinor(int32_t p, int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
  int64_t num = int64_t(p * 16 - a0) * (b1 - b0);
  int64_t den = a1 - a0;
  int64_t q = num >= 0 ? num / den : -((-num + den - 1) / den);
  return int32_t((b0 + q + 8) >> 4);
}

}  // namespace gs

namespace gs {

// Planes of a line from v0 to v1, varying along its major axis only; flat
// shading takes v1's colour.
inline Gradients lineGradients(const Vertex& v0, const Vertex& v1, bool gouraud, bool xMajor) {
  Gradients gr;
  gr.ax = v0.x >> 4;
  gr.ay = v0.y >> 4;
  double len = xMajor ? (v1.x - v0.x) / 16.0 : (v1.y - v0.y) / 16.0;
  double off = xMajor ? gr.ax - v0.x / 16.0 : gr.ay - v0.y / 16.0;
  auto plane = [&](double a0, double a1, bool bias) {
    double gdt = len != 0 ? (a1 - a0) / len : 0;
    Plane p;
    (xMajor ? p.dx : p.dy) = detail::gradient(gdt);
    p.origin = detail::toFixed(a0 + gdt * off, bias);
    return p;
  };
  auto planeF = [&](float a0, float a1) {
    double gdt = len != 0 ? (double(a1) - a0) / len : 0;
    PlaneF p;
    (xMajor ? p.dx : p.dy) = float(gdt);
    p.origin = float(a0 + gdt * off);
    return p;
  };
  const Vertex& c0 = gouraud ? v0 : v1;
  gr.r = plane(c0.r, v1.r, true);
  gr.g = plane(c0.g, v1.g, true);
  gr.b = plane(c0.b, v1.b, true);
  gr.a = plane(c0.a, v1.a, true);
  gr.f = plane(v0.f, v1.f, true);
  gr.z = plane(double(v0.z), double(v1.z), true);
  gr.u = plane(v0.u, v1.u, false);
  gr.v = plane(v0.v, v1.v, false);
  gr.s = planeF(v0.s, v1.s);
  gr.t = planeF(v0.t, v1.t);
  gr.q = planeF(v0.q, v1.q);
  return gr;
}

// Triangle coverage: pixel (px, py) is drawn when, for each edge A->B of the
// triangle wound so that its area is positive,
//   (B.x - A.x) * (16 py - A.y) - (B.y - A.y) * (16 px - A.x) + bias > 0,
// where bias is 1 for top and left edges (pointing up, or pointing right when
// horizontal) and 0 otherwise.
inline bool edgeIncluded(int64_t dx, int64_t dy) { return dy < 0 || (dy == 0 && dx > 0); }

}  // namespace gs
