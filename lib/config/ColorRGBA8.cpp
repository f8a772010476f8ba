/*
 * Turns a script array into an 8-bit colour whose full alpha is 128. Size and element types are
 * checked before the first component is written, and the converter at the end applies the same
 * reading to an untyped field.
 */
#include "lib/config/ColorRGBA8.h"

#include "lib/config/Value.h"

namespace {

// Values out of range wrap instead of being clamped: 256 gives 0 and -1 gives 255.
uint8_t low8(int32_t v) { return static_cast<uint8_t>(uint32_t(v) & 0xffu); }

}  // namespace

int valueToColor(Value* value, ColorRGBA8& color) {
  if (!value->IsArray()) return 0;
  ArrayValue* array = static_cast<ArrayValue*>(value);
  int32_t n = array->Size();
  if (n != 3 && n != 4) return 0;
  bool ints = true, floats = true;
  for (int32_t i = 0; i < n; ++i) {
    ints = ints && array->Get(i)->IsInt();
    floats = floats && array->Get(i)->IsFloat();
  }
  if (ints) {
    color.r = low8(array->Get(0)->ToInt());
    color.g = low8(array->Get(1)->ToInt());
    color.b = low8(array->Get(2)->ToInt());
    int32_t alpha = n == 4 ? array->Get(3)->ToInt() : 255;
    // Halving 255 in integers would give 127, so full alpha is handled apart; 100 gives 50.
    color.a = alpha == 255 ? 128 : low8(alpha / 2);
    return 1;
  }
  if (floats) {
    color.r = low8(truncateToInt(array->Get(0)->ToFloat() * 255.0f));
    color.g = low8(truncateToInt(array->Get(1)->ToFloat() * 255.0f));
    color.b = low8(truncateToInt(array->Get(2)->ToFloat() * 255.0f));
    color.a = n == 4 ? low8(truncateToInt(array->Get(3)->ToFloat() * 128.0f)) : 128;
    return 1;
  }
  return 0;
}

template <>
int ValueConverter<ColorRGBA8>::convertValue(Value* value, void* field) {
  return valueToColor(value, *static_cast<ColorRGBA8*>(field));
}
