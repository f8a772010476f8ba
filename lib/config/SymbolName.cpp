/*
 * Builds name blocks and counts their holders. A constructor copies its text into a new block with
 * a count of 1; copied handles and share raise the count, while drop and releaseShared lower it
 * and free the block at zero. The count is a plain integer, so threads must not change one block's
 * count at the same time.
 */
#include "lib/config/SymbolName.h"

#include <cstring>

#include "lib/config/ConfigPool.h"

namespace {

int32_t count(const char* block) {
  int32_t n;
  std::memcpy(&n, block, sizeof n);
  return n;
}

void setCount(char* block, int32_t n) { std::memcpy(block, &n, sizeof n); }

}  // namespace

void SymbolName::assign(const char* text, std::size_t length) {
  std::size_t padded = paddedSize(length);
  block_ = static_cast<char*>(ConfigPool::alloc(kTextOffset + padded));
  setCount(block_, 1);
  uint32_t h = kHashBasis;
  char* out = block_ + kTextOffset;
  // The last word first: the NUL and the padding after the text.
  std::memset(out + padded - 8, 0, 8);
  // Hashing during the copy saves a second pass; the result must equal SymbolName::hash, since
  // lookups compare the two.
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = text[i];
    h = (h ^ static_cast<unsigned char>(text[i])) * kHashPrime;
  }
  out[length] = '\0';
  std::memcpy(block_ + 4, &h, sizeof h);
}

SymbolName::SymbolName(const char* text) { assign(text ? text : "", text ? std::strlen(text) : 0); }
SymbolName::SymbolName(const rt::string& text) { assign(text.c_str(), std::strlen(text.c_str())); }
SymbolName::SymbolName(const std::string& text) { assign(text.c_str(), std::strlen(text.c_str())); }

void SymbolName::drop() {
  if (!block_) return;
  int32_t n = count(block_) - 1;
  setCount(block_, n);
  if (n <= 0) ConfigPool::free(block_);
  block_ = nullptr;
}

SymbolName::~SymbolName() { drop(); }

SymbolName& SymbolName::operator=(const SymbolName& other) {
  // Without this test, assigning a handle to itself would drop its block and leave it null.
  if (block_ == other.block_) return *this;
  drop();
  block_ = other.block_;
  if (block_) setCount(block_, count(block_) + 1);
  return *this;
}

int32_t SymbolName::refCount() const { return block_ ? count(block_) : 0; }

void SymbolName::releaseShared(char* text) {
  if (!text) return;
  char* block = text - kTextOffset;
  int32_t n = count(block) - 1;
  setCount(block, n);
  if (n <= 0) ConfigPool::free(block);
}
