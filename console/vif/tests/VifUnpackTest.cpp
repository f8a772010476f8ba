#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "console/ee/GuestMemory.h"
#include "console/vif/Vif.h"
#include "console/vu/VectorUnit.h"

namespace vif {
namespace {

using Qword = std::array<uint32_t, 4>;
constexpr uint32_t kUntouched = 0xCCCCCCCC;
constexpr uint32_t N = 0xFFFFFFFFu;  // a component the format leaves undefined: not compared

struct Case {
  const char* name;
  uint32_t format;  // vn << 2 | vl
  bool usn;
  uint32_t num;
  uint32_t cl, wl;
  std::vector<uint32_t> data;
  uint32_t address;
  std::vector<Qword> expect;  // from `address` on
  bool masked = false;
  uint32_t mask = 0;
  uint32_t mode = 0;
};

// ROW = 100..103 and COL = 200..203 in every case. Expectations follow the
// documented unpack rules: components in order, little-endian, sign extension
// unless unsigned, S formats broadcast; skipping write leaves CL - WL qwords
// between groups, filling write fills WL - CL qwords per cycle from the
// mask's source (ROW when the mask says data).
const Case kCases[] = {
    {"S-32", 0x0, false, 2, 1, 1, {0x11223344, 0x80000000}, 0,
     {{0x11223344, 0x11223344, 0x11223344, 0x11223344}, {0x80000000, 0x80000000, 0x80000000, 0x80000000}}},
    {"S-16 signed", 0x1, false, 2, 1, 1, {0x7FFF8001}, 3,
     {{0xFFFF8001, 0xFFFF8001, 0xFFFF8001, 0xFFFF8001}, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}}},
    {"S-16 unsigned", 0x1, true, 1, 1, 1, {0x00008001}, 0, {{0x8001, 0x8001, 0x8001, 0x8001}}},
    {"S-8 signed, three padding bytes", 0x2, false, 1, 1, 1, {0x00000080}, 0,
     {{0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80}}},
    {"S-8 unsigned", 0x2, true, 5, 1, 1, {0x04030201, 0x000000FF}, 0,
     {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {0xFF, 0xFF, 0xFF, 0xFF}}},
    // V2 writes x and y again as z and w.
    {"V2-32", 0x4, false, 2, 1, 1, {1, 2, 3, 4}, 0, {{1, 2, 1, 2}, {3, 4, 3, 4}}},
    {"V2-16 signed", 0x5, false, 1, 1, 1, {0xFFFE0003}, 0, {{3, 0xFFFFFFFE, 3, 0xFFFFFFFE}}},
    {"V2-16 unsigned", 0x5, true, 1, 1, 1, {0xFFFE0003}, 0, {{3, 0xFFFE, 3, 0xFFFE}}},
    {"V2-8 signed", 0x6, false, 2, 1, 1, {0x01FF807F}, 0,
     {{0x7F, 0xFFFFFF80, 0x7F, 0xFFFFFF80}, {0xFFFFFFFF, 1, 0xFFFFFFFF, 1}}},
    // V3 takes w from the next value of the stream, 0 after its end.
    {"V3-32", 0x8, false, 2, 1, 1, {1, 2, 3, 4, 5, 6}, 0, {{1, 2, 3, 4}, {4, 5, 6, 0}}},
    {"V3-16 straddling words", 0x9, false, 2, 1, 1, {0x00020001, 0x0004FFFD, 0x80000005}, 0,
     {{1, 2, 0xFFFFFFFD, 4}, {4, 5, 0xFFFF8000, 0}}},
    {"V3-8 unsigned", 0xA, true, 2, 1, 1, {0x04030201, 0x00000605}, 0, {{1, 2, 3, 4}, {4, 5, 6, 0}}},
    {"V4-32", 0xC, false, 1, 1, 1, {9, 8, 7, 6}, 5, {{9, 8, 7, 6}}},
    {"V4-16 signed", 0xD, false, 1, 1, 1, {0x80017FFF, 0x0000FFFF}, 0, {{0x7FFF, 0xFFFF8001, 0xFFFFFFFF, 0}}},
    {"V4-16 unsigned", 0xD, true, 1, 1, 1, {0x80017FFF, 0x0000FFFF}, 0, {{0x7FFF, 0x8001, 0xFFFF, 0}}},
    {"V4-8 signed", 0xE, false, 1, 1, 1, {0x807F01FF}, 0, {{0xFFFFFFFF, 1, 0x7F, 0xFFFFFF80}}},
    {"V4-8 unsigned", 0xE, true, 1, 1, 1, {0x807F01FF}, 0, {{0xFF, 1, 0x7F, 0x80}}},
    {"V4-5", 0xF, false, 2, 1, 1, {0x7FFF8421}, 0, {{8, 8, 8, 0x80}, {0xF8, 0xF8, 0xF8, 0}}},
    {"V4-5 ignores the unsigned bit", 0xF, true, 1, 1, 1, {0x0000001F}, 0, {{0xF8, 0, 0, 0}}},
    // Skipping write: CL 3, WL 2 writes two qwords and skips one.
    {"skipping write", 0xC, false, 4, 3, 2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}, 0,
     {{1, 1, 1, 1}, {2, 2, 2, 2}, {kUntouched, kUntouched, kUntouched, kUntouched}, {3, 3, 3, 3}, {4, 4, 4, 4}}},
    // Filling write: CL 1, WL 3: one qword of data, then two filled from ROW.
    {"filling write", 0x0, false, 4, 1, 3, {7, 8}, 0,
     {{7, 7, 7, 7}, {100, 101, 102, 103}, {100, 101, 102, 103}, {8, 8, 8, 8}}},
    // CL 0: nothing but fill elements, in consecutive qwords, and no data.
    {"CL 0 fills consecutive qwords", 0x0, false, 3, 0, 2, {}, 0,
     {{100, 101, 102, 103}, {100, 101, 102, 103}, {100, 101, 102, 103}, {kUntouched, kUntouched, kUntouched, kUntouched}}},
    // Filling with a mask: cycle 1 takes COL, cycle 2 is write-protected.
    {"filling write with mask", 0x0, false, 3, 1, 3, {7}, 0,
     {{7, 7, 7, 7}, {201, 201, 201, 201}, {kUntouched, kUntouched, kUntouched, kUntouched}}, true,
     0xAA00 | 0xFF0000},
    // Mask row 0: x data, y ROW, z COL, w protected.
    {"mask sources", 0xC, false, 1, 1, 1, {1, 2, 3, 4}, 0, {{1, 101, 200, kUntouched}}, true, 0xE4},
    // A masked skipping write of WL 1: every element at CL qwords from the last,
    // w from ROW, the qwords between untouched.
    {"masked V3-16 at every fourth qword", 0x9, false, 2, 4, 1, {0x00020001, 0x0004FFFD, 0x80000005}, 0,
     {{1, 2, 0xFFFFFFFD, 103}, {kUntouched, kUntouched, kUntouched, kUntouched},
      {kUntouched, kUntouched, kUntouched, kUntouched}, {kUntouched, kUntouched, kUntouched, kUntouched},
      {4, 5, 0xFFFF8000, 103}}, true, 0x40},
    // Cycles past the fourth reuse the fourth row of the mask (here: all ROW).
    {"mask rows past the fourth", 0x0, false, 6, 6, 6, {1, 2, 3, 4, 5, 6}, 0,
     {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {100, 101, 102, 103}, {100, 101, 102, 103}, {100, 101, 102, 103}},
     true, 0x55000000},
    {"offset mode adds ROW", 0xC, false, 1, 1, 1, {1, 2, 3, 4}, 0, {{101, 103, 105, 107}}, false, 0, 1},
    {"difference mode accumulates in ROW", 0x0, false, 2, 1, 1, {1, 2}, 0,
     {{101, 102, 103, 104}, {103, 104, 105, 106}}, false, 0, 2},
    // Mode 3 writes the data as they are and keeps them in ROW: the fill after
    // the data repeats them.
    {"mode 3 copies the data into ROW", 0xC, false, 2, 1, 2, {1, 2, 3, 4}, 0, {{1, 2, 3, 4}, {1, 2, 3, 4}}, false,
     0, 3},
};

struct VifUnpack : ::testing::Test {
  Vif& v = vif(1);
  void SetUp() override {
    v.reset();
    uint32_t* mem = reinterpret_cast<uint32_t*>(vu::unit(1).data());
    for (uint32_t i = 0; i < 4096; ++i) mem[i] = kUntouched;
  }
  void send(std::vector<uint32_t> words, bool oneByOne = false) {
    if (oneByOne)
      for (uint32_t w : words) v.write(&w, 1);
    else
      v.write(words.data(), words.size());
    ASSERT_EQ(v.error(), nullptr) << v.error();
  }
  Qword at(uint32_t address) {
    Qword q;
    std::memcpy(q.data(), vu::unit(1).dataQword(address), 16);
    return q;
  }
  void run(const Case& c, bool oneByOne) {
    std::vector<uint32_t> w = {0x30000000, 100, 101, 102, 103, 0x31000000, 200, 201, 202, 203,
                               0x01000000 | c.wl << 8 | c.cl, 0x05000000 | c.mode};
    if (c.masked) {
      w.push_back(0x20000000);
      w.push_back(c.mask);
    }
    w.push_back((0x60 | (c.masked ? 0x10 : 0) | c.format) << 24 | (c.num & 0xFF) << 16 | (c.usn ? 0x4000 : 0) |
                c.address);
    w.insert(w.end(), c.data.begin(), c.data.end());
    w.push_back(0);  // a NOP after the data: the unpack must have ended
    send(w, oneByOne);
    EXPECT_FALSE(v.busy());
    for (size_t i = 0; i < c.expect.size(); ++i) {
      Qword got = at(c.address + static_cast<uint32_t>(i));
      for (int k = 0; k < 4; ++k) {
        if (c.expect[i][k] == N) continue;
        EXPECT_EQ(got[k], c.expect[i][k]) << c.name << (oneByOne ? " (word by word)" : "") << ": qword " << i
                                          << " component " << k;
      }
    }
  }
};

TEST_F(VifUnpack, EveryFormatAndWriteCycle) {
  for (const Case& c : kCases) {
    SetUp();
    run(c, false);
  }
}

TEST_F(VifUnpack, DataMayArriveInAnyPieces) {
  for (const Case& c : kCases) {
    SetUp();
    run(c, true);
  }
}

TEST_F(VifUnpack, AnUnpackWaitingForDataShowsInStatAndNum) {
  for (int index : {0, 1}) {
    Vif& w = vif(index);
    w.reset();
    auto reg = [&](uint32_t offset) {
      return *ee::fromGuest<volatile uint32_t>((index ? kVif1Regs : kVif0Regs) + offset);
    };
    uint32_t unpack = 0x6C000000;  // V4-32, NUM 0: 256 elements
    w.write(&unpack, 1);
    EXPECT_TRUE(w.busy());
    EXPECT_EQ(reg(kStat) & 3, 1u) << "VIF" << index << " VPS: waiting for data";
    EXPECT_EQ(reg(kNum), 0u) << "VIF" << index << ": 256 elements to go";
    uint32_t element[4] = {1, 2, 3, 4};
    w.write(element, 4);
    EXPECT_EQ(reg(kNum), 255u);
    w.reset();
    EXPECT_EQ(reg(kStat) & 3, 0u);
  }
}

TEST_F(VifUnpack, RelativeAddressesFollowTheDoubleBuffer) {
  // BASE 10, OFFSET 20: TOPS starts at BASE.
  send({0x0300000A, 0x02000014, 0x01000101, 0x6C018001, 5, 6, 7, 8});
  EXPECT_EQ(v.tops(), 10u);
  EXPECT_EQ(at(11)[0], 5u);
  EXPECT_EQ(at(1)[0], kUntouched);
}

TEST_F(VifUnpack, AddressesWrapAtTheEndOfDataMemory) {
  send({0x01000101, 0x6C0203FF, 1, 1, 1, 1, 2, 2, 2, 2});
  EXPECT_EQ(at(1023)[0], 1u);
  EXPECT_EQ(at(0)[0], 2u);
  // A masked V3-16 run at every fourth qword from three before the end, on
  // both VIFs: its second and third elements land in qwords 1 and 5.
  for (int index : {0, 1}) {
    Vif& w = vif(index);
    w.reset();
    vu::VectorUnit& unit = vu::unit(index);
    const uint32_t last = unit.dataBytes() / 16 - 1;
    for (uint32_t q = 0; q <= last; ++q) std::memset(unit.dataQword(q), 0xCC, 16);
    const uint32_t words[] = {0x30000000, 100, 101, 102, 103, 0x20000000, 0x40, 0x01000104,
                              0x79030000 | (last - 2), 0x00020001, 0x0004FFFD, 0x80000005, 0x00070006, 0x00000008};
    w.write(words, std::size(words));
    ASSERT_EQ(w.error(), nullptr) << w.error();
    const Qword expect[] = {{1, 2, 0xFFFFFFFD, 103}, {4, 5, 0xFFFF8000, 103}, {6, 7, 8, 103}};
    const uint32_t addresses[] = {last - 2, 1, 5};
    for (int e = 0; e < 3; ++e) {
      Qword got;
      std::memcpy(got.data(), unit.dataQword(addresses[e]), 16);
      EXPECT_EQ(got, expect[e]) << "VIF" << index << " element " << e;
    }
    EXPECT_EQ(unit.dataQword(2)[0], kUntouched) << "VIF" << index;
    w.reset();
  }
}

TEST_F(VifUnpack, UnknownCommandsStopTheVif) {
  uint32_t w[] = {0x0B000000, 0x01000101};
  v.write(w, 2);
  ASSERT_NE(v.error(), nullptr);
  EXPECT_NE(std::string(v.error()).find("unknown command 0x0B"), std::string::npos) << v.error();
  // The 5-bit form exists only with four components.
  v.reset();
  uint32_t bad = 0x6B010000;
  v.write(&bad, 1);
  EXPECT_NE(v.error(), nullptr);
  // VIF0 has no DIRECT.
  Vif& v0 = vif(0);
  v0.reset();
  uint32_t direct = 0x50000001;
  v0.write(&direct, 1);
  EXPECT_NE(v0.error(), nullptr);
  v0.reset();
}

TEST_F(VifUnpack, MarkWithTheInterruptBitRaisesTheInterruptAtThePollPoint) {
  static int calls = 0;
  static int lastVif = -1;
  setInterruptHandler(
      1, [](int index, void*) {
        ++calls;
        lastVif = index;
      },
      nullptr);
  send({0x87001234});
  EXPECT_EQ(v.mark(), 0x1234u);
  EXPECT_EQ(calls, 0);  // not before the poll point
  EXPECT_TRUE(v.interruptPending());
  EXPECT_EQ(pollInterrupts(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastVif, 1);
  EXPECT_EQ(pollInterrupts(), 0);
  send({0x07000001});  // without the bit: no interrupt
  EXPECT_EQ(pollInterrupts(), 0);
  setInterruptHandler(1, nullptr, nullptr);
}

}  // namespace
}  // namespace vif
