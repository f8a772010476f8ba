// Ranges of GS local memory blocks (256 bytes each) for textures: first fit,
// pinned ranges from the bottom, and eviction of the least recently used.
#pragma once

#include <cstdint>
#include <ostream>

class GsMemoryManager {
 public:
  enum Priority : int32_t { PRIORITY_FREE = 0, PRIORITY_VERY_HIGH = 7 };
  static constexpr uint32_t kPoolCapacity = 400;

  struct AgeEntry;
  struct Block {
    uint32_t owner;
    Block* next;
    Block* prev;
    Block* nextFree;
    Block* prevFree;
    uint32_t start;
    uint32_t size;
    uint32_t free;
    AgeEntry* age;
    int32_t priority;
  };
  struct AgeEntry {
    Block* block;
    AgeEntry* next;
    AgeEntry* prev;
    uint32_t counter;
  };

  template <class T>
  struct FixedPool {
    struct Entry {
      uint32_t used;
      T record;
    };
    Entry* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t next = 0;
    T* take();
    void give(T* record);
    uint32_t inUse() const;
  };

  GsMemoryManager();
  ~GsMemoryManager();
  GsMemoryManager(const GsMemoryManager&) = delete;
  GsMemoryManager& operator=(const GsMemoryManager&) = delete;

  void reset(uint32_t start, uint32_t end);
  // Gives every record back; reset must follow before the next allocation.
  void clear();
  // A range of `size` blocks for `owner`. A request that cannot be met gets
  // the failed-request record: free, size 0, owned by nobody, so no owner
  // ever finds itself resident in it.
  Block* allocate(uint32_t owner, uint32_t size, int32_t priority);
  void touch(Block* block);
  Block* release(Block* block);
  const char* check() const;

  void print(std::ostream& out, int level) const;
  void dumpBlock(std::ostream& out, const Block* block) const;
  void dumpAge(std::ostream& out, const AgeEntry* entry) const;

  bool failed(const Block* block) const { return block == &failed_; }
  uint32_t failures() const { return failures_; }
  const Block* firstBlock() const { return firstBlock_; }
  const Block* firstFreeBlock() const { return firstFreeBlock_; }
  const AgeEntry* oldestAge() const { return oldest_; }
  const AgeEntry* newestAge() const { return newest_; }
  uint32_t blocksInUse() const { return blocks_.inUse(); }
  uint32_t ageEntriesInUse() const { return ages_.inUse(); }

 private:
  // A free block of exactly `size` is taken whole; a larger one is split.
  Block* claim(Block* block, uint32_t size);
  Block* take(Block* block, uint32_t size);
  void unlinkFree(Block* block);
  void addAge(Block* block);
  void dropAge(Block* block);
  Block* fail();
  void writeBlock(std::ostream& out, const Block* block) const;
  void writeAge(std::ostream& out, const AgeEntry* entry) const;

  uint32_t startAddr_ = 0;
  uint32_t endAddr_ = 0;
  Block* firstBlock_ = nullptr;
  Block* firstFreeBlock_ = nullptr;
  AgeEntry* oldest_ = nullptr;
  AgeEntry* newest_ = nullptr;
  FixedPool<Block> blocks_;
  FixedPool<AgeEntry> ages_;
  Block failed_{};
  uint32_t failures_ = 0;
};
