/*
 * Serves small requests from a region cut into one run of equal blocks per size class, and the
 * rest from the runtime heap. The first request runs init, which carves the region and fills the
 * tables that the inline alloc and free read. What those cannot settle comes to allocSlow and
 * freeSlow. An exhausted class grows by a chunk of one page, and the page records lead a release
 * from the address back to its class. All state is static and changed without locking. After
 * shutdown, allocSlow no longer calls init and uses the heap.
 */
#include "lib/config/ConfigPool.h"

#include "lib/util/ErrorStream.h"

#include <cstring>

#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"

#if defined(DRAV_SANITIZE)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Block sizes must ascend, because the search for a class stops at the first one that is large
// enough. These six classes add up to 1,758,848 bytes.
const ConfigPool::SizeClass ConfigPool::kSizeClasses[] = {
    {8, 11000}, {16, 32000}, {24, 21000}, {32, 16000}, {128, 1100}, {256, 8}, {0, 0},
};

bool ConfigPool::initialised_ = false;
bool ConfigPool::shutDown_ = false;
char* ConfigPool::region_ = nullptr;
char* ConfigPool::regionEnd_ = nullptr;
uint32_t ConfigPool::available_ = 0;
uint8_t ConfigPool::firstFit_[ConfigPool::kFitLimit + 1];
uint32_t ConfigPool::fitMask_[ConfigPool::kFitLimit + 1];
int ConfigPool::classCount_ = 0;
ConfigPool::ClassRecord ConfigPool::classes_[ConfigPool::kMaxClasses];
uint32_t ConfigPool::sentinel_ = 0;
int ConfigPool::chunkCount_ = 0;
uintptr_t ConfigPool::chunkStart_[ConfigPool::kChunkPages];
uint8_t ConfigPool::chunkClass_[ConfigPool::kChunkPages];
ConfigPool::PageRecord ConfigPool::pages_[ConfigPool::kChunkPages];

namespace {

// A chunk is one page long, so it touches the page it starts in and the next.
constexpr unsigned kPageShift = ConfigPool::kPageShift;
static_assert(ConfigPool::kChunkBytes == 1u << kPageShift);
static_assert(ConfigPool::kChunkPages << kPageShift == ee::kDevRamSize);

uintptr_t pageOf(const void* p) { return reinterpret_cast<uintptr_t>(p) >> kPageShift; }

}  // namespace

uint32_t ConfigPool::totalSize() {
  uint32_t total = 0;
  for (const SizeClass* c = kSizeClasses; c->blockSize != 0; ++c) total += c->blockSize * c->blockCount;
  return total;
}

void ConfigPool::carve(ClassRecord& record, uint32_t blockSize, uint32_t blockCount, char*& cursor) {
  record.blockSize = blockSize;
  record.start = cursor;
  record.end = cursor + std::size_t(blockSize) * blockCount;
  // Blocks are handed out from the start in address order when the free list
  // is empty: the region is not touched before it is used.
  record.fresh = cursor;
  record.freshEnd = record.end;
  record.freeHead = nullptr;
  record.chunkBlocks = 0;
  cursor = record.end;
}

// Only a run that reaches a page's start or end is recorded. A run of 88000 bytes starting at
// offset 0x100 of a page sets highStart to 0x100 there and lowEnd to 22720 in the next page. A run
// lying strictly inside one page leaves no record, so its blocks are released through freeSlow.
void ConfigPool::notePages(int i, const char* start, const char* end) {
  uintptr_t first = reinterpret_cast<uintptr_t>(start);
  uintptr_t last = reinterpret_cast<uintptr_t>(end);
  if (first >= last) return;
  for (uintptr_t page = first >> kPageShift; page <= (last - 1) >> kPageShift && page < kChunkPages; ++page) {
    uintptr_t pageStart = page << kPageShift;
    uintptr_t pageEnd = pageStart + kChunkBytes;
    PageRecord& record = pages_[page];
    if (first <= pageStart) {
      record.lowClass = static_cast<uint8_t>(i + 1);
      record.lowEnd = static_cast<uint32_t>((last < pageEnd ? last : pageEnd) - pageStart);
    }
    if (last >= pageEnd) {
      record.highClass = static_cast<uint8_t>(i + 1);
      record.highStart = static_cast<uint32_t>((first > pageStart ? first : pageStart) - pageStart);
    }
  }
}

// The classes must be carved before the later loops, which read their start, end and block size.
// notePages fills the records that the inline free consults.
void ConfigPool::init() {
  int count = 0;
  while (count < kMaxClasses && kSizeClasses[count].blockSize != 0) ++count;
  classCount_ = count;
  region_ = new char[totalSize()];
  char* cursor = region_;
  for (int i = 0; i < count; ++i) carve(classes_[i], kSizeClasses[i].blockSize, kSizeClasses[i].blockCount, cursor);
  regionEnd_ = cursor;
  for (int i = 0; i < count; ++i) notePages(i, classes_[i].start, classes_[i].end);
  available_ = 0;
  for (int i = 0; i < count; ++i)
    if (kSizeClasses[i].blockCount) available_ |= 1u << i;
  // For a request of 25 bytes the loop stops at class 3 (32 bytes), and the mask keeps bits 3 and
  // up, so a larger class can serve when class 3 is empty.
  for (std::size_t n = 0; n <= kFitLimit; ++n) {
    int i = 0;
    while (i < count && classes_[i].blockSize < n) ++i;
    firstFit_[n] = static_cast<uint8_t>(i);
    fitMask_[n] = ~0u << i;
  }
  initialised_ = true;
}

// Tries the fitting classes from the smallest up, then a new chunk for the first of them, then the
// heap. A request above the largest class gets first equal to classCount_, which leaves no
// candidates and skips the growth.
void* ConfigPool::allocSlow(std::size_t n) {
  if (!initialised_ && !shutDown_) init();
  if (n == 0) return &sentinel_;
  // The classes before the first that fits are all too small; of the rest,
  // the first that still has a block serves.
  int first = 0;
  if (n <= kFitLimit) {
    first = firstFit_[n];
  } else {
    while (first < classCount_ && classes_[first].blockSize < n) ++first;
  }
  uint32_t candidates = first < 32 ? available_ & (~0u << first) : 0;
  while (candidates) {
    int i = __builtin_ctz(candidates);
    // The link of a free block is never poisoned; the rest is made usable.
    if (void* block = take(i)) {
      POOL_UNPOISON(block, classes_[i].blockSize);
      return block;
    }
    available_ &= ~(1u << i);
    candidates &= candidates - 1;
  }
  // grow sets the class's bit in available_, so the repeated call finds a block there. When it
  // fails, the heap may still have room for the smaller request itself.
  if (first < classCount_ && grow(first)) return allocSlow(n);
  void* p = ee::heapMalloc(n);
  if (!p) {
    // Callers construct in the result at once: running out is the end.
    setErrorLocation(__FILE__, __LINE__);
    fatalError("ConfigPool::alloc - no memory for %zu bytes: every fitting class and the heap are exhausted", n);
  }
  return p;
}

// Call this only when class i has neither free nor fresh blocks: fresh and freshEnd are
// overwritten, and blocks left in the old run would be lost. Chunks cannot share a starting page,
// since each is a page long, so one table entry per page is enough.
bool ConfigPool::grow(int i) {
  char* start = static_cast<char*>(ee::heapMalloc(kChunkBytes));
  if (!start) return false;
  uintptr_t page = pageOf(start);
  if (page >= kChunkPages) {
    // Not in guest RAM: no page to file it under.
    ee::heapFree(start);
    return false;
  }
  // Untouched blocks are poisoned until they are handed out.
  POOL_POISON(start, kChunkBytes);
  chunkStart_[page] = reinterpret_cast<uintptr_t>(start);
  chunkClass_[page] = static_cast<uint8_t>(i + 1);
  ++chunkCount_;
  notePages(i, start, start + kChunkBytes);
  ClassRecord& c = classes_[i];
  // The division rounds down: the 24-byte class gets 2730 blocks from 65536 bytes, and the last 16
  // bytes stay unused.
  uint32_t blocks = kChunkBytes / c.blockSize;
  c.fresh = start;
  c.freshEnd = start + std::size_t(blocks) * c.blockSize;
  c.chunkBlocks += blocks;
  available_ |= 1u << i;
  return true;
}

int ConfigPool::chunkClassOf(const void* p) {
  // A chunk starts in the page of p or in the one before.
  uintptr_t address = reinterpret_cast<uintptr_t>(p);
  uintptr_t page = address >> kPageShift;
  if (page >= kChunkPages) return -1;
  // No upper bound is needed here, because a chunk of page length that starts in this page covers
  // the rest of it. An address below that start may still belong to the chunk begun one page
  // earlier.
  if (chunkClass_[page] && address >= chunkStart_[page]) return chunkClass_[page] - 1;
  if (page > 0 && chunkClass_[page - 1] && address < chunkStart_[page - 1] + kChunkBytes)
    return chunkClass_[page - 1] - 1;
  return -1;
}

// Null and the shared address of empty requests are ignored. The runs lie end to end in class
// order, so the first run ending above the address holds it. An address in neither the region nor
// a chunk is taken for a heap block.
void ConfigPool::freeSlow(void* p) {
  if (p == nullptr || p == &sentinel_ || shutDown_) return;
  char* address = static_cast<char*>(p);
  int i = -1;
  if (address >= region_ && address < regionEnd_) {
    i = 0;
    while (address >= classes_[i].end) ++i;
  } else {
    i = chunkClassOf(p);
    if (i < 0) {
      ee::heapFree(p);
      return;
    }
  }
  give(i, p);
  uint32_t size = classes_[i].blockSize;
  // give has just stored the free list's link in the first bytes, which must stay readable; only
  // the rest is poisoned.
  if (size > sizeof(void*)) POOL_POISON(address + sizeof(void*), size - sizeof(void*));
}

void ConfigPool::shutdown() {
  if (region_) {
    POOL_UNPOISON(region_, totalSize());
    delete[] region_;
  }
  region_ = nullptr;
  regionEnd_ = nullptr;
  available_ = 0;
  for (ClassRecord& c : classes_) c = ClassRecord{};
  classCount_ = 0;
  // The chunks stay allocated, like every heap block released from now on.
  chunkCount_ = 0;
  // The inline free does not test shutDown_. With the page records cleared it finds no owner and
  // falls through to freeSlow, which returns at once; a stale record would make it write a link
  // into the deleted region.
  std::memset(chunkClass_, 0, sizeof chunkClass_);
  std::memset(pages_, 0, sizeof pages_);
  initialised_ = false;
  shutDown_ = true;
}

void* ConfigPool::poolBlock() { return initialised_ ? region_ : nullptr; }
bool ConfigPool::initialised() { return initialised_; }
bool ConfigPool::isShutDown() { return shutDown_; }
int ConfigPool::classCount() { return classCount_; }
uint32_t ConfigPool::blockSize(int sizeClass) {
  return sizeClass >= 0 && sizeClass < classCount_ ? classes_[sizeClass].blockSize : 0;
}

int ConfigPool::classOf(const void* p) {
  const char* address = static_cast<const char*>(p);
  for (int i = 0; i < classCount_; ++i)
    if (address >= classes_[i].start && address < classes_[i].end) return i;
  return chunkClassOf(p);
}

// Growth counts too: the 24-byte class reports 21000 blocks at first and 23730 after one chunk.
uint32_t ConfigPool::capacity(int sizeClass) {
  if (sizeClass < 0 || sizeClass >= classCount_) return 0;
  const ClassRecord& c = classes_[sizeClass];
  return static_cast<uint32_t>((c.end - c.start) / c.blockSize) + c.chunkBlocks;
}

int ConfigPool::chunkCount() { return chunkCount_; }

// Adds the blocks never handed out to those on the free list, which it walks link by link, so the
// cost rises with the number of released blocks.
uint32_t ConfigPool::freeBlocks(int sizeClass) {
  if (sizeClass < 0 || sizeClass >= classCount_) return 0;
  const ClassRecord& c = classes_[sizeClass];
  uint32_t n = static_cast<uint32_t>((c.freshEnd - c.fresh) / c.blockSize);
  for (void* p = c.freeHead; p;) {
    ++n;
    POOL_UNPOISON(p, sizeof p);
    void* next;
    std::memcpy(&next, p, sizeof next);
    p = next;
  }
  return n;
}

char* configPoolCopy(const char* text) { return configPoolCopy(text, std::strlen(text)); }

// The extra byte counts towards the class: 8 characters need 9 bytes and take a 16-byte block. The
// text must have at least length readable bytes, as the copy does not stop at a NUL.
char* configPoolCopy(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(ConfigPool::alloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}
