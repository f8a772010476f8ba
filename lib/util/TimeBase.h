// The time base: the processor's cycle count (294,912,000 per second) as 64
// bits. The console's counter has 32 bits and is extended in software
// (`extend`): a reading below the previous one by more than 0x10000000 counts
// one wrap of 2^32. A gap between two readings longer than the 32-bit window
// (a long load on the real clock) would lose whole wraps that way, so `now`
// takes the stand-in's full count instead and keeps the 32-bit form's state
// in step with it.
#pragma once

#include <cstdint>

struct TimeBase {
  static constexpr uint64_t kCyclesPerSecond = 294912000;
  static constexpr float kSecondsPerCycle = 3.3908421e-9f;

  // The count now, from the last reset.
  static uint64_t now();
  // The count back to the counter's low 32 bits now.
  static void reset();
  // The 32-bit form: the extended count of a counter reading by the wrap rule.
  static uint64_t extend(uint32_t count);
  static float seconds(uint64_t cycles) { return static_cast<float>(cycles) * kSecondsPerCycle; }

  // The extension's state: the wraps counted and the last reading.
  static uint64_t high;
  static uint32_t last;

 private:
  static uint64_t origin_;
};

// The name the input and scene code read it by.
inline uint64_t readTimeBase() { return TimeBase::now(); }
