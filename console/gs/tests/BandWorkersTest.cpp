// The worker bands against a ring far smaller than the records sent through
// it: each band draws exactly the records it has rows in, in order, each while
// its slot still holds it, and is told of its own next records; waits in the
// middle and at the end see every record before them drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/gs/BandWorkers.h"

namespace gs {
namespace {

struct Log {
  std::vector<uint64_t> slots;  // what the submitter wrote into each slot
  // Per band, written by whoever holds it: the records drawn, and records
  // told as coming next that were not the band's next ones.
  std::vector<std::vector<uint64_t>> drawn;
  std::vector<std::vector<uint64_t>> ahead;
  std::atomic<uint64_t> stale{0};  // records drawn after their slot was refilled
};

uint64_t draw(void* context, uint64_t index, const uint64_t* ahead, int count, int band, int) {
  Log& log = *static_cast<Log*>(context);
  if (log.slots[index % log.slots.size()] != index) log.stale.fetch_add(1, std::memory_order_relaxed);
  log.drawn[band].push_back(index);
  for (int i = 0; i < count; ++i) log.ahead[band].push_back(ahead[i]);
  return 1;
}

struct Case {
  int bands;
  uint32_t capacity;
  uint64_t records;
  uint32_t seed;
};

class BandWorkersRing : public ::testing::TestWithParam<Case> {};

TEST_P(BandWorkersRing, EachBandDrawsItsRecordsInOrder) {
  const Case c = GetParam();
  Log log;
  log.slots.assign(c.capacity, UINT64_MAX);
  log.drawn.resize(std::size_t(c.bands));
  log.ahead.resize(std::size_t(c.bands));
  std::vector<std::vector<uint64_t>> expected(std::size_t(c.bands));
  std::mt19937 random(c.seed);
  BandWorkers* workers = BandWorkers::create(c.bands, c.capacity, &draw, &log);
  for (uint64_t n = 0; n < c.records; ++n) {
    ASSERT_EQ(workers->reserve(), n);
    log.slots[n % c.capacity] = n;
    // Mostly one or two neighbouring bands, now and then many.
    uint64_t mask;
    if (random() % 8 == 0) {
      mask = random() & ((uint64_t(1) << c.bands) - 1);
      if (mask == 0) mask = 1;
    } else {
      const int first = int(random() % uint32_t(c.bands));
      mask = uint64_t(1) << first;
      if (random() % 2 && first + 1 < c.bands) mask |= uint64_t(1) << (first + 1);
    }
    for (int b = 0; b < c.bands; ++b)
      if ((mask >> b) & 1) expected[std::size_t(b)].push_back(n);
    workers->submit(random() % 20 == 0, mask);
    if (random() % 500 == 0) {
      const uint64_t end = n + 1 - random() % (n + 1);
      workers->waitFor(end);
      ASSERT_TRUE(workers->drawn(end)) << "after a wait for record " << end;
    }
  }
  workers->finish();
  const uint64_t pixels = workers->pixels();
  BandWorkers::destroy(workers);
  uint64_t listed = 0;
  for (int b = 0; b < c.bands; ++b) {
    EXPECT_EQ(log.drawn[std::size_t(b)], expected[std::size_t(b)]) << "band " << b;
    listed += expected[std::size_t(b)].size();
    // Every record told as coming next is one of the band's own, after one it drew.
    for (uint64_t a : log.ahead[std::size_t(b)]) {
      const auto& mine = expected[std::size_t(b)];
      EXPECT_TRUE(std::binary_search(mine.begin(), mine.end(), a)) << "band " << b << " told of record " << a;
    }
  }
  EXPECT_EQ(log.stale.load(), 0u);
  EXPECT_EQ(pixels, listed);
}

INSTANTIATE_TEST_SUITE_P(Rings, BandWorkersRing,
                         ::testing::Values(Case{1, 8, 400, 1}, Case{2, 16, 3000, 2}, Case{3, 64, 6000, 3},
                                           Case{8, 32, 6000, 4}, Case{15, 64, 4000, 5}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::to_string(info.param.bands) + "BandsRingOf" +
                                  std::to_string(info.param.capacity);
                         });

}  // namespace
}  // namespace gs
