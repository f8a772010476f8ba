/*
 * A linear congruential generator modulo 2^32 on one shared seed; each draw advances it by one
 * step.
 */
#include "lib/particles/Particle.h"

int32_t Particle::totalParticles = 0;

namespace {

uint32_t seed = 0;

uint32_t step() {
  seed = seed * 214013u + 2531011u;
  return seed;
}

}  // namespace

float Particle::random() { return static_cast<float>(randomInteger()) / 16383.0f; }

int32_t Particle::randomInteger() { return static_cast<int32_t>((step() >> 16) & 0x3fffu); }

int32_t Particle::randomIndex(int32_t n) {
  if (n <= 0) {
    // The seed still advances, so later draws do not depend on n.
    step();
    return 0;
  }
  return static_cast<int32_t>(((step() >> 16) & 0x7fffu) % static_cast<uint32_t>(n));
}

uint32_t Particle::randomSeed() { return seed; }

void Particle::resetRandomSeed(uint32_t value) { seed = value; }
