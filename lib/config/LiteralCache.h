// The values of a file's number and string literals, kept from one statement
// to the next: a literal that recurs is pushed as the value made the first
// time instead of being made again for each statement and dropped with its
// code. The values are never changed after they are made, so sharing one
// shows nowhere. A fixed table of slots, each keeping one value by its kind
// and bits (a string's hash and length); a literal whose slot holds another
// is made and takes the slot. The table holds one reference to each value it
// keeps.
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
  // StringValue of the length bytes at text.
  Value* string(const char* text, std::size_t length) {
    uint64_t h = stringHash(text, length);
    Slot& slot = slots_[h >> 54];
    uint32_t bits = static_cast<uint32_t>(h);
    if (slot.kind == Kind::String && slot.bits == bits && slot.length == length &&
        std::memcmp(static_cast<StringValue*>(slot.value)->StringValue::ToString(), text, length) == 0)
      return slot.value;
    return makeString(slot, bits, text, length);
  }
  // Releases every kept value.
  void clear();
  // Inspection: the values kept.
  int32_t size() const;

 private:
  enum class Kind : uint32_t { Empty, Integer, Number, Time, String };
  struct Slot {
    Value* value = nullptr;
    Kind kind = Kind::Empty;
    uint32_t bits = 0;
    std::size_t length = 0;
  };
  static uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }
  Value* find(Kind kind, uint32_t bits) {
    Slot& slot = slots_[((bits + static_cast<uint32_t>(kind)) * 2654435761u) >> 22];
    static_assert(kSlots == 1 << 10, "a slot index is a hash's top ten bits");
    if (slot.kind == kind && slot.bits == bits) return slot.value;
    return make(slot, kind, bits);
  }
  Value* make(Slot& slot, Kind kind, uint32_t bits);
  Value* makeString(Slot& slot, uint32_t bits, const char* text, std::size_t length);
  // The length and up to sixteen bytes of the text (its first and last eight),
  // read without a byte outside it.
  static uint64_t stringHash(const char* text, std::size_t length) {
    uint64_t a = 0, b = 0;
    if (length >= 8) {
      std::memcpy(&a, text, 8);
      std::memcpy(&b, text + length - 8, 8);
    } else if (length >= 4) {
      uint32_t x, y;
      std::memcpy(&x, text, 4);
      std::memcpy(&y, text + length - 4, 4);
      a = x;
      b = y;
    } else if (length > 0) {
      a = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[length / 2]) << 8 |
          static_cast<unsigned char>(text[length - 1]) << 16;
    }
    uint64_t h = (a * 0x9e3779b97f4a7c15u) ^ (b + length) * 0xc2b2ae3d27d4eb4fu;
    return h ^ (h >> 29);
  }

  Slot slots_[kSlots];
};
