// A colour of four 8-bit components as the particle effects keep it, and its
// reader from a script array.
#pragma once

#include <cstdint>

#include "lib/config/ValueConverter.h"

struct ColorRGBA8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// An array of exactly 3 or 4 integers or of 3 or 4 floats: integers are taken
// as they are and alpha is halved (255, or no alpha, gives 128); floats run
// from 0 to 1 and are scaled by 255 (alpha by 128). Anything else, arrays that
// mix integers and floats included, changes nothing. 1 when the colour was written.
int valueToColor(Value* value, ColorRGBA8& color);

template <> int ValueConverter<ColorRGBA8>::convertValue(Value*, void*);
