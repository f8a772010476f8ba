// The program's random generator: a 32-bit linear congruential generator of
// its own, the same on every host and build. Start-up seeds it from the time
// base; it starts from seed 1.
#pragma once

#include <cstdint>

void seedRandom(uint32_t seed);
// The next value, 0 to kRandomMax.
int32_t randomInt();
constexpr int32_t kRandomMax = 0x7fff;
