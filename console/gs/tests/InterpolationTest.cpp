#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/gs/Interpolation.h"

namespace gs {
namespace {

// Values become 16.16 fixed point rounded down, clamped to about +-9e18.
TEST(Interpolation, FixedPointRoundsDownAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    bool bias;
    int64_t fixed;
  } cases[] = {
      {0.0, false, 0},
      {-0.0, false, 0},
      {1.0, false, 65536},
      {-1.0, false, -65536},
      {1.5 / 65536.0, false, 1},
      {-1.5 / 65536.0, false, -2},
      {-0.25 / 65536.0, false, -1},
      {-0.5 / 65536.0, true, 32767},   // the bias lifts a half below zero to just under a half
      {-0.5, true, 0},
      {-0.5 - 1.0 / 131072.0, true, -1},
      {3.0e12, false, int64_t(3.0e12 * 65536.0)},  // past 2^53: whole already
      {-3.0e12 - 0.5, false, int64_t(-3.0e12 * 65536.0) - 32768},
      {1.0e300, false, int64_t(9.0e18)},
      {-1.0e300, false, int64_t(-9.0e18)},
      {inf, false, int64_t(9.0e18)},
      {-inf, true, int64_t(-9.0e18)},
      {nan, false, int64_t(-9.0e18)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::toFixed(c.v, c.bias), c.fixed) << c.v << (c.bias ? " biased" : "");
    if (!std::isnan(c.v)) {
      double s = c.v * 65536.0 + (c.bias ? 32768.0 : 0.0);
      s = s < -9.0e18 ? -9.0e18 : s > 9.0e18 ? 9.0e18 : s;
      EXPECT_EQ(detail::toFixed(c.v, c.bias), int64_t(std::floor(s))) << c.v;
    }
  }
}

}  // namespace
}  // namespace gs
