// Allocators for standard containers.
//
// `HeapAllocator` draws from the console's runtime heap, as the console's own
// standard library does; the game's container aliases use it. `HostAllocator`
// draws from the host's malloc: the stand-in's own state (the emulated hardware)
// must not take guest memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"

namespace ee {

template <class T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() noexcept = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) outOfMemory();
    void* p = alignof(T) > 16 ? heapMemalign(alignof(T), n * sizeof(T)) : heapMalloc(n * sizeof(T));
    if (!p) outOfMemory();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { heapFree(p); }
  template <class U>
  bool operator==(const HeapAllocator<U>&) const noexcept {
    return true;
  }
  // The standard library's allocator prints this and exits when it fails.
  [[noreturn]] static void outOfMemory() {
    consoleErr() << "out of memory\n";
    halt();
  }
};

template <class T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() noexcept = default;
  template <class U>
  HostAllocator(const HostAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = nullptr;
    if (n <= SIZE_MAX / sizeof(T) - 16) {
      std::size_t bytes = n ? ((n * sizeof(T) + 15) / 16) * 16 : 16;
      p = std::aligned_alloc(alignof(T) < 16 ? 16 : alignof(T), bytes);
    }
    if (!p) fatalHostError("host allocation of %zu bytes failed", n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  bool operator==(const HostAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace ee

// Containers of the stand-in's own state, on host memory.
namespace host {
template <class T>
using vector = std::vector<T, ee::HostAllocator<T>>;
}  // namespace host
