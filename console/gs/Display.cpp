#include "console/gs/Display.h"

#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "console/gs/Gs.h"
#include "console/gs/PngEncoder.h"
#include "console/gs/Registers.h"

namespace gs {
namespace {

struct Circuit {
  bool on = false;
  uint32_t fbp = 0, fbw = 0, psm = 0, dbx = 0, dby = 0;
  int32_t dx = 0, dy = 0, magh = 1, magv = 1, dw = 0, dh = 0;
};

Circuit circuit(bool enabled, uint64_t fb, uint64_t d) {
  Circuit c;
  c.on = enabled;
  c.fbp = bits(fb, 0, 9);
  c.fbw = bits(fb, 9, 6);
  c.psm = bits(fb, 15, 5);
  c.dbx = bits(fb, 32, 11);
  c.dby = bits(fb, 43, 11);
  c.dx = int32_t(bits(d, 0, 12));
  c.dy = int32_t(bits(d, 12, 11));
  c.magh = int32_t(bits(d, 23, 4)) + 1;
  c.magv = int32_t(bits(d, 27, 2)) + 1;
  c.dw = int32_t(bits(d, 32, 12)) + 1;
  c.dh = int32_t(bits(d, 44, 11)) + 1;
  return c;
}

// A displayed pixel's colour from its stored bits.
uint32_t displayColor(uint32_t psm, uint32_t v) {
  if (psm == PSMCT16 || psm == PSMCT16S) {
    return ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
           ((v & 0x8000) ? 0x80000000u : 0);
  }
  if (psm == PSMCT24) return v | 0x80000000u;
  return v;
}

// v / 255 for v from 0 to 255 * 255.
inline uint32_t div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Red, green and blue of `top` over `under` at alpha `a` (0 to 255).
inline uint32_t blend(uint32_t top, uint32_t under, uint32_t a) {
  if (a == 255) return top;
  const uint32_t b = 255 - a;
  return div255((top & 255) * a + (under & 255) * b) | div255(((top >> 8) & 255) * a + ((under >> 8) & 255) * b) << 8 |
         div255(((top >> 16) & 255) * a + ((under >> 16) & 255) * b) << 16;
}

// row[i] = top[i] over row[i] at alpha `a` (fixed), or at each top pixel's alpha.
void blendRow(uint32_t* row, const uint32_t* top, int32_t n, bool fixed, uint32_t a) {
  if (fixed && a == 255) {
    std::memcpy(row, top, std::size_t(n) * 4);
    return;
  }
  int32_t i = 0;
#if defined(__SSE2__)
  // Two pixels' channels in 16-bit lanes; the alpha lanes come out as
  // anything, the caller makes every pixel opaque.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
  // top * ta + under * (255 - ta), over 255: v / 255 is exact for v up to 255 * 255.
  auto part = [&](__m128i t, __m128i u, __m128i ta) {
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(t, ta), _mm_mullo_epi16(u, _mm_sub_epi16(full, ta)));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
  };
  // Each pixel's alpha in its four lanes.
  auto alphas = [](__m128i t) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xFF), 0xFF); };
  const __m128i fixedA = _mm_set1_epi16(int16_t(a));
  for (; i + 4 <= n; i += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
    __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i tLo = _mm_unpacklo_epi8(t, zero), tHi = _mm_unpackhi_epi8(t, zero);
    __m128i lo = part(tLo, _mm_unpacklo_epi8(u, zero), fixed ? fixedA : alphas(tLo));
    __m128i hi = part(tHi, _mm_unpackhi_epi8(u, zero), fixed ? fixedA : alphas(tHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) row[i] = blend(top[i], row[i], fixed ? a : top[i] >> 24);
}

// n pixels of `value`, four at a time.
void fillRow(uint32_t* row, int32_t n, uint32_t value) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int32_t(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
#endif
  for (; i < n; ++i) row[i] = value;
}

// Alpha 255 in each of n pixels, four at a time.
void opaqueRow(uint32_t* row, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    __m128i* const at = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), alpha));
  }
#endif
  for (; i < n; ++i) row[i] |= 0xFF000000u;
}

// The output columns [begin, end) a circuit shows on one line, and their colours.
struct CircuitRow {
  int32_t begin = 0, end = 0;
  host::vector<uint32_t> colors;  // by output column
  host::vector<uint32_t> stored;  // the buffer row's pixels, as read
};

// Buffer rows read, kept for the other circuit: the console's flicker filter
// shows each buffer line in two output lines, through both circuits.
class RowCache {
 public:
  void read(const LocalMemory& mem, Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t n,
            uint32_t* out) {
    const Key key{psm, bp, bw, x, y, n};
    for (Entry& e : entries_)
      if (e.key == key) {
        std::memcpy(out, e.pixels.data(), std::size_t(n) * 4);
        return;
      }
    Entry& e = entries_[next_];
    next_ ^= 1;
    mem.readRow(psm, bp, bw, x, y, n, out);
    e.key = key;
    e.pixels.assign(out, out + n);
  }

 private:
  struct Key {
    Psm psm;
    uint32_t bp, bw, x, y, n;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key{PSMCT32, ~0u, 0, 0, 0, 0};
    host::vector<uint32_t> pixels;
  };
  Entry entries_[2];
  int next_ = 0;
};

// Reads the part of buffer line `sy` that output columns x0 + px * stepX show.
void readCircuitRow(RowCache& cache, const LocalMemory& mem, const Circuit& k, CircuitRow& r, uint32_t sy, int32_t x0,
                    int32_t stepX) {
  uint32_t first = uint32_t((x0 + r.begin * stepX - k.dx) / k.magh);
  uint32_t last = uint32_t((x0 + (r.end - 1) * stepX - k.dx) / k.magh);
  uint32_t n = last - first + 1;
  uint32_t* colors = r.colors.data() + r.begin;
  const uint32_t width = uint32_t(r.end - r.begin);
  // One buffer pixel per output column: read in place.
  const bool direct = k.magh == stepX && n == width;
  uint32_t* stored = colors;
  if (!direct) {
    if (r.stored.size() < n) r.stored.resize(n);
    stored = r.stored.data();
  }
  cache.read(mem, Psm(k.psm), k.fbp * 32, k.fbw, (k.dbx + first) & 2047, (k.dby + sy) & 2047, n, stored);
  if (direct) {
    if (k.psm == PSMCT24) {
      for (uint32_t i = 0; i < width; ++i) colors[i] |= 0x80000000u;
    } else if (k.psm != PSMCT32) {
      for (uint32_t i = 0; i < width; ++i) colors[i] = displayColor(k.psm, colors[i]);
    }
    return;
  }
  for (int32_t px = r.begin; px < r.end; ++px) {
    uint32_t sx = uint32_t((x0 + px * stepX - k.dx) / k.magh);
    r.colors[std::size_t(px)] = displayColor(k.psm, r.stored[sx - first]);
  }
}

// The pages of local memory a circuit reads: the buffer pixels from (dbx,
// dby) that its columns and lines show, half the lines in frame mode.
void circuitPages(const Circuit& k, bool frameMode, uint32_t& first, uint32_t& count) {
  uint32_t w = uint32_t((k.dw + k.magh - 1) / k.magh), h = uint32_t((k.dh + k.magv - 1) / k.magv);
  if (frameMode) h = (h + 1) / 2;
  LocalMemory::pageSpan(Psm(k.psm), k.fbp * 32, k.fbw, k.dbx, k.dby, w, h, first, count);
  // The span allows a page after the last pixel's for a buffer that starts
  // inside a page; a displayed buffer starts on one (fbp counts pages), so
  // that page is the next buffer's, which the game draws into meanwhile.
  if (count > 1 && count < kPages && k.psm != PSMT4) --count;
}

}  // namespace

DisplayRegisters displayRegisters(const Gs& gs) {
  return {gs.readPrivileged(PMODE),    gs.readPrivileged(SMODE2),   gs.readPrivileged(DISPFB1),
          gs.readPrivileged(DISPLAY1), gs.readPrivileged(DISPFB2), gs.readPrivileged(DISPLAY2),
          gs.readPrivileged(BGCOLOR)};
}

namespace {

// The circuits and the picture's frame: false when nothing is displayed.
struct Layout {
  Circuit c[2];
  bool frameMode = false;
  int32_t x0 = 1 << 30, x1 = 0, y0 = 1 << 30, y1 = 0, stepX = 1 << 30, stepY = 1 << 30;
  int32_t width = 0, height = 0;
};

bool layout(const DisplayRegisters& r, Layout& l) {
  l.frameMode = (r.smode2 & 3) == 3;  // interlaced, FFMD
  l.c[0] = circuit(r.pmode & 1, r.dispfb1, r.display1);
  l.c[1] = circuit((r.pmode >> 1) & 1, r.dispfb2, r.display2);
  if (!l.c[0].on && !l.c[1].on) return false;
  for (const Circuit& k : l.c) {
    if (!k.on) continue;
    l.x0 = std::min(l.x0, k.dx);
    l.x1 = std::max(l.x1, k.dx + k.dw);
    l.y0 = std::min(l.y0, k.dy);
    l.y1 = std::max(l.y1, k.dy + k.dh);
    l.stepX = std::min(l.stepX, k.magh);
    l.stepY = std::min(l.stepY, k.magv);
  }
  l.width = (l.x1 - l.x0 + l.stepX - 1) / l.stepX;
  l.height = (l.y1 - l.y0 + l.stepY - 1) / l.stepY;
  return l.width > 0 && l.height > 0 && l.width <= 4096 && l.height <= 4096;
}

}  // namespace

bool displayedPages(const DisplayRegisters& registers, uint32_t first[2], uint32_t count[2]) {
  Layout l;
  first[0] = first[1] = count[0] = count[1] = 0;
  if (!layout(registers, l)) return false;
  for (int i = 0; i < 2; ++i)
    if (l.c[i].on) circuitPages(l.c[i], l.frameMode, first[i], count[i]);
  return true;
}

bool readDisplay(const Gs& gs, Picture& out) {
  const DisplayRegisters registers = displayRegisters(gs);
  // Once the drawing queued into the shown buffers is done; drawing into
  // other buffers goes on.
  uint32_t first[2], count[2];
  if (displayedPages(registers, first, count))
    for (int i = 0; i < 2; ++i) gs.settlePages(first[i], count[i]);
  return readDisplay(registers, gs.memoryAsIs(), out);
}

bool readDisplay(const DisplayRegisters& registers, const LocalMemory& mem, Picture& out) {
  Layout l;
  if (!layout(registers, l)) {
    out.width = out.height = 0;
    out.pixels.clear();
    return false;
  }
  const Circuit* c = l.c;
  const bool frameMode = l.frameMode;
  const int32_t x0 = l.x0, y0 = l.y0, stepX = l.stepX, stepY = l.stepY;
  out.width = l.width;
  out.height = l.height;
  // Every pixel is written below.
  out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
  const uint64_t pmode = registers.pmode;
  uint32_t bg = uint32_t(bits(registers.bgcolor, 0, 24));
  bool fixedAlpha = (pmode >> 5) & 1, background = (pmode >> 7) & 1;
  uint32_t alp = bits(pmode, 8, 8);

  RowCache cache;
  CircuitRow rows[2];
  for (CircuitRow& r : rows) r.colors.assign(std::size_t(out.width), 0);
  for (int32_t py = 0; py < out.height; ++py) {
    int32_t line = y0 + py * stepY;
    for (int i = 0; i < 2; ++i) {
      const Circuit& k = c[i];
      CircuitRow& r = rows[i];
      r.begin = r.end = 0;
      if (!k.on || line < k.dy || line >= k.dy + k.dh) continue;
      r.begin = (k.dx - x0 + stepX - 1) / stepX;
      r.end = std::min(out.width, (k.dx + k.dw - x0 + stepX - 1) / stepX);
    }
    // Circuits read in the order their first pixels come.
    int firstRead = rows[1].begin < rows[0].begin ? 1 : 0;
    for (int j = 0; j < 2; ++j) {
      int i = j == 0 ? firstRead : 1 - firstRead;
      if (rows[i].begin >= rows[i].end) continue;
      uint32_t sy = uint32_t((line - c[i].dy) / c[i].magv);
      if (frameMode) sy /= 2;
      readCircuitRow(cache, mem, c[i], rows[i], sy, x0, stepX);
    }
    // Circuit 2 (or the background) under circuit 1.
    uint32_t* row = out.pixels.data() + std::size_t(py) * std::size_t(out.width);
    const CircuitRow& top = rows[0];
    const CircuitRow& under = rows[1];
    const int32_t ub = background ? 0 : under.begin, ue = background ? 0 : under.end;
    const int32_t width = out.width;
    fillRow(row, std::min(ub, width), bg);
    if (ub < ue) std::memcpy(row + ub, under.colors.data() + ub, std::size_t(ue - ub) * 4);
    fillRow(row + std::max(ue, 0), width - std::max(ue, 0), bg);
    if (top.begin < top.end) blendRow(row + top.begin, top.colors.data() + top.begin, top.end - top.begin, fixedAlpha, alp);
    opaqueRow(row, width);
  }
  return true;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
  PngEncoder encoder;
  char message[4096 + 256];
  if (encoder.write(path.c_str(), picture, message, sizeof message)) return true;
  error = message;
  return false;
}

bool readPng(const std::string& path, Picture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": cannot read PNG: " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    error = path + ": PNG too large";
    return false;
  }
  picture.width = int32_t(image.width);
  picture.height = int32_t(image.height);
  picture.pixels.assign(std::size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), png_int_32(image.width * 4),
                             nullptr)) {
    error = path + ": cannot read PNG: " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace gs
