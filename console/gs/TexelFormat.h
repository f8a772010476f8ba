// Texel bits of each storage format as RGBA (8 bits each, alpha 0x80 = 1.0).
#pragma once

#include <cstdint>

#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"

namespace gs {

inline uint32_t packRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// A 24-bit colour with the alpha TEXA gives it.
inline uint32_t expand24(uint32_t v, Texa texa) {
  v &= 0xFFFFFF;
  uint32_t a = texa.aem() && v == 0 ? 0 : texa.ta0();
  return v | a << 24;
}

// A 16-bit colour (5 bits each, alpha bit) with the alpha TEXA gives it.
inline uint32_t expand16(uint32_t v, Texa texa) {
  uint32_t r = (v & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, b = ((v >> 10) & 0x1F) << 3;
  uint32_t a = (v & 0x8000) ? texa.ta1() : (texa.aem() && (v & 0x7FFF) == 0 ? 0 : texa.ta0());
  return packRgba(r, g, b, a);
}

inline bool isIndexed(uint32_t psm) {
  return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}
inline bool is16Bit(uint32_t psm) { return (psm & 0xF) == 0x2 || (psm & 0xF) == 0xA; }

}  // namespace gs
