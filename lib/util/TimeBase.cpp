#include "lib/util/TimeBase.h"

#include "console/ee/Clock.h"

uint64_t TimeBase::high = 0;
uint32_t TimeBase::last = 0;

uint64_t TimeBase::now() {
  uint32_t count = ee::readCycleCounter();
  if (count < last && last - count > 0x10000000u) high += uint64_t(1) << 32;
  last = count;
  return high | count;
}

void TimeBase::reset() {
  high = 0;
  last = ee::readCycleCounter();
}
