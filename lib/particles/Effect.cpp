#include "lib/particles/Effect.h"

#include "lib/math/Truncate.h"

namespace {

uint8_t mix(uint8_t a, uint8_t b, float t) {
  const int32_t x = Math::truncToInt(static_cast<float>(a) * (1.0f - t)) & 0xff;
  const int32_t y = Math::truncToInt(static_cast<float>(b) * t) & 0xff;
  return static_cast<uint8_t>(x + y);
}

}  // namespace

ColorRGBA8 ParticleEffect::blend(const ColorRGBA8& a, const ColorRGBA8& b, float t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
