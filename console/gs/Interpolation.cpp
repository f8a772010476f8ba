#include "console/gs/Interpolation.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace gs {

#include "console/gs/Avx2Begin.h"

namespace {

// Four planes through the vertices' values a0, a1 and a2 (one plane to a
// lane), in doubles: their slopes and their values at the anchor.
struct Planes4 {
  __m256d gx, gy, at;
};

// The vertex differences and offsets every plane of a triangle shares.
struct Corners {
  __m256d e1x, e1y, e2x, e2y, det, offX, offY;

  // The operations of triangleGradients, in the same order, on four lanes.
  Planes4 through(__m256d a0, __m256d a1, __m256d a2) const {
    const __m256d d1 = _mm256_sub_pd(a1, a0), d2 = _mm256_sub_pd(a2, a0);
    Planes4 p;
    p.gx = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(d1, e2y), _mm256_mul_pd(d2, e1y)), det);
    p.gy = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(d2, e1x), _mm256_mul_pd(d1, e2x)), det);
    p.at = _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(p.gx, offX)), _mm256_mul_pd(p.gy, offY));
    return p;
  }
};

// The floor of each lane, exact for |s| < 2^51 (as detail::gradients has it).
__m256i floorNear(__m256d s) {
  const __m256d kMagic = _mm256_set1_pd(6755399441055744.0);  // 1.5 * 2^52
  const __m256d t = _mm256_add_pd(s, kMagic);
  const __m256d nearest = _mm256_sub_pd(t, kMagic);
  const __m256i i = _mm256_sub_epi64(_mm256_castpd_si256(t), _mm256_castpd_si256(kMagic));
  return _mm256_add_epi64(i, _mm256_castpd_si256(_mm256_cmp_pd(nearest, s, _CMP_GT_OQ)));  // one less where it rounded up
}

// detail::gradient of each lane.
__m256i gradients4(__m256d v) {
  const __m256d bound = _mm256_set1_pd(double(detail::kMaxGradient));
  __m256d s = _mm256_mul_pd(v, _mm256_set1_pd(65536.0));
  s = _mm256_min_pd(_mm256_max_pd(s, _mm256_sub_pd(_mm256_setzero_pd(), bound)), bound);  // NaN becomes the low bound
  return floorNear(s);
}

// The fixed-point planes of four lanes into `out`, four planes side by side,
// their origins biased by `half` (a half or zero in each lane); lanes whose
// origins are too large for the quick floor (or not numbers) take
// detail::toFixed.
__attribute__((always_inline)) inline void fixed4(const Planes4& p, __m256d half, Plane* out) {
  const __m256i dx = gradients4(p.gx), dy = gradients4(p.gy);
  const __m256d s = _mm256_add_pd(_mm256_mul_pd(p.at, _mm256_set1_pd(65536.0)), half);
  __m256i origin = floorNear(s);
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), s);
  const int near = _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(2251799813685248.0), _CMP_LT_OQ));
  if (near != 15) {
    alignas(32) int64_t origins[4];
    alignas(32) double at[4], bias[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(origins), origin);
    _mm256_store_pd(at, p.at);
    _mm256_store_pd(bias, half);
    for (int i = 0; i < 4; ++i)
      if (!((near >> i) & 1)) origins[i] = detail::toFixed(at[i], bias[i] != 0.0);
    origin = _mm256_load_si256(reinterpret_cast<const __m256i*>(origins));
  }
  // (origin, dx, dy) of each lane in turn: 12 values in three stores.
  static_assert(sizeof(Plane) == 3 * sizeof(int64_t), "a plane is its three values");
  const __m256i ox = _mm256_unpacklo_epi64(origin, dx);                      // o0 x0 | o2 x2
  const __m256i odd = _mm256_unpackhi_epi64(origin, dx);                     // o1 x1 | o3 x3
  const __m256i yo = _mm256_unpacklo_epi64(dy, odd);                         // y0 o1 | y2 o3
  const __m256i xy = _mm256_unpackhi_epi64(odd, dy);                         // x1 y1 | x3 y3
  auto* to = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(to, _mm256_permute2x128_si256(ox, yo, 0x20));          // o0 x0 y0 o1
  _mm256_storeu_si256(to + 1, _mm256_blend_epi32(xy, ox, 0xF0));             // x1 y1 o2 x2
  _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(yo, xy, 0x31));      // y2 o3 x3 y3
}

}  // namespace

void triangleGradientsAvx2(const Vertex& v0, const Vertex& v1, const Vertex& v2, bool gouraud, const Vertex& flat,
                           unsigned planes, Gradients& gr) {
  const detail::TriangleBasis t = detail::triangleBasis(v0, v1, v2);
  gr.ax = t.ax;
  gr.ay = t.ay;
  const Corners f{_mm256_set1_pd(t.e1x), _mm256_set1_pd(t.e1y), _mm256_set1_pd(t.e2x), _mm256_set1_pd(t.e2y),
                  _mm256_set1_pd(t.det), _mm256_set1_pd(t.offX), _mm256_set1_pd(t.offY)};
  if (gouraud) {
    static_assert(offsetof(Vertex, a) == offsetof(Vertex, r) + 3, "r, g, b and a side by side");
    auto channels = [](const Vertex& v) {
      int32_t rgba;
      std::memcpy(&rgba, &v.r, 4);
      return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(rgba)));
    };
    static_assert(offsetof(Gradients, a) == offsetof(Gradients, r) + 3 * sizeof(Plane), "r, g, b and a side by side");
    fixed4(f.through(channels(v0), channels(v1), channels(v2)), _mm256_set1_pd(32768.0), &gr.r);
  } else {
    auto flatPlane = [](uint32_t value) { return Plane{(int64_t(value) << 16) + 32768, 0, 0}; };
    gr.r = flatPlane(flat.r);
    gr.g = flatPlane(flat.g);
    gr.b = flatPlane(flat.b);
    gr.a = flatPlane(flat.a);
  }
  const bool uv = planes & kUvPlanes, depth = planes & kDepthPlane, fog = planes & kFogPlane;
  if (uv || depth || fog) {
    static_assert(offsetof(Gradients, u) == offsetof(Gradients, f) + sizeof(Plane) &&
                      offsetof(Gradients, v) == offsetof(Gradients, f) + 2 * sizeof(Plane) &&
                      offsetof(Gradients, z) == offsetof(Gradients, f) + 3 * sizeof(Plane),
                  "f, u, v and z side by side");
    auto values = [](const Vertex& v) { return _mm256_setr_pd(v.f, v.u, v.v, double(v.z)); };
    fixed4(f.through(values(v0), values(v1), values(v2)), _mm256_setr_pd(32768.0, 0.0, 0.0, 32768.0), &gr.f);
  }
  if (!uv) gr.u = gr.v = Plane{};
  if (!depth) gr.z = Plane{};
  if (!fog) gr.f = Plane{};
  if (planes & kStqPlanes) {
    auto values = [](const Vertex& v) { return _mm256_setr_pd(v.s, v.t, v.q, 0.0); };
    const Planes4 p = f.through(values(v0), values(v1), values(v2));
    alignas(16) float dx[4], dy[4], origin[4];
    _mm_store_ps(dx, _mm256_cvtpd_ps(p.gx));
    _mm_store_ps(dy, _mm256_cvtpd_ps(p.gy));
    _mm_store_ps(origin, _mm256_cvtpd_ps(p.at));
    gr.s = PlaneF{origin[0], dx[0], dy[0]};
    gr.t = PlaneF{origin[1], dx[1], dy[1]};
    gr.q = PlaneF{origin[2], dx[2], dy[2]};
  } else {
    gr.s = gr.t = gr.q = PlaneF{};
  }
}

#include "console/gs/Avx2End.h"

}  // namespace gs
#endif
