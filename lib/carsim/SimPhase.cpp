/*
 * Staggers periodic updates: the constructor fixes an object's offset, and isDue adds it to the
 * shared step counter before testing for divisibility.
 */
#include "lib/carsim/SimPhase.h"

#include "lib/carsim/SimData.h"

SimPhase::SimPhase(int32_t index, int32_t scaleWithCarCount_, int32_t fullRate_)
    : phase(0), scaleWithCarCount(scaleWithCarCount_), fullRate(fullRate_) {
  const int32_t cars = SimData::activeCarCount;
  if (cars > 0) {
    phase = index % cars;
    // The remainder of a negative index is 0 or negative: -1 with 4 cars gives -1, raised here to
    // 3.
    if (phase < 0) phase += cars;
  }
}

bool SimPhase::isDue(const rt::vector<int>& table) const {
  int32_t entry;
  if (scaleWithCarCount)
    entry = SimData::activeCarCount == 0 || fullRate ? 0 : SimData::activeCarCount - 1;
  else
    entry = SimData::maxActiveCarCount - 1;
  int32_t divisor = 1;
  if (entry >= 0 && static_cast<std::size_t>(entry) < table.size()) divisor = table[static_cast<std::size_t>(entry)];
  if (divisor < 1) divisor = 1;
  // The step counter wraps as the console's does.
  const auto step = static_cast<int32_t>(static_cast<uint32_t>(SimData::stepCounter) + static_cast<uint32_t>(phase));
  // With divisor 3 and phase 1, steps 2, 5 and 8 are due.
  return step % divisor == 0;
}
