// A hash index over the members of a large scope: name to member entry. The
// entries stay in the scope's ordered map, which keeps them at fixed addresses
// and in name order; the index only finds them without a walk of strcmp calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "lib/util/Containers.h"

class Symbol;

class SymbolIndex {
 public:
  using Entry = std::pair<char* const, Symbol*>;

  // The entry of that name, or null.
  Entry* find(const char* name) const;
  // Indexes an entry whose name is not indexed yet.
  void insert(Entry* entry);
  void clear();
  std::size_t size() const { return count_; }

 private:
  static uint32_t hash(const char* name);
  // Room for every entry at most half full.
  void grow();
  void place(Entry* entry);

  rt::vector<Entry*> slots_;
  std::size_t count_ = 0;
};
