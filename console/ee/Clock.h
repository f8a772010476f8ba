// The processor's cycle counter at 294.912 MHz.
//
// Real mode follows the host's monotonic clock; virtual mode advances only by a
// fixed step at each vertical blank (and by explicit advances), so headless runs
// and tests are deterministic.
#pragma once

#include <cstdint>

namespace ee {

constexpr uint64_t kCyclesPerSecond = 294912000;

enum class ClockMode { Real, Virtual };

void setClockMode(ClockMode mode);
ClockMode clockMode();

// The 32-bit counter the processor offers; it wraps.
uint32_t readCycleCounter();
// The full count behind it, for the stand-in's own use.
uint64_t cycleCount();

// Called by the display at each vertical blank; in virtual mode the clock
// advances by one field (`setVblankRate` sets the fields per second).
void clockVblank();
void setVblankRate(uint32_t fieldsPerSecond);
// Virtual mode only: moves the clock forward.
void advanceCycles(uint64_t cycles);

}  // namespace ee
