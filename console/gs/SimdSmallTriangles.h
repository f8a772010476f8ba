// The AVX2 loop of small triangles in blocks of 4x2 pixels, with what the
// primitive fixes chosen at compile time: colour flat or not, textures
// modulated with their alpha or another function, blending by the source's
// alpha or another factor. Part of SimdSpans.h, which includes it inside its
// namespace and AVX2 region before simdRows; simdDrawRows hands it untextured
// triangles and those of repeated nearest UV texels before simdRows, which
// sets up much that they do not need. It draws what simdRows' own blocks would, to the bit,
// with only the constants the state uses.
#pragma once

// `v` as a value the compiler cannot see into: a constant kept in a register
// or on the stack rather than formed again inside a loop.
inline __m256i opaque(__m256i v) {
  asm("" : "+x"(v));
  return v;
}

// The eight values just stored at `at`, read back from memory: each taken to
// every lane by a load of its own, not by shuffles of the stored register.
inline const int32_t* fromMemory(const int32_t (&at)[8]) {
  const int32_t* p = at;
  asm("" : "+r"(p) : "m"(at));
  return p;
}

// The rows ya..yb of a band to draw as runs: a band's strips that follow
// each other (with a single band, up to kPairs line pairs of them), so that
// the lines of a small triangle are asked for at once.
class SmallRuns {
 public:
  static constexpr int32_t kPairs = 8;

  SmallRuns(const Job& j, int band, int bands) : strips_(j, band, bands), y1_(j.y1), from_(j.y0), single_(bands == 1) {}
  bool next(int32_t& ya, int32_t& yb) {
    if (single_) {
      if (from_ > y1_) return false;
      ya = from_;
      yb = (ya & ~1) + 2 * kPairs - 1 < y1_ ? (ya & ~1) + 2 * kPairs - 1 : y1_;
      from_ = yb + 1;
      return true;
    }
    if (!taken_ && !strips_.next(nextA_, nextB_)) return false;
    ya = nextA_;
    yb = nextB_;
    taken_ = false;
    while (strips_.next(nextA_, nextB_)) {
      if (nextA_ != yb + 1 || (nextB_ & ~1) - (ya & ~1) >= 2 * kPairs) {
        taken_ = true;
        break;
      }
      yb = nextB_;
    }
    return true;
  }

 private:
  BandStrips strips_;
  int32_t y1_, from_, nextA_ = 0, nextB_ = -1;
  bool single_;
  bool taken_ = false;  // nextA_..nextB_ is a strip the last run did not join
};

// Whether the colour planes (and with `coordinates` those of u and v) keep to
// 32-bit lanes over a box at most `reach` pixels from the anchor along either
// axis (at least the eight pixels of a step): a quick bound that holds when
// |origin| + (|dx| + |dy|) * reach fits. It is taken for every plane at once:
// no magnitude exceeds the OR of all of them, and |dx| + |dy| is at most
// twice the OR of the slopes'.
__attribute__((always_inline)) inline bool planesNearZero(const Gradients& g, bool coordinates, uint64_t reach) {
  // The planes lie side by side, origin, dx and dy each: the magnitudes of
  // four values at a time, split into origins and slopes.
  static_assert(offsetof(Gradients, g) == offsetof(Gradients, r) + sizeof(Plane) &&
                    offsetof(Gradients, b) == offsetof(Gradients, r) + 2 * sizeof(Plane) &&
                    offsetof(Gradients, a) == offsetof(Gradients, r) + 3 * sizeof(Plane) &&
                    offsetof(Gradients, v) == offsetof(Gradients, u) + sizeof(Plane) && sizeof(Plane) == 24,
                "planes side by side");
  __m256i origins4 = _mm256_setzero_si256(), slopes4 = _mm256_setzero_si256();
  auto addMagnitudes = [&](const void* at, __m256i originLanes) {
    const __m256i v = _mm256_loadu_si256(static_cast<const __m256i*>(at));
    const __m256i m = _mm256_castpd_si256(_mm256_blendv_pd(
        _mm256_castsi256_pd(v), _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_setzero_si256(), v)), _mm256_castsi256_pd(v)));
    origins4 = _mm256_or_si256(origins4, _mm256_and_si256(m, originLanes));
    slopes4 = _mm256_or_si256(slopes4, _mm256_andnot_si256(originLanes, m));
  };
  const char* const colours = reinterpret_cast<const char*>(&g.r);
  addMagnitudes(colours, _mm256_setr_epi64x(-1, 0, 0, -1));       // r.origin r.dx r.dy g.origin
  addMagnitudes(colours + 32, _mm256_setr_epi64x(0, 0, -1, 0));   // g.dx g.dy b.origin b.dx
  addMagnitudes(colours + 64, _mm256_setr_epi64x(0, -1, 0, 0));   // b.dy a.origin a.dx a.dy
  if (coordinates) {
    const char* const uv = reinterpret_cast<const char*>(&g.u);
    addMagnitudes(uv, _mm256_setr_epi64x(-1, 0, 0, -1));       // u.origin u.dx u.dy v.origin
    addMagnitudes(uv + 16, _mm256_setr_epi64x(0, -1, 0, 0));   // u.dy v.origin v.dx v.dy
  }
  auto either = [](__m256i v) {
    const __m128i h = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return uint64_t(_mm_cvtsi128_si64(_mm_or_si128(h, _mm_unpackhi_epi64(h, h))));
  };
  const uint64_t origins = either(origins4), slopes = either(slopes4);
  return (origins | slopes | reach) < (uint64_t(1) << 31) && origins + 2 * slopes * reach <= uint64_t(INT32_MAX);
}

// The masks that choose blending's inputs A, B and D: Cs, Cd or 0.
struct BlendInputs {
  __m256i aS, aD, bS, bD, dS, dD;

  explicit BlendInputs(const Alpha& al)
      : aS(select(al.a(), 0)), aD(select(al.a(), 1)), bS(select(al.b(), 0)), bD(select(al.b(), 1)),
        dS(select(al.d(), 0)), dD(select(al.d(), 1)) {}
  BlendInputs() : aS(), aD(), bS(), bD(), dS(), dD() {}
  static __m256i select(uint32_t sel, uint32_t want) { return _mm256_set1_epi32(sel == want ? -1 : 0); }
};

// (A - B) * C >> 7 + D on 16-bit channels s (Cs) and d (Cd), A, B and D
// chosen by `in` (with `mix`, A is Cs and B and D are Cd). C arrives shifted
// left by two, so that the high half of the 16-bit product is the shift by seven.
template <bool mix>
__attribute__((always_inline)) inline __m256i blendChannels(__m256i s, __m256i d, __m256i c4, const BlendInputs& in) {
  __m256i a = s, b = d, dd = d;
  if constexpr (!mix) {
    a = _mm256_or_si256(_mm256_and_si256(in.aS, s), _mm256_and_si256(in.aD, d));
    b = _mm256_or_si256(_mm256_and_si256(in.bS, s), _mm256_and_si256(in.bD, d));
    dd = _mm256_or_si256(_mm256_and_si256(in.dS, s), _mm256_and_si256(in.dD, d));
  }
  return _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(a, b), 7), c4), dd);
}

// The lanes of `pass` whose depths zs pass the test against the buffer's zd
// (its bits of zReadMask): greater, or greater or equal; `zSigned` for depths
// of 32 bits, flipped by `sign` into signed order.
__attribute__((always_inline)) inline __m256i depthPasses(__m256i pass, __m256i zs, __m256i zd, __m256i zReadMask,
                                                          bool zSigned, bool greater, __m256i sign) {
  __m256i zdx = _mm256_and_si256(zd, zReadMask), zsx = zs;
  if (zSigned) {  // unsigned order of 32-bit depths
    zdx = _mm256_xor_si256(zdx, sign);
    zsx = _mm256_xor_si256(zsx, sign);
  }
  return greater ? _mm256_and_si256(pass, _mm256_cmpgt_epi32(zsx, zdx))
                 : _mm256_andnot_si256(_mm256_cmpgt_epi32(zdx, zsx), pass);
}

// The lanes of `pass` whose depths zs pass the test against the buffer's zd
// (its bits of zReadMask) in unsigned order: greater, or greater or equal.
template <bool greater>
__attribute__((always_inline)) inline __m256i depthPassesUnsigned(__m256i pass, __m256i zs, __m256i zd, __m256i zReadMask) {
  const __m256i zdx = _mm256_and_si256(zd, zReadMask), most = _mm256_max_epu32(zs, zdx);
  return greater ? _mm256_andnot_si256(_mm256_cmpeq_epi32(most, zdx), pass)
                 : _mm256_and_si256(_mm256_cmpeq_epi32(most, zs), pass);
}

// The column lines of a run's line pairs and groups of a small box from
// boxX0, each half of a line (a block of 4x2 pixels) an entry. They are far
// apart in memory: all of a run's are asked for before its rows need them,
// so that their misses overlap.
template <bool zUsed>
struct SmallLines {
  static constexpr int kHalves = kSmallBox / 4;
  alignas(32) uint32_t f[SmallRuns::kPairs][kHalves], z[SmallRuns::kPairs][kHalves];

  SmallLines(const Job& j, int32_t boxX0, int groups)
      : j_(j), groups_(groups), stacked_(j.fb.stackedLines && (!zUsed || j.zb.stackedLines)) {
    for (int k = 0; k < kSmallBox / 8; ++k) {
      const uint32_t x = uint32_t(boxX0 + 8 * k);
      columnPage_[k] = (x >> 6) * kPageBytes;
      columnAt_[k] = x & 63;
    }
  }
  // The lines of rows ya..yb, from the even row at or above ya.
  __attribute__((always_inline)) void ask(int32_t ya, int32_t yb) {
    uint8_t* const mem = j_.mem;
    const int groups = groups_;
    auto prefetch = [&](const uint32_t* at) {
      for (int k = 0; k < groups; ++k) _mm_prefetch(reinterpret_cast<const char*>(mem + at[2 * k]), _MM_HINT_T0);
    };
    auto below = [](uint32_t* to, const uint32_t* above) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(above)),
                                                                           _mm256_set1_epi32(64)));
    };
    for (int32_t y = ya & ~1, pair = 0; y <= yb; y += 2, ++pair) {
      uint32_t* const fp = f[pair];
      uint32_t* const zp = z[pair];
      if (stacked_ && pair > 0 && (y & 6) != 0) {  // the lines after those of the pair above
        below(fp, f[pair - 1]);
        prefetch(fp);
        if (zUsed) {
          below(zp, z[pair - 1]);
          prefetch(zp);
        }
        continue;
      }
      // The entries past the groups in use are read by the pairs below as
      // part of a whole vector: they are given a value too.
      _mm256_store_si256(reinterpret_cast<__m256i*>(fp), _mm256_setzero_si256());
      if (zUsed) _mm256_store_si256(reinterpret_cast<__m256i*>(zp), _mm256_setzero_si256());
      const uint16_t* const fbRow = j_.fb.row(y);
      const uint32_t fbBase = j_.fb.rowBase(y);
      const uint16_t* const zRow = j_.zb.row(y);
      const uint32_t zBase = j_.zb.rowBase(y);
      for (int k = 0; k < groups; ++k) {
        // Wrapped within local memory, at the line's start.
        const uint32_t fl = (fbBase + columnPage_[k] + fbRow[columnAt_[k]]) & (kLocalMemoryBytes - 64);
        fp[2 * k] = fl;
        fp[2 * k + 1] = fl + 32;
        if (zUsed) {
          const uint32_t zl = (zBase + columnPage_[k] + zRow[columnAt_[k]]) & (kLocalMemoryBytes - 64);
          zp[2 * k] = zl;
          zp[2 * k + 1] = zl + 32;
        }
      }
      prefetch(fp);
      if (zUsed) prefetch(zp);
    }
  }

 private:
  const Job& j_;
  int groups_;
  bool stacked_;
  // What every row shares of a group's column line (as BufferAddress::at
  // has it): the page's part, and the group's entry in a row of the table.
  uint32_t columnPage_[kSmallBox / 8] = {}, columnAt_[kSmallBox / 8] = {};
};

// Asks for the texels at both ends of rows ya..yb of a box from boxX0 to
// boxX1, of a texture too large to stay in the cache beside the buffers.
inline void askRowEnds(const Job& j, int32_t boxX0, int32_t boxX1, int32_t ya, int32_t yb) {
  const Gradients& g = j.gr;
  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  int64_t u = g.u.at(boxX0, ya, g.ax, g.ay), vt = g.v.at(boxX0, ya, g.ax, g.ay);
  const int64_t uAcross = g.u.dx * (boxX1 - boxX0), vAcross = g.v.dx * (boxX1 - boxX0);
  auto ask = [&](int64_t tu, int64_t tv) {
    const uint32_t at = (uint32_t(tv >> 20) & uint32_t(th - 1)) << j.logW | (uint32_t(tu >> 20) & uint32_t(tw - 1));
    _mm_prefetch(reinterpret_cast<const char*>(texels + at), _MM_HINT_T0);
  };
  for (int32_t y = ya; y <= yb; ++y, u += g.u.dy, vt += g.v.dy) {
    ask(u, vt);
    ask(u + uAcross, vt + vAcross);
  }
}

// The blocks of a small triangle's box, a line pair at a time: each lane is
// covered when its three edge functions are above zero and it lies inside the
// band's rows and the scissor's columns. Depth, which keeps to its range over
// the box, goes in 64-bit lanes as 16.16 shifted up by 16, so that the high
// half of each lane is the depth itself.
template <unsigned F, unsigned S>
__attribute__((noinline)) uint64_t smallBlocks(const Job& j, int band, int bands) {
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool mix = F & kMix, zUsed = zTest || zWrite;
  constexpr bool flat = S & kSmallFlat, modulate = tex && (S & kSmallModulate);
  constexpr bool sourceAlpha = blend && (S & kSmallSourceAlpha), greater = zTest && (S & kSmallGreater);
  // The planes stepped by block: the colours unless flat, the texture's.
  constexpr int first = flat ? 4 : 0, last = tex ? 6 : 4;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  const Plane* const planes[6] = {&g.r, &g.g, &g.b, &g.a, &g.u, &g.v};
  const int32_t boxX0 = j.sx0 & ~7;
  const int32_t blockX0 = j.sx0 & ~3, blockX1 = j.sx1;
  uint8_t* const mem = j.mem;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bx = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockX));
  const __m256i by = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockY));

  // The low halves of a plane's or an edge's values: the planes and edges
  // keep to 32-bit values over the box, so that their products and sums
  // wrap to what the 64-bit ones truncate to.
  auto low = [](int64_t v) { return _mm256_set1_epi32(int32_t(v)); };
  // The planes' steps, plane i in lane i: along a row (the planes stepped by
  // block, else zero) and from one line pair to the next (every plane used).
  static_assert(offsetof(Gradients, u) == offsetof(Gradients, r) + 5 * sizeof(Plane) &&
                    offsetof(Gradients, v) == offsetof(Gradients, r) + 6 * sizeof(Plane) &&
                    offsetof(Plane, dx) == 8 && offsetof(Plane, dy) == 16,
                "the planes' slopes at these words from r's");
  auto lanes = [](int from, int to) {
    auto in = [&](int i) { return i >= from && i < to ? -1 : 0; };
    return _mm256_setr_epi32(in(0), in(1), in(2), in(3), in(4), in(5), in(6), in(7));
  };
  const int* const planeWords = reinterpret_cast<const int*>(&g.r);
  const __m256i dxWords = _mm256_setr_epi32(2, 8, 14, 20, 32, 38, 0, 0);
  const __m256i rowSteps = _mm256_mask_i32gather_epi32(zero, planeWords, dxWords, lanes(first, last), 4);
  const __m256i dys = _mm256_mask_i32gather_epi32(zero, planeWords, _mm256_add_epi32(dxWords, _mm256_set1_epi32(2)),
                                                  lanes(0, last), 4);
  const __m256i pairSteps = _mm256_add_epi32(dys, dys);
  __m256i edgeStep[3], edgePair[3];
  #pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const Job::Edge& e = j.edges[i];
    edgeStep[i] = opaque(_mm256_sub_epi32(zero, _mm256_slli_epi32(low(e.dy), 6)));  // -dy * 16 * 4
    edgePair[i] = opaque(_mm256_slli_epi32(low(e.dx), 5));                         // dx * 16 * 2
  }
  const int64_t dz = g.z.dx;
  auto up = [](int64_t z) { return int64_t(uint64_t(z) << 16); };
  const __m256i zLanesLo = _mm256_setr_epi64x(0, up(dz), up(2 * dz), up(3 * dz));  // row 2n's pixels 0-3
  const __m256i zDown = _mm256_set1_epi64x(up(g.z.dy));  // from row 2n's pixels to row 2n + 1's
  const __m256i dz4 = opaque(_mm256_set1_epi64x(up(4 * dz)));
  const int64_t zPair = up(2 * g.z.dy);
  const __m256i zReadMask = opaque(_mm256_set1_epi32(j.zPsm == PSMZ24 ? 0xFFFFFF : -1));

  // How far each block column's lanes lie inside the scissor's columns.
  constexpr int kColumns = kSmallBox / 4 + 1;
  __m256i inColumns[kColumns];
  const int columns = blockX1 < blockX0 ? 0 : (blockX1 - blockX0) / 4 + 1;
  {
    const __m256i x0 = _mm256_add_epi32(_mm256_set1_epi32(blockX0), bx);
    __m256i fromFirst = _mm256_sub_epi32(x0, _mm256_set1_epi32(j.sx0 - 1));
    __m256i toLast = _mm256_sub_epi32(_mm256_set1_epi32(j.sx1 + 1), x0);
    const __m256i four = _mm256_set1_epi32(4);
    for (int c = 0; c < columns; ++c) {
      inColumns[c] = _mm256_min_epi32(fromFirst, toLast);
      fromFirst = _mm256_add_epi32(fromFirst, four);
      toLast = _mm256_sub_epi32(toLast, four);
    }
  }

  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t texelCount = uint32_t(tw) * uint32_t(th);
  const uint32_t tfx = j.st.tex0.tfx();
  const bool tcc = j.st.tex0.tcc();
  const __m256i c255x2 = opaque(_mm256_set1_epi16(255));
  const __m256i wMask = _mm256_set1_epi32(tw - 1), hMask = _mm256_set1_epi32((th - 1) << j.logW);
  const __m128i rowShift = _mm_cvtsi32_si128(int(20 - j.logW));  // v >> rowShift is row << logW
  const Alpha al = j.st.alpha;
  const uint32_t cSel = al.c();
  BlendInputs inputs;
  if constexpr (blend && !mix) inputs = BlendInputs(al);
  __m256i fix4 = zero;
  if constexpr (blend && !sourceAlpha) fix4 = _mm256_set1_epi16(int16_t(al.fix() << 2));

  auto channels = [&](__m256i lo, __m256i hi) __attribute__((always_inline)) {
    return _mm256_min_epu16(_mm256_packus_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16)), c255x2);
  };
  // The colour of a block with planes v (flat colours rg and ba) over dst.
  auto shade = [&](__m256i dst, const __m256i (&v)[6], __m256i rg, __m256i ba) __attribute__((always_inline)) {
    if constexpr (!flat) {
      rg = channels(v[0], v[1]);
      ba = channels(v[2], v[3]);
    }
    if constexpr (tex) {
      const __m256i idx = _mm256_or_si256(_mm256_and_si256(_mm256_sra_epi32(v[5], rowShift), hMask),
                                          _mm256_and_si256(_mm256_srai_epi32(v[4], 20), wMask));
      // Texels within eight of the first of each row of the block come from
      // a load of each row and a permute (the level has texels to spare past
      // its last).
      const __m256i rel = _mm256_sub_epi32(idx, _mm256_permutevar8x32_epi32(idx, _mm256_setr_epi32(0, 0, 2, 2, 0, 0, 2, 2)));
      __m256i t;
      if (_mm256_testz_si256(rel, _mm256_set1_epi32(~7))) {
        const uint32_t a = uint32_t(_mm256_cvtsi256_si32(idx)), b = uint32_t(_mm256_extract_epi32(idx, 2));
        const __m256i rowA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + a));
        const __m256i rowB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + b));
        t = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(rowA, rel), _mm256_permutevar8x32_epi32(rowB, rel), 0xCC);
      } else {
        t = texels8(texels, idx);
      }
      const __m256i trg = spreadRG(t), tba = spreadBA(t);
      if constexpr (modulate) {
        rg = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(rg, trg), 7), c255x2);
        ba = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(ba, tba), 7), c255x2);
      } else {
        textureFunction(tfx, tcc, trg, tba, c255x2, rg, ba);
      }
    }
    if constexpr (blend) {
      const __m256i drg = spreadRG(dst), dba = spreadBA(dst);
      const __m256i c4 = sourceAlpha ? _mm256_slli_epi16(alphaPair(ba), 2)
                         : cSel == 2 ? fix4
                                     : _mm256_slli_epi16(alphaPair(cSel == 0 ? ba : dba), 2);
      const __m256i orr = blendChannels<mix>(rg, drg, c4, inputs);
      ba = _mm256_blend_epi16(blendChannels<mix>(ba, dba, c4, inputs), ba, kHighChannel);  // alpha is the source's
      rg = orr;
    }
    return packPairs(rg, ba);
  };

  // The column lines of the box's groups, asked for a run at a time.
  SmallLines<zUsed> lines(j, boxX0, ((j.sx1 | 7) - boxX0 + 1) / 8);
  const bool farTexels = tex && texelCount > kCachedTexels;

  uint64_t pixels = 0;
  SmallRuns runs(j, band, bands);
  int32_t ya, yb;
  while (runs.next(ya, yb)) {
    lines.ask(ya, yb);
    if (farTexels) askRowEnds(j, boxX0, j.sx1 | 7, ya, yb);

    // The run's rows in blocks from the even row at or above its first; a
    // row outside the run covers no lane.
    const int32_t y0 = ya & ~1;
    // Each lane's pixel from the anchor, and in sixteenths.
    const __m256i px = _mm256_add_epi32(bx, _mm256_set1_epi32(blockX0 - ax));
    const __m256i py = _mm256_add_epi32(by, _mm256_set1_epi32(y0 - ay));
    __m256i v[6], e[3];
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
      if (i >= last) {
        v[i] = zero;
        continue;
      }
      const Plane& p = *planes[i];
      const __m256i across = i >= first ? _mm256_mullo_epi32(low(p.dx), px) : zero;  // flat colours change by row
      v[i] = _mm256_add_epi32(_mm256_add_epi32(low(p.origin), across), _mm256_mullo_epi32(low(p.dy), py));
    }
    const __m256i px16 = _mm256_slli_epi32(_mm256_add_epi32(bx, _mm256_set1_epi32(blockX0)), 4);
    const __m256i py16 = _mm256_slli_epi32(_mm256_add_epi32(by, _mm256_set1_epi32(y0)), 4);
    #pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      const Job::Edge& ed = j.edges[i];
      e[i] = _mm256_add_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(low(ed.dx), _mm256_sub_epi32(py16, low(ed.ay))),
                                               _mm256_mullo_epi32(low(ed.dy), _mm256_sub_epi32(px16, low(ed.ax)))),
                              low(ed.bias));
    }
    int64_t z00 = up(g.z.at(blockX0, y0, ax, ay));
    const __m256i rowA = _mm256_set1_epi32(ya - 1), rowB = _mm256_set1_epi32(yb + 1);
    // Each block column's half line: the first column is the second half of
    // its group's line when the box's first block is.
    const uint32_t* fRow = lines.f[0] + ((blockX0 - boxX0) >> 2);
    const uint32_t* zRow = lines.z[0] + ((blockX0 - boxX0) >> 2);
    for (int32_t y = y0; y <= yb; y += 2, z00 += zPair, fRow += SmallLines<zUsed>::kHalves, zRow += SmallLines<zUsed>::kHalves) {
      // How far the lanes lie inside the run's rows.
      const __m256i yv = _mm256_add_epi32(_mm256_set1_epi32(y), by);
      const __m256i inRows = _mm256_min_epi32(_mm256_sub_epi32(yv, rowA), _mm256_sub_epi32(rowB, yv));
      // The planes' steps from the run's first blocks to the pair's, by its
      // line pairs below the run's first: plane i in lane i.
      alignas(32) int32_t downSteps[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(downSteps),
                         _mm256_mullo_epi32(_mm256_set1_epi32((y - y0) >> 1), pairSteps));
      __m256i flatRG = zero, flatBA = zero;
      if constexpr (flat) {
        __m256i fv[4];
        #pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) fv[i] = _mm256_add_epi32(v[i], _mm256_set1_epi32(fromMemory(downSteps)[i]));
        flatRG = channels(fv[0], fv[1]);
        flatBA = channels(fv[2], fv[3]);
      }
      __m256i ge[3] = {e[0], e[1], e[2]};
      __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(z00), zLanesLo);
      for (int c = 0; c < columns; ++c) {
        const __m256i least = _mm256_min_epi32(_mm256_min_epi32(ge[0], ge[1]),
                                               _mm256_min_epi32(ge[2], _mm256_min_epi32(inRows, inColumns[c])));
        __m256i pass = _mm256_cmpgt_epi32(least, zero);
        const uint32_t covered = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
        if (covered) {
          pixels += uint64_t(__builtin_popcount(covered));
          uint8_t* const fAt = mem + fRow[c];
          const __m256i zs = _mm256_castps_si256(
              _mm256_shuffle_ps(_mm256_castsi256_ps(zlo), _mm256_castsi256_ps(_mm256_add_epi64(zlo, zDown)), 0xDD));
          __m256i zd = zero;
          uint8_t* zAt = nullptr;
          if constexpr (zUsed) {
            zAt = mem + zRow[c];
            zd = _mm256_load_si256(reinterpret_cast<const __m256i*>(zAt));
          }
          if constexpr (zTest) pass = depthPassesUnsigned<greater>(pass, zs, zd, zReadMask);
          if (!_mm256_testz_si256(pass, pass)) {
            // The planes' steps from the run's first blocks, one vector for
            // all of them, each then taken to every lane of its own.
            alignas(32) int32_t steps[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(steps),
                               _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(4 * c), rowSteps),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(downSteps))));
            const int32_t* const step = fromMemory(steps);
            __m256i bv[6];
            #pragma GCC unroll 6
            for (int i = 0; i < 6; ++i)
              bv[i] = i >= first && i < last ? _mm256_add_epi32(v[i], _mm256_set1_epi32(step[i])) : zero;
            const __m256i dst = _mm256_load_si256(reinterpret_cast<const __m256i*>(fAt));
            _mm256_store_si256(reinterpret_cast<__m256i*>(fAt), _mm256_blendv_epi8(dst, shade(dst, bv, flatRG, flatBA), pass));
            if constexpr (zWrite)
              _mm256_store_si256(reinterpret_cast<__m256i*>(zAt),
                                 _mm256_blendv_epi8(zd, zs, _mm256_and_si256(pass, zReadMask)));
          }
        }
        #pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) ge[i] = _mm256_add_epi32(ge[i], edgeStep[i]);
        zlo = _mm256_add_epi64(zlo, dz4);
      }
      #pragma GCC unroll 3
      for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], edgePair[i]);
    }
  }
  return pixels;
}

// Draws the band's rows of a small triangle by blocks when its state and
// planes let smallBlocks take it: false when they do not. `F` is without
// bilinear texels; textures by UV coordinates.
template <unsigned F>
__attribute__((always_inline)) inline bool drawSmallBlocks(const Job& j, int band, int bands, uint64_t& pixels) {
  constexpr bool tex = F & kTex;
  if (j.rect || (tex && !j.uv)) return false;
  const int32_t boxX0 = j.sx0 & ~7, boxX1 = j.sx1 | 7;
  if (boxX1 - boxX0 >= kSmallBox) return false;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  // Every plane fits its lanes over the box (else simdRows tests each):
  // reach is the farthest the box lies from the anchor along either axis,
  // at least eight.
  auto larger = [](int32_t a, int32_t b) { return a > b ? a : b; };
  const int32_t reach = larger(larger(larger(std::abs(boxX0 - ax), std::abs(boxX1 - ax)),
                                      larger(std::abs(j.y0 - ay), std::abs(j.y1 - ay))),
                               8);
  if (!planesNearZero(g, tex, uint64_t(reach))) return false;
  // Where the vertices and the box lie within 2^15 sixteenths of a pixel
  // along each axis, every edge's values are below 2^31. The vertices (each
  // edge's first point) are 32-bit values: x and y of each, twice over.
  auto vertex = [](const Job::Edge& e) {
    return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&e.ax)), _MM_SHUFFLE(2, 0, 2, 0));
  };
  const __m128i v0 = vertex(j.edges[0]), v1 = vertex(j.edges[1]), v2 = vertex(j.edges[2]);
  const __m128i box = _mm_setr_epi32(boxX0 * 16, j.y0 * 16, boxX1 * 16, j.y1 * 16);
  const __m128i least = _mm_min_epi32(_mm_min_epi32(v0, v1), _mm_min_epi32(v2, box));
  const __m128i most = _mm_max_epi32(_mm_max_epi32(v0, v1), _mm_max_epi32(v2, _mm_unpackhi_epi64(box, box)));
  if ((_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_set1_epi32(1 << 15), _mm_sub_epi32(most, least))) & 0xFF) != 0xFF)
    return false;
  // Whether depth stays in range over the box.
  const int64_t z00 = g.z.at(boxX0, j.y0, ax, ay), across = g.z.dx * (boxX1 - boxX0), down = g.z.dy * (j.y1 - j.y0);
  // Depth that can leave its range over the box is clamped by simdRows.
  if ((F & (kZTest | kZWrite)) && !(z00 + (across < 0 ? across : 0) + (down < 0 ? down : 0) >= 0 &&
                                    z00 + (across > 0 ? across : 0) + (down > 0 ? down : 0) <= ((int64_t(j.zMax) + 1) << 16) - 1))
    return false;
  const bool flat = g.r.dx == 0 && g.g.dx == 0 && g.b.dx == 0 && g.a.dx == 0;
  constexpr unsigned used = kSmallFlat | (tex ? unsigned(kSmallModulate) : 0u) |
                            ((F & kBlend) ? unsigned(kSmallSourceAlpha) : 0u) |
                            ((F & kZTest) ? unsigned(kSmallGreater) : 0u);
  const unsigned s = ((flat ? unsigned(kSmallFlat) : 0u) | j.smallFixed) & used;
  using Kernel = uint64_t (*)(const Job&, int, int);
  static constexpr auto kTable = []<unsigned... I>(std::integer_sequence<unsigned, I...>) {
    return std::array<Kernel, sizeof...(I)>{&smallBlocks<F, I & used>...};
  }(std::make_integer_sequence<unsigned, 16>());
  pixels = kTable[s](j, band, bands);
  return true;
}
