/*
 * Checks the one-time timers of TimerEvent: when they fire, in which order, what a full table
 * answers, and what becomes of a timer added during an update. The callbacks append their
 * argument, a small integer carried in the pointer itself, to the shared `fired`, which the tests
 * compare after each step. The fixture empties the timers and that list first, since both outlive
 * a single test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/util/TimerEvent.h"

namespace {

std::vector<int> fired;

int32_t record(void* arg) {
  fired.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
  return 0;
}

int32_t addAnother(void* arg) {
  fired.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
  TimerEvent::addOneTime(record, reinterpret_cast<void*>(99), 0.0f);
  return 0;
}

class TimerEventTest : public testing::Test {
 protected:
  void SetUp() override {
    TimerEvent::clearAll();
    fired.clear();
  }
};

TEST_F(TimerEventTest, ZeroDelayFiresOnlyAfterTimeMoves) {
  TimerEvent::addOneTime(record, reinterpret_cast<void*>(1), 0.0f);
  TimerEvent::update(0.0f);
  EXPECT_TRUE(fired.empty());
  TimerEvent::update(0.01f);
  EXPECT_EQ(fired, std::vector<int>{1});
  TimerEvent::update(1.0f);
  EXPECT_EQ(fired, std::vector<int>{1});  // one-time
}

TEST_F(TimerEventTest, DueTogetherFireInSlotOrder) {
  float now = TimerEvent::clock();
  // The clock is read beforehand because earlier tests may have advanced it; the returned due time
  // is checked against that reading.
  EXPECT_FLOAT_EQ(TimerEvent::addOneTime(record, reinterpret_cast<void*>(1), 0.5f), now + 0.5f);
  TimerEvent::addOneTime(record, reinterpret_cast<void*>(2), 0.5f);
  TimerEvent::update(0.25f);
  EXPECT_TRUE(fired.empty());
  // The clock now stands 0.75 past the start, beyond both due times of 0.5, so a single update
  // fires both.
  TimerEvent::update(0.5f);
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(TimerEventTest, FullTableDropsTheRequest) {
  for (int i = 0; i < TimerEvent::kSlots; ++i) TimerEvent::addOneTime(record, nullptr, 10.0f);
  float now = TimerEvent::clock();
  // With every slot taken the result is the present clock, not now + 1.
  EXPECT_EQ(TimerEvent::addOneTime(record, reinterpret_cast<void*>(7), 1.0f), now);
  TimerEvent::clearAll();
  TimerEvent::update(20.0f);
  EXPECT_TRUE(fired.empty());
}

TEST_F(TimerEventTest, TimerAddedByACallbackWaitsForTheNextUpdate) {
  TimerEvent::addOneTime(addAnother, reinterpret_cast<void*>(5), 0.0f);
  TimerEvent::update(0.1f);
  EXPECT_EQ(fired, std::vector<int>{5});
  TimerEvent::update(0.1f);
  EXPECT_EQ(fired, (std::vector<int>{5, 99}));
}

}  // namespace
