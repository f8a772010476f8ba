/*
 * Checks how advanceFrame limits a measured time before adding it to the clock, and how its frame
 * counter overflows.
 */
#include <gtest/gtest.h>

#include "lib/Lumo/FrameGlobals.h"

namespace {

TEST(FrameGlobals, FrameTimesAreClampedBeforeTheyCount) {
  // Short or negative times count as 1/120, but 3.0 falls back to 1/60, not to the largest
  // accepted time.
  const struct {
    float measured, counted;
  } cases[] = {{0.02f, 0.02f}, {0.001f, 1.0f / 120.0f}, {3.0f, 1.0f / 60.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f / 120.0f}};
  for (const auto& c : cases) {
    FrameGlobals g;
    g.advanceFrame(c.measured);
    g.advanceFrame(c.measured);
    EXPECT_EQ(g.frameCounter, 2);
    EXPECT_FLOAT_EQ(g.frameTime, c.counted) << c.measured;
    EXPECT_FLOAT_EQ(g.time, 2 * c.counted) << c.measured;
    EXPECT_EQ(g.passCounter, 0);
  }
}

TEST(FrameGlobals, TheFrameCounterWrapsAsTheConsolesDoes) {
  FrameGlobals g;
  g.frameCounter = INT32_MAX;
  g.advanceFrame(0.02f);
  EXPECT_EQ(g.frameCounter, INT32_MIN);
}

}  // namespace
