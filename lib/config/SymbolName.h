// The shared, reference-counted name text of a symbol, kept in a pool block:
// a 32-bit count, the text's hash, then the NUL-terminated text, padded with
// zeros to a multiple of 8 bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/util/Containers.h"

class SymbolName {
 public:
  SymbolName() = default;
  explicit SymbolName(const char* text);
  explicit SymbolName(const rt::string& text);
  explicit SymbolName(const std::string& text);
  SymbolName(const SymbolName& other) : block_(other.block_) {
    if (block_) share();
  }
  ~SymbolName();
  SymbolName& operator=(const SymbolName& other);

  // The text; "" for a null handle.
  const char* text() const { return block_ ? block_ + kTextOffset : ""; }
  bool isNull() const { return block_ == nullptr; }
  // The block's reference count; 0 for a null handle.
  int32_t refCount() const;
  const void* block() const { return block_; }
  // The text with one more reference on its block, for a holder that keeps
  // the text alone (a scope's member key); null for a null handle.
  char* share() const {
    if (!block_) return nullptr;
    int32_t n;
    std::memcpy(&n, block_, sizeof n);
    ++n;
    std::memcpy(block_, &n, sizeof n);
    return block_ + kTextOffset;
  }
  // Drops the reference that share took on text's block.
  static void releaseShared(char* text);
  // The hash of a text (FNV-1a), and the one a shared text's block keeps.
  static uint32_t hash(const char* text) {
    uint32_t h = kHashBasis;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * kHashPrime;
    return h;
  }
  static uint32_t sharedHash(const char* text) {
    uint32_t h;
    std::memcpy(&h, text - 4, sizeof h);
    return h;
  }
  // Bytes a text of that length takes laid out as a block's text: itself,
  // its NUL and zeros up to a multiple of 8.
  static constexpr std::size_t paddedSize(std::size_t length) { return (length + 8) & ~std::size_t(7); }
  // strcmp's order of two texts laid out as a block's, compared a word at a
  // time: the first differing byte decides, and the zeros after the NULs are
  // alike in both.
  static bool less(const char* a, const char* b) {
    for (;; a += 8, b += 8) {
      uint64_t x, y;
      std::memcpy(&x, a, sizeof x);
      std::memcpy(&y, b, sizeof y);
      if (x != y) {
        if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(x) < __builtin_bswap64(y);
        return x < y;
      }
      // Equal words that hold a NUL: equal texts.
      if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) return false;
    }
  }
  // Whether two texts laid out as a block's are the same, compared a word at
  // a time.
  static bool same(const char* a, const char* b) {
    for (;; a += 8, b += 8) {
      uint64_t x, y;
      std::memcpy(&x, a, sizeof x);
      std::memcpy(&y, b, sizeof y);
      if (x != y) return false;
      if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) return true;
    }
  }
  static constexpr uint32_t kHashBasis = 2166136261u;
  static constexpr uint32_t kHashPrime = 16777619u;

 private:
  // The count, then the hash, then the text.
  static constexpr std::size_t kTextOffset = 8;
  void assign(const char* text, std::size_t length);
  void drop();

  char* block_ = nullptr;
};
