// Pool mode. Nothing of the pool is ever given back, so each test needs a
// process of its own: CTest runs them one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/Memory.h"

namespace {

// Exercises the pool allocator, which hands out memory by moving one pointer upwards. Each test
// sets the pool up, usually through init, then compares addresses and counters with the pool
// header. Freeing only counts the call, so state left by one test would spoil the next, and the
// fixture lets a single test run per process.
class MemoryPool : public testing::Test {
 protected:
  void SetUp() override {
    // Lives as long as the process, so the first test claims it and later ones in the same process
    // are skipped.
    static bool used = false;
    if (used) GTEST_SKIP() << "pool tests need a process each (run them through ctest)";
    used = true;
  }
};

TEST_F(MemoryPool, InitSpansFromTheHeapEndToTheReserve) {
  ee::ConsoleCapture capture;
  Memory::init(0x32000);
  ASSERT_NE(Memory::header(), nullptr);
  EXPECT_EQ(Memory::heapMode(), 0);
  const Memory::PoolHeader* h = Memory::header();
  // Printing the statistics into the capture already took pool memory.
  EXPECT_EQ(Memory::getAllocated(), h->current - h->start);
  // The end of the pool may pass the start of the reserve by no more than 32 bytes.
  EXPECT_LE(h->start + h->size, 0x1FD8000 - 0x32000 + 32);
  EXPECT_GT(h->size, 0x1000000);
  EXPECT_EQ(Memory::getFree() + Memory::getAllocated(), h->size);
  EXPECT_EQ(Memory::addressBelowEnd(0x100), h->start + h->size - 0x100);
  std::string text = capture.out();
  EXPECT_EQ(text.rfind("Memory: allocated=0 Free=", 0), 0u) << text;
  EXPECT_NE(text.find(" newCalledTimes="), std::string::npos) << text;
  EXPECT_NE(text.find("\narena="), std::string::npos) << text;
}

TEST_F(MemoryPool, BlocksFollowInAlignedOrderAndAreNeverReused) {
  Memory::init(0x32000);
  char* a = static_cast<char*>(Memory::alloc(4));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  char* b = static_cast<char*>(Memory::alloc(10));  // current ended in 0x4
  // After four bytes the pointer stands at 4 past an aligned address, and the next request rounds
  // it up to 16. The rounding is done on request, so the pointer then rests at 10 past the block,
  // not at its rounded end.
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(Memory::header()->current, ee::toGuest(b) + 10);
  void* z1 = Memory::alloc(0);
  void* z2 = Memory::alloc(0);
  // A request for nothing aligns the pointer but does not move it on, so two in a row give the
  // same address.
  EXPECT_EQ(z1, z2);
  int64_t allocated = Memory::getAllocated();
  int32_t deletes = Memory::deleteCalledTimes;
  Memory::free(b);
  EXPECT_EQ(Memory::getAllocated(), allocated);
  EXPECT_EQ(Memory::deleteCalledTimes, deletes + 1);
  EXPECT_GT(Memory::alloc(10), b);
}

TEST_F(MemoryPool, FirstPoolRequestSetsThePoolUp) {
  Memory::setHeapMode(0);
  // Pool mode was switched on without init, so this request has to set the pool up first, within
  // the same bounds as a reserve of 0x32000.
  void* p = Memory::alloc(32);
  ASSERT_NE(Memory::header(), nullptr);
  EXPECT_EQ(ee::toGuest(p), Memory::header()->start);
  EXPECT_LE(Memory::header()->start + Memory::header()->size, 0x1FD8000 - 0x32000 + 32);
}

TEST_F(MemoryPool, NewGoesToThePoolAndDeleteOnlyCounts) {
  Memory::init(0x32000);
  int32_t bytes = Memory::newCalledBytes;
  auto* p = new double[4];
  EXPECT_EQ(ee::toGuest(p), Memory::header()->start);
  // Four doubles are 32 bytes, and an array of plain numbers needs no hidden element count in
  // front.
  EXPECT_EQ(Memory::newCalledBytes, bytes + 32);
  delete[] p;
  EXPECT_EQ(Memory::getAllocated(), 32);
}

TEST_F(MemoryPool, MallocAlignUsesTheCallersAlignment) {
  Memory::init(0x32000);
  // One byte puts the pointer off any 4096 boundary, so the next call really has to align.
  Memory::alloc(1);
  uint32_t p = ee::toGuest(mallocAlign(100, 4096));
  EXPECT_EQ(p % 4096, 0u);
  EXPECT_EQ(Memory::header()->current, p + 100);
}

TEST_F(MemoryPool, ConfiguredSizeIsUsed) {
  Memory::setPoolSize(0x100000);
  Memory::init(0);
  ASSERT_NE(Memory::header(), nullptr);
  EXPECT_EQ(Memory::header()->size, 0x100000);
}

TEST_F(MemoryPool, UnobtainableBlockLeavesHeapMode) {
  // Nearly 2 GB, more than the console's memory can give. Init then leaves no header, and requests
  // go to the heap.
  Memory::setPoolSize(0x7FFFFFF0);
  Memory::init(0);
  EXPECT_EQ(Memory::header(), nullptr);
  EXPECT_EQ(Memory::heapMode(), 1);
  void* p = Memory::alloc(10);
  EXPECT_TRUE(ee::heapOwns(p));
}

TEST_F(MemoryPool, ExhaustionIsFatal) {
  // The first request takes 2048 of 4096 bytes, and the second asks for one byte more than is
  // left.
  EXPECT_EXIT(
      {
        Memory::setPoolSize(0x1000);
        Memory::init(0);
        Memory::alloc(0x800);
        Memory::alloc(0x801);
      },
      testing::ExitedWithCode(ee::kHaltStatus),
      "out of pool memory: 2049 bytes requested, 2048 bytes left");
}

TEST_F(MemoryPool, TheReservedTopIsNeverHandedOut) {
  // Half of the 0x10000 pool is reserved, leaving 0x8000. After 0x4000 the next request is one
  // byte too large, though the pool itself still has room for it.
  EXPECT_EXIT(
      {
        Memory::setPoolSize(0x10000);
        Memory::init(0);
        uint32_t base = Memory::addressBelowEnd(0x8000);
        Memory::reserveTop(base, base + 0x8000);
        if (Memory::getFree() != base - Memory::header()->current) std::exit(1);
        Memory::alloc(0x4000);
        Memory::alloc(0x4001);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "OUT OF MEMORY: Heap overlaps the DMA buffer: Heap top: 0x");
}

}  // namespace
