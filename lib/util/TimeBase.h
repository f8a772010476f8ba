// The time base: the processor's 32-bit cycle counter (294,912,000 per second)
// extended to 64 bits in software. A reading below the previous one by more
// than 0x10000000 counts one wrap of 2^32.
#pragma once

#include <cstdint>

struct TimeBase {
  static constexpr uint64_t kCyclesPerSecond = 294912000;
  static constexpr float kSecondsPerCycle = 3.3908421e-9f;

  // The extended count now.
  static uint64_t now();
  // The extension back to 0; the last reading is the counter now.
  static void reset();
  static float seconds(uint64_t cycles) { return static_cast<float>(cycles) * kSecondsPerCycle; }

  static uint64_t high;
  static uint32_t last;
};

// The name the input and scene code read it by.
inline uint64_t readTimeBase() { return TimeBase::now(); }
