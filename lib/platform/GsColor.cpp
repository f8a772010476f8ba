/*
 * Converts colours and alpha between 8-bit channels and the GS scale, reorders palette positions
 * and rounds floats to 1.15 fixed point. The colour, alpha and palette conversions read tables
 * that are filled on first use, each behind its own flag. Conversions towards the GS scale all go
 * through gsColorScale, which holds the range check.
 */
#include "lib/platform/GsColor.h"

#include "lib/util/ErrorStream.h"

namespace {

uint8_t colourScale[512];
uint8_t alphaUnscale[256];
uint8_t swizzle[256];
uint8_t unswizzle[256];
bool colourScaleBuilt = false, alphaUnscaleBuilt = false, swizzleBuilt = false, unswizzleBuilt = false;

// Flips bits 3 and 4 when exactly one of them is set: 8 becomes 16 and 23 becomes 15. Applying it
// twice restores the index.
uint8_t swapMiddle(uint32_t i) {
  uint32_t part = i & 0x18;
  if (part == 0x08 || part == 0x10) i ^= 0x18;
  return static_cast<uint8_t>(i);
}

}  // namespace

uint8_t gsColorScale(uint32_t v) {
  if (!colourScaleBuilt) {
    for (int i = 0; i < 512; ++i)
      colourScale[i] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(i) / 255.0f * 128.0f + 0.5f));
    colourScaleBuilt = true;
  }
  if (v >= 512) FATAL_ERROR("gsColorScale: value %u is outside 0 to 511", v);
  return colourScale[v];
}

uint8_t gsColorScaleOf(float channel) {
  float v = channel * 255.0f;
  // Written as a negated test so that NaN lands here too, before the cast.
  if (!(v > 0.0f)) return gsColorScale(0);
  return gsColorScale(v >= 511.0f ? 511u : static_cast<uint32_t>(v));
}

uint32_t gsColorToGs(uint32_t c) {
  return uint32_t(gsColorScale(c & 0xFF)) | uint32_t(gsColorScale((c >> 8) & 0xFF)) << 8 |
         uint32_t(gsColorScale((c >> 16) & 0xFF)) << 16 | uint32_t(gsColorScale(c >> 24)) << 24;
}

uint32_t gsAlphaToGs(uint32_t c) { return (c & 0x00FFFFFF) | uint32_t(gsColorScale(c >> 24)) << 24; }

uint32_t gsAlphaFromGs(uint32_t c) {
  if (!alphaUnscaleBuilt) {
    // With the rounding, 128 becomes 255 and 64 becomes 128.
    for (int i = 0; i < 256; ++i)
      alphaUnscale[i] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(i) * 0.0078125f * 255.0f + 0.5f));
    alphaUnscaleBuilt = true;
  }
  return (c & 0x00FFFFFF) | uint32_t(alphaUnscale[(c >> 24) & 0xFF]) << 24;
}

uint8_t clutSwizzle(uint32_t position) {
  if (!swizzleBuilt) {
    for (uint32_t i = 0; i < 256; ++i) swizzle[i] = swapMiddle(i);
    swizzleBuilt = true;
  }
  return swizzle[position & 0xFF];
}

uint8_t clutUnswizzle(uint32_t index) {
  if (!unswizzleBuilt) {
    for (uint32_t i = 0; i < 256; ++i) unswizzle[swapMiddle(i)] = static_cast<uint8_t>(i);
    unswizzleBuilt = true;
  }
  return unswizzle[index & 0xFF];
}

int16_t toFixed15(float x) {
  if (x != x) return 0;  // NaN
  int v;
  if (x >= 0.0f) {
    // Half is added to round, and the limit is applied before the cast: 1.0 gives 32768.5, so
    // 32767.
    float s = x * 32768.0f + 0.5f;
    v = s >= 32767.0f ? 32767 : static_cast<int>(s);
  } else {
    float s = x * 32768.0f - 0.5f;
    v = s <= -32768.0f ? -32768 : static_cast<int>(s);
  }
  return static_cast<int16_t>(v);
}
