/*
 * Tests macro mode against the real unit 0, with a C++ routine in place of a micro-program. The
 * routine copies what it sees into a global record and writes results to registers, and the tests
 * read both back. Because the unit is shared by the whole process, the fixture resets it and the
 * record before each test.
 */
#include "console/vu/Macro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/vu/VectorUnit.h"

namespace {

using namespace vu::macro;

// A program image of VU0's designed size, copied into micro memory as an
// upload leaves it.
struct Program {
  // 2624 bytes are 328 doublewords, so the entries 0, 114 and 140 used below lie inside the
  // program.
  std::vector<uint8_t> image = std::vector<uint8_t>(2624);
  Program() {
    // The first byte is 1, so micro memory cleared by a reset cannot pass for this image.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  void upload() {
    vu::VectorUnit& u = vu::unit(0);
    // This also forgets the registered entries, so upload has to come before registerEntry.
    u.setProgram(image.data(), static_cast<uint32_t>(image.size() / 8));
    // Written without noteUpload; setProgram has just dropped the earlier verification, so the
    // next call compares anyway.
    std::memcpy(u.micro(), image.data(), image.size());
  }
};

// Global because a Routine is a plain function pointer and cannot carry state.
struct Seen {
  uint32_t entry = 0;
  int calls = 0;
  uint16_t vi1 = 0;
  float vf1x = 0;
} seen;

// Reads vi1 and vf1, writes vi9 = vi1 + 1 and vf5 = vf1 * 2, and scribbles on
// the constant registers.
void doubling(const vu::Call& call) {
  ++seen.calls;
  seen.entry = call.entry;
  seen.vi1 = call.unit.vi(1);
  seen.vf1x = call.unit.vf(1)[0];
  // Wraps at 16 bits: 0xFFFF gives 0.
  call.unit.vi(9) = static_cast<uint16_t>(call.unit.vi(1) + 1);
  for (int k = 0; k < 4; ++k) call.unit.vf(5)[k] = call.unit.vf(1)[k] * 2;
  call.unit.vf(0)[3] = 5;
  call.unit.vi(0) = 3;
}

struct MacroTest : ::testing::Test {
  void SetUp() override {
    vu::unit(0).reset();
    seen = Seen{};
  }
};

TEST_F(MacroTest, RegisterMoves) {
  struct Case {
    const char* what;
    int reg;
    uint32_t written, read;
  } const controls[] = {
      {"vi3 keeps 16 bits", 3, 0x12345, 0x2345},
      {"vi15", 15, 0xFFFF, 0xFFFF},
      {"vi0 stays 0", 0, 7, 0},
      {"CMSAR0", kCmsar0, 123, 123},
  };
  for (const Case& c : controls) {
    ctc2(c.reg, c.written);
    EXPECT_EQ(cfc2(c.reg), c.read) << c.what;
    EXPECT_EQ(cfc2i(c.reg), c.read) << c.what;
  }

  struct VfCase {
    int vf;
    float written[4], read[4];
  } const vfs[] = {
      {5, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {31, {-0.5f, 0, 1e30f, -7}, {-0.5f, 0, 1e30f, -7}},
      {0, {9, 9, 9, 9}, {0, 0, 0, 1}},
  };
  for (const VfCase& c : vfs) {
    lqc2(c.vf, c.written);
    float out[4];
    sqc2(out, c.vf);
    EXPECT_EQ(std::memcmp(out, c.read, 16), 0) << "vf" << c.vf;
  }
}

TEST_F(MacroTest, VsqiAndVlqiStepThroughDataMemoryAndWrap) {
  setVf(4, 1, 2, 3, 4);
  setVf(6, 5, 6, 7, 8);
  // VU0's 4096 bytes hold 256 qwords, so 255 is the last one and the second store wraps.
  ctc2(15, 255);
  vsqi(4, 15);
  vsqi(6, 15);
  EXPECT_EQ(cfc2(15), 257u);
  const float* q255 = reinterpret_cast<const float*>(vu::unit(0).dataQword(255));
  const float* q0 = reinterpret_cast<const float*>(vu::unit(0).data());
  EXPECT_EQ(q255[3], 4.0f);
  EXPECT_EQ(q0[0], 5.0f);  // qword 256 is qword 0

  // Loads the same two qwords through another integer register, so vf7 must equal vf4 and vf8 must
  // equal vf6.
  ctc2(2, 255);
  vlqi(7, 2);
  vlqi(8, 2);
  EXPECT_EQ(cfc2(2), 257u);
  float a[4], b[4];
  sqc2(a, 7);
  sqc2(b, 8);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(b[3], 8.0f);
}

TEST_F(MacroTest, CallsRunTheRegisteredRoutineWithTheRegisters) {
  Program program;
  program.upload();
  vu::unit(0).registerEntry(0, doubling);
  // Both entries share one routine; seen.entry tells which address was called.
  vu::unit(0).registerEntry(114, doubling);
  struct Case {
    bool byRegister;
    uint32_t entry;
    uint16_t vi1;
  } const cases[] = {{false, 114, 41}, {true, 0, 7}, {true, 114, 0xFFFF}};
  int calls = 0;
  for (const Case& c : cases) {
    ctc2(1, c.vi1);
    setVf(1, 1.5f, -2, 3, 0.25f);
    if (c.byRegister) {
      ctc2(kCmsar0, c.entry);
      vcallmsr();
    } else {
      vcallms(c.entry);
    }
    // The count grows by one per case, so a routine run twice or not at all fails here.
    EXPECT_EQ(seen.calls, ++calls);
    EXPECT_EQ(seen.entry, c.entry);
    EXPECT_EQ(seen.vi1, c.vi1);
    EXPECT_EQ(seen.vf1x, 1.5f);
    // The call has ended: the interlocked read gives its result at once.
    EXPECT_EQ(cfc2i(9), static_cast<uint16_t>(c.vi1 + 1));
    float v[4], zero[4];
    sqc2(v, 5);
    sqc2(zero, 0);
    // The routine doubled vf1: -2 gives -4 and 0.25 gives 0.5.
    EXPECT_EQ(v[1], -4.0f);
    EXPECT_EQ(v[3], 0.5f);
    // The routine left 5 in vf0's w and 3 in vi0; 1 and 0 show that the unit restored them.
    EXPECT_EQ(zero[3], 1.0f);
    EXPECT_EQ(cfc2(0), 0u);
  }
  // A reset clears the registers.
  vu::unit(0).reset();
  // The last case left 0xFFFF in vi1 and 114 in CMSAR0.
  EXPECT_EQ(cfc2(1), 0u);
  EXPECT_EQ(cfc2(kCmsar0), 0u);
}

using MacroDeathTest = MacroTest;

// Each statement runs in a child process, so a program set in one is not there for the next. The
// first sets a program without copying it to micro memory; the second calls entry 140, which is
// inside the program but has no routine.
TEST_F(MacroDeathTest, FaultsAreReported) {
  EXPECT_EXIT(
      {
        Program program;
        vu::unit(0).setProgram(program.image.data(), 328);
        vu::unit(0).registerEntry(0, doubling);
        vcallms(0);
      },
      ::testing::ExitedWithCode(70), "VU0: MSCAL of entry 0, but the micro memory does not hold the uploaded program");
  EXPECT_EXIT(
      {
        Program program;
        program.upload();
        ctc2(kCmsar0, 140);
        vcallmsr();
      },
      ::testing::ExitedWithCode(70), "VU0: no micro-program routine at entry 140");
  EXPECT_EXIT(ctc2(16, 1), ::testing::ExitedWithCode(70), "CTC2 to VU0 control register 16");
  // The null source is not reached, because the register check ends the process first.
  EXPECT_EXIT(lqc2(32, nullptr), ::testing::ExitedWithCode(70), "LQC2 names vf32");
}

}  // namespace
