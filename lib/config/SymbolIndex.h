// A hash index over the members of a scope: name to member entry. The entries
// stay in the scope's ordered map, which keeps them at fixed addresses and in
// name order; the index finds them without a walk of string comparisons. Keys
// are shared name texts, whose blocks keep their hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "lib/config/SymbolName.h"

class Symbol;

class SymbolIndex {
 public:
  using Entry = std::pair<char* const, Symbol*>;

  // The entry of that name, or null; hash is SymbolName::hash(name).
  Entry* find(const char* name, uint32_t hash) const {
    if (!slots_) return nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Entry* entry = slots_[i];
      if (!entry) return nullptr;
      if (SymbolName::sharedHash(entry->first) == hash && sameName(entry->first, name)) return entry;
    }
  }
  Entry* find(const char* name) const { return find(name, SymbolName::hash(name)); }
  // find, for a name laid out as a name block's text (SymbolName::same).
  Entry* findLaidOut(const char* name, uint32_t hash) const {
    if (!slots_) return nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Entry* entry = slots_[i];
      if (!entry) return nullptr;
      if (SymbolName::sharedHash(entry->first) == hash && SymbolName::same(entry->first, name)) return entry;
    }
  }
  SymbolIndex() = default;
  SymbolIndex(const SymbolIndex&) = delete;
  SymbolIndex& operator=(const SymbolIndex&) = delete;
  ~SymbolIndex() { clear(); }

  // Indexes an entry whose name is not indexed yet.
  void insert(Entry* entry);
  // insert, where reserve made room for it.
  void insertReserved(Entry* entry) {
    place(entry);
    ++count_;
  }
  // Room for n entries without growing.
  void reserve(std::size_t n);
  void clear();
  std::size_t size() const { return count_; }

 private:
  // Names of the same hash are nearly always the same name: compared whole.
  static bool sameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
  // Slots for n entries at most half full.
  static std::size_t slotsFor(std::size_t n);
  void rehash(std::size_t slots);
  void place(Entry* entry) {
    std::size_t i = SymbolName::sharedHash(entry->first) & mask_;
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = entry;
  }

  // A pool block of mask_ + 1 slots, or null.
  Entry** slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};
