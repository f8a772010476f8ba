// Heap mode: the allocator before the pool exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "console/ee/Entry.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Libgraph.h"
#include "lib/Lumo/Memory.h"

namespace {

TEST(MemoryHeapMode, NewAndDeleteUseTheRuntimeHeap) {
  ASSERT_EQ(Memory::heapMode(), 1);
  int32_t times = Memory::newCalledTimes, bytes = Memory::mallocCalledBytes,
          deletes = Memory::deleteCalledTimes;
  auto* p = new int[25];
  EXPECT_TRUE(ee::heapOwns(p));
  EXPECT_EQ(Memory::newCalledTimes, times + 1);
  EXPECT_EQ(Memory::mallocCalledBytes, bytes + 100);
  delete[] p;
  EXPECT_EQ(Memory::deleteCalledTimes, deletes + 1);
  EXPECT_FALSE(ee::heapOwns(p));
  EXPECT_EQ(mallocAlign(64, 64), nullptr);  // heap mode never aligns from the pool
}

// The stand-in's per-frame look-ups of launch options take nothing from the
// program's memory: once the pool is up a block is never given back, and a
// frame's few bytes add up over a long race.
TEST(MemoryHeapMode, PerFrameOptionLookUpsOfTheHostAllocateNothing) {
  ee::clearLaunchOptions();
  const std::string keys[] = {"gs-sync-fail", "an-option-name-longer-than-a-short-string"};
  const int32_t times = Memory::newCalledTimes;
  for (int frame = 0; frame < 3; ++frame) {
    sceGsSyncPath(0, 0);
    for (const std::string& key : keys) {
      EXPECT_FALSE(ee::hasLaunchOption(key));
      EXPECT_TRUE(ee::launchOption(key).empty());
    }
  }
  EXPECT_EQ(Memory::newCalledTimes, times);
}

TEST(MemoryHeapMode, NoPoolYet) {
  EXPECT_EQ(Memory::header(), nullptr);
  EXPECT_EQ(Memory::addressBelowEnd(0x1000), 0x1FD8000u - 0x1000);
  EXPECT_EQ(Memory::getAllocated(), 0);
  EXPECT_EQ(Memory::getFree(), 0);
  std::ostringstream out;
  Memory::print(out);
  // Read the numbers back, print them in the expected form, compare the texts.
  std::string text = out.str();
  int times, bytes, deletes, mallocs, arena, ordblks, hblks, uord, ford, keep;
  unsigned top;
  ASSERT_EQ(std::sscanf(text.c_str(),
                        "Memory: NOT INITIALIZED newCalledTimes=%d newCalledBytes=%d deleteCalledTimes=%d "
                        "mallocCalledBytes=%d top=0x%x\narena=%d ordblks=%d hblks=%d uordblks=%d fordblks=%d "
                        "keepcost=%d",
                        &times, &bytes, &deletes, &mallocs, &top, &arena, &ordblks, &hblks, &uord, &ford, &keep),
            11)
      << text;
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Memory: NOT INITIALIZED newCalledTimes=%d newCalledBytes=0 deleteCalledTimes=%d "
                "mallocCalledBytes=%d top=%p\narena=%d ordblks=%d hblks=0 uordblks=%d fordblks=%d keepcost=%d\n",
                times, deletes, mallocs, reinterpret_cast<void*>(static_cast<uintptr_t>(top)), arena, ordblks,
                uord, ford, keep);
  EXPECT_EQ(text, expected);
}

TEST(MemoryScratchpad, RoundsAndRefusesOverflow) {
  uint8_t* base = static_cast<uint8_t*>(Memory::resetScratchpad());
  EXPECT_EQ(ee::toGuest(base), Memory::kScratchpadBase);
  EXPECT_EQ(Memory::allocScratchpad(1), base);
  EXPECT_EQ(Memory::allocScratchpad(16), base + 16);  // the 1-byte block took 16
  Memory::resetScratchpad();
  EXPECT_EQ(Memory::allocScratchpad(0x3FF0), base);
  EXPECT_EQ(Memory::allocScratchpad(17), nullptr);
  EXPECT_EQ(Memory::allocScratchpad(16), base + 0x3FF0);
  EXPECT_EQ(Memory::allocScratchpad(1), nullptr);
  Memory::resetScratchpad();
  EXPECT_EQ(Memory::allocScratchpad(0xFFFFFFF8u), nullptr);
}

uint32_t usedAfterDeepCall = 0;

__attribute__((noinline)) int deep(int n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  int below = n ? deep(n - 1) : 0;
  // The frame stays in use after the call: no compiler folds the recursion into a loop.
  asm volatile("" : : "r"(frame) : "memory");
  return below + frame[0];
}

int stackProbe(int, char**) {
  Memory::fillStack();
  uint32_t before = Memory::getStackUsed();
  deep(40);
  usedAfterDeepCall = Memory::getStackUsed();
  return static_cast<int>(before);
}

TEST(MemoryStack, PaintMeasuresTheGuestStack) {
  char name[] = "probe";
  char* argv[] = {name, nullptr};
  uint32_t before = static_cast<uint32_t>(ee::runOnGuestStack(stackProbe, 1, argv));
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 0x4000u);
  EXPECT_GE(usedAfterDeepCall, before + 40 * 1024);
  EXPECT_LT(usedAfterDeepCall, Memory::kStackSize);
}

TEST(MemoryStack, OverrunStackCountsAsFull) {
  Memory::fillStack();  // not on the guest stack: paints all of it
  EXPECT_EQ(Memory::getStackUsed(), 0u);
  *ee::fromGuest<volatile uint32_t>(Memory::kStackBottom) = 0;
  EXPECT_EQ(Memory::getStackUsed(), Memory::kStackSize);
}

}  // namespace
