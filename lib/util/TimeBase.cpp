/*
 * Gives the cycle count since the last reset and extends 32-bit readings from the same high and
 * last.
 */
#include "lib/util/TimeBase.h"

#include "console/ee/Clock.h"

uint64_t TimeBase::high = 0;
uint32_t TimeBase::last = 0;
uint64_t TimeBase::origin_ = 0;

uint64_t TimeBase::extend(uint32_t count) {
  if (count < last && last - count > 0x10000000u) high += uint64_t(1) << 32;
  last = count;
  return high | count;
}

uint64_t TimeBase::now() {
  const uint64_t count = ee::cycleCount() - origin_;
  high = count & ~uint64_t(0xFFFFFFFF);
  last = static_cast<uint32_t>(count);
  return count;
}

void TimeBase::reset() {
  // Only whole multiples of 2^32 go into the origin, so subtracting it leaves the low 32 bits
  // unchanged.
  origin_ = ee::cycleCount() & ~uint64_t(0xFFFFFFFF);
  high = 0;
  last = static_cast<uint32_t>(ee::cycleCount());
}
