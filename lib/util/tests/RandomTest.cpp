#include "lib/util/Random.h"

#include <gtest/gtest.h>

// The sequence is pinned: loading images and seeds chosen from it must be the
// same on every host.
TEST(RandomTest, SequenceIsFixedAndReseedable) {
  seedRandom(1);
  const int32_t first[4] = {randomInt(), randomInt(), randomInt(), randomInt()};
  EXPECT_EQ(first[0], 16838);
  EXPECT_EQ(first[1], 5758);
  EXPECT_EQ(first[2], 10113);
  EXPECT_EQ(first[3], 17515);
  seedRandom(1);
  for (int32_t v : first) EXPECT_EQ(randomInt(), v);
  seedRandom(0x7ffffff);
  for (int i = 0; i < 1000; ++i) {
    int32_t v = randomInt();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandomMax);
  }
}
