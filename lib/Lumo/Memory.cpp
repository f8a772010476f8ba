/*
 * Serves the global new and delete operators from one of two sources, the runtime heap or a pool
 * carved upwards from a single heap block. The heap mode flag picks the source at each call; it
 * starts on, so allocations made before init go to the heap. Both sources check their blocks
 * against a reserved address region and stop the program on an overlap. Separate from these are a
 * small bump allocator for the scratchpad and a pair of functions that paint the stack and later
 * measure how deep it was used.
 */
#include "lib/Lumo/Memory.h"

#include <cstdio>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "lib/util/ErrorStream.h"

namespace Memory {

namespace {
// The statistics wrap around as the console's 32-bit counters do.
inline void count(int32_t& counter, std::size_t n) {
  // The sum is taken unsigned because signed overflow is undefined in C++.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}
}  // namespace

int32_t newCalledTimes = 0;
int32_t newCalledBytes = 0;
int32_t deleteCalledTimes = 0;
int32_t mallocCalledBytes = 0;

namespace {

PoolHeader* poolHeader = nullptr;
int32_t heapModeFlag = 1;
int32_t poolSizeSetting = -1;
uint32_t poolBase = 0;
// The highest end address handed out so far; getTop reports it while there is no pool.
uint32_t highestEnd = 0;
int32_t firstAllocationReport = 1;
uint32_t scratchpadUsed = 0;
// The region counts as empty while reservedEnd is not above reservedBase, as at start.
uint32_t reservedBase = 0;
uint32_t reservedEnd = 0;

inline uint32_t address(const void* p) { return ee::toGuest(p); }
inline void* pointer(uint32_t a) { return ee::fromGuest(a); }

// Notes a block handed out at guest address a.
void noteResult(uint32_t a, std::size_t size) {
  if (firstAllocationReport) {
    firstAllocationReport = 0;
    ee::consolePrintf("First Malloc ptr=%X\n", a);
  }
  uint32_t end = a + static_cast<uint32_t>(size);
  if (end > highestEnd) highestEnd = end;
}

[[noreturn]] void heapOverlaps(uint32_t top, std::size_t request) {
  setErrorLocation(__FILE__, __LINE__);
  fatalError("OUT OF MEMORY: Heap overlaps the DMA buffer: Heap top: 0x%X DMA=0x%X (%zu bytes asked for)", top,
             reservedBase, request);
}

// True when [start, start + size) reaches into the reserved region.
bool intoReserved(uint64_t start, std::size_t size) {
  // Half-open ranges: with a region from 0x1F00000, a block of 16 bytes at 0x1EFFFF0 just fits and
  // one of 17 does not. The 64-bit start keeps the sum from wrapping.
  return reservedEnd > reservedBase && start < reservedEnd && start + size > reservedBase;
}

// Pool mode: a block of `size` bytes at the next multiple of `alignment`.
void* carve(std::size_t size, std::size_t alignment) {
  // Heap mode can be switched off before a pool exists, so the first carve sets one up. When that
  // fails, init turns heap mode back on, which the next line tests.
  if (!poolHeader) init(kDefaultReserve);
  if (heapModeFlag) return nullptr;  // the pool could not be set up
  // Rounds up by mask, which needs a power of two: current 0x1003 with alignment 16 gives 0x1010.
  uint64_t start = (static_cast<uint64_t>(poolHeader->current) + alignment - 1) & ~(uint64_t(alignment) - 1);
  uint64_t end = static_cast<uint64_t>(poolHeader->start) + static_cast<uint64_t>(poolHeader->size);
  // The start is tested first because end - start is unsigned and would wrap if alignment had
  // pushed start past the end.
  if (start > end || size > end - start) {
    setErrorLocation(__FILE__, __LINE__);
    fatalError("Memory::alloc - out of pool memory: %zu bytes requested, %lld bytes left", size,
               static_cast<long long>(end > poolHeader->current ? end - poolHeader->current : 0));
  }
  if (intoReserved(start, size)) heapOverlaps(static_cast<uint32_t>(start + size), size);
  count(newCalledBytes, size);
  // The end is stored unrounded; the next carve does its own aligning.
  poolHeader->current = static_cast<uint32_t>(start + size);
  void* result = pointer(static_cast<uint32_t>(start));
  noteResult(static_cast<uint32_t>(start), size);
  return result;
}

}  // namespace

void init(uint32_t reserve) {
  heapModeFlag = 1;
  int64_t size = poolSizeSetting;
  if (size < 0) {
    // The probe's address shows where free heap memory begins. With the probe at 0x500000 and a
    // reserve of 0x32000, the size is 0x1FD8000 - 0x532000 = 0x1AA6000. Without a probe the result
    // is minus the reserve, so no pool is made.
    void* probe = ee::heapMalloc(0x100000);
    size = static_cast<int64_t>(kStackBottom) - (static_cast<int64_t>(reserve) + (probe ? address(probe) : kStackBottom));
    ee::heapFree(probe);
  }
  heapModeFlag = 0;
  void* head = size > 0 ? ee::heapMalloc(sizeof(PoolHeader)) : nullptr;
  void* block = head ? ee::heapMalloc(static_cast<std::size_t>(size)) : nullptr;
  // Either allocation failing, or a size of 0 or less, leaves the program in heap mode with no
  // pool.
  if (!block) {
    ee::heapFree(head);
    heapModeFlag = 1;
  } else {
    poolHeader = static_cast<PoolHeader*>(head);
    poolBase = address(block);
    poolHeader->size = size;
    poolHeader->start = poolBase;
    poolHeader->current = poolBase;
  }
  print(ee::consoleOut());
}

void* alloc(std::size_t size) {
  count(newCalledTimes, 1);
  if (!heapModeFlag) {
    // Null comes back only when the pool could not be set up, and the request then falls through
    // to the heap. An exhausted pool is a fatal error inside carve.
    void* p = carve(size, 16);
    if (p) return p;
  }
  count(mallocCalledBytes, size);
  void* p = ee::heapMalloc(size);
  if (!p) return p;
  uint32_t a = address(p);
  if (intoReserved(a, size)) heapOverlaps(a + static_cast<uint32_t>(size), size);
  noteResult(a, size);
  return p;
}

// The mode at the time of the call decides, not where the block came from: a heap block deleted
// after the pool is switched on stays taken.
void free(void* p) {
  count(deleteCalledTimes, 1);
  if (heapModeFlag && p) ee::heapFree(p);
}

void setPoolSize(int32_t bytes) { poolSizeSetting = bytes; }
int32_t poolSize() { return poolSizeSetting; }
void setHeapMode(int32_t on) { heapModeFlag = on; }
int32_t heapMode() { return heapModeFlag; }
const PoolHeader* header() { return poolHeader; }

// Counts down from the pool's end, or from the stack's bottom without a pool, where n = 0x1000
// gives 0x1FD7000.
uint32_t addressBelowEnd(uint32_t n) {
  if (poolHeader) return poolBase + static_cast<uint32_t>(poolHeader->size) - n;
  return kStackBottom - n;
}

void reserveTop(uint32_t base, uint32_t end) {
  if (base >= end) return;
  // Several calls merge into one region that also covers any gap between them. This test reads the
  // old reservedEnd to recognise the first call, so it has to precede the update of the end.
  if (reservedEnd <= reservedBase || base < reservedBase) reservedBase = base;
  if (end > reservedEnd) reservedEnd = end;
  if (poolHeader) {
    // The pool may already have grown past the base; ending exactly at it is still allowed.
    if (poolHeader->current > base) heapOverlaps(poolHeader->current, 0);
  } else if (!ee::heapReserveTop(base)) {
    heapOverlaps(ee::heapBase() + static_cast<uint32_t>(ee::heapInfo().arena), 0);
  }
}

int64_t getAllocated() { return poolHeader ? poolHeader->current - poolHeader->start : 0; }

int64_t getFree() {
  if (!poolHeader) return 0;
  int64_t end = poolHeader->size + poolHeader->start;
  // Space from the reserved base upwards is not counted as free when that base lies in the unused
  // part of the pool.
  if (reservedEnd > reservedBase && reservedBase >= poolHeader->current && reservedBase < end) end = reservedBase;
  return end - poolHeader->current;
}

uint32_t getTop() { return poolHeader ? poolHeader->current : highestEnd; }

void print(std::ostream& out) {
  char line[256];
  if (poolHeader)
    std::snprintf(line, sizeof line, "Memory: allocated=%lld Free=%lld",
                  static_cast<long long>(getAllocated()), static_cast<long long>(getFree()));
  else
    std::snprintf(line, sizeof line, "Memory: NOT INITIALIZED");
  out << line;
  std::snprintf(line, sizeof line,
                " newCalledTimes=%d newCalledBytes=%d deleteCalledTimes=%d mallocCalledBytes=%d top=%p",
                newCalledTimes, newCalledBytes, deleteCalledTimes, mallocCalledBytes,
                reinterpret_cast<void*>(static_cast<uintptr_t>(getTop())));
  out << line << "\n";
  ee::HeapInfo info = ee::heapInfo();
  std::snprintf(line, sizeof line, "arena=%d ordblks=%d hblks=%d uordblks=%d fordblks=%d keepcost=%d",
                info.arena, info.ordblks, info.hblks, info.uordblks, info.fordblks, info.keepcost);
  out << line << "\n";
}

void* allocScratchpad(uint32_t size) {
  uint32_t rounded = (size + 15) & ~15u;
  // The raw size is tested as well because rounding can wrap: 0xFFFFFFF8 would round to 0 and seem
  // to fit. A size of 20 takes 32 bytes.
  if (size > kScratchpadSize || scratchpadUsed + rounded > kScratchpadSize) return nullptr;
  void* p = pointer(kScratchpadBase + scratchpadUsed);
  scratchpadUsed += rounded;
  return p;
}

// Gives up all scratchpad blocks at once; pointers handed out earlier will overlap later blocks.
void* resetScratchpad() {
  scratchpadUsed = 0;
  return pointer(kScratchpadBase);
}

// Paints the unused stack from just below the current frame down to kStackBottom, so that
// getStackUsed can later find the deepest overwritten word. It writes outside any C++ object,
// hence no address sanitizer.
__attribute__((noinline, no_sanitize("address"))) void fillStack() {
  uintptr_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  // Leave the red zone below the stack pointer alone.
  uintptr_t from = (sp - 256) & ~uintptr_t(3);
  if (from >= kRamEnd || from < kStackBottom) from = kRamEnd - 4;  // not on the main stack
  for (uintptr_t a = from;; a -= 4) {
    *reinterpret_cast<volatile uint32_t*>(a) = kStackPaint;
    // Equality is enough to stop, as both ends are multiples of 4.
    if (a == kStackBottom) break;
  }
}

// Needs an earlier fillStack. Scans upwards to the first word that lost its paint: one at
// 0x1FF0000 means 0x10000 bytes used. A changed lowest word means the whole stack was reached.
__attribute__((no_sanitize("address"))) uint32_t getStackUsed() {
  auto word = [](uint32_t a) { return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(a)); };
  if (word(kStackBottom) != kStackPaint) return kStackSize;
  uint32_t a = kStackBottom;
  while (a < kRamEnd && word(a) == kStackPaint) a += 4;
  return kRamEnd - a;
}

}  // namespace Memory

// The call is counted even when heap mode makes it return null.
void* mallocAlign(std::size_t size, std::size_t alignment) {
  Memory::count(Memory::newCalledTimes, 1);
  if (Memory::heapMode()) return nullptr;
  if (alignment < 1) alignment = 1;
  return Memory::carve(size, alignment);
}

// The global allocation operators.
namespace {

[[noreturn]] void allocationFailed(std::size_t size) {
  // With the packet buffers above it, a heap that runs out has reached them.
  if (Memory::reservedEnd > Memory::reservedBase)
    Memory::heapOverlaps(ee::heapBase() + static_cast<uint32_t>(ee::heapInfo().arena), size);
  setErrorLocation(__FILE__, __LINE__);
  fatalError("operator new - no memory for %zu bytes", size);
}

void* allocate(std::size_t size) {
  void* p = Memory::alloc(size);
  if (!p) allocationFailed(size);
  return p;
}

void* allocateAligned(std::size_t size, std::size_t alignment) {
  // Pool blocks are carved at multiples of 16 anyway, so smaller alignments take the ordinary
  // path.
  if (alignment <= 16) return allocate(size);
  void* p;
  if (Memory::heapMode()) {
    Memory::count(Memory::newCalledTimes, 1);
    Memory::count(Memory::mallocCalledBytes, size);
    p = ee::heapMemalign(alignment, size);
  } else {
    p = mallocAlign(size, alignment);
  }
  if (!p) allocationFailed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms return the heap's null to the caller instead of ending in allocationFailed;
// running out of pool memory is still fatal.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Memory::alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Memory::alloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, static_cast<std::size_t>(a)); }
// All the delete forms end in the same free, which needs neither the size nor the alignment.
void operator delete(void* p) noexcept { Memory::free(p); }
void operator delete[](void* p) noexcept { Memory::free(p); }
void operator delete(void* p, std::size_t) noexcept { Memory::free(p); }
void operator delete[](void* p, std::size_t) noexcept { Memory::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Memory::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Memory::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Memory::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Memory::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Memory::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Memory::free(p); }
