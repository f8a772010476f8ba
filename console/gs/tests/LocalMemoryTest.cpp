#include "console/gs/LocalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace gs {
namespace {

struct AddressCase {
  Psm psm;
  uint32_t bp, bw, x, y;
  uint32_t address;
};

// Positions taken from the documented layouts: PSMCT32 blocks of 8x8 in a page of
// 8x4 blocks numbered 0 1 4 5 16 17 20 21 / 2 3 6 7 ..., columns of 8x2 pixels
// with words 0 1 4 5 8 9 12 13 / 2 3 6 7 10 11 14 15; PSMCT16 blocks of 16x8 in
// a page of 4x8 blocks numbered 0 2 8 10 / 1 3 9 11 / 4 6 12 14 / ..., PSMCT16S
// 0 2 16 18 / 1 3 17 19 / 8 10 24 26 / ...; the depth formats count blocks
// from 24 down; PSMT8 16x16 blocks in the PSMCT32 order, PSMT4 32x16 blocks in
// the PSMCT16 order.
const AddressCase kAddressCases[] = {
    {PSMCT32, 0, 1, 0, 0, 0},
    {PSMCT32, 0, 1, 1, 0, 4},
    {PSMCT32, 0, 1, 2, 0, 16},
    {PSMCT32, 0, 1, 0, 1, 8},
    {PSMCT32, 0, 1, 7, 1, 60},
    {PSMCT32, 0, 1, 0, 2, 64},      // column 1
    {PSMCT32, 0, 1, 0, 6, 192},     // column 3
    {PSMCT32, 0, 1, 8, 0, 256},     // block 1
    {PSMCT32, 0, 1, 0, 8, 512},     // block 2
    {PSMCT32, 0, 1, 16, 0, 1024},   // block 4
    {PSMCT32, 0, 1, 32, 0, 4096},   // block 16
    {PSMCT32, 0, 1, 56, 24, 7936},  // block 31
    {PSMCT32, 0, 2, 64, 0, 8192},   // next page across
    {PSMCT32, 0, 2, 0, 32, 16384},  // next page row
    {PSMCT32, 5, 1, 0, 0, 1280},    // base pointer in blocks
    {PSMCT32, 0, 1, 2048 + 1, 0, 4},  // coordinates wrap at 2048
    {PSMCT32, 16383, 1, 8, 0, 0},     // the block after the last is the first
    {PSMCT32, 33, 3, 130, 33, (33 + 32 * 5) * 256 + 16 + 8},  // page 5 of a buffer off a page
    {PSMCT24, 0, 1, 8, 0, 256},
    {PSMT8H, 0, 1, 1, 0, 4},
    {PSMZ32, 0, 1, 0, 0, 24 * 256},
    {PSMZ32, 0, 1, 32, 0, 8 * 256},
    {PSMZ24, 0, 1, 8, 8, 27 * 256},
    {PSMCT16, 0, 1, 1, 0, 4},
    {PSMCT16, 0, 1, 8, 0, 2},
    {PSMCT16, 0, 1, 9, 1, 14},
    {PSMCT16, 0, 1, 0, 2, 64},
    {PSMCT16, 0, 1, 16, 0, 512},    // block 2
    {PSMCT16, 0, 1, 0, 8, 256},     // block 1
    {PSMCT16, 0, 1, 0, 32, 4096},   // block 16
    {PSMCT16, 0, 1, 0, 64, 8192},   // next page row
    {PSMCT16, 0, 2, 64, 0, 8192},   // next page across
    {PSMCT16S, 0, 1, 32, 0, 4096},  // block 16
    {PSMCT16S, 0, 1, 0, 16, 2048},  // block 8
    {PSMCT16S, 0, 1, 0, 32, 1024},  // block 4
    {PSMZ16, 0, 1, 0, 0, 24 * 256},
    {PSMZ16S, 0, 1, 32, 0, 8 * 256},
    {PSMT8, 0, 2, 0, 0, 0},
    {PSMT8, 0, 2, 1, 0, 4},
    {PSMT8, 0, 2, 2, 0, 16},
    {PSMT8, 0, 2, 8, 0, 2},
    {PSMT8, 0, 2, 0, 1, 8},
    {PSMT8, 0, 2, 0, 2, 33},
    {PSMT8, 0, 2, 4, 2, 1},
    {PSMT8, 0, 2, 0, 4, 96},        // odd column: rows 0 and 1 shifted
    {PSMT8, 0, 2, 4, 6, 97},
    {PSMT8, 0, 2, 16, 0, 256},      // block 1
    {PSMT8, 0, 2, 0, 16, 512},      // block 2
    {PSMT8, 0, 4, 128, 0, 8192},    // next page across
    {PSMT8, 0, 2, 0, 64, 8192},
    {PSMT4, 0, 2, 0, 0, 0},         // in 4-bit units from here on
    {PSMT4, 0, 2, 1, 0, 8},
    {PSMT4, 0, 2, 8, 0, 2},
    {PSMT4, 0, 2, 16, 0, 4},
    {PSMT4, 0, 2, 24, 0, 6},
    {PSMT4, 0, 2, 0, 1, 16},
    {PSMT4, 0, 2, 0, 2, 65},
    {PSMT4, 0, 2, 4, 2, 1},
    {PSMT4, 0, 2, 0, 4, 128 + 64},
    {PSMT4, 0, 2, 32, 0, 1024},     // block 2
    {PSMT4, 0, 2, 0, 16, 512},      // block 1
    {PSMT4, 0, 2, 0, 128, 16384},   // next page row
    {PSMT4, 0, 4, 128, 0, 16384},   // next page across
    {PSMT4, 16383, 2, 32, 0, 512},  // wraps at the end of memory
};

TEST(LocalMemory, PixelAddressFollowsTheDocumentedLayouts) {
  for (const AddressCase& c : kAddressCases) {
    EXPECT_EQ(LocalMemory::pixelAddress(c.psm, c.bp, c.bw, c.x, c.y), c.address)
        << "psm 0x" << std::hex << c.psm << std::dec << " bp " << c.bp << " bw " << c.bw << " at ("
        << c.x << ", " << c.y << ")";
  }
}

TEST(LocalMemory, EveryFormatMapsAPageOntoItsBytesOnce) {
  struct Format {
    Psm psm;
    uint32_t width, height, unit;  // page size in pixels; address units per pixel
  };
  const Format formats[] = {{PSMCT32, 64, 32, 4}, {PSMZ32, 64, 32, 4},  {PSMCT16, 64, 64, 2},
                            {PSMCT16S, 64, 64, 2}, {PSMZ16, 64, 64, 2}, {PSMZ16S, 64, 64, 2},
                            {PSMT8, 128, 64, 1},  {PSMT4, 128, 128, 1}};
  for (const Format& f : formats) {
    uint32_t units = f.width * f.height;
    uint32_t pageStart = f.psm == PSMT4 ? 2 * kPageBytes : kPageBytes;  // bp 32 is page 1
    std::vector<int> seen(units, 0);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        uint32_t a = LocalMemory::pixelAddress(f.psm, 32, f.width / 64, x, y) - pageStart;
        ASSERT_EQ(a % f.unit, 0u);
        ASSERT_LT(a / f.unit, units) << "psm 0x" << std::hex << f.psm;
        ++seen[a / f.unit];
      }
    for (uint32_t i = 0; i < units; ++i) ASSERT_EQ(seen[i], 1) << "psm 0x" << std::hex << f.psm;
  }
}

uint32_t pattern(uint32_t x, uint32_t y) { return (x * 2654435761u) ^ (y * 40503u) ^ (x << 20); }

TEST(LocalMemory, Psmct32ReadAsPsmt8GivesTheDocumentedBytes) {
  auto mem = std::make_unique<LocalMemory>();
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) mem->writePixel(PSMCT32, 0, 1, x, y, pattern(x, y));
  // PSMT8 pixel (x, y) -> byte b of PSMCT32 pixel (X, Y): a PSMT8 column row r
  // takes byte ((x >> 3) & 1) * 2 + (r >> 1) of PSMCT32 row 2c + (r & 1), with
  // rows 2 and 3 (rows 0 and 1 in odd columns) four pixels along.
  struct Case {
    uint32_t x, y, X, Y, b;
  } const cases[] = {
      {0, 0, 0, 0, 0},  {1, 0, 1, 0, 0},  {8, 0, 0, 0, 2},  {15, 0, 7, 0, 2}, {0, 1, 0, 1, 0},
      {0, 2, 4, 0, 1},  {4, 2, 0, 0, 1},  {8, 3, 4, 1, 3},  {0, 4, 4, 2, 0},  {0, 6, 0, 2, 1},
      {16, 0, 8, 0, 0}, {0, 16, 0, 8, 0}, {127, 63, 63, 31, 3}, {100, 13, 48, 7, 0},
  };
  for (const Case& c : cases) {
    uint32_t expected = (pattern(c.X, c.Y) >> (8 * c.b)) & 0xFF;
    EXPECT_EQ(mem->readPixel(PSMT8, 0, 2, c.x, c.y), expected) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(LocalMemory, Psmct32ReadAsPsmt4GivesTheDocumentedNibbles) {
  auto mem = std::make_unique<LocalMemory>();
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) mem->writePixel(PSMCT32, 0, 1, x, y, pattern(x, y));
  struct Case {
    uint32_t x, y, X, Y, shift;
  } const cases[] = {
      {0, 0, 0, 0, 0},   {1, 0, 1, 0, 0},  {8, 0, 0, 0, 8},  {16, 0, 0, 0, 16}, {24, 0, 0, 0, 24},
      {0, 1, 0, 1, 0},   {0, 2, 4, 0, 4},  {0, 4, 4, 2, 0},  {32, 0, 0, 8, 0},  {0, 16, 8, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t expected = (pattern(c.X, c.Y) >> c.shift) & 0xF;
    EXPECT_EQ(mem->readPixel(PSMT4, 0, 2, c.x, c.y), expected) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(LocalMemory, PartialFormatsWriteOnlyTheirBits) {
  auto mem = std::make_unique<LocalMemory>();
  struct Case {
    Psm psm;
    uint32_t value, word, read;
  } const cases[] = {
      {PSMCT24, 0xAABBCCDD, 0x11BBCCDD, 0xBBCCDD}, {PSMZ24, 0x00123456, 0x11123456, 0x123456},
      {PSMT8H, 0xFFFFFF5A, 0x5A223344, 0x5A},      {PSMT4HL, 0xF7, 0x17223344, 0x7},
      {PSMT4HH, 0xF7, 0x71223344, 0x7},
  };
  for (const Case& c : cases) {
    Psm whole = c.psm == PSMZ24 ? PSMZ32 : PSMCT32;
    mem->writePixel(whole, 0, 1, 3, 3, 0x11223344);
    mem->writePixel(c.psm, 0, 1, 3, 3, c.value);
    EXPECT_EQ(mem->readPixel(whole, 0, 1, 3, 3), c.word) << std::hex << c.psm;
    EXPECT_EQ(mem->readPixel(c.psm, 0, 1, 3, 3), c.read) << std::hex << c.psm;
  }
  // Neighbouring 4-bit pixels share a byte.
  mem->writePixel(PSMT4, 0, 2, 0, 0, 0x3);
  mem->writePixel(PSMT4, 0, 2, 0, 2, 0xC);
  EXPECT_EQ(mem->bytes()[0x20] >> 4, 0xC);
  EXPECT_EQ(mem->bytes()[0] & 0xF, 0x3);
  EXPECT_EQ(mem->readPixel(PSMT4, 0, 2, 0, 0), 0x3u);
  EXPECT_EQ(mem->readPixel(PSMT4, 0, 2, 0, 2), 0xCu);
}

TEST(LocalMemory, WritesBumpTheirPageVersion) {
  auto mem = std::make_unique<LocalMemory>();
  uint32_t before0 = mem->pageVersion(0), before3 = mem->pageVersion(3), before1 = mem->pageVersion(1);
  mem->writePixel(PSMCT32, 0, 4, 190, 5, 1);  // page 2 of a 4-page-wide buffer... 190 / 64 = 2
  mem->writePixel(PSMCT32, 3 * 32, 1, 0, 0, 1);
  EXPECT_EQ(mem->pageVersion(0), before0);
  EXPECT_EQ(mem->pageVersion(1), before1);
  EXPECT_EQ(mem->pageVersion(3), before3 + 1);
  EXPECT_EQ(mem->pageVersion(2), 1u);
  mem->writePixel(PSMT4, 0, 2, 0, 128, 1);  // 4-bit page row 1 of a 1-page-wide buffer
  EXPECT_EQ(mem->pageVersion(1), before1 + 1);
}


// A row read or written at once is the row of readPixel and writePixel: the
// same bytes, the same page versions, wrapping at x = 2048 and at the end of
// memory.
TEST(LocalMemory, RowsAreTheirPixelsInOrder) {
  struct Case {
    Psm psm;
    uint32_t bp, bw, x, y, n;
  } const cases[] = {
      {PSMCT32, 0, 10, 0, 3, 640},     {PSMCT24, 64, 2, 30, 40, 90},   {PSMCT16, 0, 4, 60, 70, 200},
      {PSMCT16S, 32, 4, 1, 63, 130},   {PSMT8, 96, 4, 100, 65, 156},   {PSMT4, 32, 2, 5, 127, 250},
      {PSMT8H, 0, 1, 2000, 7, 100},    {PSMT4HL, 0, 1, 3, 9, 64},      {PSMT4HH, 0, 1, 3, 9, 64},
      {PSMZ32, 16352, 2, 0, 0, 128},   {PSMZ24, 0, 1, 2040, 31, 20},   {PSMZ16, 0, 2, 0, 100, 128},
      {PSMZ16S, 160, 2, 64, 3, 64},    {PSMCT32, 16380, 2, 2030, 5, 40},  // from mid-page, past x 2048 and 4 MB
      {PSMCT32, 32, 3, 13, 37, 170},   {PSMZ32, 0, 2, 5, 6, 11},       {PSMCT24, 0, 2, 62, 1, 9},  // odd starts and ends
  };
  auto byRow = std::make_unique<LocalMemory>(), byPixel = std::make_unique<LocalMemory>();
  for (const Case& c : cases) {
    std::vector<uint32_t> values(c.n), got(c.n);
    for (uint32_t i = 0; i < c.n; ++i) values[i] = pattern(i, c.y) ^ c.psm;
    byRow->writeRow(c.psm, c.bp, c.bw, c.x, c.y, c.n, values.data());
    for (uint32_t i = 0; i < c.n; ++i) byPixel->writePixel(c.psm, c.bp, c.bw, (c.x + i) & 2047, c.y, values[i]);
    ASSERT_EQ(byRow->touches(), byPixel->touches()) << std::hex << c.psm;
    for (uint32_t p = 0; p < kPages; ++p) ASSERT_EQ(byRow->pageVersion(p), byPixel->pageVersion(p)) << std::hex << c.psm;
    ASSERT_EQ(std::memcmp(byRow->bytes(), byPixel->bytes(), kLocalMemoryBytes), 0) << std::hex << c.psm;
    byRow->readRow(c.psm, c.bp, c.bw, c.x, c.y, c.n, got.data());
    for (uint32_t i = 0; i < c.n; ++i)
      ASSERT_EQ(got[i], byPixel->readPixel(c.psm, c.bp, c.bw, (c.x + i) & 2047, c.y)) << std::hex << c.psm << " " << i;
  }
}

}  // namespace
}  // namespace gs
