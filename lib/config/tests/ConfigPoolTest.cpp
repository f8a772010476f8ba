#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/ee/Heap.h"
#include "lib/config/ConfigPool.h"
#include "console/ee/Console.h"
#include "lib/config/SymbolName.h"

namespace {

// The pool starts on its first request.
void startPool() { ConfigPool::free(ConfigPool::alloc(0)); }

TEST(ConfigPool, TableAndRegion) {
  EXPECT_EQ(ConfigPool::totalSize(), 1758848u);
  startPool();
  ASSERT_TRUE(ConfigPool::initialised());
  ASSERT_EQ(ConfigPool::classCount(), 6);
  const uint32_t sizes[] = {8, 16, 24, 32, 128, 256};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ConfigPool::blockSize(i), sizes[i]);
  char* region = static_cast<char*>(ConfigPool::poolBlock());
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(ConfigPool::classOf(region), 0);
  EXPECT_EQ(ConfigPool::classOf(region + 8 * 11000), 1);
  EXPECT_EQ(ConfigPool::classOf(region + 1758848 - 1), 5);
  EXPECT_EQ(ConfigPool::classOf(region + 1758848), -1);
}

TEST(ConfigPool, RequestsComeFromTheSmallestFittingClass) {
  struct Case {
    std::size_t size;
    int sizeClass;
  };
  const Case cases[] = {{1, 0}, {8, 0}, {9, 1}, {12, 1}, {16, 1}, {17, 2}, {24, 2},
                        {25, 3}, {32, 3}, {33, 4}, {128, 4}, {129, 5}, {256, 5}, {257, -1}};
  for (const Case& c : cases) {
    void* p = ConfigPool::alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ConfigPool::classOf(p), c.sizeClass) << c.size;
    if (c.sizeClass >= 0) {
      ConfigPool::free(p);
      continue;
    }
    EXPECT_TRUE(ee::heapOwns(p)) << c.size;
    ConfigPool::free(p);
    EXPECT_FALSE(ee::heapOwns(p)) << c.size;
  }
}

TEST(ConfigPool, ZeroBytesGiveOneSharedAddress) {
  void* a = ConfigPool::alloc(0);
  ASSERT_NE(a, nullptr);
  uint32_t free0 = ConfigPool::freeBlocks(0);
  ConfigPool::free(a);
  EXPECT_EQ(ConfigPool::alloc(0), a);
  EXPECT_EQ(ConfigPool::freeBlocks(0), free0);
  EXPECT_EQ(ConfigPool::classOf(a), -1);
  ConfigPool::free(nullptr);
}

TEST(ConfigPool, LastReleasedIsFirstReused) {
  void* a = ConfigPool::alloc(20);
  void* b = ConfigPool::alloc(20);
  ConfigPool::free(a);
  ConfigPool::free(b);
  EXPECT_EQ(ConfigPool::alloc(20), b);
  EXPECT_EQ(ConfigPool::alloc(20), a);
  ConfigPool::free(a);
  ConfigPool::free(b);
}

TEST(ConfigPool, ExhaustedClassSpillsUpwardThenToTheHeap) {
  // Empty class 1, then class 2: 12-byte requests move on to 24, 32, ... bytes.
  startPool();
  std::vector<void*> taken;
  uint32_t free1 = ConfigPool::freeBlocks(1);
  for (uint32_t i = 0; i < free1; ++i) taken.push_back(ConfigPool::alloc(12));
  EXPECT_EQ(ConfigPool::freeBlocks(1), 0u);
  void* spilled = ConfigPool::alloc(12);
  EXPECT_EQ(ConfigPool::classOf(spilled), 2);
  uint32_t free2 = ConfigPool::freeBlocks(2);
  ConfigPool::free(spilled);
  EXPECT_EQ(ConfigPool::freeBlocks(2), free2 + 1);  // back on class 2's list
  EXPECT_EQ(ConfigPool::freeBlocks(1), 0u);

  for (void* p : taken) ConfigPool::free(p);
  EXPECT_EQ(ConfigPool::freeBlocks(1), free1);
}

TEST(ConfigPool, ExhaustedFittingClassesGrowByAChunk) {
  // Every class that fits 200 bytes is class 5 alone: its 8 blocks, then a
  // chunk of its own, then another.
  startPool();
  uint32_t free5 = ConfigPool::freeBlocks(5);
  uint32_t capacity5 = ConfigPool::capacity(5);
  int chunks = ConfigPool::chunkCount();
  const uint32_t perChunk = ConfigPool::kChunkBytes / 256;
  std::vector<void*> large;
  for (uint32_t i = 0; i < free5 + perChunk + 1; ++i) {
    void* p = ConfigPool::alloc(200);
    ASSERT_EQ(ConfigPool::classOf(p), 5) << i;
    large.push_back(p);
  }
  EXPECT_EQ(ConfigPool::chunkCount(), chunks + 2);
  EXPECT_EQ(ConfigPool::capacity(5), capacity5 + 2 * perChunk);
  EXPECT_EQ(ConfigPool::freeBlocks(5), perChunk - 1);
  // Blocks of one chunk are consecutive; both chunks come from the heap.
  void* firstOfChunk = large[free5];
  EXPECT_EQ(static_cast<char*>(large[free5 + 1]) - static_cast<char*>(firstOfChunk), 256);
  EXPECT_TRUE(ee::heapOwns(firstOfChunk));
  EXPECT_TRUE(ee::heapOwns(large[free5 + perChunk]));
  // Chunk blocks go back to their class, the last one first; the chunk stays.
  ConfigPool::free(large[free5 + 3]);
  EXPECT_EQ(ConfigPool::alloc(256), large[free5 + 3]);
  for (void* p : large) ConfigPool::free(p);
  EXPECT_TRUE(ee::heapOwns(firstOfChunk));
  EXPECT_EQ(ConfigPool::freeBlocks(5), free5 + 2 * perChunk);
  // A heap block next to a chunk is still the heap's.
  void* heap = ConfigPool::alloc(300);
  EXPECT_EQ(ConfigPool::classOf(heap), -1);
  ConfigPool::free(heap);
  EXPECT_FALSE(ee::heapOwns(heap));
}

TEST(ConfigPool, EveryBlockGoesBackToItsOwnClass) {
  // Each class handed out whole and given back: pages where one class ends
  // and the next begins, and the small class between two of them, lose no
  // block to a neighbour.
  startPool();
  const int classes = ConfigPool::classCount();
  std::vector<uint32_t> before;
  for (int i = 0; i < classes; ++i) before.push_back(ConfigPool::freeBlocks(i));
  for (int i = 0; i < classes; ++i) {
    std::vector<void*> taken;
    for (uint32_t n = 0; n < before[i]; ++n) taken.push_back(ConfigPool::alloc(ConfigPool::blockSize(i)));
    EXPECT_EQ(ConfigPool::freeBlocks(i), 0u) << i;
    for (void* p : taken) ConfigPool::free(p);
    for (int j = 0; j < classes; ++j) EXPECT_EQ(ConfigPool::freeBlocks(j), before[j]) << i << " " << j;
  }
}

TEST(SymbolName, SharedBlockCountsHolders) {
  startPool();
  uint32_t free1 = ConfigPool::freeBlocks(1);
  {
    SymbolName a("speed");  // 5 + 9 bytes: class 1
    EXPECT_EQ(ConfigPool::classOf(a.block()), 1);
    EXPECT_STREQ(a.text(), "speed");
    EXPECT_EQ(a.refCount(), 1);
    {
      SymbolName b(a);
      SymbolName c = b;
      EXPECT_EQ(b.block(), a.block());
      EXPECT_EQ(a.refCount(), 3);
      c = a;  // same block: unchanged
      EXPECT_EQ(a.refCount(), 3);
      SymbolName& self = c;
      c = self;
      EXPECT_EQ(a.refCount(), 3);
    }
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(ConfigPool::freeBlocks(1), free1 - 1);
  }
  EXPECT_EQ(ConfigPool::freeBlocks(1), free1);
}

// Names order as strcmp orders them, whatever their lengths around a word
// and whatever their blocks held before.
TEST(SymbolName, TextsCompareInStrcmpOrder) {
  startPool();
  const char* const texts[] = {"",         "a",         "b",          "ab",        "abcdefg",  "abcdefgh",
                               "abcdefgi", "abcdefghi", "abcdefgh\x01", "abcdefg\xff", "\x7f",     "\x80",
                               "tune_0122", "tune_0123", "tune_01230", "car_0001*", "car_0001", "abcdefghijklmnop",
                               "abcdefghijklmnopq", "abcdefghijklmnoq"};
  // Each text twice, in blocks that held different bytes before.
  std::vector<const char*> held;
  std::vector<SymbolName> names;
  for (int fill : {0xa5, 0x3c}) {
    for (const char* text : texts) {
      std::size_t bytes = 8 + std::strlen(text) + 8;
      void* dirty = ConfigPool::alloc(bytes);
      std::memset(dirty, fill, bytes);
      ConfigPool::free(dirty);
      names.emplace_back(text);
      held.push_back(text);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      EXPECT_EQ(SymbolName::less(names[i].text(), names[j].text()), std::strcmp(held[i], held[j]) < 0)
          << '"' << held[i] << "\" < \"" << held[j] << '"';
}

TEST(SymbolName, AssignmentMovesTheReference) {
  SymbolName a("a"), b("b");
  SymbolName x(a);
  x = b;
  EXPECT_EQ(a.refCount(), 1);
  EXPECT_EQ(b.refCount(), 2);
  EXPECT_STREQ(x.text(), "b");
  SymbolName none;
  EXPECT_TRUE(none.isNull());
  EXPECT_STREQ(none.text(), "");
  EXPECT_STREQ(SymbolName(rt::string("text")).text(), "text");
}

}  // namespace

TEST(ConfigPoolDeathTest, ExhaustedHeapIsFatal) {
  EXPECT_EXIT(ConfigPool::alloc(0x7FFFFFF0u), testing::ExitedWithCode(ee::kHaltStatus),
              "ConfigPool::alloc - no memory for 2147483632 bytes");
}
