// Sleeping on and waking a 32-bit atomic word (Linux futexes), and the pause
// of a spinning check and a check spun for a while, for the GS's threads.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

namespace gs {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while `a` holds `seen` (or until a wake-up).
inline void futexWait(std::atomic<uint32_t>& a, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

inline void futexWake(std::atomic<uint32_t>& a) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&a), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Bumps the word and wakes whoever sleeps on it.
inline void futexBump(std::atomic<uint32_t>& a) {
  a.fetch_add(1, std::memory_order_seq_cst);
  futexWake(a);
}

// A word that one thread sleeps on, with what it held when that thread last
// went to sleep: a wake-up called and not yet answered is not called again
// (on a loaded machine a sleeper can take long to run, and its wakers would
// call again and again meanwhile).
struct SleepWord {
  std::atomic<uint32_t> word{0};
  std::atomic<uint32_t> sleptOn{0};

  // The sleeper, before it says it sleeps and looks a last time: the value
  // to sleep on.
  uint32_t prepare() {
    const uint32_t seen = word.load(std::memory_order_seq_cst);
    sleptOn.store(seen, std::memory_order_seq_cst);
    return seen;
  }
  void wait(uint32_t seen) { futexWait(word, seen); }
  // Whether a wake-up was called since the sleeper last prepared.
  bool called() const { return word.load(std::memory_order_seq_cst) != sleptOn.load(std::memory_order_seq_cst); }
  void wake() {
    if (!called()) futexBump(word);
  }
};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Checks `ready` until it holds (true) or `limit` has passed (false).
template <class Ready, class Duration>
bool spinFor(Ready&& ready, Duration limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    relax();
    if ((i & 7) == 7 && std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace gs
