/*
 * Gives the cycle count from one of two sources. Real mode scales the host's monotonic time since
 * the first reading; virtual mode returns a counter that only clockVblank and advanceCycles move.
 */
#include "console/ee/Clock.h"

#include <time.h>

namespace ee {
namespace {

ClockMode mode = ClockMode::Real;
uint64_t virtualCycles = 0;
uint64_t realOrigin = 0;
bool haveOrigin = false;
uint32_t vblankRate = 60;

uint64_t hostNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

void setClockMode(ClockMode m) { mode = m; }
ClockMode clockMode() { return mode; }

uint64_t cycleCount() {
  if (mode == ClockMode::Virtual) return virtualCycles;
  uint64_t now = hostNanoseconds();
  // The first real reading becomes the origin, so it returns 0.
  if (!haveOrigin) {
    realOrigin = now;
    haveOrigin = true;
  }
  // In 64 bits the product would overflow after about 62 seconds.
  unsigned __int128 c = static_cast<unsigned __int128>(now - realOrigin) * kCyclesPerSecond;
  return static_cast<uint64_t>(c / 1000000000u);
}

uint32_t readCycleCounter() { return static_cast<uint32_t>(cycleCount()); }

void clockVblank() {
  // At 60 fields per second a step is 4915200 cycles.
  if (mode == ClockMode::Virtual) virtualCycles += kCyclesPerSecond / vblankRate;
}

void setVblankRate(uint32_t fieldsPerSecond) {
  // Zero is ignored, since clockVblank divides by the rate.
  if (fieldsPerSecond) vblankRate = fieldsPerSecond;
}

void advanceCycles(uint64_t cycles) {
  if (mode == ClockMode::Virtual) virtualCycles += cycles;
}

}  // namespace ee
