// The configuration language's memory: one region carved into fixed size
// classes with intrusive free lists. A request whose fitting classes are all
// exhausted grows its class by a chunk from the runtime heap; requests above
// the largest class, and every request once the chunk table is full, go to the
// runtime heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ConfigPool {
 public:
  static constexpr int kMaxClasses = 8;
  // Bytes of one growth chunk. Chunks lie in guest RAM, whose pages of this
  // size are counted by kChunkPages.
  static constexpr uint32_t kChunkBytes = 0x10000;
  static constexpr uint32_t kChunkPages = 0x800;
  static constexpr unsigned kPageShift = 16;

  // One entry of the size-class table; the table ends with a block size of 0.
  struct SizeClass {
    uint32_t blockSize;
    uint32_t blockCount;
  };
  static const SizeClass kSizeClasses[];

  // Takes the region and carves every class. alloc runs it on the first request.
  static void init();
  // Sum of block size x block count over the table.
  static uint32_t totalSize();
  // A block of at least n bytes; never null unless the runtime heap is exhausted.
  // n = 0 gives one shared address.
  static void* alloc(std::size_t n) {
#if !defined(DRAV_SANITIZE)
    // In line: a small request that the first fitting class marked available
    // serves; when that class turns out empty, the slow way clears its mark.
    if (n - 1 < kFitLimit)
      if (uint32_t candidates = available_ & fitMask_[n]) {
        ClassRecord& c = classes_[__builtin_ctz(candidates)];
        if (void* block = c.freeHead) {
          std::memcpy(&c.freeHead, block, sizeof c.freeHead);
          return block;
        }
        if (c.fresh != c.freshEnd) {
          void* block = c.fresh;
          c.fresh += c.blockSize;
          return block;
        }
      }
#endif
    return allocSlow(n);
  }
  // Gives a block back to its class (found by address) or to the runtime heap.
  static void free(void* p) {
#if !defined(DRAV_SANITIZE)
    // In line: a block in a stretch of its page that one class covers.
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if ((address >> kPageShift) < kChunkPages) {
      const PageRecord& page = pages_[address >> kPageShift];
      uint32_t offset = static_cast<uint32_t>(address & (kChunkBytes - 1));
      int owner = offset < page.lowEnd ? page.lowClass : offset >= page.highStart ? page.highClass : 0;
      if (owner) {
        give(owner - 1, p);
        return;
      }
    }
#endif
    freeSlow(p);
  }
  // Returns the region; afterwards every request goes to the runtime heap and
  // every release does nothing.
  static void shutdown();
  // The region while the pool is initialised, else null.
  static void* poolBlock();
  // The start of the pool's block, or null when there is no pool (poolBlock).
  static void* base() { return poolBlock(); }

  // Inspection.
  static bool initialised();
  static bool isShutDown();
  static int classCount();
  static uint32_t blockSize(int sizeClass);
  // The class whose run holds p, or -1.
  static int classOf(const void* p);
  // Number of blocks a class can still hand out.
  static uint32_t freeBlocks(int sizeClass);
  // Number of blocks a class holds, in the region and in its chunks.
  static uint32_t capacity(int sizeClass);
  // Growth chunks taken so far.
  static int chunkCount();

 private:
  struct ClassRecord {
    void* freeHead;
    // The first block never handed out, in the region or the newest chunk,
    // and the end of that run.
    char* fresh;
    char* freshEnd;
    uint32_t blockSize;
    uint32_t chunkBlocks;
    char* start;
    char* end;
  };
  // What one guest RAM page holds of the pool: class + 1 of the run that
  // covers the page from its start up to lowEnd, and of the run that covers
  // it from highStart to its end (0: none). Other addresses go the slow way.
  struct PageRecord {
    uint32_t lowEnd;
    uint32_t highStart;
    uint8_t lowClass;
    uint8_t highClass;
  };
  static void* allocSlow(std::size_t n);
  static void freeSlow(void* p);
  // Puts a block of class i on its free list.
  static void give(int i, void* p) {
    ClassRecord& c = classes_[i];
    std::memcpy(p, &c.freeHead, sizeof c.freeHead);
    c.freeHead = p;
    available_ |= 1u << i;
  }
  // Files the run [start, end) of class i under the pages it covers.
  static void notePages(int i, const char* start, const char* end);
  // A block of class i, or null when it has none to spare (its free list's
  // link is read, the rest of the block is left as it is).
  static void* take(int i) {
    ClassRecord& c = classes_[i];
    void* block = c.freeHead;
    if (block) {
      std::memcpy(&c.freeHead, block, sizeof c.freeHead);
    } else if (c.fresh != c.freshEnd) {
      block = c.fresh;
      c.fresh += c.blockSize;
    }
    return block;
  }
  static void carve(ClassRecord& record, uint32_t blockSize, uint32_t blockCount, char*& cursor);
  // Gives class i a fresh chunk; false when the heap has no room.
  static bool grow(int i);
  // The class of the chunk that holds p, or -1.
  static int chunkClassOf(const void* p);

  // Requests up to this size find their first fitting class in a table.
  static constexpr std::size_t kFitLimit = 256;

  static bool initialised_;
  static bool shutDown_;
  static char* region_;
  static char* regionEnd_;
  // Bit i: class i may have a block to hand out. A block taken in line leaves
  // the bit as it is; the slow way clears the bit of a class it finds empty.
  static uint32_t available_;
  // By request size: the first class whose blocks are that large, and the
  // bits of that class and every later one.
  static uint8_t firstFit_[kFitLimit + 1];
  static uint32_t fitMask_[kFitLimit + 1];
  static int classCount_;
  static ClassRecord classes_[kMaxClasses];
  static uint32_t sentinel_;
  static int chunkCount_;
  // By the page a chunk starts in: the chunk's address, and its class + 1
  // (0 when no chunk starts there).
  static uintptr_t chunkStart_[kChunkPages];
  static uint8_t chunkClass_[kChunkPages];
  static PageRecord pages_[kChunkPages];
};

// Base of every object of the configuration language: its storage comes from
// ConfigPool.
struct ConfigPoolObject {
  static void* operator new(std::size_t n) { return ConfigPool::alloc(n); }
  static void operator delete(void* p) { ConfigPool::free(p); }
};

// A text copied into a pool block of its length + 1.
char* configPoolCopy(const char* text);
// The first length characters of text, with a NUL after them.
char* configPoolCopy(const char* text, std::size_t length);
