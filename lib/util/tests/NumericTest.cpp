/*
 * Runs truncateToInt over fractions, both limits, the infinities and NaNs of either sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/util/Numeric.h"

namespace {

TEST(Numeric, TruncateToIntSaturatesAndTakesNaNAsZero) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // 2147483520 is 2^31 - 128, the largest float below 2^31, so it is the last value that converts
  // without saturating.
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {-0.5f, 0},
      {2147483520.0f, 2147483520},
      {2147483648.0f, INT32_MAX},
      {1e30f, INT32_MAX},
      {inf, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {-1e30f, INT32_MIN},
      {-inf, INT32_MIN},
      {std::nanf(""), 0},
      {-std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateToInt(c.value), c.expected) << c.value;
}

}  // namespace
