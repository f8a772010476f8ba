/*
 * Steps one shared 32-bit state and returns bits 16 to 30 of it.
 */
#include "lib/util/Random.h"

namespace {
uint32_t state = 1;
}

void seedRandom(uint32_t seed) { state = seed; }

int32_t randomInt() {
  state = state * 1103515245u + 12345u;
  return static_cast<int32_t>((state >> 16) & kRandomMax);
}
