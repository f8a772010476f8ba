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

}  // namespace
