#include <gtest/gtest.h>

#include "console/ee/Clock.h"
#include "lib/util/TimeBase.h"

namespace {

class TimeBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    ee::setClockMode(ee::ClockMode::Virtual);
    // The counter's low 32 bits start where the virtual clock stands now.
    base_ = ee::cycleCount();
    TimeBase::reset();
  }
  void TearDown() override { ee::setClockMode(ee::ClockMode::Real); }
  uint64_t base_ = 0;
};

TEST_F(TimeBaseTest, CountsOnAcrossTheCounterWrap) {
  uint64_t first = readTimeBase();
  // Up to just below the wrap, then past it: the extended count keeps rising.
  uint64_t toWrap = (uint64_t(1) << 32) - uint32_t(base_) - 10;
  ee::advanceCycles(toWrap);
  uint64_t beforeWrap = readTimeBase();
  EXPECT_EQ(beforeWrap - first, toWrap);
  ee::advanceCycles(20);
  uint64_t afterWrap = readTimeBase();
  EXPECT_EQ(afterWrap - beforeWrap, 20u);
  ee::advanceCycles(TimeBase::kCyclesPerSecond);
  EXPECT_EQ(readTimeBase() - afterWrap, TimeBase::kCyclesPerSecond);
}

// A reading after more than the 32-bit window (a long load on the real
// clock) has lost whole wraps of the counter: the count still comes out whole.
TEST_F(TimeBaseTest, AGapLongerThanTheCounterWindowKeepsItsWraps) {
  for (uint64_t gap : {(uint64_t(1) << 32) + 1000, (uint64_t(3) << 32) - 5, uint64_t(0x10000001)}) {
    const uint64_t before = readTimeBase();
    ee::advanceCycles(gap);
    EXPECT_EQ(readTimeBase() - before, gap) << gap;
  }
}

// The 32-bit form: readings of the counter through 2^32 and on.
TEST(TimeBaseExtend, CountsAWrapOnlyForAFallOfMoreThanTheWindow) {
  struct Step {
    uint32_t count;
    uint64_t extended;
  };
  TimeBase::high = 0;
  TimeBase::last = 0;
  const Step steps[] = {
      {0x00000010, 0x000000010},
      {0xFFFFFFF0, 0x0FFFFFFF0},
      // Past 2^32: the counter wrapped.
      {0x00000020, 0x100000020},
      // A small fall is not a wrap (the rule's margin).
      {0x00000008, 0x100000008},
      {0x80000000, 0x180000000},
      {0x7FFFFFFF, 0x17FFFFFFF},
      {0xF0000000, 0x1F0000000},
      // A fall of exactly 0x10000000 is no wrap, one more is.
      {0xE0000000, 0x1E0000000},
      {0x00000000, 0x200000000},
  };
  for (const Step& s : steps) EXPECT_EQ(TimeBase::extend(s.count), s.extended) << std::hex << s.count;
}

}  // namespace
