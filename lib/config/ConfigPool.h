// The configuration language's memory: one region carved into fixed size
// classes with intrusive free lists. Requests that no class can serve spill to
// the runtime heap.
#pragma once

#include <cstddef>
#include <cstdint>

class ConfigPool {
 public:
  static constexpr int kMaxClasses = 8;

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
  static void* alloc(std::size_t n);
  // Gives a block back to its class (found by address) or to the runtime heap.
  static void free(void* p);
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

 private:
  struct ClassRecord {
    uint32_t blockSize;
    char* start;
    char* end;
    // The first block never handed out.
    char* fresh;
    void* freeHead;
  };
  static void carve(ClassRecord& record, uint32_t blockSize, uint32_t blockCount, char*& cursor);

  // Requests up to this size find their first fitting class in a table.
  static constexpr std::size_t kFitLimit = 256;

  static bool initialised_;
  static bool shutDown_;
  static char* region_;
  static char* regionEnd_;
  // Bit i: class i has a block to hand out.
  static uint32_t available_;
  // By request size: the first class whose blocks are that large.
  static uint8_t firstFit_[kFitLimit + 1];
  static int classCount_;
  static ClassRecord classes_[kMaxClasses];
  static uint32_t sentinel_;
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
