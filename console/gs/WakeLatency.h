// How long a GS thread that waits looks for what it waits for before it
// sleeps: about as long as a wake-up takes, from the waker's call to the
// sleeper running again, measured on the sleeper's wake-ups. Spinning that
// long costs at most what sleeping at once would, and catches what comes
// sooner than a wake-up could. The clock only paces waiting: nothing drawn
// depends on it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace gs {

class WakeLatency {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds kLeast{2000};
  static constexpr std::chrono::nanoseconds kMost{100000};

  // The waker, just before it wakes the sleeper (any thread).
  void stamp() { calledAt_.store(ticks(Clock::now()), std::memory_order_relaxed); }
  // The sleeper, just before it sleeps.
  void sleeping() { sleptAt_ = ticks(Clock::now()); }
  // The sleeper, running again: a wake-up called since it slept is measured.
  void woke() {
    const int64_t called = calledAt_.load(std::memory_order_relaxed);
    if (called < sleptAt_) return;
    const int64_t took = std::min<int64_t>(ticks(Clock::now()) - called, kMost.count());
    estimate_ += (took - estimate_) / 8;
  }
  // How long to look before sleeping (the sleeper's own).
  Clock::duration spin() const { return std::chrono::nanoseconds(std::max<int64_t>(estimate_, kLeast.count())); }

 private:
  static int64_t ticks(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

  std::atomic<int64_t> calledAt_{0};  // written by wakers
  int64_t sleptAt_ = 0;               // the sleeper's own from here on
  int64_t estimate_ = 20000;
};

}  // namespace gs
