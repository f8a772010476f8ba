/*
 * Draws numbers from one process-wide state; the shift leaves 31 bits, so none is negative.
 */
#include "console/ee/Random.h"

namespace ee {
namespace {
uint64_t state = 1;
}  // namespace

int32_t rand() {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<int32_t>(state >> 33);
}

void srand(uint32_t seed) { state = seed; }

}  // namespace ee
