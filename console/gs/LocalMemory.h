// The GS's 4 MB local memory with the console's page, block and column layouts.
#pragma once

#include <cstdint>

namespace gs {

// Pixel storage formats (the PSM field of FRAME, ZBUF, TEX0, BITBLTBUF).
enum Psm : uint32_t {
  PSMCT32 = 0x00,
  PSMCT24 = 0x01,
  PSMCT16 = 0x02,
  PSMCT16S = 0x0A,
  PSMT8 = 0x13,
  PSMT4 = 0x14,
  PSMT8H = 0x1B,
  PSMT4HL = 0x24,
  PSMT4HH = 0x2C,
  PSMZ32 = 0x30,
  PSMZ24 = 0x31,
  PSMZ16 = 0x32,
  PSMZ16S = 0x3A,
};

constexpr uint32_t kLocalMemoryBytes = 4 * 1024 * 1024;
constexpr uint32_t kPageBytes = 8192;
constexpr uint32_t kBlockBytes = 256;
constexpr uint32_t kPages = kLocalMemoryBytes / kPageBytes;

class LocalMemory {
 public:
  LocalMemory();
  ~LocalMemory();
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;

  uint8_t* bytes() { return bytes_; }
  const uint8_t* bytes() const { return bytes_; }

  // The address of pixel (x, y) of a buffer at block `bp` (256-byte units) with
  // width `bw` (64-pixel units): in bytes for 32-, 24- and 16-bit formats and
  // PSMT8, in 4-bit units for PSMT4. PSMT8H and PSMT4HL/HH address the 32-bit
  // word that holds them. Addresses wrap at 4 MB.
  static uint32_t pixelAddress(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y);

  // The pages that pixels (x0, y0) to (x0 + w - 1, y0 + h - 1) of a buffer can
  // touch: `count` pages from page `first` on, wrapping at the end of memory.
  static void pageSpan(Psm psm, uint32_t bp, uint32_t bw, uint32_t x0, uint32_t y0, uint32_t w,
                       uint32_t h, uint32_t& first, uint32_t& count);

  // The pixel's bits as the format stores them: 32, 24, 16, 8 or 4 bits (PSMT8H:
  // bits 24-31 of its word; PSMT4HL: 24-27; PSMT4HH: 28-31).
  uint32_t readPixel(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) const;
  // Writes only the format's bits of the pixel.
  void writePixel(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t value);
  // readPixel and writePixel of pixels x to x + n - 1 of row y, in that order
  // (x wraps at 2048).
  void readRow(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t n, uint32_t* out) const;
  void writeRow(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t n, const uint32_t* values);

  // A counter per 8 KB page that every write into the page bumps, for caches.
  uint32_t pageVersion(uint32_t page) const { return versions_[page % kPages]; }
  void touchPage(uint32_t page) {
    ++versions_[page % kPages];
    ++touches_;
  }
  // Bumped with every page counter: no page changed while it stands still.
  uint64_t touches() const { return touches_; }

 private:
  uint8_t* bytes_;
  uint32_t versions_[kPages] = {};
  uint64_t touches_ = 0;
};

}  // namespace gs
