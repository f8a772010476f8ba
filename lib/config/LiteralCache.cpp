#include "lib/config/LiteralCache.h"

Value* LiteralCache::make(Slot& slot, Kind kind, uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  Value* value = nullptr;
  switch (kind) {
    case Kind::Integer: value = new IntValue(static_cast<int32_t>(bits)); break;
    case Kind::Number: value = new FloatValue(f); break;
    case Kind::Time: value = new TimeValue(f); break;
    case Kind::String:
    case Kind::Empty: return nullptr;
  }
  value->AddRef(1);
  // The value it displaces lives on with its other holders, if any.
  if (slot.value) slot.value->Release(1);
  slot = Slot{value, kind, bits};
  return value;
}

Value* LiteralCache::makeString(Slot& slot, uint32_t bits, const char* text, std::size_t length) {
  Value* value = new StringValue(configPoolCopy(text, length), StringValue::Adopt{});
  value->AddRef(1);
  if (slot.value) slot.value->Release(1);
  // What the value holds: the text up to a zero byte, so a later look-up never
  // compares past it.
  slot = Slot{value, Kind::String, bits, std::strlen(static_cast<StringValue*>(value)->StringValue::ToString())};
  return value;
}

void LiteralCache::clear() {
  for (Slot& slot : slots_) {
    if (slot.value) slot.value->Release(1);
    slot = Slot{};
  }
}

int32_t LiteralCache::size() const {
  int32_t n = 0;
  for (const Slot& slot : slots_) n += slot.value ? 1 : 0;
  return n;
}
