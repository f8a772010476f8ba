// What the rasteriser's span loops share: the flags that choose a loop, buffer
// addressing through page tables, a primitive's job, and the walk over its rows
// and over a band's strips. The loops are compiled in several files, a family
// of states each (ScalarSpans*.cpp; the AVX2 ones a state each), so that they
// build in parallel; Rasterizer picks a family's entry by the flags of a state.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <utility>

#include "console/gs/Interpolation.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/Registers.h"
#include "console/gs/TextureCache.h"

namespace gs {
namespace raster {

enum SpanFlags : unsigned {
  kTex = 1, kBlend = 2, kZTest = 4, kZWrite = 8, kLinear = 16, kGeneral = 32, kRepeat = 64,
  kMix = 128,  // blending is (Cs - Cd) * C >> 7 + Cd
};

// A buffer of the frame or depth kind, addressed through its page table.
struct BufferAddress {
  const uint16_t* table = nullptr;
  uint32_t base = 0, pagesPerRow = 0, pageHeight = 32, pageShift = 5;  // pageHeight == 1 << pageShift
  // Rows 2n and 2n + 1 of each eight pixels from a multiple of eight fill a
  // 64-byte line, and in an 8x8 block the line of rows 2n + 2 and 2n + 3
  // follows it.
  bool stackedLines = false;

  // The buffer of format `psm` at page `page`, `width` pages wide.
  void init(uint32_t psm, uint32_t page, uint32_t width);
  const uint16_t* row(int32_t y) const { return table + (uint32_t(y) & (pageHeight - 1)) * 64; }
  uint32_t rowBase(int32_t y) const {
    return base + (uint32_t(y) >> pageShift) * pagesPerRow * kPageBytes;
  }
  static uint32_t at(uint32_t rowBase, const uint16_t* row, int32_t x) {
    return (rowBase + (uint32_t(x) >> 6) * kPageBytes + row[x & 63]) & (kLocalMemoryBytes - 1);
  }
};

}  // namespace raster

namespace raster {

// What a small-triangle loop takes as fixed: of the primitive (flat) or of its state.
enum SmallFlags : unsigned {
  kSmallFlat = 1,          // red, green, blue and alpha do not change along a row
  kSmallModulate = 2,      // the texture modulates the colour, alpha included
  kSmallSourceAlpha = 4,   // blending by the source's alpha
  kSmallGreater = 8,       // the depth test is greater (else greater or equal)
};

// What a primitive's state gives its job: worked out once per state (and
// again when its texture levels change), shared by the primitives drawn under
// it.
struct JobState {
  DrawState st;
  // The scissor's rows and columns, where each primitive's bounds start.
  int32_t clipY0 = 0, clipY1 = -1, clipX0 = 0, clipX1 = -1;

  uint8_t* mem = nullptr;
  BufferAddress fb, zb;
  uint32_t fbFormat = 0;  // low four bits of the frame PSM
  uint32_t zPsm = PSMZ32;
  uint32_t zMax = 0xFFFFFFFF;

  bool tex = false, blend = false, zTest = false, zWriteAllowed = false;
  // A sprite under this state may be drawn by fillRect.
  bool fill = false;
  bool uv = false, lod = false, magLinear = false;
  uint32_t logW = 0, logH = 0;
  uint32_t levelCount = 0;
  unsigned planes = 0;  // the planes a triangle's pixel pipeline reads
  unsigned smallFixed = 0;  // the SmallFlags of the state
  Rasterizer::SpanFn span = nullptr;
  Rasterizer::DrawFn kernel = nullptr;  // the state's draw of a band's rows
  TextureLevel levels[7];  // as the primitives read them
};

// What a primitive gives its job apart from its gradients: its bounds, the
// draw of its rows, and three edges with their inclusion bias or a line.
struct JobOutline {
  // Coverage by a rectangle (else the edges or line).
  bool rect = false;
  int32_t rx0 = 0, rx1 = -1;
  // Rows and columns that can be covered, inside the scissor.
  int32_t y0 = 0, y1 = -1, sx0 = 0, sx1 = -1;
  Rasterizer::DrawFn draw = nullptr;
  struct Edge {
    int64_t ax, ay, dx, dy, bias;
  } edges[3] = {};
  struct Line {
    bool xMajor = false;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;  // from a to b along the major axis
    int32_t p0 = 0, p1 = -1;                 // major-axis pixels
  } line;
};

struct JobShape : JobOutline {
  Gradients gr;
};

}  // namespace raster

// A primitive's job: its state's part and its own.
struct Rasterizer::Job : raster::JobState, raster::JobShape {};

namespace raster {

using Job = Rasterizer::Job;

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The covered pixels of row y, clipped to the scissor; false when none.
inline bool rowSpan(const Job& j, int32_t y, int32_t& xa, int32_t& xb) {
  int64_t lo = j.sx0, hi = j.sx1;
  if (j.rect) {
    if (j.rx0 > lo) lo = j.rx0;
    if (j.rx1 < hi) hi = j.rx1;
  } else {
    for (const Job::Edge& e : j.edges) {
      int64_t k = -e.dy * 16;
      int64_t c = e.dx * (int64_t(y) * 16 - e.ay) + e.dy * e.ax + e.bias;
      if (k > 0) {
        int64_t m = floorDiv(-c, k) + 1;
        if (m > lo) lo = m;
      } else if (k < 0) {
        int64_t m = -floorDiv(-c, -k) - 1;  // ceil(c / -k) - 1
        if (m < hi) hi = m;
      } else if (c <= 0) {
        return false;
      }
    }
  }
  if (lo > hi) return false;
  xa = int32_t(lo);
  xb = int32_t(hi);
  return true;
}

// The covered pixels of successive rows, as rowSpan gives them: a triangle's
// bounds are floor divisions that carry a remainder from one row to the next.
class RowWalker {
 public:
  explicit RowWalker(const Job& j) : j_(j) {}

  __attribute__((always_inline)) bool span(int32_t y, int32_t& xa, int32_t& xb) {
    if (j_.rect) return rowSpan(j_, y, xa, xb);
    if (y == next_) {
      #pragma GCC unroll 3
      for (Bound& b : bounds_) {
        b.q += b.stepQ;
        b.r += b.stepR;
        const bool carry = b.r >= b.k;
        b.r -= carry ? b.k : 0;
        b.q += carry;
      }
    } else {
      restart(y);
    }
    next_ = y + 1;
    int64_t lo = j_.sx0, hi = j_.sx1;
    #pragma GCC unroll 3
    for (const Bound& b : bounds_) {
      if (b.kind == kLeft) {
        if (b.q + 1 > lo) lo = b.q + 1;
      } else if (b.kind == kRight) {
        if (-b.q - 1 < hi) hi = -b.q - 1;
      } else if (b.q <= 0) {
        return false;
      }
    }
    if (lo > hi) return false;
    xa = int32_t(lo);
    xb = int32_t(hi);
    return true;
  }

 private:
  // An edge that bounds the rows on the left, on the right, or lies along
  // them (it has the triangle's rows on its inner side or none of them).
  enum Kind : uint8_t { kLeft, kRight, kLevel };
  // floor(-c / k) for the edge's c at the row, as q and a remainder 0 <= r < k;
  // a level edge's q is c itself, and moves on by stepQ alone.
  struct Bound {
    Kind kind = kLevel;
    int64_t k = 1, q = 0, r = 0, stepQ = 0, stepR = 0;
  };

  void restart(int32_t y) {
    for (int i = 0; i < 3; ++i) {
      const Job::Edge& e = j_.edges[i];
      Bound& b = bounds_[i];
      const int64_t c = e.dx * (int64_t(y) * 16 - e.ay) + e.dy * e.ax + e.bias;
      if (e.dy == 0) {
        b = {kLevel, 1, c, 0, e.dx * 16, 0};
        continue;
      }
      b.kind = e.dy < 0 ? kLeft : kRight;
      b.k = e.dy < 0 ? -e.dy * 16 : e.dy * 16;
      b.q = floorDiv(-c, b.k);
      b.r = -c - b.q * b.k;
      b.stepQ = floorDiv(-e.dx * 16, b.k);
      b.stepR = -e.dx * 16 - b.stepQ * b.k;
    }
  }

  const Job& j_;
  Bound bounds_[3];
  int32_t next_ = INT32_MIN;
};

// Eight-row strips fall to the bands kBandStrips at a time: strip y / 8 is
// drawn by band (y / 8 / kBandStrips) % bands. A run of 32 rows holds whole
// 4 KB host pages of a buffer (a page row of the 32-bit formats, one half of
// a page of PSMCT16 and PSMZ16), so no two bands write into one host page:
// with runs of 16 rows the hardware prefetch of each core took lines of the
// band beside it, and every band drew at half the rate of a single thread. A
// small primitive also has rows in fewer bands, each of which sets it up.
constexpr int32_t kBandStrips = 4;
inline int bandOfStrip(int32_t strip, int bands) { return int((strip / kBandStrips) % bands); }

// The rows of band `band` of `bands`, strip by strip, from the job's first
// row to its last.
class BandStrips {
 public:
  BandStrips(const Job& j, int band, int bands) : y0_(j.y0), y1_(j.y1), skip_((bands - 1) * kBandStrips * 8) {
    int32_t s = j.y0 >> 3, unit = s / kBandStrips;
    if (bands == 1) {  // every strip from the first
      strip_ = s * 8;
      return;
    }
    int32_t first = unit + (band - unit % bands + bands) % bands;
    strip_ = first == unit ? s * 8 : first * kBandStrips * 8;
  }
  // The next strip's rows ya..yb; false after the last.
  bool next(int32_t& ya, int32_t& yb) {
    if (strip_ > y1_) return false;
    ya = strip_ > y0_ ? strip_ : y0_;
    yb = strip_ + 7 < y1_ ? strip_ + 7 : y1_;
    strip_ += 8;
    if ((strip_ >> 3) % kBandStrips == 0) strip_ += skip_;
    return true;
  }

 private:
  int32_t y0_, y1_, skip_, strip_;
};

// A family's loops for one state: the span of a row and the draw of a band's rows.
struct Kernels {
  Rasterizer::SpanFn span;
  Rasterizer::DrawFn draw;
};

// Entry i of a family with flags `base`: bit 0 blends, bit 1 tests depth, bit
// 2 writes it, bit 3 blends by mixing (only with bit 0; else entry i - 8).
constexpr unsigned kFamilySize = 16;
constexpr unsigned familyFlags(unsigned base, unsigned i) {
  return base | ((i & 1) ? unsigned(kBlend) : 0u) | ((i & 2) ? unsigned(kZTest) : 0u) |
         ((i & 4) ? unsigned(kZWrite) : 0u) | ((i & 9) == 9 ? unsigned(kMix) : 0u);
}
constexpr unsigned familyIndex(unsigned flags) {
  return ((flags & kBlend) ? 1u : 0u) | ((flags & kZTest) ? 2u : 0u) | ((flags & kZWrite) ? 4u : 0u) |
         ((flags & kMix) ? 8u : 0u);
}

// The scalar families: untextured; nearest or bilinear texels, clamped or
// repeated; and the general loop, which decides everything per primitive.
Kernels flatKernels(unsigned i);
Kernels pointClampKernels(unsigned i);
Kernels pointRepeatKernels(unsigned i);
Kernels linearClampKernels(unsigned i);
Kernels linearRepeatKernels(unsigned i);
Kernels generalKernels();

// A sprite of the state's flat colour and depth, without texture, blending or
// depth test, into a 32-bit frame (and depth) buffer of whole 256-byte blocks.
uint64_t fillRect(const Job& j, int band, int bands);

#if defined(__x86_64__)
#define GS_SIMD_SPANS 1
// The AVX2 draws, for untextured states and repeated nearest or bilinear
// texels, without and with depth writes, by the same entries; only for a
// machine that has AVX2. console/gs/CMakeLists.txt lists the families.
Rasterizer::DrawFn simdFlatDraw(unsigned i);
Rasterizer::DrawFn simdFlatDepthWriteDraw(unsigned i);
Rasterizer::DrawFn simdPointDraw(unsigned i);
Rasterizer::DrawFn simdPointDepthWriteDraw(unsigned i);
Rasterizer::DrawFn simdLinearDraw(unsigned i);
Rasterizer::DrawFn simdLinearDepthWriteDraw(unsigned i);

// The AVX2 loops of the states with flags F (SimdSpans.h), each compiled in a
// file of its own: a file of a whole family took minutes.
template <unsigned F>
Rasterizer::DrawFn simdDraw();

// Entry i of the AVX2 family whose states have flags `Base`. Whether depth is
// written comes from `Base` alone: a family's entries i and i | 4 are the same.
template <unsigned Base>
Rasterizer::DrawFn simdFamilyDraw(unsigned i) {
  static const std::array<Rasterizer::DrawFn, kFamilySize> kTable =
      []<unsigned... I>(std::integer_sequence<unsigned, I...>) {
        return std::array<Rasterizer::DrawFn, kFamilySize>{simdDraw<familyFlags(Base, I & ~4u)>()...};
      }(std::make_integer_sequence<unsigned, kFamilySize>());
  return kTable[i];
}
#endif

}  // namespace raster
}  // namespace gs
