/*
 * Tests the builder of DMA packets word by word against the tags and codes the hardware reads.
 * Tags, UNPACK, DIRECT and GIF tags are written with an empty count first and patched when their
 * block is closed, so each begin needs its end before the packet is sent. Data is either copied
 * into the packet or referenced by address, and the two amounts are counted apart. Most tests look
 * at the buffer alone; the last ones send a chain and check the messages for failures.
 */
#include "lib/platform/Packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include <vector>

namespace Psx2 {
namespace {

// Gives each test a new packet of 256 qwords for channel 1, with helpers that read it back.
// Indexes count from the start of the buffer, in words of 4 bytes or qwords of 16.
struct PacketTest : ::testing::Test {
  Packet p{256, 1, "test packet"};
  uint32_t word(uint32_t i) const {
    uint32_t w;
    std::memcpy(&w, p.start() + 4 * i, 4);
    return w;
  }
  std::vector<uint32_t> qword(uint32_t q) const { return {word(4 * q), word(4 * q + 1), word(4 * q + 2), word(4 * q + 3)}; }
  uint32_t words() const { return static_cast<uint32_t>((p.cursor() - p.start()) / 4); }
};

TEST_F(PacketTest, TagsArePatchedWithTheirQwordCounts) {
  // cnt then closeTag at once: two NOP words, QWC 0.
  p.cnt();
  p.closeTag();
  // A tag takes two words; closing fills the rest of its qword with NOP codes, which do not count
  // as data.
  EXPECT_EQ(qword(0), (std::vector<uint32_t>{0x10000000, 0, 0, 0}));
  // A tag with 5 words of data is padded to two qwords.
  p.cnt();
  // These two words fill the upper half of the tag's own qword, so the count starts with the data
  // behind them.
  p.put32(0x01000101);
  p.put32(0x01000202);
  for (uint32_t i = 0; i < 5; ++i) p.put32(i + 1);
  p.closeTag();
  EXPECT_EQ(word(4), 0x10000002u);
  EXPECT_EQ(word(6), 0x01000101u);
  // One qword from the first tag, then the second tag and two of data. The five data words end at
  // word 12, and 13 to 15 are padding.
  EXPECT_EQ(words(), 4u * 4);
  EXPECT_EQ(word(15), 0u);
  // ref closes the open tag first and counts its qwords.
  p.end();
  p.ref(0x30123450, 7);
  EXPECT_EQ(qword(4), (std::vector<uint32_t>{0x70000000, 0, 0, 0}));
  // The tag holds the address with bit 29 cleared: 0x30123450 becomes 0x10123450.
  EXPECT_EQ(qword(5), (std::vector<uint32_t>{0x30000007, 0x10123450, 0, 0}));
  EXPECT_EQ(p.referencedQwords(), 7);
  // Six qwords in the packet and seven referenced: 208 bytes.
  EXPECT_EQ(p.totalBytes(), 6u * 16 + 7 * 16);
  p.closeTag();  // nothing open: nothing written
  EXPECT_EQ(words(), 24u);
  p.reset();
  EXPECT_EQ(p.cursor(), p.start());
  EXPECT_EQ(p.referencedQwords(), 0);
}

TEST_F(PacketTest, AlignPadsToTheWordAsked) {
  // Pads until the word position modulo 2^2 is 3. From 0 that takes three words; asked again, it
  // adds none. Later 4 goes to 5 for (1, 1), and 5 to 8 for (2, 0).
  p.align(2, 3);
  EXPECT_EQ(words(), 3u);
  p.align(2, 3);
  EXPECT_EQ(words(), 3u);
  p.put32(1);
  p.align(1, 1);
  EXPECT_EQ(words(), 5u);
  p.align(2, 0);
  EXPECT_EQ(words(), 8u);
}

TEST_F(PacketTest, UnpackCountsAndSharedCycles) {
  // num is the count patched into the code, groups what endUnpack returns. They differ when
  // filling: with CL 1 and WL 4, two S-32 words make 2 groups of 4 written qwords, so num is 8.
  // Otherwise it is data size over element size, as 12 words = 48 bytes over 6 for V3-16 gives 8.
  struct Case {
    uint32_t format, cl, wl, dataWords, num, groups;
  } const cases[] = {
      {12, 1, 1, 12, 3, 3},   // V4-32, 3 qwords
      {9, 4, 1, 12, 8, 8},    // V3-16, skipping: 48 bits per element
      {0, 1, 4, 2, 8, 2},     // S-32 filling: 4 elements per group of 1 word
      {15, 1, 1, 3, 6, 6},    // V4-5: 16 bits each
      {14, 0, 0, 1, 1, 1},    // 0 counts as 256 for both: no filling
  };
  for (const Case& c : cases) {
    p.reset();
    p.cnt();
    p.beginUnpack(0x20, c.format, c.cl, c.wl, false, true, true);
    // The UNPACK code is the last word that beginUnpack writes; its position is kept because
    // endUnpack patches the count there later.
    uint32_t codeIndex = words() - 1;
    for (uint32_t i = 0; i < c.dataWords; ++i) p.put32(i);
    EXPECT_EQ(p.endUnpack(), c.groups) << "format " << c.format;
    uint32_t code = word(codeIndex);
    EXPECT_EQ((code >> 16) & 0xFF, c.num) << "format " << c.format;
    EXPECT_EQ(code >> 24, 0x60 | c.format);
    // The address 0x20 with bits 15 and 14 set by the last two flags.
    EXPECT_EQ(code & 0xFFFF, 0xC020u);
  }
  // Same cycle twice: STCYCL once; after reset it comes again.
  p.reset();
  p.cnt();
  p.beginUnpack(0, 12, 1, 1, false, false, false);
  p.endUnpack();
  p.beginUnpack(4, 12, 1, 1, true, false, false);
  p.endUnpack();
  EXPECT_EQ(word(2), 0x01000101u);
  EXPECT_EQ(word(3), 0x6C000000u);
  // The second UNPACK follows directly, with no STCYCL between them. Its first flag gives 0x7C
  // instead of 0x6C.
  EXPECT_EQ(word(4), 0x7C000004u);
  p.reset();
  p.cnt();
  p.beginUnpack(0, 12, 1, 1, false, false, false);
  // A reset must forget the remembered cycle, or the new packet would rely on a code that is no
  // longer in it.
  EXPECT_EQ(word(2), 0x01000101u);
}

TEST_F(PacketTest, RefUnpackAlwaysCarriesItsCycle) {
  p.beginUnpack(0, 12, 1, 1, false, false, false);
  p.endUnpack();
  p.reset();
  p.refUnpack(0x00200000, 4, 0x10, 12, 1, 1, false, true, false);
  // The cycle and UNPACK codes sit in the upper half of the reference tag. Both words have a fixed
  // place there, so the cycle cannot be left out even when it is unchanged.
  EXPECT_EQ(qword(0), (std::vector<uint32_t>{0x30000004, 0x00200000, 0x01000101, 0x6C048010}));
  p.refUnpack(0x00200000, 4, 0x10, 12, 1, 1, false, false, false);
  EXPECT_EQ(word(6), 0x01000101u);  // cached cycle unchanged, still written
  EXPECT_EQ(p.referencedQwords(), 8);
}

TEST_F(PacketTest, DirectBlocksAndGifTags) {
  p.cnt();
  p.beginDirectHL();
  // The data behind a DIRECT code has to start on a qword boundary, so the code goes into the last
  // word of the tag's qword.
  EXPECT_EQ(words(), 4u);  // the code went into word 3
  p.gifBeginAD();
  p.adPair(0x1234, 0x06);
  p.adPair(0x5678, 0x08);
  p.gifEnd();
  p.endDirectHL();
  // Three qwords: the GIF tag and two A+D pairs. The tag's own count is 2, with the end-of-packet
  // bit 0x8000.
  EXPECT_EQ(word(3), 0x51000003u);
  EXPECT_EQ(word(4), 0x00008002u);
  EXPECT_EQ(word(5), 0x10000000u);
  p.closeTag();
  EXPECT_EQ(word(0), 0x10000003u);
  // PACKED: 5 qwords with NREG 2 -> NLOOP 3; REGLIST: 6 doublewords with NREG 4 -> 2.
  p.reset();
  p.gifBegin(0x2000000000000000ull, 0x21);
  for (int i = 0; i < 5; ++i) p.put128(1, 2, 3, 4);
  p.gifEnd();
  // The loop count is rounded up: 5 qwords at 2 per loop give 3, and 6 doublewords at 4 per loop
  // give 2.
  EXPECT_EQ(word(0) & 0x7FFF, 3u);
  p.reset();
  p.gifBegin(0x4400000000000000ull, 0x4321);
  for (int i = 0; i < 6; ++i) p.put64(i);
  p.gifEnd();
  EXPECT_EQ(word(0) & 0x7FFF, 2u);
  p.gifEnd();  // nothing open
  EXPECT_EQ(words(), 4u * 4);
  // DIRECT counts whole qwords and returns them.
  p.reset();
  p.beginDirect(true);
  p.put128(0, 0, 0, 0);
  p.put128(0, 0, 0, 0);
  EXPECT_EQ(p.endDirect(), 2u);
  // The flag passed to beginDirect sets the top bit, turning 0x50 into 0xD0.
  EXPECT_EQ(word(3), 0xD0000002u);
}

TEST_F(PacketTest, StmaskStrowAndAdPatching) {
  p.vifStmask(0xAABBCCDD, true);
  const uint32_t row[4] = {1, 2, 3, 4};
  p.vifStrow(row);
  EXPECT_EQ(word(0), 0xA0000000u);
  EXPECT_EQ(word(1), 0xAABBCCDDu);
  // One NOP moves the STROW code to word 3, so that its four values fill a qword of their own.
  EXPECT_EQ(word(2), 0u);
  EXPECT_EQ(word(3), 0x30000000u);
  EXPECT_EQ(qword(1), (std::vector<uint32_t>{1, 2, 3, 4}));
  // A prepared register packet: tag, GIF tag, A+D entries.
  p.reset();
  p.put128(0x10000003, 0, 0, 0x51000003);
  p.gifBegin(0x1000000000008002ull, 0xE);
  p.adPair(0, 0x06);
  p.adPair(0, 0x08);
  p.setAdData(1, 0x1122334455667788ull);
  // Entry 1 is the second pair behind the GIF tag, qword 3. Only its two value words change; the
  // register number stays 0x08.
  EXPECT_EQ(qword(3), (std::vector<uint32_t>{0x55667788, 0x11223344, 0x08, 0}));
  // Context 2 adds one to the register number. With the flag set the following entry changes too,
  // so 6 becomes 7 and 8 becomes 9; without it, below, entry 1 goes back to 8 alone.
  p.setAdContext(0, 2, true);
  EXPECT_EQ(word(10), 0x07u);
  EXPECT_EQ(word(14), 0x09u);
  p.setAdContext(1, 1, false);
  EXPECT_EQ(word(10), 0x07u);
  EXPECT_EQ(word(14), 0x08u);
}

TEST_F(PacketTest, ImageUploadsSplitAtTheLargestLoopCount) {
  // 0x10000 qwords exceed the 15-bit loop count of a GIF tag, so they go as 32767 + 32767 + 2.
  p.addImageAt(0x1A0, 0x13, 2, 0x00300000, 0x10000, 5, 6, 128, 128 * 16);
  EXPECT_EQ(qword(0), (std::vector<uint32_t>{0x10000005, 0, 0, 0x51000005}));
  EXPECT_EQ(qword(1), (std::vector<uint32_t>{0x00008004, 0x10000000, 0xE, 0}));
  EXPECT_EQ(qword(2), (std::vector<uint32_t>{0, 0x130201A0, 0x50, 0}));
  EXPECT_EQ(qword(3), (std::vector<uint32_t>{0, 0x00060005, 0x51, 0}));
  EXPECT_EQ(qword(4), (std::vector<uint32_t>{128, 128 * 16, 0x52, 0}));
  EXPECT_EQ(qword(5), (std::vector<uint32_t>{0, 0, 0x53, 0}));
  const uint32_t pieces[3] = {0x7FFF, 0x7FFF, 2};
  uint32_t source = 0x00300000;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t q = 6 + 3 * i;
    EXPECT_EQ(qword(q), (std::vector<uint32_t>{0x10000001, 0, 0, 0x51000001}));
    // Only the last piece carries the end-of-packet bit, so the pieces form one GIF packet.
    EXPECT_EQ(qword(q + 1), (std::vector<uint32_t>{pieces[i] | (i == 2 ? 0x8000u : 0), 0x08000000, 0, 0}));
    EXPECT_EQ(qword(q + 2), (std::vector<uint32_t>{pieces[i] | 0x30000000, source, 0, pieces[i] | 0x51000000}));
    source += 16 * pieces[i];
  }
  // Six qwords of setup and three for each of the three pieces; the pixels themselves are
  // referenced.
  EXPECT_EQ(words(), 15u * 4);
  EXPECT_EQ(p.referencedQwords(), 0x10000);
}

TEST_F(PacketTest, MicroProgramUploadsGoInPiecesOf128Qwords) {
  // The size is in instructions, two to a qword: 513 round up to 257 qwords, sent as 128 + 128 +
  // 1. Addresses count instructions, hence steps of 256, while the source moves by 0x800 bytes.
  p.addMicroProgram(0, 0x00400000, 513);
  const uint32_t pieces[3] = {128, 128, 1}, addresses[3] = {0, 256, 512}, nums[3] = {0, 0, 2};
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(qword(i), (std::vector<uint32_t>{pieces[i] | 0x30000000, 0x00400000 + 0x800 * i, 0,
                                               0x4A000000 | nums[i] << 16 | addresses[i]}));
  EXPECT_EQ(words(), 12u);
  EXPECT_EQ(p.referencedQwords(), 257);
  p.reset();
  p.addMicroProgram(0, 0x00400000, 0);
  EXPECT_EQ(words(), 0u);
}

TEST_F(PacketTest, UsagePrintsKilobytes) {
  p.cnt();
  p.put128(0, 0, 0, 0);
  p.closeTag();
  p.ref(0x00200000, 64);
  std::ostringstream out;
  p.printUsage(out);
  // The packet holds 3 qwords, 48 bytes, which print as 0.0; the 64 referenced ones are 1024
  // bytes, 1.0. The total stands in front.
  EXPECT_EQ(out.str(), "   1.0KB (   0.0,   1.0)");
}

TEST_F(PacketTest, AFailedWaitDumpsTheHardwareState) {
  p.ref(0x00000100, 1);  // below the program area
  p.end();
  p.closeTag();
  p.send(true);
  ee::ConsoleCapture capture;
  p.wait();
  EXPECT_NE(capture.err().find("DMA channel 1: REF address 0x00000100 (1 qwords) is outside main memory"),
            std::string::npos)
      << capture.err();
  // The cause goes to the error stream and the register dump to the output. A position of 0 means
  // that the dump starts the text.
  EXPECT_EQ(capture.out().rfind(" DMA1=", 0), 0u) << capture.out();
  EXPECT_NE(capture.out().find(" GIF="), std::string::npos);
  // A good chain waits quietly.
  capture.clear();
  // Reusing the packet on the same channel shows that one failed transfer does not spoil the next.
  p.reset();
  p.end();
  p.closeTag();
  p.send(true);
  p.wait();
  EXPECT_EQ(capture.out(), "");
  EXPECT_EQ(capture.err(), "");
}

using PacketDeathTest = PacketTest;

TEST_F(PacketDeathTest, AppendingPastTheEndIsFatalAndNamesThePacket) {
  // The buffer holds 8 words. The tag takes two, so the seventh of the eight puts is the first
  // that does not fit.
  EXPECT_EXIT(
      {
        Packet small(2, 1, "tiny");
        small.cnt();
        for (int i = 0; i < 8; ++i) small.put32(i);
      },
      ::testing::ExitedWithCode(70), "DMA packet \"tiny\" at .* overflows its buffer of 2 qwords \\(32 bytes\\)");
  // The setup of an image upload alone needs more than one qword. This packet has no name, so just
  // the size is checked.
  EXPECT_EXIT(
      {
        Packet small(1, 1);
        small.addImage(0, 0, 1, 0x00200000, 1, 4, 4);
      },
      ::testing::ExitedWithCode(70), "overflows its buffer of 1 qwords");
}

}  // namespace
}  // namespace Psx2
