// Sprites of one flat colour without texture, blending or depth test: whole
// 8x8 blocks of the frame (and depth) buffer are filled as runs of one word,
// the pixels of the blocks at the edges one by one.
#include "console/gs/RasterJob.h"

#include <algorithm>
#include <cstring>

namespace gs::raster {

namespace {

constexpr uint32_t kBlockBytes = 256;

inline void storeWord(uint8_t* mem, uint32_t address, uint32_t value) { std::memcpy(mem + address, &value, 4); }

// The block of pixel (x, y), both multiples of 8.
inline uint32_t blockAt(const BufferAddress& b, int32_t x, int32_t y) {
  return BufferAddress::at(b.rowBase(y), b.row(y), x) & ~(kBlockBytes - 1);
}

}  // namespace

uint64_t fillRect(const Job& j, int band, int bands) {
  const int32_t x0 = std::max(j.sx0, j.rx0), x1 = std::min(j.sx1, j.rx1);
  if (x0 > x1) return 0;
  const Gradients& g = j.gr;
  const uint32_t colour = planeValue(g.r.origin, 255) | planeValue(g.g.origin, 255) << 8 |
                          planeValue(g.b.origin, 255) << 16 | planeValue(g.a.origin, 255) << 24;
  const bool zWrite = j.zWriteAllowed, z24 = j.zPsm == PSMZ24;
  const uint32_t depth = planeValue(g.z.origin, j.zMax);
  uint8_t* const mem = j.mem;

  auto pixels = [&](int32_t y, int32_t xa, int32_t xb) {
    const uint16_t *fRow = j.fb.row(y), *zRow = j.zb.row(y);
    const uint32_t fBase = j.fb.rowBase(y), zBase = j.zb.rowBase(y);
    for (int32_t x = xa; x <= xb; ++x) {
      storeWord(mem, BufferAddress::at(fBase, fRow, x), colour);
      if (!zWrite) continue;
      uint32_t za = BufferAddress::at(zBase, zRow, x), old;
      std::memcpy(&old, mem + za, 4);
      storeWord(mem, za, z24 ? (old & 0xFF000000u) | depth : depth);
    }
  };
  uint32_t colours[kBlockBytes / 4], depths[kBlockBytes / 4];
  std::fill_n(colours, kBlockBytes / 4, colour);
  std::fill_n(depths, kBlockBytes / 4, depth);
  // A Z24 block keeps the top byte of each word.
  using Lanes = uint32_t __attribute__((vector_size(16)));
  const Lanes top = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}, low = {depth, depth, depth, depth};
  auto keepTop = [&](uint32_t address, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 16) {
      Lanes w;
      std::memcpy(&w, mem + address + i, 16);
      w = (w & top) | low;
      std::memcpy(mem + address + i, &w, 16);
    }
  };

  // The rows ya..yb (one strip's) of columns xa..xb.
  auto strip = [&](int32_t ya, int32_t yb, int32_t xa, int32_t xb) {
    if (xa > xb) return;
    // Blocks bx0 .. bx1 - 1 lie wholly inside a strip of eight whole rows.
    const int32_t bx0 = (xa + 7) >> 3, bx1 = (xb + 1) >> 3;
    if ((ya & 7) != 0 || yb != ya + 7 || bx0 >= bx1) {
      for (int32_t y = ya; y <= yb; ++y) pixels(y, xa, xb);
      return;
    }
    for (int32_t y = ya; y <= yb; ++y) {
      if (xa < bx0 * 8) pixels(y, xa, bx0 * 8 - 1);
      if (bx1 * 8 <= xb) pixels(y, bx1 * 8, xb);
    }
    for (int32_t bx = bx0; bx < bx1; ++bx) {
      std::memcpy(mem + blockAt(j.fb, bx * 8, ya), colours, kBlockBytes);
      if (!zWrite) continue;
      if (z24) keepTop(blockAt(j.zb, bx * 8, ya), kBlockBytes);
      else std::memcpy(mem + blockAt(j.zb, bx * 8, ya), depths, kBlockBytes);
    }
  };

  // Pages wholly covered, when one band draws every row: each is one run of
  // memory, in the order the memory lies.
  const int32_t ph = int32_t(j.fb.pageHeight);
  int32_t px0 = (x0 + 63) >> 6, px1 = (x1 + 1) >> 6, py0 = (j.y0 + ph - 1) / ph, py1 = (j.y1 + 1) / ph;
  if (bands > 1 || int32_t(j.zb.pageHeight) != ph || px0 >= px1 || py0 >= py1) px0 = px1 = py0 = py1 = 0;
  for (int32_t py = py0; py < py1; ++py)
    for (int32_t px = px0; px < px1; ++px) {
      for (uint32_t i = 0; i < kPageBytes; i += kBlockBytes)
        std::memcpy(mem + ((j.fb.rowBase(py * ph) + uint32_t(px) * kPageBytes + i) & (kLocalMemoryBytes - 1)),
                    colours, kBlockBytes);
      if (!zWrite) continue;
      uint32_t page = (j.zb.rowBase(py * ph) + uint32_t(px) * kPageBytes) & (kLocalMemoryBytes - 1);
      if (z24) {
        keepTop(page, kPageBytes);
      } else {
        for (uint32_t i = 0; i < kPageBytes; i += kBlockBytes) std::memcpy(mem + page + i, depths, kBlockBytes);
      }
    }

  uint64_t drawn = 0;
  BandStrips strips(j, band, bands);
  int32_t ya, yb;
  while (strips.next(ya, yb)) {
    drawn += uint64_t(x1 - x0 + 1) * uint64_t(yb - ya + 1);
    if (ya >= py0 * ph && yb < py1 * ph) {
      strip(ya, yb, x0, px0 * 64 - 1);
      strip(ya, yb, px1 * 64, x1);
    } else {
      strip(ya, yb, x0, x1);
    }
  }
  return drawn;
}

}  // namespace gs::raster
