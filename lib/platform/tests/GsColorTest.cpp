/*
 * Pins the colour, palette-order and fixed-point conversions to tables of boundary values,
 * including where results wrap, saturate or round.
 */
#include "lib/platform/GsColor.h"

#include <gtest/gtest.h>

namespace {

TEST(GsColor, ScaleTablesAtTheirBoundaries) {
  const struct {
    uint32_t in;
    uint8_t out;
  } scale[] = {{0, 0}, {1, 1}, {2, 1}, {128, 64}, {255, 128}, {256, 129}, {509, 255}, {510, 0}, {511, 1}};
  // The table agrees with in * 128 / 255 rounded to nearest and cut to 8 bits: 256 gives 128.5, so
  // 129, and 510 gives 256, so 0.
  for (const auto& c : scale) EXPECT_EQ(gsColorScale(c.in), c.out) << c.in;
  EXPECT_EQ(gsColorToGs(0xFFFFFFFF), 0x80808080u);
  EXPECT_EQ(gsColorToGs(0x00FF8001), 0x00804001u);
  EXPECT_EQ(gsAlphaToGs(0xFF123456), 0x80123456u);
  EXPECT_EQ(gsAlphaFromGs(0x80123456), 0xFF123456u);
  EXPECT_EQ(gsAlphaFromGs(0x40000000), 0x80000000u);
  EXPECT_EQ(gsAlphaFromGs(0x00ABCDEF), 0x00ABCDEFu);
  // Above 128 the widened value no longer fits 8 bits: 129 -> 257 -> 1.
  EXPECT_EQ(gsAlphaFromGs(0x81000000), 0x01000000u);
}

TEST(GsColor, PaletteOrderSwapsTheMiddleEightsOfEvery32) {
  const struct {
    uint32_t position, index;
  } cases[] = {{0, 0}, {7, 7}, {8, 16}, {15, 23}, {16, 8}, {23, 15}, {24, 24}, {31, 31}, {40, 48}, {55, 47}, {255, 255}};
  // The swap exchanges bits 3 and 4, so 40 (101000) becomes 48 (110000), and doing it twice
  // restores the position.
  for (const auto& c : cases) {
    EXPECT_EQ(clutSwizzle(c.position), c.index) << c.position;
    EXPECT_EQ(clutUnswizzle(c.index), c.position) << c.index;
  }
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(clutSwizzle(clutUnswizzle(i)), i);
}

TEST(GsColor, Fixed15RoundsAndSaturates) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.5f, 16384}, {0.0f, 0}, {-0.5f, -16384}, {1e9f, 32767},
               {-1e9f, -32768}, {1.0f / 65536.0f, 1}, {-1.0f / 65536.0f, -1}};
  // The scale is 32768, so 1.0 has to saturate at 32767, and 1/65536 is exactly one half, which
  // rounds away from zero.
  for (const auto& c : cases) EXPECT_EQ(toFixed15(c.in), c.out) << c.in;
}

TEST(GsColorDeathTest, ScaleOutsideItsTableIsFatal) {
  EXPECT_EXIT(gsColorScale(512), ::testing::ExitedWithCode(70), "gsColorScale: value 512 is outside 0 to 511");
}

}  // namespace
