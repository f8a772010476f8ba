/*
 * Arithmetic the effect classes share, kept free of state: callers pass in their configured
 * fields, a particle or a draw. Only startJet and spreadJet draw random numbers themselves, and
 * they form a pair. startJet leaves the horizontal velocity at exactly 0, and spreadJet takes that
 * as the sign that the turn is still to come.
 */
#include "lib/particles/Effect.h"

#include <cmath>

#include "lib/math/Truncate.h"
#include "lib/util/ErrorStream.h"

// Truncating each product separately can lose a step: 255 with 255 at t = 0.5 gives 127 + 127 =
// 254.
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
  // Outside 0..1 the low 8 bits count: 100 with 100 at t = 1.5 gives 206 (from -50) + 150 = 356,
  // stored as 100.
  auto mix = [u, t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>((Math::truncToInt(static_cast<float>(x) * u) & 0xff) +
                                (Math::truncToInt(static_cast<float>(y) * t) & 0xff));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void ParticleEffect::normalizeDirection(const char* className, const rt::string& objectName, Math::Vector3& direction) {
  if (direction.lengthSquared() == 0.0f) {
    LOG_MESSAGE(LOG_WARNING, className << " '" << objectName
                                       << "': direction (0, 0, 0) cannot be scaled to length 1; kept (0, 0, 1)");
    direction.set(0.0f, 0.0f, 1.0f);
    return;
  }
  direction.normalize();
}

void ParticleEffect::normalizeDrawn(float d[3]) {
  const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (squared == 0.0f) {
    d[0] = d[1] = 0.0f;
    d[2] = 1.0f;
    return;
  }
  const float length = std::sqrt(squared);
  for (int k = 0; k < 3; ++k) d[k] /= length;
}

int32_t ParticleEffect::drawInteger(float r, int32_t lo, int32_t hi) {
  // With lo = 0 and hi = 3 the factor is 3.99, so r = 1 gives 3 and not 4.
  return Math::truncToInt(static_cast<float>(lo) + r * (static_cast<float>(hi - lo) + 0.99f));
}

void ParticleEffect::startJet(Particle& p, const Math::Vector3& originRandom, float sizeP, float sizeS, float v) {
  for (int k = 0; k < 3; ++k) p.position[k] += (0.5f - Particle::random()) * originRandom[k];
  p.sizeP = sizeP;
  p.sizeS = sizeS;
  p.velocity[0] = 0.0f;
  p.velocity[1] = v;
  p.velocity[2] = 0.0f;
}

void ParticleEffect::spreadJet(Particle& p, float spreadVelocity) {
  // A spreadVelocity of 0 keeps both at 0, so the two draws are then repeated at each call.
  if (p.velocity[0] != 0.0f || p.velocity[2] != 0.0f) return;
  p.velocity[0] = (0.5f - Particle::random()) * spreadVelocity;
  p.velocity[2] = (0.5f - Particle::random()) * spreadVelocity;
}
