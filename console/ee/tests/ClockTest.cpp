/*
 * Checks the cycle counter in virtual and real mode; each test sets the mode it needs instead of
 * relying on the one before.
 */
#include <gtest/gtest.h>

#include "console/ee/Clock.h"

namespace {

TEST(Clock, VirtualClockMovesOnlyAtVblanks) {
  ee::setClockMode(ee::ClockMode::Virtual);
  ee::setVblankRate(60);
  uint64_t start = ee::cycleCount();
  EXPECT_EQ(ee::cycleCount(), start);
  for (int i = 0; i < 60; ++i) ee::clockVblank();
  EXPECT_EQ(ee::cycleCount() - start, ee::kCyclesPerSecond);
  // The new rate counts from the next blank: one at 50 adds a fiftieth of a second to the full
  // second already counted.
  ee::setVblankRate(50);
  ee::clockVblank();
  EXPECT_EQ(ee::cycleCount() - start, ee::kCyclesPerSecond + ee::kCyclesPerSecond / 50);
}

TEST(Clock, CounterWrapsAt32Bits) {
  ee::setClockMode(ee::ClockMode::Virtual);
  uint64_t now = ee::cycleCount();
  // Goes to the next multiple of 2^32 and 5 beyond: from low bits 0xFFFFFFF0 it adds 0x15, leaving
  // 5.
  ee::advanceCycles(0x100000000ull - (now & 0xFFFFFFFFull) + 5);
  EXPECT_EQ(ee::readCycleCounter(), 5u);
}

TEST(Clock, RealClockAdvances) {
  ee::setClockMode(ee::ClockMode::Real);
  uint64_t a = ee::cycleCount();
  volatile double x = 0;
  for (int i = 0; i < 1000000; ++i) x = x + i;
  EXPECT_GT(ee::cycleCount(), a);
}

}  // namespace
