// The allocator of scope member maps. Every member entry is a map node of one
// size, and instances are created by the thousand: nodes are cells cut from
// runtime heap chunks and kept on a free list when released, so that a node
// costs a list operation instead of a heap search. Sanitizer builds take every
// node from the heap, where use after release is caught.
#pragma once

#include <cstddef>
#include <cstring>

#include "console/ee/HeapAllocator.h"

class MemberCells {
 public:
  static constexpr std::size_t kCellBytes = 48;
  static constexpr std::size_t kChunkBytes = 0x10000;

  static void* take() {
    if (void* cell = free_) {
      std::memcpy(&free_, cell, sizeof free_);
      return cell;
    }
    if (freshEnd_ - fresh_ >= static_cast<std::ptrdiff_t>(kCellBytes)) {
      void* cell = fresh_;
      fresh_ += kCellBytes;
      return cell;
    }
    return takeFresh();
  }
  static void give(void* cell) {
    std::memcpy(cell, &free_, sizeof free_);
    free_ = cell;
  }
  // Chunks taken from the heap so far.
  static int chunkCount() { return chunkCount_; }

 private:
  // A cell of a new chunk: the last is used up.
  static void* takeFresh();
  static void* free_;
  static char* fresh_;
  static char* freshEnd_;
  static int chunkCount_;
};

template <class T>
struct MemberAllocator {
  using value_type = T;
  MemberAllocator() noexcept = default;
  template <class U>
  MemberAllocator(const MemberAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (kCells && n == 1) return static_cast<T*>(MemberCells::take());
    return ee::HeapAllocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (kCells && n == 1)
      MemberCells::give(p);
    else
      ee::HeapAllocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const MemberAllocator<U>&) const noexcept {
    return true;
  }

 private:
#if defined(DRAV_SANITIZE)
  static constexpr bool kCells = false;
#else
  static constexpr bool kCells = sizeof(T) <= MemberCells::kCellBytes && alignof(T) <= 16;
#endif
};
