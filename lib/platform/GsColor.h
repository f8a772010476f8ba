// Conversions between the GS's colour scale (0 to 128 = full) and 8-bit
// channels, the order of 8-bit palette entries in GS memory, and 1.15 fixed point.
#pragma once

#include <cstdint>

// Entry v (0 to 511) of the colour-scale table: v / 255 on the 0..128 scale,
// cut to 8 bits.
uint8_t gsColorScale(uint32_t v);
// A float channel (1.0 full) on the GS scale: trunc(channel * 255) kept within
// 0 to 511 (NaN as 0), then gsColorScale; 1.0 gives 128.
uint8_t gsColorScaleOf(float channel);
uint32_t gsColorToGs(uint32_t colour);
uint32_t gsAlphaToGs(uint32_t colour);
uint32_t gsAlphaFromGs(uint32_t colour);
// Within every 32 entries, 8 to 15 and 16 to 23 trade places.
uint8_t clutSwizzle(uint32_t position);
uint8_t clutUnswizzle(uint32_t index);
int16_t toFixed15(float x);
