// The shared, reference-counted name text of a symbol, kept in a pool block:
// a 32-bit count followed by the NUL-terminated text.
#pragma once

#include <cstdint>
#include <string>

#include "lib/util/Containers.h"

class SymbolName {
 public:
  SymbolName() = default;
  explicit SymbolName(const char* text);
  explicit SymbolName(const rt::string& text);
  explicit SymbolName(const std::string& text);
  SymbolName(const SymbolName& other);
  ~SymbolName();
  SymbolName& operator=(const SymbolName& other);

  // The text; "" for a null handle.
  const char* text() const;
  bool isNull() const { return block_ == nullptr; }
  // The block's reference count; 0 for a null handle.
  int32_t refCount() const;
  const void* block() const { return block_; }
  // The text with one more reference on its block, for a holder that keeps
  // the text alone (a scope's member key); null for a null handle.
  char* share() const;
  // Drops the reference that share took on text's block.
  static void releaseShared(char* text);

 private:
  void assign(const char* text, std::size_t length);
  void drop();

  char* block_ = nullptr;
};
