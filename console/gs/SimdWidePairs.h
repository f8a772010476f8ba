// The AVX2 loop of wide primitives in line pairs, with what the primitive
// fixes chosen at compile time: colour flat along its rows (or alpha alone) or not, textures
// modulated with their alpha or another function, blending by the source's
// alpha or another factor, depth flat along its rows or not, texture rows
// along the frame's rows or not. Part of
// SimdSpans.h, which includes it inside its namespace and AVX2 region after
// simdRows; simdRows hands it the primitives whose planes and depth fit their
// lanes over the box without a clamp, textured by repeated nearest UV texels
// or not textured.
#pragma once

// What a wide kernel takes as fixed.
enum WideFlags : unsigned {
  kWideFlat = 1,      // red, green, blue and alpha do not change along a row
  kWideModulate = 2,  // the texture modulates the colour, alpha included
  kWideSourceAlpha = 4,  // blending by the source's alpha
  kWideLevel = 8,        // depth does not change along a row
  kWideAligned = 16,     // u does not change down a column nor v along a row
  kWideAlphaFlat = 32,   // alpha does not change along a row (without kWideFlat)
};

// Colours in the wide kernels: 16-bit channels in the lanes of their pixels,
// red (low word) and blue in one register, green and alpha in another.
struct LaneChannels {
  static constexpr int kAlpha = 0xAA;
  static __m256i alphaPair(__m256i ga) {
    return _mm256_shuffle_epi8(ga, _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                                    2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
  }
  // RGBA lanes spread into channels (lowBytes is 0x00FF00FF in every lane),
  // and back with each clamped to 0..255.
  static __m256i redBlue(__m256i c, __m256i lowBytes) { return _mm256_and_si256(c, lowBytes); }
  static __m256i greenAlpha(__m256i c) { return _mm256_srli_epi16(c, 8); }
  static __m256i pack(__m256i rb, __m256i ga) {
    return _mm256_shuffle_epi8(_mm256_packus_epi16(rb, ga),
                               _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                                0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
  }
};

// The planes of a group of a line pair: r, g, b and a of the eight pixels of
// the first half of its column line (kBlockX, kBlockY), u and v of the eight
// pixels of its even row (kLaneOffset).
struct WideLanes {
  __m256i r, g, b, a, u, v;
  __m256i& at(int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : i == 3 ? a : i == 4 ? u : v; }
  __m256i at(int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : i == 3 ? a : i == 4 ? u : v; }
};

// The planes a kernel steps (colour, u, v), made to be ready at this point.
template <bool colour, bool u, bool v>
inline void settle(WideLanes& p) {
  if constexpr (colour) asm("" : "+x"(p.r), "+x"(p.g), "+x"(p.b), "+x"(p.a));
  if constexpr (u) asm("" : "+x"(p.u));
  if constexpr (v) asm("" : "+x"(p.v));
}

// The columns a primitive's rows can reach.
inline int32_t boxX0(const Job& j) { return j.rect && j.rx0 > j.sx0 ? j.rx0 : j.sx0; }
inline int32_t boxX1(const Job& j) { return j.rect && j.rx1 < j.sx1 ? j.rx1 : j.sx1; }

// The column lines of the groups of a row of pages of the frame (PSMCT32) and
// depth (PSMZ24) buffers, for each kind of line pair (rows y and y + 1 at y
// mod 64, where the buffers' row tables repeat): group k (pixels 8k to 8k +
// 7) at 2k (the frame's line) and 2k + 1 (the depth's), as offsets from the
// row's first page, worked out once. A pair's groups go by one pointer into
// its table, full groups by a loop of their own. Only for primitives whose
// pages, in every row, lie before the end of local memory (fits), so that no
// address wraps.
template <bool zUsed>
class WideLines {
 public:
  static constexpr int32_t kGroups = 2048 / 8;  // of the widest row

  // Whether a primitive's rows of pages fit the tables: columns x0..x1 of rows y0..y1.
  static bool fits(const Job& j, int32_t x0, int32_t x1) {
    const uint32_t p1 = uint32_t(x1) >> 6;
    if (x0 < 0 || x1 < x0 || x1 >= kGroups * 8) return false;
    auto inside = [&](const BufferAddress& b) {
      return uint64_t(b.rowBase(j.y1)) + uint64_t(p1 + 1) * kPageBytes <= kLocalMemoryBytes;
    };
    return inside(j.fb) && (!zUsed || inside(j.zb));
  }

  // The tables of the formats of j's buffers (the same for every job here).
  explicit WideLines(const Job& j) : j_(j), lines_(tables(j)) {}

  // The column of the group at `line` of table t.
  static int32_t column(const uint32_t* t, const uint32_t* line) { return int32_t(line - t) * 4; }

  // visit(full, t, line, fAt, zAt) for each group of the pair of rows y and
  // y + 1 from xs to xe, in order, full from fullFrom to fullTo; each asks
  // for the lines its band draws next at its columns: the next line of its
  // 8x8 block or, from a strip's last pair, the first line of the next strip
  // the band draws; the first pair of a strip asks for its own a page ahead
  // as well.
  template <class Visit>
  __attribute__((always_inline)) void walk(int32_t y, int bands, int32_t xs, int32_t xe, int32_t fullFrom,
                                           int32_t fullTo, Visit& visit) {
    const uint32_t* const t = kind(y);
    auto at = [&](int32_t x) { return t + 2 * (x >> 3); };
    const uint32_t* const end = at(xe) + 2;
    const bool anyFull = fullFrom <= fullTo;
    const uint32_t* const fullBegin = anyFull ? at(fullFrom) : end;
    const uint32_t* const fullEnd = anyFull ? at(fullTo) + 2 : end;
    uint8_t* const fRow = row(j_.fb, y);
    uint8_t* const zRow = zUsed ? row(j_.zb, y) : j_.mem;
    if ((y & 6) != 6) {
      if ((y & 6) == 0)
        groups<kAhead>(t, at(xs), end, fullBegin, fullEnd, fRow, zRow, 0, fRow, zRow, visit);
      else
        groups<kBelow>(t, at(xs), end, fullBegin, fullEnd, fRow, zRow, 0, fRow, zRow, visit);
      return;
    }
    // A band draws kBandStrips strips in a row, then skips the other bands'.
    const bool lastOfRun = ((y >> 3) + 1) % kBandStrips == 0;
    const int32_t yNext = y + 2 + (lastOfRun ? 8 * kBandStrips * (bands - 1) : 0);
    if (yNext > j_.y1) {
      groups<kNothing>(t, at(xs), end, fullBegin, fullEnd, fRow, zRow, 0, fRow, zRow, visit);
      return;
    }
    const std::ptrdiff_t toNext = kind(yNext) - t;
    groups<kNextStrip>(t, at(xs), end, fullBegin, fullEnd, fRow, zRow, toNext, row(j_.fb, yNext),
                       zUsed ? row(j_.zb, yNext) : zRow, visit);
  }

 private:
  enum Ask { kBelow, kAhead, kNextStrip, kNothing };

  uint8_t* row(const BufferAddress& b, int32_t y) const { return j_.mem + b.rowBase(y); }
  const uint32_t* kind(int32_t y) const { return lines_ + ((uint32_t(y) & 63) >> 1) * kGroups * 2; }

  static const uint32_t* tables(const Job& j) {
    static const std::array<uint32_t, 32 * kGroups * 2>* const lines = [&] {
      auto* t = new std::array<uint32_t, 32 * kGroups * 2>;  // every entry set below
      for (uint32_t n = 0; n < 32; ++n) {
        // A page's groups, then the same a page on.
        const uint16_t *fbRow = j.fb.row(int32_t(2 * n)), *zRow = j.zb.row(int32_t(2 * n));
        alignas(32) uint32_t page[16];
        for (int k = 0; k < 8; ++k) {
          page[2 * k] = fbRow[8 * k] & ~63u;
          page[2 * k + 1] = zUsed ? zRow[8 * k] & ~63u : 0;
        }
        __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(page));
        __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(page + 8));
        const int32_t zStep = zUsed ? int32_t(kPageBytes) : 0, fStep = int32_t(kPageBytes);
        const __m256i step = _mm256_setr_epi32(fStep, zStep, fStep, zStep, fStep, zStep, fStep, zStep);
        uint32_t* const at = t->data() + n * kGroups * 2;
        for (int32_t p = 0; p < kGroups / 8; ++p, lo = _mm256_add_epi32(lo, step), hi = _mm256_add_epi32(hi, step)) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 16 * p), lo);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 16 * p + 8), hi);
        }
      }
      return t;
    }();
    return lines->data();
  }

  // The groups from line to end of table t, full from fullBegin to fullEnd,
  // asking for what `ask` says (the next strip's lines at toNext from a
  // group's, from its rows fNext and zNext).
  template <Ask ask, class Visit>
  __attribute__((always_inline)) static void groups(const uint32_t* t, const uint32_t* line, const uint32_t* end,
                                                    const uint32_t* fullBegin, const uint32_t* fullEnd, uint8_t* fRow,
                                                    uint8_t* zRow, std::ptrdiff_t toNext, uint8_t* fNext,
                                                    uint8_t* zNext, Visit& visit) {
    auto one = [&](auto full) __attribute__((always_inline)) {
      uint8_t* const fAt = fRow + line[0];
      uint8_t* const zAt = zRow + line[1];
      if constexpr (ask == kBelow || ask == kAhead) {
        _mm_prefetch(reinterpret_cast<const char*>(fAt + 64), _MM_HINT_T0);
        if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(zAt + 64), _MM_HINT_T0);
      } else if constexpr (ask == kNextStrip) {
        _mm_prefetch(reinterpret_cast<const char*>(fNext + line[toNext]), _MM_HINT_T0);
        if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(zNext + line[toNext + 1]), _MM_HINT_T0);
      }
      if constexpr (ask == kAhead) {  // past the last page only a line that is not drawn
        _mm_prefetch(reinterpret_cast<const char*>(fAt + kPageBytes), _MM_HINT_T0);
        if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(zAt + kPageBytes), _MM_HINT_T0);
      }
      visit(full, t, line, fAt, zAt);
    };
    const uint32_t* stop = fullBegin;
    for (;;) {
      for (; line != stop; line += 2) one(std::false_type());
      if (line == end) break;
      do {  // (at least one)
        one(std::true_type());
        line += 2;
      } while (line != fullEnd);
      stop = end;
    }
  }

  const Job& j_;
  const uint32_t* lines_;
};

// The covered pixels of both rows of every line pair of a band, a column line
// of frame and of depth at a time: texels are read by rows, everything else
// is worked out on the halves of the line as they lie in memory. Groups
// covered in both rows take no coverage masks. Colours that change along a
// row keep to 0..255 where drawn, so that they need no clamp. Depth, 24-bit
// when used, goes in 64-bit lanes as 16.16 shifted up by 16, so that the high
// half of each lane is the depth itself.
template <unsigned F, unsigned W>
uint64_t widePairs(const Job& j, int band, int bands) {
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool zUsed = zTest || zWrite;
  constexpr bool flat = W & kWideFlat, modulate = tex && (W & kWideModulate);
  constexpr bool alphaFlat = !flat && (W & kWideAlphaFlat);
  constexpr bool sourceAlpha = blend && (W & kWideSourceAlpha), level = zUsed && (W & kWideLevel);
  // Aligned: each row reads one texture row, at the same columns in both rows of a pair.
  constexpr bool aligned = tex && (W & kWideAligned);
  const DrawState& st = j.st;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;

  // Planes r, g, b, a, u, v; those fixed for a row are not stepped.
  const Plane* const planes[6] = {&g.r, &g.g, &g.b, &g.a, &g.u, &g.v};
  constexpr int first = flat ? 4 : 0, last = tex ? 6 : 4;
  const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffset));
  const __m256i blockX = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockX));
  const __m256i blockY = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockY));
  // The planes' lanes from the group's first pixel, and their steps: to the
  // next group, from a line's first half to its second, from the even row to
  // the odd and from there to the next group's even row.
  WideLanes stepLanes = {}, step8 = {}, step4 = {}, rowStep = {}, nextStep = {};
  // Plane i's low 32 bits at (x, y) in lane i of atZero + x * alongX + y * alongY.
  alignas(32) int32_t atZero[8] = {}, alongX[8] = {}, alongY[8] = {};
  #pragma GCC unroll 6
  for (int i = first; i < last; ++i) {
    const int32_t dx = int32_t(planes[i]->dx), dy = int32_t(planes[i]->dy);
    atZero[i] = int32_t(planes[i]->at(0, 0, ax, ay));
    alongX[i] = dx;
    alongY[i] = dy;
    stepLanes.at(i) = i < 4 ? _mm256_add_epi32(_mm256_mullo_epi32(blockX, _mm256_set1_epi32(dx)),
                                               _mm256_mullo_epi32(blockY, _mm256_set1_epi32(dy)))
                            : _mm256_mullo_epi32(lane, _mm256_set1_epi32(dx));
    step8.at(i) = _mm256_set1_epi32(int32_t(uint32_t(dx) * 8u));
    step4.at(i) = _mm256_set1_epi32(int32_t(uint32_t(dx) * 4u));
    rowStep.at(i) = _mm256_set1_epi32(dy);
    nextStep.at(i) = _mm256_set1_epi32(int32_t(uint32_t(dx) * 8u - uint32_t(dy)));
  }
  const __m256i planesAtZero = _mm256_load_si256(reinterpret_cast<const __m256i*>(atZero));
  const __m256i planesAlongX = _mm256_load_si256(reinterpret_cast<const __m256i*>(alongX));
  const __m256i planesAlongY = _mm256_load_si256(reinterpret_cast<const __m256i*>(alongY));
  // The planes moved on by `d`: the colour planes (that change along a row)
  // with `colour`, the texture's with `texture`.
  auto add = [](WideLanes p, const WideLanes& d, bool colour, bool texture) __attribute__((always_inline)) {
    if (colour && !flat) {
      p.r = _mm256_add_epi32(p.r, d.r);
      p.g = _mm256_add_epi32(p.g, d.g);
      p.b = _mm256_add_epi32(p.b, d.b);
      if (!alphaFlat) p.a = _mm256_add_epi32(p.a, d.a);
    }
    if (texture && tex) {
      p.u = _mm256_add_epi32(p.u, d.u);
      p.v = _mm256_add_epi32(p.v, d.v);
    }
    return p;
  };
  const uint64_t dz = uint64_t(g.z.dx);
  const __m256i dzLo = _mm256_setr_epi64x(0, int64_t(dz << 16), int64_t((2 * dz) << 16), int64_t((3 * dz) << 16));
  const __m256i dzHi = _mm256_setr_epi64x(int64_t((4 * dz) << 16), int64_t((5 * dz) << 16),
                                          int64_t((6 * dz) << 16), int64_t((7 * dz) << 16));
  const __m256i dz8 = _mm256_set1_epi64x(int64_t((8 * dz) << 16));
  const __m256i zRowStep = _mm256_set1_epi64x(int64_t(uint64_t(g.z.dy) << 16));
  const __m256i zReadMask = opaque(_mm256_set1_epi32(0xFFFFFF));
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  const __m256i c255x2 = opaque(_mm256_set1_epi16(255));
  const __m256i nearMask = opaque(_mm256_set1_epi32(~7));
  const __m256i lowBytes = opaque(_mm256_set1_epi32(0x00FF00FF));

  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const __m256i wMask = _mm256_set1_epi32(tw - 1), hMask = _mm256_set1_epi32((th - 1) << j.logW);
  const __m128i rowShift = _mm_cvtsi32_si128(int(20 - j.logW));  // v >> rowShift is row << logW
  const Alpha al = st.alpha;
  const uint32_t cSel = al.c();
  const BlendInputs inputs(al);
  const __m256i fix4 = _mm256_set1_epi16(int16_t(al.fix() << 2));

  // Channels of planes in 0..255 (16.16) side by side, lo's in the low words.
  auto channels = [](__m256i lo, __m256i hi) __attribute__((always_inline)) {
    return _mm256_blend_epi16(_mm256_srli_epi32(lo, 16), hi, LaneChannels::kAlpha);
  };
  // The texels of eight pixels of a row at texture planes u and v.
  auto texelsAt = [=](__m256i u, __m256i v) __attribute__((always_inline)) {
    const __m256i idx = _mm256_or_si256(_mm256_and_si256(_mm256_sra_epi32(v, rowShift), hMask),
                                        _mm256_and_si256(_mm256_srai_epi32(u, 20), wMask));
    // Texels within eight of lane 0's come from one load and a permute
    // (the level has kTexelSlack texels past its last).
    const uint32_t base = uint32_t(_mm256_cvtsi256_si32(idx));
    const __m256i rel = _mm256_sub_epi32(idx, _mm256_set1_epi32(int(base)));
    if (_mm256_testz_si256(rel, nearMask))
      return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + base)), rel);
    return texels8(texels, idx);
  };
  // The texels of eight pixels of each row of an aligned pair at texture
  // plane u, from texture rows even and odd.
  auto rowTexelsAt = [=](__m256i u, const uint32_t* even, const uint32_t* odd, __m256i& tE,
                         __m256i& tO) __attribute__((always_inline)) {
    const __m256i col = _mm256_and_si256(_mm256_srai_epi32(u, 20), wMask);
    const uint32_t base = uint32_t(_mm256_cvtsi256_si32(col));
    const __m256i rel = _mm256_sub_epi32(col, _mm256_set1_epi32(int(base)));
    if (_mm256_testz_si256(rel, nearMask)) {
      tE = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(even + base)), rel);
      tO = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd + base)), rel);
    } else {
      tE = texels8(even, col);
      tO = texels8(odd, col);
    }
  };
  // The colour over dst of eight pixels with texels t and colour planes v
  // (or flat channels rb and ga).
  auto shade = [=](__m256i dst, __m256i t, const WideLanes& v, __m256i rb, __m256i ga) __attribute__((always_inline)) {
    if constexpr (!flat) {
      rb = channels(v.r, v.b);
      ga = channels(v.g, v.a);
    }
    if constexpr (tex) {
      const __m256i trb = LaneChannels::redBlue(t, lowBytes), tga = LaneChannels::greenAlpha(t);
      if constexpr (modulate) {
        rb = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(rb, trb), 7), c255x2);
        ga = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(ga, tga), 7), c255x2);
      } else {
        textureFunction<LaneChannels>(tfx, tcc, trb, tga, c255x2, rb, ga);
      }
    }
    if constexpr (blend) {
      const __m256i drb = LaneChannels::redBlue(dst, lowBytes), dga = LaneChannels::greenAlpha(dst);
      const __m256i c4 = sourceAlpha ? _mm256_slli_epi16(LaneChannels::alphaPair(ga), 2)
                         : cSel == 2 ? fix4
                                     : _mm256_slli_epi16(LaneChannels::alphaPair(cSel == 0 ? ga : dga), 2);

      const __m256i orb = blendChannels<(F & kMix) != 0>(rb, drb, c4, inputs);
      ga = _mm256_blend_epi16(blendChannels<(F & kMix) != 0>(ga, dga, c4, inputs), ga, LaneChannels::kAlpha);  // alpha is the source's
      rb = orb;
    }
    return LaneChannels::pack(rb, ga);
  };

  // The group of planes v whose column lines are at fAt and zAt: the lanes
  // of coverLo and coverHi, its halves (with `full`, every lane) that pass
  // the depth test. The halves' depths are zsLo and zsHi; an aligned pair's
  // texture rows are rows[0] and rows[1]. A full group whose lanes all pass
  // takes no masks. The planes move on to the next group.
  auto pairGroup = [=](auto full, WideLanes& v, __m256i zsLo, __m256i zsHi, __m256i rb, __m256i ga, uint8_t* fAt,
                       uint8_t* zAt, __m256i coverLo, __m256i coverHi,
                       const uint32_t* const* rows) __attribute__((always_inline)) {
    __m256i failLo = zero, failHi = zero, zdLo = zero, zdHi = zero, depthLo = zero, depthHi = zero;
    if constexpr (zUsed) {
      zdLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt));
      zdHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt + 32));
    }
    if constexpr (zTest) {  // GEQUAL fails where the buffer's depth is greater
      depthLo = _mm256_and_si256(zdLo, zReadMask);
      depthHi = _mm256_and_si256(zdHi, zReadMask);
      failLo = _mm256_cmpgt_epi32(depthLo, zsLo);
      failHi = _mm256_cmpgt_epi32(depthHi, zsHi);
    }
    // Whether every lane passes: at a level depth, the buffer's greater depth of each two lanes.
    auto allPass = [=]() __attribute__((always_inline)) {
      if constexpr (!zTest) {
        return true;
      } else if constexpr (level) {
        const __m256i fail = _mm256_cmpgt_epi32(_mm256_max_epu32(depthLo, depthHi), zsLo);
        return bool(_mm256_testz_si256(fail, fail));
      } else {
        const __m256i anyFail = _mm256_or_si256(failLo, failHi);
        return bool(_mm256_testz_si256(anyFail, anyFail));
      }
    };
    // The group drawn where pass is set (with `masked`), else everywhere.
    auto draw = [=](auto masked, WideLanes& v, __m256i passLo, __m256i passHi) __attribute__((always_inline)) {
      auto keep = [=](__m256i old, __m256i now, __m256i pass) __attribute__((always_inline)) {
        if constexpr (decltype(masked)::value)
          return _mm256_castps_si256(
              _mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(now), _mm256_castsi256_ps(pass)));
        else
          return now;
      };
      if constexpr (zWrite) {
        // The depth's three bytes of each lane drawn, the buffer's fourth kept.
        auto written = [=](__m256i zs, __m256i zd, __m256i pass) __attribute__((always_inline)) {
          const __m256i bytes = decltype(masked)::value ? _mm256_and_si256(pass, zReadMask) : zReadMask;
          return _mm256_blendv_epi8(zd, zs, bytes);
        };
        _mm256_store_si256(reinterpret_cast<__m256i*>(zAt), written(zsLo, zdLo, passLo));
        _mm256_store_si256(reinterpret_cast<__m256i*>(zAt + 32), written(zsHi, zdHi, passHi));
      }
      __m256i tLo = zero, tHi = zero;
      if constexpr (tex) {  // the rows' texels, into the halves of the line
        __m256i tE, tO;
        if constexpr (aligned) {
          rowTexelsAt(v.u, rows[0], rows[1], tE, tO);
          v.u = _mm256_add_epi32(v.u, step8.u);
        } else {
          tE = texelsAt(v.u, v.v);
          v = add(v, rowStep, false, true);
          tO = texelsAt(v.u, v.v);
          v = add(v, nextStep, false, true);
        }
        tLo = _mm256_unpacklo_epi64(tE, tO);
        tHi = _mm256_unpackhi_epi64(tE, tO);
      }
      const __m256i fLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt));
      _mm256_store_si256(reinterpret_cast<__m256i*>(fAt), keep(fLo, shade(fLo, tLo, v, rb, ga), passLo));
      settle<!flat, tex, tex && !aligned>(v);  // the second half's planes formed here, not kept from the start
      v = add(v, step4, true, false);
      const __m256i fHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt + 32));
      _mm256_store_si256(reinterpret_cast<__m256i*>(fAt + 32), keep(fHi, shade(fHi, tHi, v, rb, ga), passHi));
      v = add(v, step4, true, false);
    };
    if (decltype(full)::value && __builtin_expect(allPass(), 1)) {
      draw(std::false_type(), v, zero, zero);
      return;
    }
    const __m256i passLo = _mm256_andnot_si256(failLo, coverLo), passHi = _mm256_andnot_si256(failHi, coverHi);
    const __m256i any = _mm256_or_si256(passLo, passHi);
    if (_mm256_testz_si256(any, any)) {
      v = add(v, step8, true, !aligned);
      if constexpr (aligned) v.u = _mm256_add_epi32(v.u, step8.u);
    }
    else
      draw(std::true_type(), v, passLo, passHi);
  };

  WideLines<zUsed> lineTable(j);
  WideLines<zUsed>* const lineTables = &lineTable;
  // Rows y and y + 1, covered from xaE to xbE and from xaO to xbO (a row
  // without pixels from INT32_MAX to INT32_MIN).
  auto drawPair = [=](int32_t y, int32_t xaE, int32_t xbE, int32_t xaO, int32_t xbO) __attribute__((always_inline)) {
    const int32_t xs = (xaE < xaO ? xaE : xaO) & ~7, xe = xbE > xbO ? xbE : xbO;
    // Groups from fullFrom to fullTo are covered in both rows.
    const bool both = xaE <= xbE && xaO <= xbO;
    const int32_t fullFrom = both ? ((xaE > xaO ? xaE : xaO) + 7) & ~7 : 1;
    const int32_t fullTo = both ? (xbE < xbO ? xbE : xbO) - 7 : 0;
    const __m256i at = _mm256_add_epi32(planesAtZero, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(xs), planesAlongX),
                                                                       _mm256_mullo_epi32(_mm256_set1_epi32(y), planesAlongY)));
    WideLanes v = {};
    #pragma GCC unroll 6
    for (int i = first; i < last; ++i)
      v.at(i) = _mm256_add_epi32(_mm256_permutevar8x32_epi32(at, _mm256_set1_epi32(i)), stepLanes.at(i));
    // Flat channels, clamped, of the even row where a half line has it, else of the odd.
    __m256i rb = zero, ga = zero;
    if constexpr (flat) {
      auto at = [=](int i, int32_t row) {
        const int32_t c = int32_t(planes[i]->at(xs, row, ax, ay)) >> 16;
        return uint32_t(c < 0 ? 0 : c > 255 ? 255 : c);
      };
      auto pair = [=](int lo, int hi) {
        return _mm256_blend_epi32(_mm256_set1_epi32(int32_t(at(lo, y) | at(hi, y) << 16)),
                                  _mm256_set1_epi32(int32_t(at(lo, y + 1) | at(hi, y + 1) << 16)), 0xCC);
      };
      rb = pair(0, 2);
      ga = pair(1, 3);
    }
    const int64_t z0 = g.z.at(xs, y, ax, ay);
    __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(int64_t(uint64_t(z0) << 16)), dzLo);
    __m256i zhi = _mm256_add_epi64(_mm256_set1_epi64x(int64_t(uint64_t(z0) << 16)), dzHi);
    // Depth flat along the rows: the same in every group.
    const __m256i levels = _mm256_blend_epi32(_mm256_set1_epi32(int32_t(z0 >> 16)),
                                              _mm256_set1_epi32(int32_t((z0 + g.z.dy) >> 16)), 0xCC);
    // An aligned pair's texture rows, as the lanes of v would find them.
    const uint32_t* rows[2] = {texels, texels};
    if constexpr (aligned) {
      const int32_t vE = _mm256_extract_epi32(at, 5);
      const int32_t vO = int32_t(uint32_t(vE) + uint32_t(int32_t(planes[5]->dy)));
      const int32_t shift = 20 - int32_t(j.logW), mask = (th - 1) << j.logW;
      rows[0] = texels + (vE >> shift & mask);
      rows[1] = texels + (vO >> shift & mask);
    }
    // The first column of each half line of the pair's rows and the column after its last.
    const __m256i firstB = _mm256_blend_epi32(_mm256_set1_epi32(xaE - 1), _mm256_set1_epi32(xaO - 1), 0xCC);
    const __m256i lastB = _mm256_blend_epi32(_mm256_set1_epi32(xbE + 1), _mm256_set1_epi32(xbO + 1), 0xCC);
    // The group at line (of the table at t) whose column lines are at fAt and
    // zAt, covered everywhere with `full`.
    auto visit = [&](auto full, const uint32_t* t, const uint32_t* line, uint8_t* fAt, uint8_t* zAt) __attribute__((always_inline)) {
      // The depths of the halves of the group's line.
      __m256i zsLo = levels, zsHi = levels;
      if constexpr (zUsed && !level) {
        auto half = [=](__m256i even) {
          return _mm256_castps_si256(_mm256_shuffle_ps(
              _mm256_castsi256_ps(even), _mm256_castsi256_ps(_mm256_add_epi64(even, zRowStep)), 0xDD));
        };
        zsLo = half(zlo);
        zsHi = half(zhi);
      }
      if constexpr (decltype(full)::value) {
        pairGroup(std::true_type(), v, zsLo, zsHi, rb, ga, fAt, zAt, ones, ones, rows);
      } else {
        const int32_t x = lineTables->column(t, line);
        const __m256i xLo = _mm256_add_epi32(_mm256_set1_epi32(x), blockX);
        const __m256i xHi = _mm256_add_epi32(xLo, _mm256_set1_epi32(4));
        const __m256i coverLo = _mm256_and_si256(_mm256_cmpgt_epi32(xLo, firstB), _mm256_cmpgt_epi32(lastB, xLo));
        const __m256i coverHi = _mm256_and_si256(_mm256_cmpgt_epi32(xHi, firstB), _mm256_cmpgt_epi32(lastB, xHi));
        pairGroup(std::false_type(), v, zsLo, zsHi, rb, ga, fAt, zAt, coverLo, coverHi, rows);
      }
      if constexpr (zUsed && !level) {
        zlo = _mm256_add_epi64(zlo, dz8);
        zhi = _mm256_add_epi64(zhi, dz8);
      }
    };
    lineTables->walk(y, bands, xs, xe, fullFrom, fullTo, visit);
  };

  uint64_t pixels = 0;
  BandStrips strips(j, band, bands);
  RowWalker rows(j);
  int32_t ya, yb;
  while (strips.next(ya, yb)) {
    for (int32_t y = ya & ~1; y <= yb; y += 2) {
      int32_t xaE = INT32_MAX, xbE = INT32_MIN, xaO = INT32_MAX, xbO = INT32_MIN;
      const bool even = y >= ya && rows.span(y, xaE, xbE);
      const bool odd = y + 1 <= yb && rows.span(y + 1, xaO, xbO);
      if (!even) xaE = INT32_MAX, xbE = INT32_MIN;
      if (!odd) xaO = INT32_MAX, xbO = INT32_MIN;
      if (!even && !odd) continue;
      if (even) pixels += uint64_t(xbE - xaE + 1);
      if (odd) pixels += uint64_t(xbO - xaO + 1);
      drawPair(y, xaE, xbE, xaO, xbO);
    }
  }
  return pixels;
}

// Flags w as a kernel takes them: kWideAlphaFlat only without kWideFlat.
constexpr unsigned wideKernelFlags(unsigned w) { return (w & kWideFlat) ? w & ~unsigned(kWideAlphaFlat) : w; }

// The kernel of flags w among those that can differ for states of flags F.
template <unsigned F, unsigned... W>
uint64_t wideFamily(unsigned w, const Job& j, int band, int bands, std::integer_sequence<unsigned, W...>) {
  constexpr unsigned used = kWideFlat | kWideAlphaFlat | ((F & kTex) ? unsigned(kWideModulate | kWideAligned) : 0u) |
                            ((F & kBlend) ? unsigned(kWideSourceAlpha) : 0u) |
                            ((F & (kZTest | kZWrite)) ? unsigned(kWideLevel) : 0u);
  using Kernel = uint64_t (*)(const Job&, int, int);
  static constexpr Kernel kTable[] = {&widePairs<F, wideKernelFlags(W & used)>...};
  return kTable[w](j, band, bands);
}

// Draws the band's rows of a primitive with a wide kernel when one fits it:
// false when none does. `fits` tells that every plane and depth keeps to its
// lanes over the primitive's box without a clamp.
template <unsigned F>
bool drawWidePairs(const Job& j, int band, int bands, bool fits, uint64_t& pixels) {
  constexpr bool tex = F & kTex, zTest = F & kZTest;
  if constexpr ((F & kLinear) != 0) {
    return false;
  } else {
    constexpr bool zUsed = zTest || (F & kZWrite);
    if (!fits || (tex && !j.uv) || (zTest && j.st.test.ztst() != 2) || (zUsed && j.zPsm != PSMZ24)) return false;
    if (!WideLines<zUsed>::fits(j, boxX0(j), boxX1(j))) return false;
    const Gradients& g = j.gr;
    const bool flat = g.r.dx == 0 && g.g.dx == 0 && g.b.dx == 0 && g.a.dx == 0;
    // Colour that changes along a row stays in 0..255 over a triangle (and
    // every pixel it covers) when it does at the vertices.
    auto inRange = [&](const Plane& p) {
      for (const Job::Edge& e : j.edges) {
        const int64_t at16 = p.origin * 16 + p.dx * (e.ax - int64_t(g.ax) * 16) + p.dy * (e.ay - int64_t(g.ay) * 16);
        if (at16 < 0 || at16 > ((int64_t(256) << 16) - 1) * 16) return false;
      }
      return true;
    };
    if (!flat && (j.rect || !inRange(g.r) || !inRange(g.g) || !inRange(g.b) || !inRange(g.a))) return false;
    const bool modulate = tex && j.st.tex0.tfx() == 0 && j.st.tex0.tcc();
    const bool sourceAlpha = (F & kBlend) && j.st.alpha.c() == 0;
    const bool aligned = tex && g.u.dy == 0 && g.v.dx == 0;
    const unsigned w = (flat ? kWideFlat : 0u) | (modulate ? kWideModulate : 0u) |
                       (sourceAlpha ? kWideSourceAlpha : 0u) | (g.z.dx == 0 ? kWideLevel : 0u) |
                       (aligned ? kWideAligned : 0u) | (g.a.dx == 0 ? kWideAlphaFlat : 0u);
    pixels = wideFamily<F>(w, j, band, bands, std::make_integer_sequence<unsigned, 64>());
    return true;
  }
}
