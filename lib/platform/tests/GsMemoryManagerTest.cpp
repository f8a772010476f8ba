#include "lib/platform/GsMemoryManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Block = GsMemoryManager::Block;

struct GsMemoryManagerTest : ::testing::Test {
  std::unique_ptr<GsMemoryManager> m = std::make_unique<GsMemoryManager>();
  void SetUp() override { m->reset(0x100, 0x4000); }
  // The consistency check after every step.
  void ok(const char* step) {
    const char* problem = m->check();
    EXPECT_EQ(problem, nullptr) << step << ": " << problem;
    // No two free blocks are adjacent, and the FREE list holds exactly the free blocks in order.
    std::vector<const Block*> free;
    for (const Block* b = m->firstBlock(); b; b = b->next) {
      if (b->free) free.push_back(b);
      if (b->free && b->next) {
        EXPECT_FALSE(b->next->free) << step;
      }
    }
    std::vector<const Block*> list;
    for (const Block* b = m->firstFreeBlock(); b; b = b->nextFree) list.push_back(b);
    EXPECT_EQ(free, list) << step;
  }
  Block* alloc(uint32_t owner, uint32_t size, int32_t priority, const char* step) {
    Block* b = m->allocate(owner, size, priority);
    ok(step);
    return b;
  }
  static bool resident(const Block* b, uint32_t owner) { return !b->free && b->owner == owner; }
};

TEST_F(GsMemoryManagerTest, ResetGivesOneFreeBlock) {
  ok("reset");
  const Block* b = m->firstBlock();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->start, 256u);
  EXPECT_EQ(b->size, 16128u);
  EXPECT_TRUE(b->free);
  std::ostringstream out;
  m->print(out, 2);
  EXPECT_NE(out.str().find("Check=OK\n"), std::string::npos);
  EXPECT_NE(out.str().find(" st=256 sz=16128 p=0 FREE ]"), std::string::npos) << out.str();
}

TEST_F(GsMemoryManagerTest, FirstFitTakesTheLowerPartAndReleasesMerge) {
  Block* a = alloc(1, 32, 1, "a");
  Block* b = alloc(2, 64, 1, "b");
  EXPECT_EQ(a->start, 256u);
  EXPECT_EQ(b->start, 288u);
  ASSERT_NE(m->firstFreeBlock(), nullptr);
  EXPECT_EQ(m->firstFreeBlock()->start, 352u);
  EXPECT_EQ(m->firstFreeBlock()->nextFree, nullptr);
  EXPECT_TRUE(resident(a, 1));
  m->release(a);
  ok("release a");
  EXPECT_EQ(m->firstFreeBlock()->start, 256u);
  Block* merged = m->release(b);
  ok("release b");
  EXPECT_EQ(merged->start, 256u);
  EXPECT_EQ(merged->size, 16128u);
  EXPECT_EQ(m->firstBlock(), merged);
  EXPECT_EQ(m->firstBlock()->next, nullptr);
  EXPECT_EQ(m->release(merged), merged);  // already free: unchanged
  EXPECT_EQ(m->oldestAge(), nullptr);
}

TEST_F(GsMemoryManagerTest, PinnedRequestTakesOverAnAgedBlockOfTheSameSize) {
  Block* a = alloc(1, 32, 1, "a");
  alloc(2, 32, 1, "b");
  Block* pinned = alloc(3, 32, GsMemoryManager::PRIORITY_VERY_HIGH, "pinned");
  EXPECT_EQ(pinned, a);
  EXPECT_EQ(pinned->start, 256u);
  EXPECT_EQ(pinned->age, nullptr);
  EXPECT_FALSE(resident(a, 1));
  EXPECT_TRUE(resident(pinned, 3));
  // The next pinned request passes the first and takes the aged one after it.
  Block* second = alloc(4, 16, GsMemoryManager::PRIORITY_VERY_HIGH, "second pinned");
  EXPECT_EQ(second->start, 288u);
  EXPECT_EQ(m->ageEntriesInUse(), 0u);
}

TEST_F(GsMemoryManagerTest, WhenNothingFitsTheOldestSuitableAgedBlockIsEvicted) {
  m->reset(0, 100);
  Block* a = alloc(1, 30, 1, "a");
  Block* b = alloc(2, 30, 1, "b");
  Block* c = alloc(3, 30, 1, "c");
  ASSERT_EQ(c->start, 60u);
  m->touch(a);  // a becomes the newest: b is now the oldest
  ok("touch");
  Block* d = alloc(4, 50, 1, "d");
  // b (start 30) is smaller than the request; c after it is evicted too.
  EXPECT_EQ(d->start, 30u);
  EXPECT_EQ(d->size, 50u);
  EXPECT_FALSE(resident(b, 2));
  EXPECT_FALSE(resident(c, 3));
  EXPECT_TRUE(resident(a, 1));
  EXPECT_EQ(m->newestAge()->block, d);
  // What is left: a, d and a free block of 20 at 80.
  EXPECT_EQ(m->firstFreeBlock()->start, 80u);
  EXPECT_EQ(m->firstFreeBlock()->size, 20u);
}

TEST_F(GsMemoryManagerTest, AgedBlockEndingAtTheEndIsNotChosen) {
  m->reset(0, 100);
  Block* a = alloc(1, 60, 1, "a");
  Block* b = alloc(2, 40, 1, "b");  // 60 + 40 = the end
  m->touch(a);                      // a newest, b oldest
  ok("touch");
  // 40 < 100 - 60 is false for b; a (start 0) is taken and b evicted behind it.
  Block* c = alloc(3, 40, 1, "c");
  EXPECT_EQ(c->start, 0u);
  EXPECT_TRUE(resident(b, 2));
}

TEST_F(GsMemoryManagerTest, FailedRequestsLeaveNothingResident) {
  m->reset(0, 100);
  Block* tooBig = alloc(1, 101, 1, "too big");
  EXPECT_TRUE(m->failed(tooBig));
  EXPECT_TRUE(tooBig->free);
  EXPECT_EQ(tooBig->size, 0u);
  EXPECT_FALSE(resident(tooBig, 1));
  // A pinned request that would run past the end.
  alloc(2, 90, GsMemoryManager::PRIORITY_VERY_HIGH, "pinned 90");
  Block* past = alloc(3, 20, GsMemoryManager::PRIORITY_VERY_HIGH, "pinned past the end");
  EXPECT_TRUE(m->failed(past));
  EXPECT_EQ(m->failures(), 2u);
  // Running out of records: the lists stay sound and every range handed out
  // is distinct.
  m->reset(0, 0x4000);
  std::vector<Block*> got;
  for (uint32_t i = 0; i < 420; ++i) {
    Block* b = m->allocate(100 + i, 1, 1);
    ok("pool exhausted");
    if (!m->failed(b)) got.push_back(b);
  }
  uint32_t blocks = 0;
  for (const Block* b = m->firstBlock(); b; b = b->next) ++blocks;
  EXPECT_LE(blocks, 399u);
  EXPECT_LE(m->blocksInUse(), 400u);
}

TEST_F(GsMemoryManagerTest, ClearDropsEverythingUntilTheNextReset) {
  alloc(1, 32, 1, "a");
  m->clear();
  EXPECT_EQ(m->blocksInUse(), 0u);
  EXPECT_EQ(m->ageEntriesInUse(), 0u);
  EXPECT_TRUE(m->failed(m->allocate(2, 8, 1)));
  m->reset(0x100, 0x4000);
  ok("reset after clear");
  EXPECT_EQ(m->allocate(2, 8, 1)->start, 0x100u);
}

TEST_F(GsMemoryManagerTest, DumpsShowBlocksAndAges) {
  Block* a = alloc(1, 32, 1, "a");
  std::ostringstream out;
  m->print(out, 2);
  std::string text = out.str();
  EXPECT_EQ(text.substr(0, 11), "==========\n");
  EXPECT_NE(text.find("StartAddr=256 endAddr=16384\nCheck=OK\nAll blocks\n==========\nfirstBlock=["), std::string::npos)
      << text;
  EXPECT_NE(text.find(" st=256 sz=32 p=1 ["), std::string::npos) << text;
  EXPECT_NE(text.find("Free blocks\n===========\nFirstFreeBlock=["), std::string::npos);
  EXPECT_NE(text.find("Age blocks\n==========\n["), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), "==========\n");
  std::ostringstream none;
  m->dumpBlock(none, nullptr);
  m->dumpAge(none, nullptr);
  EXPECT_EQ(none.str(), "NULL\nNULL\n");
  // A corrupted link is caught.
  Block* saved = a->next;
  a->next = reinterpret_cast<Block*>(uintptr_t(0x55555555));
  EXPECT_STREQ(m->check(), "Wrong block pointer in ALL");
  a->next = saved;
  a->free = 1;
  EXPECT_STREQ(m->check(), "Block is free but priority is not PRIORITY_FREE");
  a->free = 0;
}

}  // namespace
