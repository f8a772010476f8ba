// The runtime's random numbers (`rand`, `srand`): our own generator, so that
// a seed gives the same sequence in every build and on any host C library.
//
// A 64-bit linear congruential generator: state = state * 6364136223846793005
// + 1442695040888963407 (mod 2^64), each number the state's bits 33 to 63, so
// from 0 to kRandMax = 2^31 - 1. srand(seed) sets the state to the seed;
// before any srand the state is 1, as if srand(1) had been called.
#pragma once

#include <cstdint>

namespace ee {

constexpr int32_t kRandMax = 0x7FFFFFFF;

int32_t rand();
void srand(uint32_t seed);

}  // namespace ee
