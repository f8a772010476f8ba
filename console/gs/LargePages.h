// Host memory for the GS's large buffers (local memory, the queue's rings):
// aligned to 2 MB and asked of the kernel in huge pages where it has them, so
// that the threads walking them through miss the address translation cache
// seldom. Freed with std::free.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

namespace gs {

inline void* allocateLarge(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  void* p = std::aligned_alloc(kHuge, rounded);
#ifdef MADV_HUGEPAGE
  if (p) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the pages are small
#endif
  return p;
}

}  // namespace gs
