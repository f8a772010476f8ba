#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/ee/tests/OwnProcess.h"

namespace {

bool inLowRegion(const void* p, std::size_t n) {
  uint32_t a = ee::toGuest(p);
  return a >= ee::heapBase() && a + n <= ee::heapLimit();
}

TEST(Heap, BlocksAreAlignedGuestMemory) {
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u, 1000u, 5000u, 100000u}) {
    void* p = ee::heapMalloc(size);
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    EXPECT_TRUE(inLowRegion(p, size)) << size;
    EXPECT_GE(ee::heapUsableSize(p), size);
    std::memset(p, 0xAB, size);
    ee::heapFree(p);
  }
}

TEST(Heap, FreedBlockIsReused) {
  void* a = ee::heapMalloc(64);
  void* guard = ee::heapMalloc(64);
  ee::heapFree(a);
  void* b = ee::heapMalloc(64);
  EXPECT_EQ(a, b);
  ee::heapFree(b);
  ee::heapFree(guard);
}

TEST(Heap, LargeNeighboursCoalesce) {
  void* a = ee::heapMalloc(2000);
  void* b = ee::heapMalloc(2000);
  void* c = ee::heapMalloc(2000);
  void* guard = ee::heapMalloc(16);
  ee::heapFree(a);
  ee::heapFree(c);
  ee::heapFree(b);  // joins both sides into one chunk
  void* big = ee::heapMalloc(6000);
  EXPECT_EQ(big, a);
  ee::heapFree(big);
  ee::heapFree(guard);
}

// Small blocks are parked on their size's list when freed; they merge with
// their neighbours when a large request needs the room, and the statistics
// count them as one free chunk.
TEST(Heap, ParkedSmallBlocksMergeForALargeRequest) {
  ee::HeapInfo start = ee::heapInfo();
  void* small[8];
  for (void*& p : small) p = ee::heapMalloc(200);
  void* guard = ee::heapMalloc(16);
  for (void* p : small) ee::heapFree(p);
  // Another size does not take a parked block.
  void* other = ee::heapMalloc(100);
  for (void* p : small) EXPECT_NE(other, p);
  ee::heapFree(other);
  ee::HeapInfo parked = ee::heapInfo();
  EXPECT_EQ(parked.ordblks, start.ordblks + 1);
  EXPECT_EQ(parked.fordblks, start.fordblks + 8 * 224);
  // Eight 224-byte chunks in a row serve one large block in their place, below
  // the guard rather than from the wilderness above it.
  for (void*& p : small) p = ee::heapMalloc(200);
  for (void* p : small) ee::heapFree(p);
  void* large = ee::heapMalloc(8 * 224 - 16);
  EXPECT_LE(large, *std::min_element(std::begin(small), std::end(small)));
  EXPECT_LT(large, guard);
  ee::heapFree(large);
  ee::heapFree(guard);
}

TEST(Heap, ParkedBlocksServeTheirSizeLastInFirstOut) {
  void* a = ee::heapMalloc(40);
  void* b = ee::heapMalloc(40);
  ee::heapFree(a);
  ee::heapFree(b);
  // 33 to 48 bytes make a chunk of the same size.
  EXPECT_EQ(ee::heapMalloc(33), b);
  EXPECT_EQ(ee::heapMalloc(48), a);
  EXPECT_GE(ee::heapUsableSize(a), 48u);
  ee::heapFree(a);
  ee::heapFree(b);
}

// Freed small blocks join their lists some frees later, but they are free at
// once: the statistics count them, and mallocs of their size take back each of
// them, once, before fresh memory, also when a block of another size was freed
// after them.
TEST(Heap, FreedSmallBlocksAreFreeAtOnce) {
  for (int count : {1, 3, 8, 9, 20}) {
    for (bool otherFreedLast : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << " blocks, another size freed last " << otherFreedLast);
      std::vector<void*> blocks(count);
      for (void*& p : blocks) p = ee::heapMalloc(200);
      void* guard = ee::heapMalloc(16);
      ee::HeapInfo before = ee::heapInfo();
      for (void* p : blocks) ee::heapFree(p);
      // The statistics merge every parked block: the lists are empty after this.
      EXPECT_EQ(ee::heapInfo().uordblks, before.uordblks - count * 224);
      for (void*& p : blocks) p = ee::heapMalloc(200);
      for (int round = 0; round < 2; ++round) {
        void* other = otherFreedLast ? ee::heapMalloc(600) : nullptr;
        for (void* p : blocks) ee::heapFree(p);
        ee::heapFree(other);
        std::vector<void*> back(count);
        for (void*& p : back) p = ee::heapMalloc(200);
        std::vector<void*> a = blocks, b = back;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "round " << round;
        EXPECT_EQ(std::adjacent_find(b.begin(), b.end()), b.end()) << "round " << round;
        blocks = back;
      }
      for (void* p : blocks) ee::heapFree(p);
      ee::heapFree(guard);
    }
  }
}

TEST(Heap, WildernessTakesBackTheLastBlock) {
  ee::HeapInfo before = ee::heapInfo();
  void* p = ee::heapMalloc(4096);
  ee::HeapInfo during = ee::heapInfo();
  EXPECT_GE(during.arena, before.arena + 4096);
  ee::heapFree(p);
  ee::HeapInfo after = ee::heapInfo();
  EXPECT_EQ(after.arena, before.arena);
  EXPECT_EQ(after.keepcost, before.keepcost);
}

TEST(Heap, StatisticsAddUp) {
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(ee::heapMalloc(32 + i * 8));
  for (int i = 0; i < 100; i += 2) ee::heapFree(blocks[i]);
  ee::HeapInfo info = ee::heapInfo();
  EXPECT_EQ(info.uordblks + info.fordblks, info.arena);
  EXPECT_GE(info.ordblks, 1);
  EXPECT_EQ(info.hblks, 0);
  EXPECT_EQ(info.arena + info.keepcost, static_cast<int32_t>(ee::heapLimit() - ee::heapBase()));
  for (int i = 1; i < 100; i += 2) ee::heapFree(blocks[i]);
}

TEST(Heap, MemalignHonoursLargeAlignments) {
  for (std::size_t align : {32u, 64u, 256u, 4096u}) {
    void* filler = ee::heapMalloc(24);
    void* p = ee::heapMemalign(align, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    std::memset(p, 1, 100);
    ee::heapFree(filler);
    ee::heapFree(p);
  }
  EXPECT_EQ(ee::heapMemalign(48, 16), nullptr);  // not a power of two
}

TEST(Heap, ReallocKeepsContents) {
  char* p = static_cast<char*>(ee::heapMalloc(10));
  std::memcpy(p, "0123456789", 10);
  char* q = static_cast<char*>(ee::heapRealloc(p, 5000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
  char* r = static_cast<char*>(ee::heapRealloc(q, 4));
  EXPECT_EQ(r, q);
  EXPECT_EQ(std::memcmp(r, "0123", 4), 0);
  ee::heapFree(r);
}

TEST(Heap, ExhaustionReturnsNull) {
  EXPECT_EQ(ee::heapMalloc(ee::heapLimit()), nullptr);
  EXPECT_EQ(ee::heapCalloc(SIZE_MAX / 2, 4), nullptr);
  void* p = ee::heapMalloc(64);
  EXPECT_NE(p, nullptr);
  ee::heapFree(p);
}

// Random allocate/free with a pattern per block: any overlap or lost byte shows.
TEST(Heap, AReservedTopIsLeftAlone) {
  EXPECT_EXIT(
      {
        uint32_t limit = ee::heapLimit();
        void* used = ee::heapMalloc(64);
        if (ee::heapReserveTop(ee::heapBase())) std::exit(1);  // the heap is in use there
        if (!ee::heapReserveTop(limit - 0x100000) || ee::heapLimit() != limit - 0x100000) std::exit(2);
        if (ee::heapMalloc(std::size_t(ee::heapInfo().keepcost) + ee::heapInfo().fordblks + 64)) std::exit(3);
        ee::heapFree(used);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Heap, RandomWorkloadKeepsBlocksIntact) {
  std::mt19937 rng(7);
  struct Block {
    unsigned char* p;
    std::size_t n;
    unsigned char tag;
  };
  std::vector<Block> live;
  ee::HeapInfo start = ee::heapInfo();
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      std::size_t n = rng() % 4 == 0 ? 1 + rng() % 20000 : 1 + rng() % 512;
      auto* p = static_cast<unsigned char*>(ee::heapMalloc(n));
      ASSERT_NE(p, nullptr);
      unsigned char tag = static_cast<unsigned char>(step);
      std::memset(p, tag, n);
      live.push_back({p, n, tag});
    } else {
      std::size_t i = rng() % live.size();
      Block b = live[i];
      for (std::size_t k = 0; k < b.n; ++k) ASSERT_EQ(b.p[k], b.tag) << "block " << i;
      ee::heapFree(b.p);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (Block& b : live) ee::heapFree(b.p);
  ee::HeapInfo end = ee::heapInfo();
  EXPECT_EQ(end.arena - end.fordblks, start.arena - start.fordblks);
}

// The region stays once added: the check runs in a process of its own.
TEST(HeapDeathTest, DevelopmentRegionServesWhatTheLowRegionCannot) {
  expectInOwnProcess([]() -> std::string {
    constexpr std::size_t kBig = 40 * 1024 * 1024;
    if (ee::heapMalloc(kBig)) return "the low region served 40 MB";
    ee::heapEnableDevelopmentRegion();
    void* big = ee::heapMalloc(kBig);
    if (!big || ee::toGuest(big) < ee::kStackTop) return "the development region did not serve 40 MB";
    ee::heapFree(big);
    return "";
  });
}

TEST(HeapDeathTest, FreeingWhatIsNotABlockHalts) {
  EXPECT_EXIT(
      {
        char* p = static_cast<char*>(ee::heapMalloc(64));
        ee::heapFree(p + 16);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "not an allocated heap block");
  EXPECT_EXIT(
      {
        void* p = ee::heapMalloc(64);
        ee::heapFree(p);
        ee::heapFree(p);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "not an allocated heap block");
}

#if defined(DRAV_SANITIZE)
TEST(HeapDeathTest, AddressSanitizerSeesFreedAndOverrunBytes) {
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(ee::heapMalloc(32));
        ee::heapFree(const_cast<char*>(p));
        p[0] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        volatile char* p = static_cast<char*>(ee::heapMalloc(20));
        p[20] = 1;
      },
      "use-after-poison");
}
#endif

}  // namespace
