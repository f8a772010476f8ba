#include "console/gs/LocalMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "console/ee/Console.h"

namespace gs {
namespace {

// Block numbers inside a page, indexed [block row][block column].
constexpr uint8_t kBlocks32[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21},
    {2, 3, 6, 7, 18, 19, 22, 23},
    {8, 9, 12, 13, 24, 25, 28, 29},
    {10, 11, 14, 15, 26, 27, 30, 31},
};
constexpr uint8_t kBlocks16[8][4] = {
    {0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31},
};
constexpr uint8_t kBlocks16S[8][4] = {
    {0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26}, {9, 11, 25, 27},
    {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31},
};
// The depth formats number their blocks from the other end of the page.
constexpr uint32_t kDepthBlockFlip = 24;

constexpr uint32_t kBlockMask = kLocalMemoryBytes / kBlockBytes - 1;

// Word (0..15) of a PSMCT32 column (8x2 pixels) holding pixel (x, y).
inline uint32_t columnWord32(uint32_t x, uint32_t y) { return (x >> 1) * 4 + y * 2 + (x & 1); }

uint32_t address32(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, bool depth) {
  x &= 2047;
  y &= 2047;
  uint32_t page = (y >> 5) * bw + (x >> 6);
  uint32_t block = kBlocks32[(y >> 3) & 3][(x >> 3) & 7];
  if (depth) block ^= kDepthBlockFlip;
  uint32_t blockAddress = (bp + page * 32 + block) & kBlockMask;
  uint32_t column = (y >> 1) & 3;
  return blockAddress * kBlockBytes + column * 64 + columnWord32(x & 7, y & 1) * 4;
}

uint32_t address16(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, const uint8_t (&blocks)[8][4],
                   bool depth) {
  x &= 2047;
  y &= 2047;
  uint32_t page = (y >> 6) * bw + (x >> 6);
  uint32_t block = blocks[(y >> 3) & 7][(x >> 4) & 3];
  if (depth) block ^= kDepthBlockFlip;
  uint32_t blockAddress = (bp + page * 32 + block) & kBlockMask;
  uint32_t column = (y >> 1) & 3;
  // Pixels x and x + 8 of a column row share the 32-bit word of PSMCT32 pixel x.
  uint32_t half = columnWord32(x & 7, y & 1) * 2 + ((x >> 3) & 1);
  return blockAddress * kBlockBytes + column * 64 + half * 2;
}

uint32_t address8(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
  x &= 2047;
  y &= 2047;
  uint32_t page = (y >> 6) * (bw >> 1) + (x >> 7);
  uint32_t block = kBlocks32[(y >> 4) & 3][(x >> 4) & 7];
  uint32_t blockAddress = (bp + page * 32 + block) & kBlockMask;
  uint32_t column = (y >> 2) & 3;
  uint32_t row = y & 3;
  // Rows 2 and 3 of a column are shifted by four words against rows 0 and 1;
  // odd columns the other way round.
  uint32_t shift = (((row >> 1) ^ (column & 1)) & 1) * 4;
  uint32_t wx = ((x & 7) + shift) & 7;
  uint32_t word = columnWord32(wx, row & 1);
  uint32_t byte = ((x >> 3) & 1) * 2 + ((row >> 1) & 1);
  return blockAddress * kBlockBytes + column * 64 + word * 4 + byte;
}

// In 4-bit units.
uint32_t address4(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
  x &= 2047;
  y &= 2047;
  uint32_t page = (y >> 7) * (bw >> 1) + (x >> 7);
  uint32_t block = kBlocks16[(y >> 4) & 7][(x >> 5) & 3];
  uint32_t blockAddress = (bp + page * 32 + block) & kBlockMask;
  uint32_t column = (y >> 2) & 3;
  uint32_t row = y & 3;
  uint32_t shift = (((row >> 1) ^ (column & 1)) & 1) * 4;
  uint32_t hx = ((x & 7) + shift) & 7;
  // The 16-bit unit as a PSMCT16 column places pixel hx (+8 for x's bit 4).
  uint32_t half = columnWord32(hx, row & 1) * 2 + ((x >> 4) & 1);
  uint32_t nibble = ((x >> 3) & 1) * 2 + ((row >> 1) & 1);
  return (blockAddress * kBlockBytes + column * 64) * 2 + half * 4 + nibble;
}

}  // namespace

LocalMemory::LocalMemory() {
  bytes_ = static_cast<uint8_t*>(std::aligned_alloc(64, kLocalMemoryBytes));
  if (!bytes_) ee::fatalHostError("no host memory for the GS local memory");
  std::memset(bytes_, 0, kLocalMemoryBytes);
}

LocalMemory::~LocalMemory() { std::free(bytes_); }

namespace {

// Offsets inside a page (in address units) of each pixel of a page, per layout,
// from the address functions above: a pixel's address is then a page step from
// the base and a table read.
struct PageLayouts {
  uint16_t ct32[32 * 64], z32[32 * 64], ct16[64 * 64], ct16s[64 * 64], z16[64 * 64], z16s[64 * 64];
  uint16_t t8[64 * 128], t4[128 * 128];

  PageLayouts() {
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        ct32[y * 64 + x] = uint16_t(address32(0, 1, x, y, false));
        z32[y * 64 + x] = uint16_t(address32(0, 1, x, y, true));
      }
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        ct16[y * 64 + x] = uint16_t(address16(0, 1, x, y, kBlocks16, false));
        ct16s[y * 64 + x] = uint16_t(address16(0, 1, x, y, kBlocks16S, false));
        z16[y * 64 + x] = uint16_t(address16(0, 1, x, y, kBlocks16, true));
        z16s[y * 64 + x] = uint16_t(address16(0, 1, x, y, kBlocks16S, true));
      }
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 128; ++x) t8[y * 128 + x] = uint16_t(address8(0, 2, x, y));
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 128; ++x) t4[y * 128 + x] = uint16_t(address4(0, 2, x, y));
  }
};

const PageLayouts& layouts() {
  static const PageLayouts l;
  return l;
}

// The addresses of one row's pixels: the row of a page's table, the address
// of the row's first page and the step to the next page along the row.
struct RowLayout {
  const uint16_t* row;
  uint32_t base, step, columnShift, columnMask, wrap;

  uint32_t at(uint32_t x) const {
    x &= 2047;
    return (base + (x >> columnShift) * step + row[x & columnMask]) & wrap;
  }
};

RowLayout rowLayout(Psm psm, uint32_t bp, uint32_t bw, uint32_t y) {
  const PageLayouts& l = layouts();
  y &= 2047;
  // Pages of 64 x 32 (32-bit) or 64 x 64 (16-bit) pixels.
  auto table = [&](const uint16_t* t, uint32_t pageShift) {
    return RowLayout{t + (y & ((1u << pageShift) - 1)) * 64, bp * kBlockBytes + (y >> pageShift) * bw * kPageBytes,
                     kPageBytes, 6, 63, kLocalMemoryBytes - 1};
  };
  switch (psm) {
    case PSMCT32:
    case PSMCT24:
    case PSMT8H:
    case PSMT4HL:
    case PSMT4HH:
      return table(l.ct32, 5);
    case PSMZ32:
    case PSMZ24:
      return table(l.z32, 5);
    case PSMCT16:
      return table(l.ct16, 6);
    case PSMCT16S:
      return table(l.ct16s, 6);
    case PSMZ16:
      return table(l.z16, 6);
    case PSMZ16S:
      return table(l.z16s, 6);
    case PSMT8:
      return RowLayout{l.t8 + (y & 63) * 128, bp * kBlockBytes + (y >> 6) * (bw >> 1) * kPageBytes, kPageBytes, 7,
                       127, kLocalMemoryBytes - 1};
    case PSMT4:  // in 4-bit units
      return RowLayout{l.t4 + (y & 127) * 128, (bp * kBlockBytes + (y >> 7) * (bw >> 1) * kPageBytes) * 2,
                       kPageBytes * 2, 7, 127, 2 * kLocalMemoryBytes - 1};
  }
  ee::fatalHostError("GS local memory: unknown pixel storage format 0x%02X", static_cast<unsigned>(psm));
}

// Calls f with the format as a constant, so that a loop over pixels picks its
// load or store once.
template <typename F>
void withFormat(Psm psm, F f) {
  switch (psm) {
    case PSMCT32: return f(std::integral_constant<Psm, PSMCT32>());
    case PSMCT24: return f(std::integral_constant<Psm, PSMCT24>());
    case PSMCT16: return f(std::integral_constant<Psm, PSMCT16>());
    case PSMCT16S: return f(std::integral_constant<Psm, PSMCT16S>());
    case PSMT8: return f(std::integral_constant<Psm, PSMT8>());
    case PSMT4: return f(std::integral_constant<Psm, PSMT4>());
    case PSMT8H: return f(std::integral_constant<Psm, PSMT8H>());
    case PSMT4HL: return f(std::integral_constant<Psm, PSMT4HL>());
    case PSMT4HH: return f(std::integral_constant<Psm, PSMT4HH>());
    case PSMZ32: return f(std::integral_constant<Psm, PSMZ32>());
    case PSMZ24: return f(std::integral_constant<Psm, PSMZ24>());
    case PSMZ16: return f(std::integral_constant<Psm, PSMZ16>());
    case PSMZ16S: return f(std::integral_constant<Psm, PSMZ16S>());
  }
  ee::fatalHostError("GS local memory: unknown pixel storage format 0x%02X", static_cast<unsigned>(psm));
}

// The format's bits of the pixel at address `a` (as pixelAddress gives it).
inline uint32_t load(const uint8_t* bytes, Psm psm, uint32_t a) {
  switch (psm) {
    case PSMCT32:
    case PSMZ32: {
      uint32_t v;
      std::memcpy(&v, bytes + a, 4);
      return v;
    }
    case PSMCT24:
    case PSMZ24:
      return bytes[a] | bytes[a + 1] << 8 | bytes[a + 2] << 16;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
      return bytes[a] | bytes[a + 1] << 8;
    case PSMT8:
      return bytes[a];
    case PSMT8H:
      return bytes[a + 3];
    case PSMT4:
      return (bytes[a >> 1] >> ((a & 1) * 4)) & 0xF;
    case PSMT4HL:
      return bytes[a + 3] & 0xF;
    case PSMT4HH:
      return bytes[a + 3] >> 4;
  }
  return 0;
}

inline void store(uint8_t* bytes, Psm psm, uint32_t a, uint32_t value) {
  switch (psm) {
    case PSMCT32:
    case PSMZ32:
      std::memcpy(bytes + a, &value, 4);
      return;
    case PSMCT24:
    case PSMZ24:
      bytes[a] = static_cast<uint8_t>(value);
      bytes[a + 1] = static_cast<uint8_t>(value >> 8);
      bytes[a + 2] = static_cast<uint8_t>(value >> 16);
      return;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
      bytes[a] = static_cast<uint8_t>(value);
      bytes[a + 1] = static_cast<uint8_t>(value >> 8);
      return;
    case PSMT8:
      bytes[a] = static_cast<uint8_t>(value);
      return;
    case PSMT8H:
      bytes[a + 3] = static_cast<uint8_t>(value);
      return;
    case PSMT4: {
      uint8_t& b = bytes[a >> 1];
      if (a & 1)
        b = static_cast<uint8_t>((b & 0x0F) | (value & 0xF) << 4);
      else
        b = static_cast<uint8_t>((b & 0xF0) | (value & 0xF));
      return;
    }
    case PSMT4HL:
      bytes[a + 3] = static_cast<uint8_t>((bytes[a + 3] & 0xF0) | (value & 0xF));
      return;
    case PSMT4HH:
      bytes[a + 3] = static_cast<uint8_t>((bytes[a + 3] & 0x0F) | (value & 0xF) << 4);
      return;
  }
}

// The page a pixel's address falls in.
inline uint32_t pageOf(Psm psm, uint32_t a) { return (psm == PSMT4 ? a >> 1 : a) / kPageBytes; }

}  // namespace

uint32_t LocalMemory::pixelAddress(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
  return rowLayout(psm, bp, bw, y).at(x);
}

void LocalMemory::pageSpan(Psm psm, uint32_t bp, uint32_t bw, uint32_t x0, uint32_t y0, uint32_t w,
                           uint32_t h, uint32_t& first, uint32_t& count) {
  if (w == 0 || h == 0) {
    first = count = 0;
    return;
  }
  if (x0 + w > 2048 || y0 + h > 2048) {  // coordinates wrap: anywhere
    first = 0;
    count = kPages;
    return;
  }
  // Pages follow each other in raster order, so the first and last pixels
  // bound them; the last pixel's block need not be its page's last block, and
  // a buffer need not start on a page.
  uint32_t unit = psm == PSMT4 ? kPageBytes * 2 : kPageBytes;
  first = pixelAddress(psm, bp, bw, x0, y0) / unit;
  uint32_t last = pixelAddress(psm, bp, bw, x0 + w - 1, y0 + h - 1) / unit;
  count = (last + kPages - first) % kPages + 2;
  if (count > kPages) count = kPages;
}

uint32_t LocalMemory::readPixel(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) const {
  return load(bytes_, psm, pixelAddress(psm, bp, bw, x, y));
}

void LocalMemory::writePixel(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t value) {
  uint32_t a = pixelAddress(psm, bp, bw, x, y);
  ++versions_[pageOf(psm, a)];
  ++touches_;
  store(bytes_, psm, a, value);
}

void LocalMemory::readRow(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t n,
                          uint32_t* out) const {
  const RowLayout l = rowLayout(psm, bp, bw, y);
  if (psm == PSMCT32 || psm == PSMZ32 || psm == PSMCT24 || psm == PSMZ24) {
    // 24-bit formats are the low bytes of the 32-bit words.
    const uint32_t mask = psm == PSMCT24 || psm == PSMZ24 ? 0xFFFFFFu : ~0u;
    // A page at a time: its pixels at the table's offsets from the page's address.
    while (n > 0) {
      const uint32_t column = x & 2047, inPage = column & l.columnMask;
      uint32_t m = std::min(n, l.columnMask + 1 - inPage);
      const uint32_t page = (l.base + (column >> l.columnShift) * l.step) & l.wrap;
      if (page + kPageBytes > kLocalMemoryBytes) m = 1;  // the page wraps: one pixel at a time
      // Eight pixels from a multiple of eight share a 64-byte column line:
      // pixels 2k and 2k + 1 are the qword 16 * k bytes after pixel 0's.
      uint32_t i = 0;
      for (; i < m && ((inPage + i) & 7) != 0; ++i)
        out[i] = load(bytes_, PSMCT32, (page + l.row[inPage + i]) & l.wrap) & mask;
      for (; i + 8 <= m; i += 8) {
        const uint8_t* const line = bytes_ + page + l.row[inPage + i];
        std::memcpy(out + i, line, 8);
        std::memcpy(out + i + 2, line + 16, 8);
        std::memcpy(out + i + 4, line + 32, 8);
        std::memcpy(out + i + 6, line + 48, 8);
        if (mask != ~0u)
          for (uint32_t k = i; k < i + 8; ++k) out[k] &= mask;
      }
      for (; i < m; ++i) out[i] = load(bytes_, PSMCT32, (page + l.row[inPage + i]) & l.wrap) & mask;
      x += m;
      out += m;
      n -= m;
    }
    return;
  }
  withFormat(psm, [&](auto format) {
    for (uint32_t i = 0; i < n; ++i) out[i] = load(bytes_, format, l.at(x + i));
  });
}

void LocalMemory::writeRow(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t n,
                           const uint32_t* values) {
  const RowLayout l = rowLayout(psm, bp, bw, y);
  withFormat(psm, [&](auto format) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t a = l.at(x + i);
      ++versions_[pageOf(format, a)];
      store(bytes_, format, a, values[i]);
    }
  });
  touches_ += n;
}

}  // namespace gs
