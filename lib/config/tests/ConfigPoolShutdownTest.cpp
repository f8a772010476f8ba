/*
 * Checks that after shutdown the pool reports no region and no size classes, and that a 16-byte
 * request then comes from the heap, where heapFree, not ConfigPool::free, has to release it.
 */
#include <gtest/gtest.h>

#include "console/ee/Heap.h"
#include "lib/config/ConfigPool.h"

TEST(ConfigPoolShutdown, RequestsGoToTheHeapAndReleasesDoNothing) {
  void* before = ConfigPool::alloc(16);
  ASSERT_EQ(ConfigPool::classOf(before), 1);
  ASSERT_NE(ConfigPool::poolBlock(), nullptr);
  ConfigPool::shutdown();
  EXPECT_FALSE(ConfigPool::initialised());
  EXPECT_TRUE(ConfigPool::isShutDown());
  EXPECT_EQ(ConfigPool::poolBlock(), nullptr);
  EXPECT_EQ(ConfigPool::classCount(), 0);
  void* after = ConfigPool::alloc(16);
  EXPECT_TRUE(ee::heapOwns(after));
  ConfigPool::free(after);  // does nothing: the block stays allocated
  EXPECT_TRUE(ee::heapOwns(after));
  ee::heapFree(after);
}
