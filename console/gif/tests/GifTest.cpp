/*
 * Feeds hand-built GIF packets to the shared Gif and compares what reaches a recording sink.
 * Stream stores each qword as two doublewords, low half first; Sink keeps register writes and
 * image data in separate lists, in order of arrival. The fixture resets the Gif before each test,
 * because parser state and Q outlive a test, and detaches the sink before it is destroyed.
 */
#include "console/gif/Gif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "console/gif/GsSink.h"

namespace gif {
namespace {

struct Sink : GsSink {
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  std::vector<uint64_t> image;
  void writeRegister(uint8_t a, uint64_t v) override { writes.emplace_back(a, v); }
  void writeImage(const uint64_t* d, std::size_t n) override { image.insert(image.end(), d, d + n); }
};

struct Stream {
  std::vector<uint64_t> d;  // doublewords, two per qword
  void tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, uint64_t regs) {
    d.push_back(nloop | (eop ? 0x8000ull : 0) | uint64_t(flg) << 58 | uint64_t(nreg) << 60);
    d.push_back(regs);
  }
  void q(uint64_t lo, uint64_t hi) {
    d.push_back(lo);
    d.push_back(hi);
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(d.data()); }
  std::size_t qwords() const { return d.size() / 2; }
};

using W = std::pair<uint8_t, uint64_t>;

struct GifTest : ::testing::Test {
  Sink sink;
  void SetUp() override {
    setGsSink(&sink);
    instance().reset();
  }
  void TearDown() override { setGsSink(nullptr); }
};

TEST_F(GifTest, ReglistPadsAnOddCountAndPacketsMaySplitAnywhere) {
  Stream s;
  s.tag(3, false, 1, 1, 0x6);  // REGLIST, 3 x TEX0_1: two qwords, the last half unused
  s.q(0x11, 0x22);
  s.q(0x33, 0xDEAD);
  s.tag(0, false, 0, 1, 0);     // NLOOP 0 without EOP: the packet goes on
  s.tag(1, true, 0, 3, 0xA53);  // PACKED UV, XYZ2 (ADC), FOG
  // Bit 14 lies above the 14 bits of U and must be dropped; V is 5, from bit 32.
  s.q(0x0000000500003FFFull | 0x4000, 0);
  // X is 0x10, Y 0x20 and Z 0x77; bit 15 of the last word is ADC, which turns register 0x05 into
  // 0x0D.
  s.q(0x0000002000000010ull, 0x0000800000000077ull);
  s.q(0, uint64_t(0xAB) << 36);
  // In three pieces on path 3.
  instance().path3(s.bytes(), 1);
  instance().path3(s.bytes() + 16, 3);
  // The second piece ends on the empty tag: no data is owed, but without EOP the packet is still
  // open.
  EXPECT_FALSE(instance().path(3).idle());
  instance().path3(s.bytes() + 64, s.qwords() - 4);
  EXPECT_TRUE(instance().path(3).idle());
  EXPECT_EQ(sink.writes, (std::vector<W>{{0x06, 0x11},
                                         {0x06, 0x22},
                                         {0x06, 0x33},
                                         {0x03, 0x3FFF | 0x5ull << 16},
                                         {0x0D, 0x10 | 0x20ull << 16 | 0x77ull << 32},
                                         {0x0A, 0xABull << 56}}));
}

TEST_F(GifTest, ImageDataGoesToTheSinkAndPath1StopsAtThePacketEnd) {
  Stream s;
  s.tag(2, true, 2, 0, 0);
  s.q(1, 2);
  s.q(3, 4);
  s.tag(1, true, 1, 1, 0x0);  // the next packet: not taken by this kick
  s.q(9, 9);
  instance().kick(s.bytes(), 16 * 8, 0);
  EXPECT_EQ(sink.image, (std::vector<uint64_t>{1, 2, 3, 4}));
  // Had the kick run on into the second packet, its REGLIST data would show here as writes of 9.
  EXPECT_TRUE(sink.writes.empty());
  // A kick wraps at the end of the memory it reads.
  Stream w;
  w.q(0x55, 0x4C);             // qword 0: A+D data
  w.tag(1, true, 0, 1, 0xE);   // qword 1: the tag
  // Offset 16 is the last of two qwords, so the data after the tag comes from qword 0.
  instance().kick(w.bytes(), 32, 16);
  EXPECT_EQ(sink.writes, (std::vector<W>{{0x4C, 0x55}}));
}

TEST_F(GifTest, PrePrimAndPackedColourTakesQFromSt) {
  Stream s;
  // Built by hand because Stream::tag has no PRE or PRIM: one loop, EOP, PRE, PRIM 0x155 and two
  // registers, ST and then RGBAQ.
  s.d.push_back(1 | 0x8000ull | 1ull << 46 | 0x155ull << 47 | 2ull << 60);
  s.d.push_back(0x12);
  s.q(0x3F80000040000000ull, 0x3F000000);  // ST, Q = 0.5
  // The third word, 0x103, keeps only its low byte 3; the upper half of the result is the Q of the
  // ST before it.
  s.q(0x0000000200000001ull, 0x0000000400000103ull);
  instance().path2(s.bytes(), s.qwords());
  ASSERT_EQ(sink.writes.size(), 3u);
  EXPECT_EQ(sink.writes[0], (W{0x00, 0x155}));
  EXPECT_EQ(sink.writes[1], (W{0x02, 0x3F80000040000000ull}));
  EXPECT_EQ(sink.writes[2], (W{0x01, 0x3F00000004030201ull}));
}

}  // namespace
}  // namespace gif
