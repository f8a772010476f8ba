// The values of a file's number literals, kept from one statement to the next:
// a literal that recurs is pushed as the value made the first time instead of
// being made again for each statement and dropped with its code. The values
// are never changed after they are made, so sharing one shows nowhere. A fixed
// table of slots, each keeping one value by its kind and bits; a literal whose
// slot holds another is made and takes the slot. The table holds one
// reference to each value it keeps.
#pragma once

#include <cstdint>
#include <cstring>

#include "lib/config/Value.h"

class LiteralCache {
 public:
  static constexpr int32_t kSlots = 1024;

  LiteralCache() = default;
  LiteralCache(const LiteralCache&) = delete;
  LiteralCache& operator=(const LiteralCache&) = delete;
  ~LiteralCache() { clear(); }

  // IntValue(n), FloatValue(f) and TimeValue(seconds), each shared.
  Value* integer(int32_t n) { return find(Kind::Integer, static_cast<uint32_t>(n)); }
  Value* number(float f) { return find(Kind::Number, bitsOf(f)); }
  Value* time(float seconds) { return find(Kind::Time, bitsOf(seconds)); }
  // Releases every kept value.
  void clear();
  // Inspection: the values kept.
  int32_t size() const;

 private:
  enum class Kind : uint32_t { Empty, Integer, Number, Time };
  struct Slot {
    Value* value = nullptr;
    Kind kind = Kind::Empty;
    uint32_t bits = 0;
  };
  static uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }
  Value* find(Kind kind, uint32_t bits) {
    Slot& slot = slots_[((bits + static_cast<uint32_t>(kind)) * 2654435761u) >> 22];
    static_assert(kSlots == 1 << 10, "the slot index takes the hash's top ten bits");
    if (slot.kind == kind && slot.bits == bits) return slot.value;
    return make(slot, kind, bits);
  }
  Value* make(Slot& slot, Kind kind, uint32_t bits);

  Slot slots_[kSlots];
};
