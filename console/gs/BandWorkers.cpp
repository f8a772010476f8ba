#include "console/gs/BandWorkers.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>

#include "console/ee/Console.h"

namespace gs {
namespace {

// Records gathered before they are published to the bands (and sleeping
// bands woken).
constexpr uint64_t kBatch = 16;
// Records a band draws between reports of its progress.
constexpr uint64_t kProgressStep = 64;
// Checks of a shared count before a thread sleeps on it.
constexpr int kSpins = 4000;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

void futexWait(std::atomic<uint32_t>& a, uint32_t seen) {
  syscall(SYS_futex, word(a), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>& a) {
  syscall(SYS_futex, word(a), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

BandWorkers* BandWorkers::create(int bands, uint32_t capacity, DrawFn draw, void* context) {
  if (bands < 1) bands = 1;
  if (capacity == 0 || (capacity & (capacity - 1)) != 0) ee::fatalHostError("GS queue capacity %u is not a power of two", capacity);
  void* raw = std::aligned_alloc(alignof(BandWorkers), sizeof(BandWorkers));
  void* rawBands = std::aligned_alloc(alignof(Band), sizeof(Band) * std::size_t(bands));
  if (!raw || !rawBands) ee::fatalHostError("no host memory for the GS workers");
  BandWorkers* w = ::new (raw) BandWorkers();
  w->bands_ = bands;
  w->capacity_ = capacity;
  w->draw_ = draw;
  w->context_ = context;
  w->band_ = static_cast<Band*>(rawBands);
  for (int i = 0; i < bands; ++i) {
    Band* b = ::new (&w->band_[i]) Band();
    b->owner = w;
    b->index = i;
  }
  for (int i = 0; i < bands; ++i)
    if (pthread_create(&w->band_[i].thread, nullptr, &BandWorkers::main, &w->band_[i]) != 0)
      ee::fatalHostError("cannot start GS worker thread %d", i + 1);
  return w;
}

void BandWorkers::destroy(BandWorkers* w) {
  if (!w) return;
  w->finish();
  w->quit_.store(true, std::memory_order_seq_cst);
  w->wake_.fetch_add(1, std::memory_order_seq_cst);
  futexWakeAll(w->wake_);  // every band sleeps or is about to look at quit_
  for (int i = 0; i < w->bands_; ++i) pthread_join(w->band_[i].thread, nullptr);
  for (int i = 0; i < w->bands_; ++i) w->band_[i].~Band();
  std::free(w->band_);
  w->~BandWorkers();
  std::free(w);
}

void* BandWorkers::main(void* band) {
  Band* b = static_cast<Band*>(band);
  b->owner->loop(*b);
  return nullptr;
}

void BandWorkers::loop(Band& band) {
  uint64_t next = 0, pixels = 0;
  for (;;) {
    uint64_t end = published_.load(std::memory_order_acquire);
    if (next < end) {
      // Progress is told in steps, so that a submitter waiting for room in the
      // ring goes on before the whole run is drawn.
      if (end - next > kProgressStep) end = next + kProgressStep;
      for (; next < end; ++next) pixels += draw_(context_, next, band.index, bands_);
      band.pixels.store(pixels, std::memory_order_relaxed);
      band.done.store(next, std::memory_order_seq_cst);
      if (waiting_.load(std::memory_order_seq_cst)) {
        progress_.fetch_add(1, std::memory_order_seq_cst);
        futexWakeAll(progress_);
      }
      continue;
    }
    if (quit_.load(std::memory_order_acquire)) return;
    bool more = false;
    for (int i = 0; i < kSpins && !more; ++i) {
      relax();
      more = published_.load(std::memory_order_acquire) != next;
    }
    if (more) continue;
    uint32_t seen = wake_.load(std::memory_order_seq_cst);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (published_.load(std::memory_order_seq_cst) == next && !quit_.load(std::memory_order_seq_cst))
      futexWait(wake_, seen);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }
}

void BandWorkers::publish() {
  publishedAt_ = submitted_;
  published_.store(submitted_, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  wake_.fetch_add(1, std::memory_order_seq_cst);
  futexWakeAll(wake_);
}

uint64_t BandWorkers::leastDone() {
  uint64_t least = submitted_;
  for (int i = 0; i < bands_; ++i) {
    uint64_t d = band_[i].done.load(std::memory_order_acquire);
    if (d < least) least = d;
  }
  leastDone_ = least;
  return least;
}

uint64_t BandWorkers::reserve() {
  uint64_t n = submitted_;
  if (n - leastDone_ >= capacity_ && n - leastDone() >= capacity_) waitFor(n - capacity_ + 1);
  return n;
}

void BandWorkers::submit(bool urgent) {
  ++submitted_;
  if (!held_ && (urgent || submitted_ - publishedAt_ >= kBatch)) publish();
}

void BandWorkers::flush() {
  if (publishedAt_ != submitted_) publish();
}

bool BandWorkers::drawn(uint64_t end) { return leastDone_ >= end || leastDone() >= end; }

void BandWorkers::waitFor(uint64_t end) {
  if (end > submitted_) end = submitted_;
  if (drawn(end)) return;
  flush();
  for (int i = 0; i < kSpins; ++i) {
    relax();
    if (drawn(end)) return;
  }
  for (;;) {
    uint32_t seen = progress_.load(std::memory_order_seq_cst);
    waiting_.store(1, std::memory_order_seq_cst);
    if (drawn(end)) break;
    futexWait(progress_, seen);
  }
  waiting_.store(0, std::memory_order_seq_cst);
}

uint64_t BandWorkers::pixels() const {
  uint64_t n = 0;
  for (int i = 0; i < bands_; ++i) n += band_[i].pixels.load(std::memory_order_relaxed);
  return n;
}

}  // namespace gs
