#include "lib/particles/Effect.h"

#include "lib/math/Truncate.h"

ColorRGBA8 ParticleEffect::blend(const ColorRGBA8& a, const ColorRGBA8& b, float t) {
  const float u = 1.0f - t;
  if (t >= 0.0f && t <= 1.0f) {
    // Both products stay within 0..255, where a plain conversion truncates
    // as the clamped one does.
    auto mixInRange = [u, t](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(x) * u) +
                                  static_cast<int32_t>(static_cast<float>(y) * t));
    };
    return {mixInRange(a.r, b.r), mixInRange(a.g, b.g), mixInRange(a.b, b.b), mixInRange(a.a, b.a)};
  }
  auto mix = [u, t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>((Math::truncToInt(static_cast<float>(x) * u) & 0xff) +
                                (Math::truncToInt(static_cast<float>(y) * t) & 0xff));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}
