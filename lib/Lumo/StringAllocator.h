// A bump allocator for texts that live for the whole run.
#pragma once

#include <cstdint>

namespace Lumo {

class StringAllocator {
 public:
  // A block of its own, taken with operator new[].
  explicit StringAllocator(int64_t size);
  // Over a block that the allocator does not own.
  StringAllocator(char* block, int64_t size, bool owned);
  virtual ~StringAllocator();
  StringAllocator(const StringAllocator&) = delete;
  StringAllocator& operator=(const StringAllocator&) = delete;

  // Copies the text with its terminating zero and returns the copy; a fatal
  // error when the block is full.
  const char* copy(const char* text);
  // n bytes, unaligned; a fatal error when the block is full.
  char* allocate(int64_t n);

  int64_t size() const { return size_; }
  int64_t used() const { return cursor_ - base_; }
  char* base() const { return base_; }
  void reset() { cursor_ = base_; }

 private:
  int64_t size_;
  char* base_;
  char* cursor_;
  bool owned_;
};

}  // namespace Lumo
