/*
 * Builds small DMA chains by hand in guest memory, runs them on the real channels and checks what
 * comes out. GIF chains carry packets that each write one GS register, so the addresses recorded
 * by the sink show which tags delivered data and in what order. VIF1 chains are judged by the
 * VIF's mark and by the channel registers. The channels, the VIF and D_STAT are shared by the
 * whole process, so the fixture resets the GIF and VIF1 before each test, and run sets TTE and TIE
 * afresh.
 */
#include "console/dma/Channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/gif/Gif.h"
#include "console/gif/GsSink.h"
#include "console/vif/Vif.h"

namespace dma {
namespace {

// Keeps only the register addresses, in order of arrival; the values written are ignored.
struct Sink : gif::GsSink {
  std::vector<uint8_t> registers;
  void writeRegister(uint8_t address, uint64_t) override { registers.push_back(address); }
  void writeImage(const uint64_t*, std::size_t) override {}
};

// Guest memory laid out in qwords.
struct Memory {
  uint32_t* words;
  explicit Memory(uint32_t qwords) : words(static_cast<uint32_t*>(ee::heapMemalign(16, qwords * 16))) {
    std::memset(words, 0, qwords * 16);
  }
  ~Memory() { ee::heapFree(words); }
  uint32_t address(uint32_t q) const { return ee::toGuest(words + 4 * q); }
  // Positions are in qwords from the start of the block. w2 and w3 fill the tag's upper half,
  // which reaches a VIF only with TTE set.
  void tag(uint32_t q, TagId id, uint32_t qwc, uint32_t addr = 0, uint32_t w2 = 0, uint32_t w3 = 0, bool irq = false) {
    words[4 * q] = qwc | uint32_t(id) << 28 | (irq ? 0x80000000u : 0);
    words[4 * q + 1] = addr;
    words[4 * q + 2] = w2;
    words[4 * q + 3] = w3;
  }
  // Two qwords: an A+D GIF packet writing register `reg`.
  void gifWrite(uint32_t q, uint8_t reg) {
    // The first qword is a GIF tag with one loop, end of packet and one A+D descriptor. The second
    // holds the data in its lower half and the register's address in its upper half.
    uint32_t* p = words + 4 * q;
    p[0] = 0x8001;
    p[1] = 0x10000000;
    p[2] = 0xE;
    p[3] = 0;
    p[4] = reg;
    p[5] = 0;
    p[6] = reg;
    p[7] = 0;
  }
};

struct ChannelTest : ::testing::Test {
  Sink sink;
  void SetUp() override {
    // The sink lives in the fixture, so TearDown must detach it before it is destroyed.
    gif::setGsSink(&sink);
    gif::instance().reset();
    vif::vif(1).reset();
  }
  void TearDown() override { gif::setGsSink(nullptr); }
  // Runs a chain on `channel`; returns the wait's result and what it printed.
  int run(int index, uint32_t tadr, std::string* printed = nullptr, uint32_t extraChcr = 0) {
    Channel& c = channel(index);
    volatile uint32_t* chcr = ee::fromGuest<volatile uint32_t>(kChannelRegs[index] + kChcr);
    *chcr = (*chcr & ~(kChcrTie | kChcrTte)) | extraChcr;
    c.sendChain(tadr);
    // The capture can start after the send because a fault is only stored during the transfer;
    // sync is what prints it.
    ee::ConsoleCapture capture;
    int result = c.sync();
    if (printed) *printed = capture.err();
    return result;
  }
};

// The tags are read at qwords 0, 3, 4, 5, 20, 30, 21, 8 and 50, which makes the nine expected
// below. Register numbers rise in that order, so a wrong turn shows up as a gap or a swap.
TEST_F(ChannelTest, EveryTagKindIsFollowed) {
  Memory m(64);
  m.tag(0, CNT, 2);
  m.gifWrite(1, 0x61);
  m.tag(3, REF, 2, m.address(40));
  m.gifWrite(40, 0x62);
  m.tag(4, REFS, 2, m.address(42));
  m.gifWrite(42, 0x63);
  m.tag(5, CALL, 2, m.address(20));
  m.gifWrite(6, 0x64);
  m.tag(20, CALL, 0, m.address(30));  // two levels deep
  m.tag(30, RET, 2);
  m.gifWrite(31, 0x65);
  // Reached by the RET at 30, because the CALL at 20 has no data and returns to the next qword.
  m.tag(21, RET, 0);
  // The outer CALL sits at 5 with 2 qwords of data, so its return lands on 8.
  m.tag(8, NEXT, 2, m.address(50));
  m.gifWrite(9, 0x66);
  m.tag(50, END, 2);
  m.gifWrite(51, 0x67);
  m.tag(53, CNT, 2);  // never reached
  m.gifWrite(54, 0x68);
  EXPECT_EQ(run(2, m.address(0)), 0);
  EXPECT_EQ(sink.registers, (std::vector<uint8_t>{0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67}));
  EXPECT_EQ(channel(2).tagsRead(), 9u);
  EXPECT_EQ(*ee::fromGuest<uint32_t>(kChannelRegs[2] + kChcr) & kChcrStr, 0u);
  // REFE ends the chain after its data; addresses in the uncached views and the
  // scratch pad are taken.
  sink.registers.clear();
  m.gifWrite(60, 0x69);
  // Copies the two-qword packet, so the same register write can be fetched from the scratch pad.
  std::memcpy(ee::fromGuest<uint8_t>(ee::kScratchpadBase + 0x100), m.words + 4 * 60, 32);
  m.tag(10, REF, 2, m.address(60) | ee::kUncachedAccelView);
  // Bit 31 of the address selects the scratch pad, here at offset 0x100.
  m.tag(11, REFE, 2, 0x80000100);
  // The chain must stop at the REFE before it. If it went on, this END would be followed and tag
  // count and TADR would differ.
  m.tag(12, END, 0);
  m.gifWrite(13, 0x6A);
  EXPECT_EQ(run(2, m.address(10)), 0);
  EXPECT_EQ(sink.registers, (std::vector<uint8_t>{0x69, 0x69}));
}

TEST_F(ChannelTest, TheChainEndsWithTadrOnItsEndTag) {
  Memory m(8);
  m.tag(0, CNT, 1);
  m.tag(2, END, 2);
  EXPECT_EQ(run(1, m.address(0)), 0);
  EXPECT_EQ(*ee::fromGuest<uint32_t>(kChannelRegs[1] + kTadr), m.address(2));
  // The END tag at qword 2 has data in 3 and 4, so MADR stops at 5 while TADR stays on 2.
  EXPECT_EQ(*ee::fromGuest<uint32_t>(kChannelRegs[1] + kMadr), m.address(5));
}

TEST_F(ChannelTest, DStatStatusBitsClearWhenOneIsWritten) {
  volatile uint32_t* stat = ee::fromGuest<volatile uint32_t>(kDStat);
  *stat = 0;
  Memory m(4);
  m.tag(0, END, 0);
  run(1, m.address(0));
  run(2, m.address(0));
  // Channels 1 and 2 set bits 1 and 2 as they finish, even though their chains move no data.
  EXPECT_EQ(*stat, 0x6u);
  writeDStat(0);  // a 0 changes nothing
  EXPECT_EQ(*stat, 0x6u);
  writeDStat(0x2);
  EXPECT_EQ(*stat, 0x4u);
  writeDStat(0x6);  // a bit already clear stays clear
  EXPECT_EQ(*stat, 0u);
  // The mask bits are reversed by a 1.
  writeDStat(0x20000);
  EXPECT_EQ(*stat, 0x20000u);
  // Bit 17 is set and gets reversed to 0; bit 2 is a status bit that is already clear.
  writeDStat(0x20004);
  EXPECT_EQ(*stat, 0u);
}

TEST_F(ChannelTest, TagWordsReachTheVifWithTagTransfer) {
  Memory m(8);
  // 0x07 is the VIF's MARK command, and its low 16 bits become the mark.
  m.tag(0, CNT, 0, 0, 0x07000055, 0);
  m.tag(1, END, 0, 0, 0x07000066, 0);
  EXPECT_EQ(run(1, m.address(0), nullptr, kChcrTte), 0);
  EXPECT_EQ(vif::vif(1).mark(), 0x66u);
  // Clears the mark, so that a zero after the next run proves the tag words were not sent.
  vif::vif(1).reset();
  EXPECT_EQ(run(1, m.address(0)), 0);
  EXPECT_EQ(vif::vif(1).mark(), 0u);
}

TEST_F(ChannelTest, AnInterruptTagStopsTheChainWhenTieIsSet) {
  Memory m(16);
  m.tag(0, CNT, 2, 0, 0, 0, true);
  m.gifWrite(1, 0x61);
  m.tag(3, END, 2);
  m.gifWrite(4, 0x62);
  EXPECT_EQ(run(2, m.address(0), nullptr, kChcrTie), 0);
  EXPECT_EQ(sink.registers, (std::vector<uint8_t>{0x61}));
  // The halted chain leaves TADR on the tag after the interrupting one.
  EXPECT_EQ(*ee::fromGuest<uint32_t>(kChannelRegs[2] + kTadr), m.address(3));
  sink.registers.clear();
  EXPECT_EQ(run(2, m.address(0)), 0);
  EXPECT_EQ(sink.registers, (std::vector<uint8_t>{0x61, 0x62}));
}

TEST_F(ChannelTest, BrokenChainsAreReportedByTheWait) {
  Memory m(16);
  struct Case {
    const char* name;
    void (*build)(Memory&);
    int channel;
    const char* message;
  } const cases[] = {
      {"REF below the program area", [](Memory& m) { m.tag(0, REF, 1, 0x00000100); }, 2, "is outside main memory"},
      {"REF past the end of memory", [](Memory& m) { m.tag(0, REF, 0x100, 0x01FFFF80); }, 2,
       "is outside main memory"},
      {"misaligned", [](Memory& m) { m.tag(0, REF, 1, m.address(4) + 4); }, 2, "not on a qword boundary"},
      {"scratch pad overrun", [](Memory& m) { m.tag(0, REF, 2, 0x80003FF0); }, 2, "runs past the scratch pad"},
      {"a loop", [](Memory& m) { m.tag(0, NEXT, 0, m.address(0)); }, 2, "runs past 1048576 tags"},
      {"three calls deep",
       [](Memory& m) {
         // Two levels fit; the third CALL finds the stack full.
         m.tag(0, CALL, 0, m.address(1));
         m.tag(1, CALL, 0, m.address(2));
         m.tag(2, CALL, 0, m.address(3));
       },
       2, "the call stack is full"},
      {"a bad VIF code", [](Memory& m) { m.tag(0, END, 0, 0, 0x0B000000, 0); }, 1,
       "VIF1: unknown command 0x0B"},
  };
  for (const Case& c : cases) {
    // Wipes all 16 qwords, so no tag of the previous case can be followed.
    std::memset(m.words, 0, 16 * 16);
    c.build(m);
    std::string printed;
    // TTE is set for the VIF case, whose bad code sits in the tag itself. The GIF channel ignores
    // tag words.
    EXPECT_EQ(run(c.channel, m.address(0), &printed, kChcrTte), -1) << c.name;
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.name << ": " << printed;
    // The next send starts clean.
    m.tag(0, END, 0);
    // Passes for VIF1 only because start resets a VIF that is still in error.
    EXPECT_EQ(run(c.channel, m.address(0)), 0) << c.name;
  }
}

}  // namespace
}  // namespace dma
