/*
 * Looks up objects by glob pattern in a sorted name table. The table is filled by add and put in
 * strcmp order by sort; findMatching and findFirst then share scan, whose callback decides whether
 * to go on. Bisection relies on that order, so an add after sort calls for another sort.
 */
#include "lib/Lumo/FastMatcher.h"

#include <algorithm>
#include <cstring>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/StringAllocator.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"

FastMatcher::FastMatcher(int capacity) : keys_(nullptr), capacity_(capacity > 0 ? capacity : 0), count_(0) {
  fromHeap_ = !usePool;
  std::size_t bytes = sizeof(Key) * static_cast<std::size_t>(capacity_);
  if (usePool) {
    if (!BaseOfBase::stringAllocator) BaseOfBase::initStringAllocator();
    Lumo::StringAllocator& pool = *BaseOfBase::stringAllocator;
    // Pads the pool to a 16-byte boundary: a cursor ending in 4 takes 12 bytes, an aligned one 0
    // because of the outer modulo.
    uintptr_t cursor = reinterpret_cast<uintptr_t>(pool.base() + pool.used());
    pool.allocate(static_cast<int64_t>((16 - cursor % 16) % 16));
    keys_ = reinterpret_cast<Key*>(pool.allocate(static_cast<int64_t>(bytes)));
  } else {
    keys_ = new Key[capacity_ ? capacity_ : 1];
  }
}

FastMatcher::~FastMatcher() {
  // Pool memory is not given back here; fromHeap_ holds the choice made at construction, as
  // usePool may have changed since.
  if (fromHeap_) delete[] keys_;
  result_.release();
}

void FastMatcher::add(const char* name, void* object) {
  if (count_ >= capacity_)
    FATAL_ERROR("FastMatcher::add - the table holds %d names: name %d ('%s') asked for", capacity_, count_ + 1,
                name ? name : "");
  keys_[count_++] = {name ? name : "", object};
}

void FastMatcher::sort() {
  std::sort(keys_, keys_ + count_, [](const Key& a, const Key& b) { return std::strcmp(a.name, b.name) < 0; });
}

int FastMatcher::prefixLength(const char* pattern) {
  int n = static_cast<int>(std::strcspn(pattern, "*?["));
  return n > kMaxPrefix ? 0 : n;
}

template <class Found>
void FastMatcher::scan(const char* pattern, Found found) {
  if (!pattern) return;
  int length = prefixLength(pattern);
  char prefix[kMaxPrefix + 1];
  std::memcpy(prefix, pattern, static_cast<std::size_t>(length));
  prefix[length] = 0;
  const Key* at = std::lower_bound(keys_, keys_ + count_, prefix,
                                   [](const Key& k, const char* p) { return std::strcmp(k.name, p) < 0; });
  const char* rest = pattern + length;
  for (; at != keys_ + count_; ++at) {
    // Names sharing the prefix are contiguous, so the first mismatch ends the scan; a length of 0
    // never mismatches and tries the whole table.
    if (std::strncmp(at->name, prefix, static_cast<std::size_t>(length)) != 0) break;
    if (globMatch(at->name + length, rest) && !found(at->object)) return;
  }
}

Array<void*>& FastMatcher::findMatching(const char* pattern) {
  result_.clear();
  scan(pattern, [this](void* object) {
    result_.append(object);
    return true;
  });
  return result_;
}

void* FastMatcher::findFirst(const char* pattern) {
  void* first = nullptr;
  scan(pattern, [&first](void* object) {
    first = object;
    return false;
  });
  return first;
}
