// The program's dynamic memory: the global allocation operators come here.
//
// In heap mode every request goes to the runtime heap. Once the pool is set up
// and heap mode is off, blocks are carved from the pool in address order and
// never given back: delete only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace Memory {

constexpr uint32_t kRamEnd = 0x2000000;
constexpr uint32_t kStackBottom = 0x1FD8000;  // top of memory usable for data
constexpr uint32_t kStackSize = 0x28000;
constexpr uint32_t kScratchpadBase = 0x70000000;
constexpr uint32_t kScratchpadSize = 0x4000;
constexpr uint32_t kDefaultReserve = 0x32000;
constexpr uint32_t kStackPaint = 0xdeadb00b;

// The pool's header, itself taken from the runtime heap.
struct PoolHeader {
  int64_t size;
  uint32_t start;
  uint32_t current;
};

extern int32_t newCalledTimes;
extern int32_t newCalledBytes;
extern int32_t deleteCalledTimes;
extern int32_t mallocCalledBytes;

void init(uint32_t stackReserve);
void* alloc(std::size_t size);
void free(void* address);

// The pool size that init uses; negative: computed from the heap's end at set-up.
void setPoolSize(int32_t bytes);
int32_t poolSize();
void setHeapMode(int32_t on);
int32_t heapMode();
const PoolHeader* header();

uint32_t addressBelowEnd(uint32_t n);
// Keeps [base, end) (the render state's packet buffers, below the pool's end)
// out of the pool's allocator, and without a pool out of the runtime heap.
// The heap reaching it is a fatal error "OUT OF MEMORY: Heap overlaps the DMA
// buffer: ...", now or at the allocation that would.
void reserveTop(uint32_t base, uint32_t end);
int64_t getAllocated();
int64_t getFree();
uint32_t getTop();
void print(std::ostream& out);

void* allocScratchpad(uint32_t size);
void* resetScratchpad();

void fillStack();
uint32_t getStackUsed();

}  // namespace Memory

// A pool block aligned to `alignment` (a power of two); 0 in heap mode.
void* mallocAlign(std::size_t size, std::size_t alignment);
