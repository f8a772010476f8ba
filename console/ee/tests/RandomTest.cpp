// The runtime's generator: its documented sequence, whatever the host's C
// library does.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/ee/Random.h"

namespace {

// The first numbers after a seed are the same on every host: fixed values of
// the documented generator, and a reseed starts the sequence again.
TEST(Random, ASeedGivesTheDocumentedSequence) {
  struct Case {
    uint32_t seed;
    std::vector<int32_t> first;
  } cases[] = {
      {1, {908834774, 1093944153, 1392341196}},
      {12345, {235318264, 569910583, 1901863042}},
  };
  for (const Case& c : cases)
    for (int round = 0; round < 2; ++round) {
      ee::srand(c.seed);
      std::vector<int32_t> got;
      for (std::size_t i = 0; i < c.first.size(); ++i) got.push_back(ee::rand());
      EXPECT_EQ(got, c.first) << c.seed;
    }
}

TEST(Random, NumbersStayWithinRandMax) {
  ee::srand(99);
  int32_t low = ee::kRandMax, high = 0;
  for (int i = 0; i < 100000; ++i) {
    const int32_t r = ee::rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, ee::kRandMax);
    low = r < low ? r : low;
    high = r > high ? r : high;
  }
  // The whole range is used.
  EXPECT_LT(low, ee::kRandMax / 1000);
  EXPECT_GT(high, ee::kRandMax - ee::kRandMax / 1000);
}

}  // namespace
