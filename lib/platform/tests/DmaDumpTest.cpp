/*
 * Checks the dump routines by building small DMA, VIF and GIF data in guest memory and comparing
 * the text, mostly character for character. Packets and hand-written words supply the input, and
 * string streams collect the output. The hardware test sets registers first and clears some of
 * them afterwards, because they are shared state. The remaining tests cover replaying UNPACK codes
 * into an image and writing dump files below a data directory.
 */
#include "lib/platform/DmaDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "console/dma/Channel.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/ee/LaunchOptions.h"
#include <unistd.h>
#include "console/gif/Gif.h"
#include "console/vif/Vif.h"
#include "lib/platform/Packet.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace Psx2 {
namespace {

// Expected addresses go through %p because buffers land at different places from run to run.
std::string ptr(const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, "%p", p);
  return b;
}
// Lets a guest address, which is a number, be written in the same form as a host pointer.
std::string ptr(uintptr_t a) { return ptr(reinterpret_cast<const void*>(a)); }

void setReg(uint32_t address, uint32_t value) { *ee::fromGuest<volatile uint32_t>(address) = value; }

TEST(DmaDump, ChainListingLineForLine) {
  uint32_t* data = static_cast<uint32_t*>(ee::heapMemalign(16, 64));
  std::memset(data, 0, 64);
  data[3] = 0x50000003;  // DIRECT 3 qwords: a PACKED tag and its data
  // The GIF tag starts here: NLOOP 1 in the low bits with EOP as bit 15, NREG 2 in the top four
  // bits of the next word, then the register numbers 1 and 5, lowest nibble first.
  data[4] = 0x8001;
  data[5] = 0x20000000;
  data[6] = 0x51;
  Packet p(16, 1);
  p.cnt();
  // Format 12 is V4-32. The eight words that follow make two vectors, hence NUM=2 in the code
  // 6C020000.
  p.beginUnpack(0, 12, 1, 1, false, false, false);
  for (int i = 0; i < 8; ++i) p.put32(i);
  p.endUnpack();
  p.ref(ee::toGuest(data), 4);
  p.end();
  p.closeTag();
  std::ostringstream out;
  p.dumpChain(out);
  const uint8_t* s = p.start();
  // The five quadwords are the CNT tag, its two of data, the REF tag and the END tag. The
  // referenced data lie outside the packet and do not count. VIF lengths are in hexadecimal words:
  // a is the two codes in the tag's upper half plus eight data words, and 10 is the four
  // referenced quadwords.
  std::string expected = "DMA: start=" + ptr(s) + " len=5\n" + ptr(s) +
                         " 0 10000002 { PCE=0 QWC=2 id=1 CNT }\n"
                         "Vif: start=" + ptr(s + 8) + " len=a\n"
                         "  0000 01000101 STCYCL wl=1 cl=1\n"
                         "  0001 6C020000 UNPACK V4-32 NUM=2 VU_ADDR=0\n" +
                         ptr(s + 48) + " 3 30000004 { PCE=0 QWC=4 id=3 REF " + ptr(ee::toGuest(data)) + " }\n" +
                         "Vif: start=" + ptr(data) + " len=10\n"
                         "  0000 00000000 NOP\n"
                         "  0001 00000000 NOP\n"
                         "  0002 00000000 NOP\n"
                         "  0003 50000003 DIRECT len=3 qword\n"
                         "    { PACKED  EOP NLOOP=1 NREG=2 [(1 RGBAQ   )(5 XYZ2    )]}\n" +
                         ptr(s + 64) + " 4 70000000 { PCE=0 QWC=0 id=7 END }\n";
  EXPECT_EQ(out.str(), expected);
  // The stream is back in decimal.
  out << 10;
  EXPECT_EQ(out.str().substr(out.str().size() - 2), "10");
  ee::heapFree(data);
}

TEST(DmaDump, EdgesOfTheListings) {
  uint32_t* m = static_cast<uint32_t*>(ee::heapMemalign(16, 64));
  std::memset(m, 0, 64);
  // A REFE that is not the last tag; MPG stops a VIF listing.
  m[0] = 0x00000000;  // REFE, QWC 0
  m[1] = 0x00200000;
  // An END tag in the second quadword, so that the REFE before it is not the last.
  m[4] = 0x70000000;
  std::ostringstream out;
  dumpDmaChain(out, m, 2);
  EXPECT_NE(out.str().find(" 0 0 { PCE=0 QWC=0 id=0 REFE 200000 }\nVif: start="), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("!!!! REFE should be the last command in the packet\n"), std::string::npos);
  const uint32_t mpg[] = {0x01000101, 0x4A020000, 0, 0};
  std::ostringstream vif;
  dumpVifCodes(vif, mpg, 4);
  // The two zero words after the MPG code would have been listed as NOP had the listing gone on.
  EXPECT_EQ(vif.str(), "Vif: start=" + ptr(mpg) +
                           " len=4\n  0000 01000101 STCYCL wl=1 cl=1\n  0001 4A020000 1 Unknown Vif cmd.. (4a) .. STOP\n");
  // A GIF tag with NREG 0 shows no register list.
  const uint32_t tag[] = {0x00000010, 0x08000000, 0, 0};
  std::ostringstream gif;
  dumpGifTag(gif, tag);
  // The second word, 0x08000000, sets the format field to 2, which is IMAGE, and leaves NREG at 0.
  // EOP is clear, so it is not named.
  EXPECT_EQ(gif.str(), "{ IMAGE   NLOOP=16 NREG=0 }");
  // Nothing behind a record: said so, no crash.
  std::ostringstream none;
  dumpPacketChain(nullptr, none);
  ChainRecord empty{nullptr, nullptr};
  dumpPacketChain(&empty, none);
  EXPECT_EQ(none.str(), "DMA: nothing to show (no chain record)\nDMA: nothing to show (no chain record)\n");
  ee::heapFree(m);
}

TEST(DmaDump, HardwareStateLines) {
  uint32_t* q = static_cast<uint32_t*>(ee::heapMemalign(16, 16));
  q[0] = 0x11;
  q[1] = 0x22;
  q[2] = 0x33;
  q[3] = 0x44;
  uint32_t d1 = dma::kChannelRegs[1], d2 = dma::kChannelRegs[2];
  // 0x30000145 splits into the tag half 3000, STR (0x100), TTE (0x40), chain mode (0x4) and the
  // direction bit for reading from memory (0x1).
  setReg(d1 + dma::kChcr, 0x30000145);
  setReg(dma::kDStat, 0x6);
  setReg(d1 + dma::kTadr, 0x00100000);
  // ASR0 gets the address of real data because the dump also prints the quadword it points to,
  // highest word first. ASR1 is 0 and shows no contents.
  setReg(d1 + dma::kAsr0, ee::toGuest(q));
  setReg(d1 + dma::kAsr1, 0);
  // 0x98 is TIE (0x80), ASP 1 (0x10) and interleave mode (0x8); with the direction bit clear it
  // reads "to mem".
  setReg(d2 + dma::kChcr, 0x00000098);
  setReg(d2 + dma::kAsr0, 0);
  setReg(d2 + dma::kAsr1, 0x12);
  setReg(vif::kVif1Regs + vif::kStat, 0x00802883);
  setReg(gif::kGifStat, 0x05000C21);
  std::ostringstream out;
  dumpDmaState(out);
  char asr0[64];
  std::snprintf(asr0, sizeof asr0, "%x", ee::toGuest(q));
  EXPECT_EQ(out.str(), std::string(" DMA1=30000145 { TAG=3000 STR TTE Chain from Mem  } D1_STAT=6\n"
                                   "       D1_TADR=100000\n"
                                   "       D1_ASR0=") +
                           asr0 +
                           "{00000044 00000033 00000022 00000011}\n"
                           "       D1_ASR1=0\n"
                           " DMA2=98 { TAG=0 TIE ASP=1 Interleave to mem  } D2_ASR0=0 D2_ASR1=12\n"
                           " VIF1=802883 { RQC=0x0 fromMem ER1 INT MRK Transfer }\n"
                           " GIF=5000c21 { FQC=5 EEtoGS Path=2 IP3 M3R  }\n");
  // STR would keep marking channel 1 as running after the test, so the register is cleared.
  setReg(d1 + dma::kChcr, 0);
  setReg(vif::kVif1Regs + vif::kStat, 0);
  setReg(gif::kGifStat, 0);
  ee::heapFree(q);
}

TEST(DmaDump, MemoryListings) {
  uint32_t* vu1 = ee::fromGuest<uint32_t>(ee::kVu1DataMem);
  const float f[4] = {-1.0f, 0.0f, 1.0f, 2.0f};
  std::memcpy(vu1 + 4, f, 16);
  std::ostringstream out;
  dumpVU1Memory(out, 1, 1, true);
  // Four words in is quadword 1, so the address is the memory's base plus 0x10. Words and floats
  // both run from the highest to the lowest, which puts the 2.0 stored last in front.
  EXPECT_EQ(out.str(), "1100C010 0001  40000000 3F800000 00000000 BF800000  2.000000 1.000000 0.000000 -1.000000\n");
  uint32_t* vu0 = ee::fromGuest<uint32_t>(ee::kVu0MicroMem);
  vu0[4] = 0xAAAA0001;
  vu0[5] = 0xBBBB0002;
  std::ostringstream code;
  dumpVu0Code(code, 2, 1);
  // Micro memory is indexed in doublewords: index 2 is byte 0x10, words 4 and 5, with the upper
  // word printed first.
  EXPECT_EQ(code.str(), "11000010 0002  BBBB0002 AAAA0001\n");
  Packet p(4, 1);
  p.put128(1, 2, 3, 0xABCDEF);
  p.put128(5, 6, 7, 8);
  std::ostringstream words;
  p.dumpWords(words);
  // Here words appear in memory order and the row label counts words, so the second row is 4. The
  // quadword listing below reverses the order within a row.
  EXPECT_EQ(words.str(), "00000000 : 00000001 00000002 00000003 00abcdef\n00000004 : 00000005 00000006 00000007 00000008\n");
  std::ostringstream qwords;
  dumpQwords(qwords, p.start(), 1, false);
  char line[80];
  std::snprintf(line, sizeof line, "   0 %8X  00ABCDEF 00000003 00000002 00000001\n", ee::toGuest(p.start()));
  EXPECT_EQ(qwords.str(), line);
}

TEST(DmaDump, ReplayUnpacksIntoAnImage) {
  static uint32_t image[4 * 1024];
  std::memset(image, 0, sizeof image);
  uint32_t* codes = static_cast<uint32_t*>(ee::heapMemalign(16, 64));
  // STROW loads four nines, STMASK sets mask 4, whose bits 2 and 3 select ROW for y, and 7D020005
  // unpacks two masked V4-16 vectors to address 5. Four data words follow, which makes 12 in all.
  const uint32_t stream[] = {0x30000000, 9, 9, 9, 9, 0x20000000, 0x4, 0x7D020005, 0xFFFF0001, 0x00030002, 0x7FFF8000, 0x00000000};
  std::memcpy(codes, stream, sizeof stream);
  ee::ConsoleCapture capture;
  unpackVifCodes(image, codes, 12);
  ee::heapFree(codes);
  // V4-16, signed; the first element's y comes from ROW by the mask.
  EXPECT_EQ(image[20], 1u);
  // Address 5 is word 20 of the image. The packed y was FFFF, so a 9 here shows that the mask was
  // applied.
  EXPECT_EQ(image[21], 9u);
  EXPECT_EQ(image[22], 2u);
  EXPECT_EQ(image[23], 3u);
  // The halfword 8000 is sign-extended, while 7FFF stays positive.
  EXPECT_EQ(image[24], 0xFFFF8000u);
  EXPECT_EQ(image[25], 0x7FFFu);
  EXPECT_EQ(capture.err(), "");
}

class DmaDumpFiles : public PlatformTest {};

TEST_F(DmaDumpFiles, DumpFilesAreTruncatedAndStayInTheDataRoot) {
  const std::string longText(100, 'x');
  EXPECT_EQ(writeDumpFile("host0:dmaDump.dat", longText.data(), longText.size()), 0);
  EXPECT_EQ(writeDumpFile("host0:dmaDump.dat", "short\n", 6), 0);
  // Without truncation, 94 of the first write's characters would still follow the short text.
  EXPECT_EQ(tree.read("data/dmaDump.dat"), "short\n");
  // A parent step stops at the root.
  EXPECT_EQ(writeDumpFile("host0:../escape.dat", "x", 1), 0);
  EXPECT_EQ(tree.read("data/escape.dat"), "x");
  EXPECT_EQ(writeDumpFile("cdrom0:\\DUMP.DAT", "x", 1), -1);  // the disc is read only
}

}  // namespace
}  // namespace Psx2
