// The AVX2 span loops: a band's rows of a primitive eight pixels at a time.
// Included, after every other header, by the files that compile its states:
// everything here is compiled for AVX2 and is chosen only on a machine that
// has it, so none of it may be shared with the other files.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "console/gs/RasterJob.h"

namespace gs::raster {
namespace {

#include "console/gs/Avx2Begin.h"

bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Triangles whose box of groups is narrower than this take the small path.
constexpr int32_t kSmallBox = 32;
// Textures of up to this many texels (64 KB) stay in the cache beside the
// frame and depth lines: the small path asks for no texels ahead.
constexpr uint32_t kCachedTexels = 128 * 128;

// Lane i of a group of eight pixels from x holds pixel x + kLaneOffset[i]: the
// order in which a column line holds a row (see ColumnLine), so that no value
// crosses between the halves of a register on its way to or from memory.
alignas(32) constexpr int32_t kLaneOffset[8] = {0, 1, 4, 5, 2, 3, 6, 7};
// Lane i of a block of 4x2 pixels at (x, y), y even, holds pixel
// (x + kBlockX[i], y + kBlockY[i]): the order of half a column line.
alignas(32) constexpr int32_t kBlockX[8] = {0, 1, 0, 1, 2, 3, 2, 3};
alignas(32) constexpr int32_t kBlockY[8] = {0, 0, 1, 1, 0, 0, 1, 1};

// The texels at eight indices. Plain loads: on Zen 3 they beat the hardware gather.
inline __m256i texels8(const uint32_t* texels, __m256i idx) {
  alignas(32) uint32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
  __m128i lo = _mm_cvtsi32_si128(int(texels[at[0]])), hi = _mm_cvtsi32_si128(int(texels[at[4]]));
  lo = _mm_insert_epi32(lo, int(texels[at[1]]), 1);
  hi = _mm_insert_epi32(hi, int(texels[at[5]]), 1);
  lo = _mm_insert_epi32(lo, int(texels[at[2]]), 2);
  hi = _mm_insert_epi32(hi, int(texels[at[6]]), 2);
  lo = _mm_insert_epi32(lo, int(texels[at[3]]), 3);
  hi = _mm_insert_epi32(hi, int(texels[at[7]]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The texels at eight indices within eight of lane 0's (a texture drawn about
// one texel to a pixel, or larger): one load and a permute. False, and `out`
// untouched, when they are not, or when the load would pass the last texel.
inline bool texelsNear8(const uint32_t* texels, uint32_t count, __m256i idx, __m256i& out) {
  const uint32_t base = uint32_t(_mm256_cvtsi256_si32(idx));
  const __m256i rel = _mm256_sub_epi32(idx, _mm256_set1_epi32(int(base)));
  if (!_mm256_testz_si256(rel, _mm256_set1_epi32(~7)) || base + 8u > count) return false;
  out = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + base)), rel);
  return true;
}

// texelsNear8 for the texels at eight indices and those beside them.
inline bool texelPairsNear8(const uint32_t* texels, uint32_t count, __m256i idx, __m256i& first, __m256i& second) {
  const uint32_t base = uint32_t(_mm256_cvtsi256_si32(idx));
  const __m256i rel = _mm256_sub_epi32(idx, _mm256_set1_epi32(int(base)));
  if (!_mm256_testz_si256(rel, _mm256_set1_epi32(~7)) || base + 9u > count) return false;
  first = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + base)), rel);
  second = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + base + 1)), rel);
  return true;
}

// The texels at the eight indices of a block of 4x2 pixels (kBlockX, kBlockY)
// within eight of those of lanes 0 and 2, the first of each of its rows (a
// texture drawn about one texel to a pixel, or larger): a load from each of
// the two texture rows and a permute. With `Pairs`, `second` has the texels
// beside them (index + 1) from the same loads. False, and the texels
// untouched, when they are not that near, or when a load would pass the last texel.
template <bool Pairs>
inline bool blockTexelsNear(const uint32_t* texels, uint32_t count, __m256i idx, __m256i& first, __m256i& second) {
  const __m256i rel = _mm256_sub_epi32(idx, _mm256_permutevar8x32_epi32(idx, _mm256_setr_epi32(0, 0, 2, 2, 0, 0, 2, 2)));
  const __m256i reach = Pairs ? _mm256_or_si256(rel, _mm256_add_epi32(rel, _mm256_set1_epi32(1))) : rel;
  const uint32_t a = uint32_t(_mm256_cvtsi256_si32(idx)), b = uint32_t(_mm256_extract_epi32(idx, 2));
  if (!_mm256_testz_si256(reach, _mm256_set1_epi32(~7)) || a + 8u > count || b + 8u > count) return false;
  const __m256i rowA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + a));
  const __m256i rowB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + b));
  first = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(rowA, rel), _mm256_permutevar8x32_epi32(rowB, rel), 0xCC);
  if constexpr (Pairs) {
    const __m256i next = _mm256_add_epi32(rel, _mm256_set1_epi32(1));
    second = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(rowA, next), _mm256_permutevar8x32_epi32(rowB, next), 0xCC);
  }
  return true;
}

// The texels at eight indices and those beside them (index + 1), each pair
// read as one 64-bit load; every index must have its neighbour in its row.
inline void texelPairs8(const uint32_t* texels, __m256i idx, __m256i& first, __m256i& second) {
  alignas(32) uint32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
  auto pair = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[i])); };
  auto withPair = [&](__m128i lo, int i) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(texels + at[i])));
  };
  // Lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, as pairs.
  const __m256 a = _mm256_castsi256_ps(
      _mm256_inserti128_si256(_mm256_castsi128_si256(withPair(pair(0), 1)), withPair(pair(4), 5), 1));
  const __m256 b = _mm256_castsi256_ps(
      _mm256_inserti128_si256(_mm256_castsi128_si256(withPair(pair(2), 3)), withPair(pair(6), 7), 1));
  first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
  second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
}

// One 64-byte column line of a 32-bit buffer: pixels x..x+7 (x a multiple of 8)
// of rows 2n and 2n+1. Qwords 0, 2, 4 and 6 hold pixels 0-1, 2-3, 4-5 and 6-7
// of row 2n, the odd qwords those of row 2n+1; so a row read as the even (or
// odd) qwords of each 32-byte half comes in the lane order of kLaneOffset.
struct ColumnLine {
  uint8_t* at;
  __m256i lo, hi;

  ColumnLine(uint8_t* line, bool odd)
      : at(line),
        lo(_mm256_load_si256(reinterpret_cast<const __m256i*>(at))),
        hi(_mm256_load_si256(reinterpret_cast<const __m256i*>(at + 32))),
        odd_(odd) {}
  __m256i row() const { return odd_ ? _mm256_unpackhi_epi64(lo, hi) : _mm256_unpacklo_epi64(lo, hi); }
  // Writes the row back with `words` (in lane order); the other row's words
  // are stored as they were read.
  void store(__m256i words) {
    __m256i swapped = _mm256_shuffle_epi32(words, 0x4E);  // the qwords of each half exchanged
    if (odd_) {
      lo = _mm256_blend_epi32(lo, swapped, 0xCC);
      hi = _mm256_blend_epi32(hi, words, 0xCC);
    } else {
      lo = _mm256_blend_epi32(lo, words, 0x33);
      hi = _mm256_blend_epi32(hi, swapped, 0x33);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 32), hi);
  }

 private:
  bool odd_;
};

// Colours as 16-bit channels, two registers for eight pixels: in each half,
// the red (or blue) of its four pixels in words 0-3 and their green (or
// alpha) in words 4-7. Bytes of 32-bit RGBA lanes spread into channels, and back.
inline __m256i spreadRG(__m256i c) {
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1,
                                                 0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
}
inline __m256i spreadBA(__m256i c) {
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1,
                                                 2, -1, 6, -1, 10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1));
}
// Words 4-7 of each half (green or alpha) chosen by _mm256_blend_epi16.
constexpr int kHighChannel = 0xF0;
// The alpha of blue-alpha channels, in both places of each pixel.
inline __m256i alphaPair(__m256i ba) { return _mm256_unpackhi_epi64(ba, ba); }

// One step along a row: the six interpolants, the three edge values and both depth halves.
__attribute__((always_inline)) inline void stepAlong(__m256i (&v)[6], __m256i (&e)[3], __m256i& zlo, __m256i& zhi,
                                                     const __m256i (&dv)[6], const __m256i (&de)[3], __m256i dz) {
  #pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], dv[i]);
  #pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], de[i]);
  zlo = _mm256_add_epi64(zlo, dz);
  zhi = _mm256_add_epi64(zhi, dz);
}
// Channels, each clamped to 0..255 on the way, packed into RGBA lanes.
inline __m256i packPairs(__m256i rg, __m256i ba) {
  __m256i p = _mm256_packus_epi16(rg, ba);  // per half: R0-R3 G0-G3 B0-B3 A0-A3
  return _mm256_shuffle_epi8(p, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                                 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// The column lines of the groups of a line pair from its even row y, a page
// of 64 pixels at a time. A line's pixels are not at a stride along the row
// that the hardware prefetcher could follow: each group asks for the lines of
// the pair its band draws next at the same columns, the next line of the
// group's 8x8 block of 256 bytes or, from a strip's last pair, the first line
// of the next strip the band draws; the first pair of a strip asks for its own lines
// a page ahead as well.
template <bool zUsed>
class PairLines {
 public:
  PairLines(const Job& j, int32_t y, int bands)
      : mem_(j.mem), fbRow_(j.fb.row(y)), zRow_(j.zb.row(y)), fbBase_(j.fb.rowBase(y)), zBase_(j.zb.rowBase(y)),
        first_((y & 6) == 0), notLast_((y & 6) != 6) {
    // A band draws kBandStrips strips in a row, then skips the other bands'.
    const bool lastOfRun = ((y >> 3) + 1) % kBandStrips == 0;
    const int32_t yNext = y + 2 + (lastOfRun ? 8 * kBandStrips * (bands - 1) : 0);
    nextStrip_ = yNext <= j.y1;
    fbNextRow_ = j.fb.row(yNext);
    fbNextBase_ = j.fb.rowBase(yNext);
    zNextRow_ = j.zb.row(yNext);
    zNextBase_ = j.zb.rowBase(yNext);
  }
  // The page of pixel x.
  __attribute__((always_inline)) void page(int32_t x) {
    const uint32_t page = uint32_t(x) >> 6;
    auto at = [&](uint32_t base) { return mem_ + (base & (kLocalMemoryBytes - 1)); };
    fPage_ = at(fbBase_ + page * kPageBytes);
    fAhead_ = at(fbBase_ + (page + 1) * kPageBytes);
    zPage_ = zUsed ? at(zBase_ + page * kPageBytes) : mem_;
    zAhead_ = zUsed ? at(zBase_ + (page + 1) * kPageBytes) : mem_;
  }
  // The groups from xs to xe, a page at a time: body(x, fAt, zAt, carried)
  // for each, with the group's column lines and what goes from group to group.
  template <class Carried, class Body>
  __attribute__((always_inline)) void walk(int32_t xs, int32_t xe, Carried& carried, const Body& body) {
    // A pair wider than a page has its groups' lines looked up once, for
    // every page (they lie at the same offsets in each).
    if (xe - xs < 64) {
      walkPages<false>(xs, xe, carried, body);
      return;
    }
    for (int k = 0; k < 8; ++k) {
      const uint32_t offset = uint32_t(8 * k) | (uint32_t(xs) & 7);
      lines_[2 * k] = fbRow_[offset] & ~63u;
      lines_[2 * k + 1] = zUsed ? zRow_[offset] & ~63u : 0;
    }
    walkPages<true>(xs, xe, carried, body);
  }
  template <bool looked, class Carried, class Body>
  __attribute__((always_inline)) void walkPages(int32_t xs, int32_t xe, Carried& carried, const Body& body) {
    for (int32_t x = xs; x <= xe;) {
      page(x);
      const int32_t end = xe < (x | 63) ? xe : (x | 63);
      for (; x <= end; x += 8) {
        uint8_t *fAt, *zAt;
        group<looked>(x, xe, fAt, zAt);
        body(x, fAt, zAt, carried);
      }
    }
  }
  // The lines of the group at x of the current page, for a pair drawn up to xe.
  template <bool looked>
  __attribute__((always_inline)) void group(int32_t x, int32_t xe, uint8_t*& fAt, uint8_t*& zAt) const {
    const uint32_t k = (uint32_t(x) >> 3) & 7, offset = uint32_t(x) & 63;
    const uint32_t fLineAt = looked ? lines_[2 * k] : fbRow_[offset] & ~63u;
    const uint32_t zLineAt = looked ? lines_[2 * k + 1] : zUsed ? zRow_[offset] & ~63u : 0;
    fAt = fPage_ + fLineAt;
    zAt = zPage_ + zLineAt;
    if (notLast_) {
      _mm_prefetch(reinterpret_cast<const char*>(fAt + 64), _MM_HINT_T0);
      if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(zAt + 64), _MM_HINT_T0);
    } else if (nextStrip_) {
      _mm_prefetch(reinterpret_cast<const char*>(mem_ + BufferAddress::at(fbNextBase_, fbNextRow_, x)), _MM_HINT_T0);
      if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem_ + BufferAddress::at(zNextBase_, zNextRow_, x)), _MM_HINT_T0);
    }
    if (first_ && x + 64 <= xe) {
      _mm_prefetch(reinterpret_cast<const char*>(fAhead_ + fLineAt), _MM_HINT_T0);
      if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(zAhead_ + zLineAt), _MM_HINT_T0);
    }
  }

 private:
  uint8_t* mem_;
  const uint16_t *fbRow_, *zRow_, *fbNextRow_, *zNextRow_;
  uint32_t fbBase_, zBase_, fbNextBase_, zNextBase_;
  uint8_t *fPage_ = nullptr, *fAhead_ = nullptr, *zPage_ = nullptr, *zAhead_ = nullptr;
  // The frame's and depth's lines of group k of a page of the pair, from the
  // page's start, at 2k and 2k + 1 (set by walk).
  uint32_t lines_[16];
  bool first_, notLast_, nextStrip_;
};

// The columns of a line pair, xaE..xbE in its even row and xaO..xbO in its
// odd one (a row without pixels from INT32_MAX to INT32_MIN): its groups from
// xs to xe.
struct PairColumns {
  int32_t xs, xe;
  __m256i firstE, lastE, firstO, lastO;

  PairColumns(int32_t xaE, int32_t xbE, int32_t xaO, int32_t xbO)
      : xs((xaE < xaO ? xaE : xaO) & ~7),
        xe(xbE > xbO ? xbE : xbO),
        firstE(_mm256_set1_epi32(xaE - 1)),
        lastE(_mm256_set1_epi32(xbE + 1)),
        firstO(_mm256_set1_epi32(xaO - 1)),
        lastO(_mm256_set1_epi32(xbO + 1)) {}
  // The lanes of the group at x covered in each row; lane holds kLaneOffset.
  __attribute__((always_inline)) void cover(int32_t x, __m256i lane, __m256i& coverE, __m256i& coverO) const {
    const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
    coverE = _mm256_and_si256(_mm256_cmpgt_epi32(xv, firstE), _mm256_cmpgt_epi32(lastE, xv));
    coverO = _mm256_and_si256(_mm256_cmpgt_epi32(xv, firstO), _mm256_cmpgt_epi32(lastO, xv));
  }
};

// Channels as spreadRG and spreadBA lay them out: where alpha is, for
// _mm256_blend_epi16, and alpha in both places of each pixel.
struct SpreadChannels {
  static constexpr int kAlpha = kHighChannel;
  static __m256i alphaPair(__m256i ba) { return raster::alphaPair(ba); }
};

// The texture function `tfx` on channels rg and ba with texel channels trg
// and tba (alpha from the texture with tcc); c255x2 is 255 in every word.
// The first register holds colour only, the second one colour and alpha, as
// Channels lays them out.
template <class Channels = SpreadChannels>
__attribute__((always_inline)) inline void textureFunction(uint32_t tfx, bool tcc, __m256i trg, __m256i tba,
                                                           __m256i c255x2, __m256i& rg, __m256i& ba) {
  constexpr int alpha = Channels::kAlpha;
  if (tfx == 0) {  // modulate: C * T >> 7, at most 255
    rg = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(rg, trg), 7), c255x2);
    __m256i m = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(ba, tba), 7), c255x2);
    ba = tcc ? m : _mm256_blend_epi16(m, ba, alpha);
  } else if (tfx == 1) {  // decal
    rg = trg;
    ba = tcc ? tba : _mm256_blend_epi16(tba, ba, alpha);
  } else {  // highlight: C * T >> 7 + A, alpha T + A (or T)
    const __m256i a2 = Channels::alphaPair(ba);
    rg = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(rg, trg), 7), a2), c255x2);
    __m256i b = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(ba, tba), 7), a2), c255x2);
    __m256i a = !tcc ? ba : tfx == 2 ? _mm256_min_epu16(_mm256_add_epi16(tba, a2), c255x2) : tba;
    ba = _mm256_blend_epi16(b, a, alpha);
  }
}

template <unsigned F>
bool drawWidePairs(const Job& j, int band, int bands, bool fits, uint64_t& pixels);

#include "console/gs/SimdSmallTriangles.h"

// fastSpan's rows eight pixels at a time with AVX2, for textures with repeat
// (UV or STQ, nearest or bilinear) and 32- or 24-bit depth, in groups of eight
// pixels that share a column line of the frame and of the depth buffer. What
// depends on the primitive alone is worked out once, before its rows. Colours
// and texture coordinates go in 32-bit lanes when the primitive (or the row)
// fits them, else the row goes through the scalar loop; colour arithmetic is done on
// 16-bit channels. Lanes outside the span are computed but never stored.
// A line's other row is rewritten unchanged, so the frame and depth buffers
// must not share pages, and both rows of a line are drawn by the same band.
template <unsigned F>
__attribute__((noinline)) uint64_t simdRows(const Job& j, int band, int bands) {
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool linear = F & kLinear, zUsed = zTest || zWrite;
  const DrawState& st = j.st;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  const bool uv = j.uv;
  const int planeCount = tex && uv ? 6 : 4;
  const Plane* const planes[6] = {&g.r, &g.g, &g.b, &g.a, &g.u, &g.v};

  // The box of groups the rows can reach: where the planes fit 32-bit lanes
  // everywhere, no row needs checking, and depth that stays in range needs no clamp.
  int32_t boxX0 = j.sx0, boxX1 = j.sx1;
  if (j.rect) {
    if (j.rx0 > boxX0) boxX0 = j.rx0;
    if (j.rx1 < boxX1) boxX1 = j.rx1;
  }
  boxX0 &= ~7;
  boxX1 |= 7;
  // Whether a linear function, v00 at the box's top left and changing by
  // `across` to its right and `down` to its bottom, stays in lo..hi over the box.
  auto linearFits = [](int64_t v00, int64_t across, int64_t down, int64_t lo, int64_t hi) {
    return v00 + (across < 0 ? across : 0) + (down < 0 ? down : 0) >= lo &&
           v00 + (across > 0 ? across : 0) + (down > 0 ? down : 0) <= hi;
  };
  auto fitsBox = [&](const Plane& p, int64_t lo, int64_t hi) {
    return linearFits(p.at(boxX0, j.y0, ax, ay), p.dx * (boxX1 - boxX0), p.dy * (j.y1 - j.y0), lo, hi);
  };
  // A quicker test first: a plane's values over the box are within
  // |origin| + (|dx| + |dy|) * reach of zero, reach the farthest the box is
  // from the anchor along either axis, at least the eight pixels of a step.
  // Where that bound fits, so do the corners and the step. It is taken for
  // every plane at once: no magnitude exceeds the OR of all of them, and
  // |dx| + |dy| is at most twice the OR of the slopes'.
  auto magnitude = [](int64_t v) { return v < 0 ? 0 - uint64_t(v) : uint64_t(v); };
  auto larger = [](uint64_t a, uint64_t b) { return a > b ? a : b; };
  const uint64_t reach =
      larger(larger(larger(magnitude(int64_t(boxX0) - ax), magnitude(int64_t(boxX1) - ax)),
                    larger(magnitude(int64_t(j.y0) - ay), magnitude(int64_t(j.y1) - ay))),
             8);
  int32_t step[6] = {};
  #pragma GCC unroll 6
  for (int i = 0; i < planeCount; ++i) step[i] = int32_t(planes[i]->dx);
  bool boxFits = planesNearZero(g, planeCount == 6, reach);
  if (!boxFits) {
    boxFits = true;
    for (int i = 0; i < planeCount; ++i)
      boxFits = boxFits && fitsInt32(planes[i]->dx * 8) && fitsBox(*planes[i], INT32_MIN, INT32_MAX);
  }
  const bool zClamp = !fitsBox(g.z, 0, ((int64_t(j.zMax) + 1) << 16) - 1);
  // The edge functions over the box, for the path of small triangles. Where
  // the vertices and the box lie within 2^15 sixteenths of a pixel along each
  // axis, every edge's factors are below 2^15, and its values below 2^31.
  auto spanBelow = [](int64_t a, int64_t b, int64_t c, int64_t lo, int64_t hi) {
    const int64_t least = std::min(std::min(a, b), std::min(c, lo));
    const int64_t most = std::max(std::max(a, b), std::max(c, hi));
    return most - least < (int64_t(1) << 15);
  };
  const bool edgesNear = !j.rect &&
                    spanBelow(j.edges[0].ax, j.edges[1].ax, j.edges[2].ax, int64_t(boxX0) * 16, int64_t(boxX1) * 16) &&
                    spanBelow(j.edges[0].ay, j.edges[1].ay, j.edges[2].ay, int64_t(j.y0) * 16, int64_t(j.y1) * 16);
  bool edgesFit = !j.rect;
  for (int i = 0; i < 3 && edgesFit && !edgesNear; ++i) {
    const Job::Edge& e = j.edges[i];
    const int64_t c00 = e.dx * (int64_t(j.y0) * 16 - e.ay) - e.dy * (int64_t(boxX0) * 16 - e.ax) + e.bias;
    edgesFit = linearFits(c00, -e.dy * 16 * (boxX1 - boxX0), e.dx * 16 * (j.y1 - j.y0), INT32_MIN, INT32_MAX);
    edgesFit = edgesFit && fitsInt32(e.dy * 16 * 8) && fitsInt32(e.dx * 16);
  }
  const bool flatColour = g.r.dx == 0 && g.g.dx == 0 && g.b.dx == 0 && g.a.dx == 0;

  uint8_t* const mem = j.mem;
  const bool z24 = j.zPsm == PSMZ24;
  const bool greater = st.test.ztst() == 3;
  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t texelCount = uint32_t(tw) * uint32_t(th);
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;
  const uint32_t cSel = al.c();

  const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffset));
  const int64_t dz = g.z.dx;
  const __m256i dzLo = _mm256_setr_epi64x(0, dz, 2 * dz, 3 * dz);
  // The steps of groups of eight along a row and of rows, which the blocks
  // of a small primitive do without: set by groupSteps() before any group.
  __m256i stepLanes[6], step8[6], rowStep[6], dzHi, dz8;
  auto groupSteps = [&] {
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
      stepLanes[i] = _mm256_mullo_epi32(lane, _mm256_set1_epi32(step[i]));
      step8[i] = _mm256_set1_epi32(int32_t(uint32_t(step[i]) * 8u));
      rowStep[i] = _mm256_set1_epi32(i < planeCount ? int32_t(planes[i]->dy) : 0);
    }
    dzHi = _mm256_setr_epi64x(4 * dz, 5 * dz, 6 * dz, 7 * dz);
    dz8 = _mm256_set1_epi64x(8 * dz);
  };
  const __m256i zero = _mm256_setzero_si256();
  const __m256i zMax = _mm256_set1_epi64x(int64_t(j.zMax));
  const __m256i c255x2 = _mm256_set1_epi16(255);
  const __m256i sign = _mm256_set1_epi32(int32_t(0x80000000u));
  // Depths of up to 31 bits compare as signed values.
  const bool zSigned = j.zMax > uint32_t(INT32_MAX);
  const __m256i zReadMask = _mm256_set1_epi32(z24 ? 0xFFFFFF : -1);
  const __m256i wMask = _mm256_set1_epi32(tw - 1), hMask = _mm256_set1_epi32(th - 1);
  const __m128i widthShift = _mm_cvtsi32_si128(int(j.logW));  // level 0 is 1 << logW wide
  const BlendInputs inputs(al);
  const __m256i fix4 = _mm256_set1_epi16(int16_t(al.fix() << 2));
  const __m256 dsx = _mm256_set1_ps(g.s.dx), dtx = _mm256_set1_ps(g.t.dx), dqx = _mm256_set1_ps(g.q.dx);
  const __m256 sScale = _mm256_set1_ps(float(16u << j.logW)), tScale = _mm256_set1_ps(float(16u << j.logH));
  const __m256 lo24 = _mm256_set1_ps(-16777216.0f), hi24 = _mm256_set1_ps(16777216.0f);
  const __m256i c15 = _mm256_set1_epi32(15), c8 = _mm256_set1_epi32(8);
  const __m256i c1 = _mm256_set1_epi32(1), c16x2 = _mm256_set1_epi16(16);

  // stToFixed on eight lanes: the same divide and multiply, then floor and clamp.
  auto stFixed = [&](__m256 sv, __m256 qv, __m256 scale) {
    __m256 f = _mm256_floor_ps(_mm256_mul_ps(_mm256_div_ps(sv, qv), scale));
    f = _mm256_min_ps(_mm256_max_ps(f, lo24), hi24);  // NaN becomes the low bound
    return _mm256_cvttps_epi32(f);
  };
  // The texels at (tx, ty), of a row's group or (`block`) of a block.
  auto fetch = [&](__m256i tx, __m256i ty, bool block) __attribute__((always_inline)) {
    __m256i idx = _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(ty, hMask), widthShift),
                                  _mm256_and_si256(tx, wMask));
    __m256i t, unused;
    const bool near = block ? blockTexelsNear<false>(texels, texelCount, idx, t, unused)
                            : texelsNear8(texels, texelCount, idx, t);
    return near ? t : texels8(texels, idx);
  };
  // The texels at (tx, ty) and (tx + 1, ty): read in pairs unless a lane's
  // neighbour wraps to the row's first texel.
  auto fetchPairs = [&](__m256i tx, __m256i ty, bool block, __m256i& left, __m256i& right) __attribute__((always_inline)) {
    const __m256i x = _mm256_and_si256(tx, wMask);
    const __m256i idx = _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(ty, hMask), widthShift), x);
    const __m256i wraps = _mm256_cmpeq_epi32(x, wMask);
    if (_mm256_testz_si256(wraps, wraps)) {
      const bool near = block ? blockTexelsNear<true>(texels, texelCount, idx, left, right)
                              : texelPairsNear8(texels, texelCount, idx, left, right);
      if (!near) texelPairs8(texels, idx, left, right);
    } else {
      left = texels8(texels, idx);
      right = texels8(texels, _mm256_sub_epi32(_mm256_add_epi32(idx, c1), _mm256_and_si256(wraps, _mm256_set1_epi32(tw))));
    }
  };
  // The channels of two 16.16 planes, each clamped to 0..255.
  auto channels = [&](__m256i lo, __m256i hi) {
    return _mm256_min_epu16(_mm256_packus_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16)), c255x2);
  };
  auto depth = [&](__m256i z) {  // the 32-bit depth of four 16.16 values, clamped
    __m256i s = _mm256_srli_epi64(z, 16);
    if (!zClamp) return s;
    s = _mm256_andnot_si256(_mm256_cmpgt_epi64(zero, z), s);
    return _mm256_blendv_epi8(s, zMax, _mm256_cmpgt_epi64(s, zMax));
  };


  // What a row's groups share.
  struct RowState {
    __m256i flatRG, flatBA;
    float sRow, tRow, qRow;
    bool odd;
  };
  auto rowState = [&](int32_t y, const __m256i (&v)[6]) {
    RowState r;
    r.flatRG = r.flatBA = zero;
    if (flatColour) {
      r.flatRG = channels(v[0], v[1]);
      r.flatBA = channels(v[2], v[3]);
    }
    r.sRow = r.tRow = r.qRow = 0;
    if (tex && !uv) {  // only STQ coordinates are worked out per row
      r.sRow = g.s.rowBase(y, ay);
      r.tRow = g.t.rowBase(y, ay);
      r.qRow = g.q.rowBase(y, ay);
    }
    r.odd = y & 1;
    return r;
  };

  // Depth of pixels 0-3 and 4-7 (16.16 in 64-bit lanes), narrowed into lane order.
  auto groupDepth = [&](__m256i zlo, __m256i zhi) __attribute__((always_inline)) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(depth(zlo)), _mm256_castsi256_ps(depth(zhi)), 0x88));
  };
  // The lanes of `pass` whose depth zs passes the test against the buffer's zd.
  auto depthPass = [&](__m256i pass, __m256i zs, __m256i zd) __attribute__((always_inline)) {
    return zTest ? depthPasses(pass, zs, zd, zReadMask, zSigned, greater, sign) : pass;
  };
  // The depth written over zd in the lanes of `pass`: the bytes of zs a
  // depth has, zd's above them.
  auto depthWritten = [&](__m256i zs, __m256i zd, __m256i pass) __attribute__((always_inline)) {
    return _mm256_blendv_epi8(zd, zs, _mm256_and_si256(pass, zReadMask));
  };
  // The colour of pixels x..x+7 of a row (or of a block) over the frame's dst, for every lane.
  auto shade = [&](int32_t x, const RowState& rs, __m256i dst, const __m256i (&v)[6],
                   bool block = false) __attribute__((always_inline)) {
    __m256i rg, ba;
    if (flatColour) {
      rg = rs.flatRG;
      ba = rs.flatBA;
    } else {
      rg = channels(v[0], v[1]);
      ba = channels(v[2], v[3]);
    }
    if constexpr (tex) {
      __m256i tu, tv;
      if (uv) {
        tu = _mm256_srai_epi32(v[4], 16);
        tv = _mm256_srai_epi32(v[5], 16);
      } else {
        __m256 dx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x - ax), lane));
        __m256 q = _mm256_add_ps(_mm256_set1_ps(rs.qRow), _mm256_mul_ps(dqx, dx));
        tu = stFixed(_mm256_add_ps(_mm256_set1_ps(rs.sRow), _mm256_mul_ps(dsx, dx)), q, sScale);
        tv = stFixed(_mm256_add_ps(_mm256_set1_ps(rs.tRow), _mm256_mul_ps(dtx, dx)), q, tScale);
      }
      __m256i trg, tba;
      if constexpr (linear) {
        // Weights up to 256 on 16-bit channel pairs: the four products of a
        // channel add up to at most 255 * 256, so no sum leaves 16 bits.
        __m256i uu = _mm256_sub_epi32(tu, c8), vv = _mm256_sub_epi32(tv, c8);
        __m256i x0 = _mm256_srai_epi32(uu, 4), y0 = _mm256_srai_epi32(vv, 4);
        const __m256i y1 = _mm256_add_epi32(y0, c1);
        __m256i fu = _mm256_and_si256(uu, c15), fv = _mm256_and_si256(vv, c15);
        fu = _mm256_packus_epi32(fu, fu);
        fv = _mm256_packus_epi32(fv, fv);
        __m256i gu = _mm256_sub_epi16(c16x2, fu), gv = _mm256_sub_epi16(c16x2, fv);
        __m256i w00 = _mm256_mullo_epi16(gu, gv), w10 = _mm256_mullo_epi16(fu, gv);
        __m256i w01 = _mm256_mullo_epi16(gu, fv), w11 = _mm256_mullo_epi16(fu, fv);
        __m256i t00, t10, t01, t11;
        fetchPairs(x0, y0, block, t00, t10);
        fetchPairs(x0, y1, block, t01, t11);
        auto weigh = [&](__m256i (*spread)(__m256i)) {
          __m256i sum = _mm256_add_epi16(
              _mm256_add_epi16(_mm256_mullo_epi16(spread(t00), w00), _mm256_mullo_epi16(spread(t10), w10)),
              _mm256_add_epi16(_mm256_mullo_epi16(spread(t01), w01), _mm256_mullo_epi16(spread(t11), w11)));
          return _mm256_srli_epi16(sum, 8);
        };
        trg = weigh(spreadRG);
        tba = weigh(spreadBA);
      } else {
        const __m256i t = uv ? fetch(_mm256_srai_epi32(v[4], 20), _mm256_srai_epi32(v[5], 20), block)
                             : fetch(_mm256_srai_epi32(tu, 4), _mm256_srai_epi32(tv, 4), block);
        trg = spreadRG(t);
        tba = spreadBA(t);
      }
      textureFunction(tfx, tcc, trg, tba, c255x2, rg, ba);
    }
    if constexpr (blend) {
      const __m256i drg = spreadRG(dst), dba = spreadBA(dst);
      const __m256i c4 = cSel == 2 ? fix4 : _mm256_slli_epi16(alphaPair(cSel == 0 ? ba : dba), 2);
      const __m256i orr = blendChannels<(F & kMix) != 0>(rg, drg, c4, inputs);
      ba = _mm256_blend_epi16(blendChannels<(F & kMix) != 0>(ba, dba, c4, inputs), ba, kHighChannel);  // alpha is the source's
      rg = orr;
    }
    return packPairs(rg, ba);
  };

  // The group of pixels x..x+7 of one row whose column lines are at fAt and
  // zAt: draws the lanes of `pass` that pass the depth test.
  auto group = [&](int32_t x, const RowState& rs, uint8_t* fAt, uint8_t* zAt, __m256i pass,
                   const __m256i (&v)[6], __m256i zlo, __m256i zhi) __attribute__((always_inline)) {
    const __m256i zs = groupDepth(zlo, zhi);
    ColumnLine zLine(zAt, rs.odd);
    const __m256i zd = zUsed ? zLine.row() : zero;
    pass = depthPass(pass, zs, zd);
    if (_mm256_testz_si256(pass, pass)) return;
    ColumnLine fLine(fAt, rs.odd);
    const __m256i dst = fLine.row();
    fLine.store(_mm256_blendv_epi8(dst, shade(x, rs, dst, v), pass));
    if constexpr (zWrite) zLine.store(depthWritten(zs, zd, pass));
  };

  // A row step of depth.
  const __m256i zRowStep = _mm256_set1_epi64x(g.z.dy);

  // The group of pixels x..x+7 of both rows of a line pair, whose column lines
  // are at fAt and zAt: the lanes of passE in the even row (planes v, depth
  // zlo and zhi) and of passO in the odd row, a row step on, that pass the
  // depth test. Each line is read and written once.
  auto pairGroup = [&](int32_t x, const RowState& rsE, const RowState& rsO, uint8_t* fAt, uint8_t* zAt,
                       __m256i passE, __m256i passO, const __m256i (&v)[6], __m256i zlo,
                       __m256i zhi) __attribute__((always_inline)) {
    const __m256i zsE = groupDepth(zlo, zhi);
    const __m256i zsO = groupDepth(_mm256_add_epi64(zlo, zRowStep), _mm256_add_epi64(zhi, zRowStep));
    __m256i zLo = zero, zHi = zero, zdE = zero, zdO = zero;
    if constexpr (zUsed) {
      zLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt));
      zHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt + 32));
      zdE = _mm256_unpacklo_epi64(zLo, zHi);
      zdO = _mm256_unpackhi_epi64(zLo, zHi);
    }
    passE = depthPass(passE, zsE, zdE);
    passO = depthPass(passO, zsO, zdO);
    const __m256i both = _mm256_or_si256(passE, passO);
    if (_mm256_testz_si256(both, both)) return;
    // Depth first and each row's colour in turn (the buffers share no page),
    // so that few values stay live across the shading.
    if constexpr (zWrite) {
      const __m256i wE = depthWritten(zsE, zdE, passE);
      const __m256i wO = depthWritten(zsO, zdO, passO);
      _mm256_store_si256(reinterpret_cast<__m256i*>(zAt), _mm256_unpacklo_epi64(wE, wO));
      _mm256_store_si256(reinterpret_cast<__m256i*>(zAt + 32), _mm256_unpackhi_epi64(wE, wO));
    }
    const __m256i fLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt));
    const __m256i fHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt + 32));
    const __m256i dstE = _mm256_unpacklo_epi64(fLo, fHi);
    const __m256i cE = _mm256_blendv_epi8(dstE, shade(x, rsE, dstE, v), passE);
    const __m256i dstO = _mm256_unpackhi_epi64(fLo, fHi);
    __m256i vO[6];
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) vO[i] = _mm256_add_epi32(v[i], rowStep[i]);
    const __m256i cO = _mm256_blendv_epi8(dstO, shade(x, rsO, dstO, vO), passO);
    _mm256_store_si256(reinterpret_cast<__m256i*>(fAt), _mm256_unpacklo_epi64(cE, cO));
    _mm256_store_si256(reinterpret_cast<__m256i*>(fAt + 32), _mm256_unpackhi_epi64(cE, cO));
  };

  uint64_t pixels = 0;
  BandStrips strips(j, band, bands);
  int32_t ya, yb;

  // A small primitive: the groups of its box, row by row, each lane covered
  // when it passes the three edge functions (and the scissor's columns); every
  // value moves on by whole-row steps.
  if (boxX1 - boxX0 < kSmallBox && boxFits && edgesFit) {
    const __m256i sx0 = _mm256_set1_epi32(j.sx0 - 1), sx1 = _mm256_set1_epi32(j.sx1 + 1);
    const int groups = (boxX1 - boxX0 + 1) / 8;
    // The box goes in runs of rows, whose column lines are asked for at once.
    SmallRuns runs(j, band, bands);
    SmallLines<zUsed> lines(j, boxX0, groups);

    // Without texture coordinates that depend on the row's own floats, the
    // box goes in blocks of 4x2 pixels, each half a column line (kBlockX,
    // kBlockY): a small triangle leaves far fewer of their lanes empty than
    // of groups of eight in two rows.
    const bool blocks = !tex || uv;
    const __m256i bx = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockX));
    const __m256i by = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockY));
    __m256i blockLanes[6], pairStep[6], stepOne[6];
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
      const int32_t dy = i < planeCount ? int32_t(planes[i]->dy) : 0;
      blockLanes[i] = _mm256_add_epi32(_mm256_mullo_epi32(bx, _mm256_set1_epi32(step[i])),
                                       _mm256_mullo_epi32(by, _mm256_set1_epi32(dy)));
      pairStep[i] = _mm256_set1_epi32(int32_t(uint32_t(dy) * 2u));
      stepOne[i] = _mm256_set1_epi32(step[i]);
    }
    __m256i edgeLanes[3], edgeBlockStep[3], edgePairStep[3];
    #pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      const Job::Edge& e = j.edges[i];
      edgeLanes[i] = _mm256_add_epi32(_mm256_mullo_epi32(bx, _mm256_set1_epi32(int32_t(-e.dy * 16))),
                                      _mm256_mullo_epi32(by, _mm256_set1_epi32(int32_t(e.dx * 16))));
      edgeBlockStep[i] = _mm256_set1_epi32(int32_t(-e.dy * 16 * 4));
      edgePairStep[i] = _mm256_set1_epi32(int32_t(uint32_t(e.dx * 16) * 2u));
    }
    const __m256i zBlockHi = _mm256_add_epi64(dzLo, zRowStep);  // row 2n + 1's pixels 0-3
    const __m256i dz4 = _mm256_set1_epi64x(4 * dz);
    const int32_t blockX0 = j.sx0 & ~3, blockX1 = j.sx1;
    // Rows ya..yb of the box in blocks; the other row of a pair covers no lane.
    auto drawBlocks = [&](int32_t ya, int32_t yb) __attribute__((always_inline)) {
      const int32_t y0 = ya & ~1;
      __m256i v[6], e[3];
      #pragma GCC unroll 6
      for (int i = 0; i < 6; ++i)
        v[i] = i < planeCount ? _mm256_add_epi32(_mm256_set1_epi32(int32_t(planes[i]->at(blockX0, y0, ax, ay))),
                                                 blockLanes[i])
                              : zero;
      #pragma GCC unroll 3
      for (int i = 0; i < 3; ++i) {
        const Job::Edge& ed = j.edges[i];
        const int64_t at = ed.dx * (int64_t(y0) * 16 - ed.ay) - ed.dy * (int64_t(blockX0) * 16 - ed.ax) + ed.bias;
        e[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(at)), edgeLanes[i]);
      }
      const int64_t z00 = g.z.at(blockX0, y0, ax, ay);
      __m256i zRowLo = _mm256_add_epi64(_mm256_set1_epi64x(z00), dzLo);
      __m256i zRowHi = _mm256_add_epi64(_mm256_set1_epi64x(z00), zBlockHi);
      const __m256i rowA = _mm256_set1_epi32(ya - 1), rowB = _mm256_set1_epi32(yb + 1);
      // A lane is covered where its edge functions and its distances inside
      // the rows and the scissor's columns are all above zero.
      const __m256i xv0 = _mm256_add_epi32(_mm256_set1_epi32(blockX0), bx);
      const __m256i fromFirst = _mm256_sub_epi32(xv0, sx0), toLast = _mm256_sub_epi32(sx1, xv0);
      const __m256i c4 = _mm256_set1_epi32(4);
      for (int32_t y = y0; y <= yb; y += 2) {
        const __m256i yv = _mm256_add_epi32(_mm256_set1_epi32(y), by);
        const __m256i rows = _mm256_min_epi32(_mm256_sub_epi32(yv, rowA), _mm256_sub_epi32(rowB, yv));
        const RowState rs = rowState(y, v);  // flat colours are the same in every block of the pair
        const uint32_t* const fRow = lines.f[(y - y0) >> 1];
        const uint32_t* const zRow = lines.z[(y - y0) >> 1];
        // Edges and depth move along block by block; the planes are worked
        // out from the pair's first block for the blocks drawn.
        __m256i ge[3] = {e[0], e[1], e[2]};
        __m256i zlo = zRowLo, zhi = zRowHi, cl = fromFirst, cr = toLast;
        for (int32_t x = blockX0; x <= blockX1; x += 4) {
          const __m256i least = _mm256_min_epi32(_mm256_min_epi32(ge[0], ge[1]),
                                                 _mm256_min_epi32(_mm256_min_epi32(ge[2], rows), _mm256_min_epi32(cl, cr)));
          __m256i pass = _mm256_cmpgt_epi32(least, zero);
          const uint32_t covered = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
          if (covered) {
            pixels += uint64_t(__builtin_popcount(covered));
            const uint32_t half = uint32_t(x - boxX0) >> 2;  // the block's half line
            uint8_t* const fAt = mem + fRow[half];
            const __m256i zs = groupDepth(zlo, zhi);
            __m256i zd = zero;
            uint8_t* zAt = nullptr;
            if constexpr (zUsed) {
              zAt = mem + zRow[half];
              zd = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt));
            }
            pass = depthPass(pass, zs, zd);
            if (!_mm256_testz_si256(pass, pass)) {
              const __m256i along = _mm256_set1_epi32(x - blockX0);
              __m256i bv[6];
              #pragma GCC unroll 6
              for (int i = 0; i < 6; ++i) bv[i] = _mm256_add_epi32(v[i], _mm256_mullo_epi32(along, stepOne[i]));
              const __m256i dst = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt));
              _mm256_store_si256(reinterpret_cast<__m256i*>(fAt), _mm256_blendv_epi8(dst, shade(x, rs, dst, bv, true), pass));
              if constexpr (zWrite)
                _mm256_store_si256(reinterpret_cast<__m256i*>(zAt), depthWritten(zs, zd, pass));
            }
          }
          #pragma GCC unroll 3
          for (int i = 0; i < 3; ++i) ge[i] = _mm256_add_epi32(ge[i], edgeBlockStep[i]);
          zlo = _mm256_add_epi64(zlo, dz4);
          zhi = _mm256_add_epi64(zhi, dz4);
          cl = _mm256_add_epi32(cl, c4);
          cr = _mm256_sub_epi32(cr, c4);
        }
        #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], pairStep[i]);
        #pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], edgePairStep[i]);
        zRowLo = _mm256_add_epi64(zRowLo, _mm256_add_epi64(zRowStep, zRowStep));
        zRowHi = _mm256_add_epi64(zRowHi, _mm256_add_epi64(zRowStep, zRowStep));
      }
    };

    // Edge steps of groups of eight and of rows, for rows not drawn in blocks.
    __m256i edgeStep[3], edgeRowStep[3];
    bool stepsSet = false;
    while (runs.next(ya, yb)) {
      // The blocks take their addresses from the lines asked for.
      lines.ask(ya, yb);
      if constexpr (tex) {
        if (uv && texelCount > kCachedTexels) askRowEnds(j, boxX0, boxX1, ya, yb);
      }
      if (blocks) {
        drawBlocks(ya, yb);
        continue;
      }
      if (!stepsSet) {
        groupSteps();
        #pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          const Job::Edge& ed = j.edges[i];
          edgeStep[i] = _mm256_set1_epi32(int32_t(-ed.dy * 16 * 8));
          edgeRowStep[i] = _mm256_set1_epi32(int32_t(ed.dx * 16));
        }
        stepsSet = true;
      }
      // Rows in line pairs from the even row at or above the run's first;
      // a row outside the run covers no lane.
      const int32_t y0 = ya & ~1;
      __m256i v[6], e[3];
      #pragma GCC unroll 6
      for (int i = 0; i < planeCount; ++i)
        v[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(planes[i]->at(boxX0, y0, ax, ay))), stepLanes[i]);
      for (int i = planeCount; i < 6; ++i) v[i] = zero;
      #pragma GCC unroll 6
      for (int i = 0; i < 3; ++i) {
        const Job::Edge& ed = j.edges[i];
        int64_t at = ed.dx * (int64_t(y0) * 16 - ed.ay) - ed.dy * (int64_t(boxX0) * 16 - ed.ax) + ed.bias;
        e[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(at)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(-ed.dy * 16))));
      }
      const int64_t z0 = g.z.at(boxX0, y0, ax, ay);
      __m256i zRowLo = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzLo);
      __m256i zRowHi = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzHi);
      for (int32_t y = y0; y <= yb; y += 2) {
        __m256i vO[6];
        #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) vO[i] = _mm256_add_epi32(v[i], rowStep[i]);
        const RowState rsE = rowState(y, v), rsO = rowState(y + 1, vO);
        const __m256i rowE = _mm256_set1_epi32(y >= ya ? -1 : 0), rowO = _mm256_set1_epi32(y + 1 <= yb ? -1 : 0);
        const uint16_t* const fbRow = j.fb.row(y);
        const uint32_t fbBase = j.fb.rowBase(y);
        const uint16_t* const zRow = j.zb.row(y);
        const uint32_t zBase = j.zb.rowBase(y);
        __m256i gv[6] = {v[0], v[1], v[2], v[3], v[4], v[5]}, ge[3] = {e[0], e[1], e[2]};
        __m256i zlo = zRowLo, zhi = zRowHi;
        for (int k = 0, x = boxX0; k < groups; ++k, x += 8) {
          const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
          const __m256i cols = _mm256_and_si256(_mm256_cmpgt_epi32(xv, sx0), _mm256_cmpgt_epi32(sx1, xv));
          auto inside = [&](__m256i e0, __m256i e1, __m256i e2) __attribute__((always_inline)) {
            return _mm256_and_si256(_mm256_cmpgt_epi32(e0, zero),
                                    _mm256_and_si256(_mm256_cmpgt_epi32(e1, zero), _mm256_cmpgt_epi32(e2, zero)));
          };
          const __m256i passE = _mm256_and_si256(_mm256_and_si256(cols, rowE), inside(ge[0], ge[1], ge[2]));
          const __m256i passO = _mm256_and_si256(
              _mm256_and_si256(cols, rowO),
              inside(_mm256_add_epi32(ge[0], edgeRowStep[0]), _mm256_add_epi32(ge[1], edgeRowStep[1]),
                     _mm256_add_epi32(ge[2], edgeRowStep[2])));
          const uint32_t coveredE = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(passE)));
          const uint32_t coveredO = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(passO)));
          if (coveredE | coveredO) {
            pixels += uint64_t(__builtin_popcount(coveredE) + __builtin_popcount(coveredO));
            const uint32_t page = uint32_t(x) >> 6, offset = uint32_t(x) & 63;
            uint8_t* fAt = mem + ((fbBase + page * kPageBytes) & (kLocalMemoryBytes - 1)) + (fbRow[offset] & ~63u);
            uint8_t* zAt = mem + (zUsed ? ((zBase + page * kPageBytes) & (kLocalMemoryBytes - 1)) + (zRow[offset] & ~63u) : 0);
            pairGroup(x, rsE, rsO, fAt, zAt, passE, passO, gv, zlo, zhi);
          }
          stepAlong(gv, ge, zlo, zhi, step8, edgeStep, dz8);
        }
        #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(vO[i], rowStep[i]);
        #pragma GCC unroll 6
        for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(_mm256_add_epi32(e[i], edgeRowStep[i]), edgeRowStep[i]);
        zRowLo = _mm256_add_epi64(zRowLo, _mm256_add_epi64(zRowStep, zRowStep));
        zRowHi = _mm256_add_epi64(zRowHi, _mm256_add_epi64(zRowStep, zRowStep));
      }
    }
    return pixels;
  }

  uint64_t wide = 0;
  if (drawWidePairs<F>(j, band, bands, boxFits && !zClamp, wide)) return wide;
  groupSteps();

  // One row's covered pixels xa..xb.
  auto drawRow = [&](int32_t y, int32_t xa, int32_t xb) __attribute__((always_inline)) {
    const int32_t xs = xa & ~7;  // the first group's first pixel
    __m256i v[6];
    bool rowFits = true;
    for (int i = 0; i < planeCount && i < 6; ++i) {
      const Plane& p = *planes[i];
      int32_t start;
      if (boxFits) {
        start = int32_t(p.at(xs, y, ax, ay));
      } else {
        int64_t v0 = p.at(xa, y, ax, ay), v1 = v0 + p.dx * (xb - xa);
        rowFits = rowFits && fitsInt32(v0) && fitsInt32(v1) && fitsInt32(p.dx * 8);
        start = int32_t(uint32_t(v0) - uint32_t(step[i]) * uint32_t(xa - xs));  // lanes before xa wrap
      }
      v[i] = _mm256_add_epi32(_mm256_set1_epi32(start), stepLanes[i]);
    }
    if (!rowFits) {
      j.span(j, y, xa, xb);  // the scalar loop of the same state
      return;
    }
    for (int i = planeCount; i < 6; ++i) v[i] = zero;
    const int64_t z0 = g.z.at(xs, y, ax, ay);
    __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzLo);
    __m256i zhi = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzHi);
    const RowState rs = rowState(y, v);
    const uint16_t* const fbRow = j.fb.row(y);
    const uint32_t fbBase = j.fb.rowBase(y);
    const uint16_t* const zRow = j.zb.row(y);
    const uint32_t zBase = j.zb.rowBase(y);
    const __m256i first = _mm256_set1_epi32(xa - 1), last = _mm256_set1_epi32(xb + 1);
    // A line's pixels are not at a stride along the row that the hardware
    // prefetcher could follow. An even row fetches the lines of the rows two
    // below, which its strip draws next; the first rows of a strip fetch a
    // page ahead along the row as well.
    const bool below = !rs.odd && (y & 7) != 6 && y + 2 <= j.y1;
    const bool ahead = (y & 6) == 0;
    const uint16_t* const fbBelow = j.fb.row(y + 2);
    const uint32_t fbBelowBase = j.fb.rowBase(y + 2);
    const uint16_t* const zBelow = j.zb.row(y + 2);
    const uint32_t zBelowBase = j.zb.rowBase(y + 2);

    for (int32_t x = xs; x <= xb;) {
      // One address per page of 64 pixels; a group's column line is a table
      // read away.
      const uint32_t page = uint32_t(x) >> 6;
      const uint32_t fPage = (fbBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
      const uint32_t zPage = (zBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
      const uint32_t fNext = (fPage + kPageBytes) & (kLocalMemoryBytes - 1);
      const uint32_t zNext = (zPage + kPageBytes) & (kLocalMemoryBytes - 1);
      const uint32_t fDown = (fbBelowBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
      const uint32_t zDown = (zBelowBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
      const int32_t end = xb < (x | 63) ? xb : (x | 63);
      for (; x <= end; x += 8) {
        const uint32_t offset = uint32_t(x) & 63;
        const uint32_t fLineAt = fbRow[offset] & ~63u, zLineAt = zRow[offset] & ~63u;
        if (below) {
          _mm_prefetch(reinterpret_cast<const char*>(mem + fDown + fbBelow[offset]), _MM_HINT_T0);
          if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem + zDown + zBelow[offset]), _MM_HINT_T0);
        }
        if (ahead && x + 64 <= xb) {
          _mm_prefetch(reinterpret_cast<const char*>(mem + fNext + fLineAt), _MM_HINT_T0);
          if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem + zNext + zLineAt), _MM_HINT_T0);
        }
        const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
        const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(xv, first), _mm256_cmpgt_epi32(last, xv));
        group(x, rs, mem + fPage + fLineAt, mem + (zUsed ? zPage + zLineAt : 0), pass, v, zlo, zhi);
        #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], step8[i]);
        zlo = _mm256_add_epi64(zlo, dz8);
        zhi = _mm256_add_epi64(zhi, dz8);
      }
    }
  };

  // Both rows y and y + 1 of a line pair, covered from xaE to xbE and from
  // xaO to xbO: each column line is read and written once for the two.
  auto drawPair = [&](int32_t y, int32_t xaE, int32_t xbE, int32_t xaO, int32_t xbO) __attribute__((always_inline)) {
    const PairColumns cols(xaE, xbE, xaO, xbO);
    const int32_t xs = cols.xs;
    __m256i v[6], vO[6];
    for (int i = 0; i < planeCount && i < 6; ++i)
      v[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(planes[i]->at(xs, y, ax, ay))), stepLanes[i]);
    for (int i = planeCount; i < 6; ++i) v[i] = zero;
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) vO[i] = _mm256_add_epi32(v[i], rowStep[i]);
    const RowState rsE = rowState(y, v), rsO = rowState(y + 1, vO);
    const int64_t z0 = g.z.at(xs, y, ax, ay);
    __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzLo);
    __m256i zhi = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzHi);
    PairLines<zUsed> lines(j, y, bands);
    lines.walk(xs, cols.xe, v, [&](int32_t x, uint8_t* fAt, uint8_t* zAt, __m256i (&v)[6]) __attribute__((always_inline)) {
      __m256i passE, passO;
      cols.cover(x, lane, passE, passO);
      pairGroup(x, rsE, rsO, fAt, zAt, passE, passO, v, zlo, zhi);
      #pragma GCC unroll 6
      for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], step8[i]);
      zlo = _mm256_add_epi64(zlo, dz8);
      zhi = _mm256_add_epi64(zhi, dz8);
    });
  };

  // Rows in line pairs where both have pixels and every plane fits its lanes
  // over the box; a row alone goes by itself.
  RowWalker rows(j);
  while (strips.next(ya, yb)) {
    for (int32_t y = ya & ~1; y <= yb; y += 2) {
      int32_t xaE = 0, xbE = 0, xaO = 0, xbO = 0;
      const bool even = y >= ya && rows.span(y, xaE, xbE);
      const bool odd = y + 1 <= yb && rows.span(y + 1, xaO, xbO);
      if (even) pixels += uint64_t(xbE - xaE + 1);
      if (odd) pixels += uint64_t(xbO - xaO + 1);
      if (even && odd && boxFits) {
        drawPair(y, xaE, xbE, xaO, xbO);
      } else {
        if (even) drawRow(y, xaE, xbE);
        if (odd) drawRow(y + 1, xaO, xbO);
      }
    }
  }
  return pixels;
}

#include "console/gs/SimdWidePairs.h"

// The draw of a state of flags F: small triangles by their blocks where
// they can, everything else by simdRows.
template <unsigned F>
uint64_t simdDrawRows(const Job& j, int band, int bands) {
  if constexpr ((F & kLinear) == 0) {
    uint64_t small = 0;
    if (drawSmallBlocks<F>(j, band, bands, small)) return small;
  }
  return simdRows<F>(j, band, bands);
}

#include "console/gs/Avx2End.h"

}  // namespace
}  // namespace gs::raster
