/*
 * Checks the sine table and the fast lookups that read it. An angle is turned into a step count by
 * truncation, the count is masked to 0..511, and the cosine is read a quarter turn, 128 entries,
 * further on. The fixture fills the table before each test, because the lookups read it directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lib/math/SineTable.h"

namespace {

constexpr float kPi = 3.1415927f;
// One table step: 512 steps make a full turn.
constexpr float kStep = kPi / 256.0f;

class SineTable : public testing::Test {
 protected:
  void SetUp() override { Math::initSineTable(); }
};

TEST_F(SineTable, KeyEntries) {
  EXPECT_EQ(Math::sineTable[0], 0.0f);
  EXPECT_EQ(Math::sineTable[128], 1.0f);
  EXPECT_EQ(Math::sineTable[384], -1.0f);
  // Only near zero, because a rounded pi does not give a sine of exactly 0.
  EXPECT_NEAR(Math::sineTable[256], 0.0f, 1e-6f);
  for (int i = 0; i < Math::kSineTableSize; ++i)
    EXPECT_NEAR(Math::sineTable[i], std::sin(i * 3.14159265358979 / 256.0), 1e-6) << i;
}

struct IndexCase {
  float angle;
  int entry;  // the entry fastSin returns
};

TEST_F(SineTable, IndexingAndWrap) {
  const IndexCase cases[] = {
      {0.0f, 0},
      {kStep * 0.999f, 0},              // just below one step: truncation
      {kStep * 1.001f, 1},
      {-0.5f * kStep, 0},               // toward zero, not down
      {-1.5f * kStep, 511},             // k = -1 masks to the last entry
      {-kPi * 0.5f, 384},
      {kPi * 0.5f, 128},
      {2.0f * kPi - 0.5f * kStep, 511},
      {2.0f * kPi + 0.5f * kStep, 0},   // one turn folds back to the start
      {4.0f * kPi + 10.5f * kStep, 10},
      {-2.0f * kPi - 1.5f * kStep, 511},
  };
  for (const IndexCase& c : cases) {
    // The index comes back unmasked and may be negative or past the end. For -pi / 2 it is -128,
    // and -128 & 511 is 384.
    EXPECT_EQ(Math::sineTableIndex(c.angle) & 511, c.entry) << c.angle;
    EXPECT_EQ(Math::fastSin(c.angle), Math::sineTable[c.entry]) << c.angle;
    float cosine = Math::sineTable[(c.entry + 128) & 511];
    EXPECT_EQ(Math::fastCos(c.angle), cosine) << c.angle;
    // 2 is no sine or cosine, so an output left unwritten fails the checks.
    float s = 2, co = 2;
    Math::fastSinCos(c.angle, s, co);
    EXPECT_EQ(s, Math::sineTable[c.entry]) << c.angle;
    EXPECT_EQ(co, cosine) << c.angle;
  }
  EXPECT_EQ(Math::fastSin(0.0f), 0.0f);
  EXPECT_EQ(Math::fastCos(0.0f), 1.0f);
  // The cosine wraps past the end of the table: entry 384 + 128 is entry 0.
  EXPECT_EQ(Math::fastCos(-kPi * 0.5f), 0.0f);
}

TEST_F(SineTable, ExtremeAnglesStayInTheTable) {
  const float angles[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN};
  for (float a : angles) {
    float s = Math::fastSin(a);
    float c = Math::fastCos(a);
    // A NaN result fails as well, since it compares false with everything.
    EXPECT_LE(std::fabs(s), 1.0f) << a;
    EXPECT_LE(std::fabs(c), 1.0f) << a;
  }
}

TEST_F(SineTable, FastValuesFollowTheLibrarySine) {
  for (float a = -10.0f; a < 10.0f; a += 0.37f) {
    // Truncation is off by less than one step, pi / 256 or about 0.01227, and a sine never changes
    // faster than its angle, so 0.0125 covers the error.
    EXPECT_NEAR(Math::fastSin(a), std::sin(a), 0.0125f) << a;
    EXPECT_NEAR(Math::fastCos(a), std::cos(a), 0.0125f) << a;
  }
}

}  // namespace
