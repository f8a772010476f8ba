/*
 * Hands out consecutive byte ranges of one fixed block by advancing a cursor. Nothing is given
 * back singly, so a returned pointer holds until the block goes or reset() rewinds the cursor.
 */
#include "lib/Lumo/StringAllocator.h"

#include <cstring>

#include "lib/util/ErrorStream.h"

namespace Lumo {

StringAllocator::StringAllocator(int64_t size)
    : size_(size), base_(new char[static_cast<std::size_t>(size)]), cursor_(base_), owned_(true) {}

StringAllocator::StringAllocator(char* block, int64_t size, bool owned)
    : size_(size), base_(block), cursor_(block), owned_(owned) {}

StringAllocator::~StringAllocator() {
  if (base_ && owned_) delete[] base_;
}

char* StringAllocator::allocate(int64_t n) {
  // Comparing n with the space left, instead of adding n to used(), cannot overflow for a huge n.
  // An exact fit passes.
  if (n < 0 || n > size_ - used()) {
    setErrorLocation(__FILE__, __LINE__);
    fatalError("Lumo::StringAllocator - out of space: %lld bytes asked, %lld of %lld left",
               static_cast<long long>(n), static_cast<long long>(size_ - used()),
               static_cast<long long>(size_));
  }
  char* p = cursor_;
  cursor_ += n;
  return p;
}

const char* StringAllocator::copy(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  char* p = allocate(static_cast<int64_t>(n));
  std::memcpy(p, text, n);
  return p;
}

}  // namespace Lumo
