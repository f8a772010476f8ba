/*
 * Drives the transfer unit through its registers and checks the results in local memory. A
 * transfer is described by BITBLTBUF, TRXPOS and TRXREG, and the write to TRXDIR then starts it.
 * Uploaded data arrives through writeImage() or HWREG, downloads leave through readImage(), and
 * local copies need no further call. The fixture's upload() and download() wrap these sequences,
 * while tests of resuming, restarting and copying write the registers themselves.
 */
#include "console/gs/Transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace gs {
namespace {

// The source buffer fills the low 32 bits and the destination the high 32, with the same layout in
// each half. An upload leaves the source half at zero and a download the destination half.
uint64_t bitbltbuf(uint32_t sbp, uint32_t sbw, Psm spsm, uint32_t dbp, uint32_t dbw, Psm dpsm) {
  return uint64_t(sbp) | uint64_t(sbw) << 16 | uint64_t(spsm) << 24 | uint64_t(dbp) << 32 |
         uint64_t(dbw) << 48 | uint64_t(dpsm) << 56;
}
// The source corner is in the low half and the destination corner in the high half. The copying
// order goes in from bit 59.
uint64_t trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0) {
  return uint64_t(sx) | uint64_t(sy) << 16 | uint64_t(dx) << 32 | uint64_t(dy) << 48 | uint64_t(dir) << 59;
}
uint64_t trxreg(uint32_t w, uint32_t h) { return uint64_t(w) | uint64_t(h) << 32; }

// Packs bytes low end first and pads the last doubleword with zeros. Nine bytes give two
// doublewords, the ninth byte in bits 0 to 7 of the second.
std::vector<uint64_t> packBytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint64_t> out((bytes.size() + 7) / 8, 0);
  for (size_t i = 0; i < bytes.size(); ++i) out[i / 8] |= uint64_t(bytes[i]) << (8 * (i % 8));
  return out;
}

// GoogleTest builds a new fixture for each test, so memory and registers do not carry over. mem
// must stay declared before trx, which is constructed from it.
struct TransferTest : ::testing::Test {
  std::unique_ptr<LocalMemory> mem = std::make_unique<LocalMemory>();
  Transfer trx{*mem};

  void upload(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
              const std::vector<uint64_t>& data) {
    trx.writeRegister(kRegBitbltbuf, bitbltbuf(0, 0, PSMCT32, bp, bw, psm));
    trx.writeRegister(kRegTrxpos, trxpos(0, 0, x, y));
    trx.writeRegister(kRegTrxreg, trxreg(w, h));
    // TRXDIR comes last because it starts the transfer with the position and size already written.
    trx.writeRegister(kRegTrxdir, Transfer::HostToLocal);
    trx.writeImage(data.data(), data.size());
  }
  std::vector<uint64_t> download(Psm psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t w,
                                 uint32_t h, size_t room) {
    trx.writeRegister(kRegBitbltbuf, bitbltbuf(bp, bw, psm, 0, 0, PSMCT32));
    trx.writeRegister(kRegTrxpos, trxpos(x, y, 0, 0));
    trx.writeRegister(kRegTrxreg, trxreg(w, h));
    trx.writeRegister(kRegTrxdir, Transfer::LocalToHost);
    // The buffer starts as all ones and is then cut to the count readImage() returns, so both
    // missing and surplus doublewords show up when the caller compares vectors.
    std::vector<uint64_t> out(room, ~0ull);
    out.resize(trx.readImage(out.data(), out.size()));
    return out;
  }
};

// The return value tells the caller whether the address belongs to the transfer unit.
TEST_F(TransferTest, OtherRegistersAreNotTaken) {
  EXPECT_FALSE(trx.writeRegister(0x00, 1));
  EXPECT_FALSE(trx.writeRegister(0x4C, 1));
  EXPECT_TRUE(trx.writeRegister(kRegTrxreg, trxreg(3, 4)));
  EXPECT_EQ(trx.trxreg(), trxreg(3, 4));
}

TEST_F(TransferTest, PackedPixelsOfEveryWidthRoundTrip) {
  struct Case {
    Psm psm;
    uint32_t w, h;
  } const cases[] = {{PSMCT32, 13, 5}, {PSMCT24, 11, 7}, {PSMZ24, 8, 3},  {PSMCT16, 9, 9}, {PSMCT16S, 7, 5},
                     {PSMT8, 17, 6},   {PSMT8H, 16, 2},  {PSMT4, 21, 3},  {PSMT4HL, 16, 1}, {PSMT4HH, 5, 4},
                     {PSMZ32, 64, 32}, {PSMZ16S, 3, 3}};
  for (const Case& c : cases) {
    uint32_t bits = transferBits(c.psm);
    size_t bytes = (size_t(c.w) * c.h * bits + 7) / 8;
    std::vector<uint8_t> raw(bytes);
    for (size_t i = 0; i < bytes; ++i) raw[i] = uint8_t(i * 37 + 11);
    // Only the 21 x 3 PSMT4 case gets here: 63 pixels of 4 bits are 252 bits, half a byte short of
    // 32 bytes. The spare high nibble holds no pixel, so it must be zero for the comparison to
    // match.
    if ((c.w * c.h * bits) % 8) raw.back() &= 0x0F;
    std::vector<uint64_t> data = packBytes(raw);
    upload(c.psm, 64, 2, 5, 9, c.w, c.h, data);
    EXPECT_FALSE(trx.active());
    // Room for four more doublewords than expected lets a read that runs too long be noticed.
    std::vector<uint64_t> back = download(c.psm, 64, 2, 5, 9, c.w, c.h, data.size() + 4);
    EXPECT_EQ(back, data) << "psm 0x" << std::hex << c.psm;
  }
}

TEST_F(TransferTest, PixelsLandWhereTheFormatSays) {
  // 24-bit pixels: three bytes each, straddling doublewords.
  upload(PSMCT24, 0, 1, 2, 1, 3, 1, packBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(mem->readPixel(PSMCT24, 0, 1, 2, 1), 0x030201u);
  EXPECT_EQ(mem->readPixel(PSMCT24, 0, 1, 3, 1), 0x060504u);
  // This pixel takes 7 and 8 from the end of the first doubleword and 9 from the start of the
  // second.
  EXPECT_EQ(mem->readPixel(PSMCT24, 0, 1, 4, 1), 0x090807u);
  // 4-bit pixels: low nibble first.
  upload(PSMT4, 0, 2, 0, 0, 4, 1, packBytes({0x21, 0x43}));
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(mem->readPixel(PSMT4, 0, 2, x, 0), x + 1);
  // Rows wrap at the rectangle's width; coordinates wrap at 2048.
  upload(PSMCT32, 0, 1, 2047, 0, 2, 2, {0x0000000200000001ull, 0x0000000400000003ull});
  // The first row starts at x = 2047, so its second pixel lands at x = 0 of the same row. The
  // third pixel begins the next row, again at 2047.
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 2047, 0), 1u);
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 0, 0), 2u);
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 2047, 1), 3u);
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 0, 1), 4u);
}

TEST_F(TransferTest, DataBeyondTheRectangleIsDroppedAndCounted) {
  upload(PSMCT32, 0, 1, 0, 0, 2, 1, {0x0000000200000001ull, 0xDEADull, 0xBEEFull});
  // The 2 x 1 rectangle needs 64 bits, so the first doubleword completes it and the other two are
  // counted as dropped.
  EXPECT_EQ(trx.droppedDoublewords(), 2u);
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 2, 0), 0u);
  // HWREG feeds the same transfer.
  trx.writeRegister(kRegTrxdir, Transfer::HostToLocal);
  // Writing TRXDIR alone restarts the transfer with the rectangle still held in the other
  // registers.
  EXPECT_EQ(trx.pixelsLeft(), 2u);
  trx.writeRegister(kRegHwreg, 0x0000000600000005ull);
  EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, 1, 0), 6u);
  EXPECT_FALSE(trx.active());
}

TEST_F(TransferTest, ReadOutResumesAcrossCalls) {
  std::vector<uint64_t> data;
  for (uint64_t i = 0; i < 8; ++i) data.push_back(i * 0x0101010101010101ull);
  // 8 x 2 pixels of 24 bits are 48 bytes, exactly six doublewords. TRXREG keeps this size for the
  // read below, which does not write it again.
  upload(PSMCT24, 0, 1, 0, 0, 8, 2, std::vector<uint64_t>(data.begin(), data.begin() + 6));
  trx.writeRegister(kRegBitbltbuf, bitbltbuf(0, 1, PSMCT24, 0, 0, PSMCT32));
  trx.writeRegister(kRegTrxpos, trxpos(0, 0, 0, 0));
  trx.writeRegister(kRegTrxdir, Transfer::LocalToHost);
  uint64_t out[6];
  ASSERT_EQ(trx.readImage(out, 4), 4u);
  // Four are asked for but only two remain, so the count is short. Once the rectangle is used up,
  // a read returns 0.
  ASSERT_EQ(trx.readImage(out + 4, 4), 2u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], data[i]);
  EXPECT_EQ(trx.readImage(out, 1), 0u);
}

TEST_F(TransferTest, LocalCopiesConvertNothingAndHonourTheirOrder) {
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) mem->writePixel(PSMCT32, 0, 1, x, y, 10 * y + x);
  // Overlapping copy one pixel to the right, done right to left.
  trx.writeRegister(kRegBitbltbuf, bitbltbuf(0, 1, PSMCT32, 0, 1, PSMCT32));
  // Order 2 reads each pixel before it is overwritten. Going left to right, x = 0 would be copied
  // into x = 1 and then spread along the whole row.
  trx.writeRegister(kRegTrxpos, trxpos(0, 0, 1, 0, 2));
  trx.writeRegister(kRegTrxreg, trxreg(3, 4));
  trx.writeRegister(kRegTrxdir, Transfer::LocalToLocal);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 1; x < 4; ++x) EXPECT_EQ(mem->readPixel(PSMCT32, 0, 1, x, y), 10 * y + x - 1);
  // Into another buffer of a format with the same bits per pixel.
  trx.writeRegister(kRegBitbltbuf, bitbltbuf(0, 1, PSMCT32, 320, 1, PSMZ32));
  trx.writeRegister(kRegTrxpos, trxpos(1, 1, 0, 0));
  trx.writeRegister(kRegTrxreg, trxreg(2, 2));
  trx.writeRegister(kRegTrxdir, Transfer::LocalToLocal);
  // The source still holds the shifted picture: (1, 1) contains 10 and (2, 2) contains 21, each
  // one less than first written.
  EXPECT_EQ(mem->readPixel(PSMZ32, 320, 1, 0, 0), 10u);
  EXPECT_EQ(mem->readPixel(PSMZ32, 320, 1, 1, 1), 21u);
  EXPECT_FALSE(trx.active());
}

}  // namespace
}  // namespace gs
