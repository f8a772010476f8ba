#include "console/gs/BandWorkers.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/ee/Console.h"
#include "console/gs/Futex.h"
#include "console/gs/LargePages.h"
#include "console/gs/WakeLatency.h"

namespace gs {
namespace {

// Records gathered before they are published to the bands, and gathered for
// a sleeping band before it is woken (a wake-up costs about as much as drawing
// a few small triangles). Each publication costs the submitter the bands'
// lines of their counts, and a band caught up with the submitter a look for
// more: a stream of small records goes out in runs of a few dozen.
constexpr uint64_t kBatch = 64;
constexpr uint32_t kWakeMark = 256;
// Bands a woken band wakes in turn.
constexpr int kWakeFanOut = 2;
// Records a band draws between reports of its progress.
constexpr uint64_t kProgressStep = 64;
// Records of its list after the one drawn a band tells the draw of.
constexpr int kAhead = 2;
// How the submitter stores a band's counts before the barrier that follows
// them (ThreadSanitizer, which does not follow barriers, sees each ordered).
#ifdef __SANITIZE_THREAD__
constexpr std::memory_order kCountOrder = std::memory_order_seq_cst;
#else
constexpr std::memory_order kCountOrder = std::memory_order_release;
#endif
// Checks of a shared count before the submitter sleeps on it.
constexpr int kSpins = 4000;
// A band out of work spins for at most a quarter of the time it drew since it
// last ran out, and no longer than its wake-ups take, then sleeps: after a few
// small records it would spin for longer than it drew, and spinning longer
// than a wake-up costs more than sleeping. After its part of a layer over the
// screen (a run at least kLayerRun long with a large record in it) it spins
// on while the submitter waits and others still draw their parts of the
// layer, and for as long again once they are done, up to kMaxSpin in all,
// since the submitter hands out the next layer then (a band that spun on while
// others drew anything at all spun through most streams of small records
// after a layer, which the submitter goes on sending at its own pace).
// The clock only paces the spinning: what is drawn does not depend on it.
constexpr std::chrono::nanoseconds kMaxSpin{200000};
constexpr std::chrono::nanoseconds kLayerRun{20000};
constexpr int kMinSpins = 16;
// Room a full ring waits for.
constexpr uint64_t kRoom(uint32_t capacity) { return capacity >= 64 ? capacity / 8 : 1; }

// Streaming stores are ordered with no other store: the records written
// with them are seen before the count that publishes them.
inline void streamFence() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_sfence();
#endif
}

}  // namespace

BandWorkers* BandWorkers::create(int bands, uint32_t capacity, DrawFn draw, void* context) {
  if (bands < 1) bands = 1;
  if (capacity == 0 || (capacity & (capacity - 1)) != 0) ee::fatalHostError("GS queue capacity %u is not a power of two", capacity);
  void* raw = std::aligned_alloc(alignof(BandWorkers), sizeof(BandWorkers));
  void* rawBands = std::aligned_alloc(alignof(Band), sizeof(Band) * std::size_t(bands));
  // Each band's list holds at most a ring's worth of records.
  void* lists = allocateLarge(sizeof(uint64_t) * capacity * std::size_t(bands));
  if (!raw || !rawBands || !lists) ee::fatalHostError("no host memory for the GS workers");
  BandWorkers* w = ::new (raw) BandWorkers();
  w->bands_ = bands;
  w->capacity_ = capacity;
  w->draw_ = draw;
  w->context_ = context;
  w->band_ = static_cast<Band*>(rawBands);
  w->lists_ = static_cast<uint64_t*>(lists);
  for (int i = 0; i < bands; ++i) {
    Band* b = ::new (&w->band_[i]) Band();
    b->owner = w;
    b->index = i;
    b->list = w->lists_ + std::size_t(i) * capacity;
  }
  for (int i = 0; i < bands; ++i) {
    if (pthread_create(&w->band_[i].thread, nullptr, &BandWorkers::main, &w->band_[i]) != 0)
      ee::fatalHostError("cannot start GS worker thread %d", i + 1);
    // Named for profilers and debuggers ("gs-band 3").
    char name[16];
    std::snprintf(name, sizeof name, "gs-band %u", unsigned(i) % 64u);
    pthread_setname_np(w->band_[i].thread, name);
  }
  return w;
}

void BandWorkers::destroy(BandWorkers* w) {
  if (!w) return;
  w->finish();
  w->quit_.store(true, std::memory_order_seq_cst);
  for (int i = 0; i < w->bands_; ++i) {  // every band sleeps or is about to look at quit_
    futexBump(w->band_[i].wake.word);
  }
  for (int i = 0; i < w->bands_; ++i) pthread_join(w->band_[i].thread, nullptr);
  std::free(w->lists_);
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

bool BandWorkers::take(Band& band) {
  bool expected = false;
  return !band.held.load(std::memory_order_relaxed) &&
         band.held.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

// Lets the band go; a band that still has records, while its worker sleeps,
// wakes the worker. A band let go behind what a sleeping submitter waits for
// wakes the submitter, which may have found it held (by a worker that then
// had nothing to draw) and now draws or passes it on itself.
void BandWorkers::release(Band& band, bool wakeWorker) {
  band.held.store(false, std::memory_order_seq_cst);
  if (wakeWorker && band.asleep.load(std::memory_order_seq_cst) && hasWork(band)) wake(band);
  const uint64_t awaited = awaited_.load(std::memory_order_seq_cst);
  if (awaited != 0 && band.done.load(std::memory_order_relaxed) < awaited) wakeSubmitter();
}

void BandWorkers::wake(Band& band) {
  if (band.wake.called()) return;
  band.latency.stamp();
  band.wake.wake();
}

void BandWorkers::wakeSubmitter() {
  progress_.wake();
}

// A band's count is stored before the count that publishes the records: a
// band whose count is seen before that one has nothing to draw yet (else its
// worker would look again and again while the submitter is held up between
// the two, on a busy machine for as long as the submitter is descheduled).
bool BandWorkers::hasWork(const Band& band) const {
  const uint64_t done = band.done.load(std::memory_order_seq_cst);
  return done < band.needed.load(std::memory_order_seq_cst) && done < published_.load(std::memory_order_seq_cst);
}

void BandWorkers::wakeBands(int from, int count) {
  for (int k = 1; k <= bands_ && count > 0; ++k) {
    Band& b = band_[(from + k) % bands_];
    if (!b.asleep.load(std::memory_order_seq_cst) || b.held.load(std::memory_order_relaxed) || !hasWork(b))
      continue;
    wake(b);
    --count;
  }
}

bool BandWorkers::drawUntil(Band& band, uint64_t end) {
  uint64_t next = band.done.load(std::memory_order_relaxed);
  if (next >= end) return false;
  // Published with `end` or later: the records from `needed` to `end` have no
  // rows in the band, and its list holds every record before `needed` (the
  // length is published first).
  const uint64_t needed = band.needed.load(std::memory_order_seq_cst);
  const uint64_t listed = needed <= next ? 0 : band.listed.load(std::memory_order_seq_cst);
  // Read once: to the compiler, each draw might change them.
  const uint64_t slots = capacity_ - 1;
  const uint64_t* const list = band.list;
  const int bandIndex = band.index, bands = bands_;
  // The record of list entry k, if it is one to draw before `end`.
  auto at = [&](uint64_t k, uint64_t& index) {
    if (k >= listed) return false;
    index = list[k & slots];
    return index < end;
  };
  uint64_t k = band.drawnTo;
  uint64_t index = 0;
  bool more = at(k, index);
  if (!more) {
    band.done.store(end, std::memory_order_seq_cst);
    passed(next, end);
    return false;
  }
  uint64_t pixels = band.pixels.load(std::memory_order_relaxed);
  while (more) {
    // Progress is told in steps, so that a submitter waiting for room in the
    // ring goes on before the whole run is drawn.
    const uint64_t from = next;
    for (uint64_t stop = k + kProgressStep; more && k < stop;) {
      uint64_t ahead[kAhead];
      int count = 0;
      while (count < kAhead && at(k + 1 + uint64_t(count), ahead[count])) ++count;
      pixels += draw_(context_, index, ahead, count, bandIndex, bands);
      more = at(++k, index);
    }
    next = more ? index : end;
    band.drawnTo = k;
    band.pixels.store(pixels, std::memory_order_relaxed);
    band.done.store(next, std::memory_order_seq_cst);
    passed(from, next);
  }
  return true;
}

// A sleeping submitter is woken by each band as it passes what it waits for.
void BandWorkers::passed(uint64_t from, uint64_t to) {
  uint64_t awaited = awaited_.load(std::memory_order_seq_cst);
  if (awaited != 0 && from < awaited && to >= awaited) wakeSubmitter();
}

BandWorkers::Band* BandWorkers::partner(const Band& band) const {
  const int i = band.index ^ 1;
  return i < bands_ ? &band_[i] : nullptr;
}

// A partner whose worker sleeps, not yet called, with records to draw: drawn
// by the other of the pair, which keeps up with both while records are few.
bool BandWorkers::partnerWork(const Band* p) const {
  return p && p->asleep.load(std::memory_order_seq_cst) &&
         !p->wake.called() &&
         !p->held.load(std::memory_order_relaxed) && hasWork(*p);
}

void BandWorkers::loop(Band& band) {
  using Clock = std::chrono::steady_clock;
  Clock::duration drawing{0};  // spent drawing since the band last ran out of work
  uint64_t streak = 0;         // the band's done count when it last ran out
  Band* const other = partner(band);
  for (;;) {
    if (take(band)) {
      Clock::time_point start = Clock::now();
      bool drew = drawUntil(band, published_.load(std::memory_order_acquire));
      if (drew) drawing += Clock::now() - start;
      release(band);
      if (drew) continue;
    }
    if (partnerWork(other) && take(*other)) {
      // Let go without waking its worker: this one looks again before it sleeps.
      Clock::time_point start = Clock::now();
      bool drew = drawUntil(*other, published_.load(std::memory_order_acquire));
      if (drew) drawing += Clock::now() - start;
      release(*other, false);
      if (drew) continue;
    }
    if (quit_.load(std::memory_order_acquire)) return;
    // Nothing to draw, or the submitter draws the band: spin a while for
    // more, then sleep until a publish (or a release) wakes the band.
    auto idle = [&] {
      return (band.held.load(std::memory_order_seq_cst) || !hasWork(band)) && !partnerWork(other);
    };
    // A layer: a long run with a large record in it (a long run of small
    // records is only a busy stream).
    const bool layer = drawing >= kLayerRun && urgentAt_.load(std::memory_order_acquire) > streak;
    streak = band.done.load(std::memory_order_relaxed);
    const uint64_t layerEnd = layer ? urgentAt_.load(std::memory_order_acquire) : 0;
    const Clock::time_point from = Clock::now();
    const Clock::duration window = std::min<Clock::duration>(drawing / 4, band.latency.spin());
    Clock::time_point until = from + window;
    bool layerDrawn = !layer;
    // The second of a pair leaves its records to the first while that one is
    // awake: it sleeps at once, unless it drew its part of a layer (the next
    // may come soon, for every band).
    const bool leave =
        !layer && other && other->index < band.index && !other->asleep.load(std::memory_order_seq_cst);
    drawing = Clock::duration{0};
    bool more = false;
    for (int i = 0; !more && !leave; ++i) {
      relax();
      more = !idle();
      if (i < kMinSpins || (i & 7) != 7) continue;
      const Clock::time_point now = Clock::now();
      if (now < until) continue;
      // After a layer that the submitter waits for, on while others draw it,
      // yielding now and then to a band descheduled here on a loaded machine;
      // once it is drawn, the next may come: on for as long again.
      if (layerDrawn || now - from >= kMaxSpin || !waiting_.load(std::memory_order_relaxed)) break;
      if (othersDrawing(band, layerEnd)) {
        if ((i & 63) == 63) sched_yield();
        continue;
      }
      layerDrawn = true;
      until = now + window;
    }
    if (more) continue;
    uint32_t seen = band.wake.prepare();
    band.asleep.store(true, std::memory_order_seq_cst);
    bool slept = idle() && !quit_.load(std::memory_order_seq_cst);
    if (slept) {
      band.latency.sleeping();
      band.wake.wait(seen);
      band.latency.woke();
    }
    band.asleep.store(false, std::memory_order_seq_cst);
    // On to the next pair: this band draws its partner's records.
    if (slept) wakeBands(band.index | 1, kWakeFanOut);
  }
}

void BandWorkers::publish(bool wakeAll) {
  publishedAt_ = submitted_;
  streamFence();
  if (urgentMark_ != urgentAt_.load(std::memory_order_relaxed)) urgentAt_.store(urgentMark_, std::memory_order_release);
  for (uint64_t m = changed_; m; m &= m - 1) {
    int i = __builtin_ctzll(m);
    band_[i].listed.store(listed_[i], kCountOrder);
    band_[i].needed.store(last_[i], kCountOrder);
  }
  changed_ = 0;
  // A band that says it sleeps after this sees the counts, or this sees it
  // asleep below: one barrier for them all, so that the stores wait for
  // their lines (which the bands read) together, not one after another.
#ifndef __SANITIZE_THREAD__
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
  published_.store(submitted_, std::memory_order_seq_cst);
  if (wakeAll) {
    // Every band with work, at once, when something waits.
    wokenAt_ = submitted_;
    for (int i = 0; i < bands_; ++i) gathered_[i] = 0;
    wakeBands(-1, bands_);
    return;
  }
  // A band that has gathered enough: one woken wakes the next.
  for (int i = 0; i < bands_; ++i) {
    if (gathered_[i] < kWakeMark) continue;
    gathered_[i] = 0;
    Band& b = band_[i];
    // Not while its partner's worker is awake and keeps up with it (has drawn
    // what was submitted when it last gathered enough).
    const Band* p = partner(b);
    const uint64_t mark = markedAt_[i];
    markedAt_[i] = submitted_;
    if (p && !p->asleep.load(std::memory_order_seq_cst) && b.done.load(std::memory_order_relaxed) >= mark) continue;
    if (b.asleep.load(std::memory_order_seq_cst) && !b.held.load(std::memory_order_relaxed)) wake(b);
  }
  // A sleeping band far behind would hold up the ring once it is full (and
  // the submitter would draw its records): it is woken while there is room,
  // or, with nothing to draw, passed on here.
  const uint64_t lag = capacity_ / 2;
  if (submitted_ - leastDone_ < lag || submitted_ - leastDone() < lag) return;
  for (int i = 0; i < bands_; ++i) {
    Band& b = band_[i];
    if (submitted_ - b.done.load(std::memory_order_acquire) < lag || !b.asleep.load(std::memory_order_seq_cst))
      continue;
    if (hasWork(b)) {
      gathered_[i] = 0;
      if (!b.held.load(std::memory_order_relaxed)) wake(b);
    } else if (take(b)) {
      drawUntil(b, submitted_);
      release(b);
    }
  }
}

bool BandWorkers::othersDrawing(const Band& band, uint64_t end) const {
  for (int i = 0; i < bands_; ++i) {
    const Band& b = band_[i];
    if (i == band.index || b.done.load(std::memory_order_seq_cst) >= end || !hasWork(b)) continue;
    if (b.held.load(std::memory_order_relaxed) || !b.asleep.load(std::memory_order_relaxed)) return true;
  }
  return false;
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
  // A full ring waits for room for a run of records, not for one at a time.
  if (n - leastDone_ >= capacity_ && n - leastDone() >= capacity_) waitFor(n - capacity_ + kRoom(capacity_));
  return n;
}

void BandWorkers::submit(bool urgent, uint64_t bandMask) {
  const uint64_t entry = submitted_++;
  changed_ |= bandMask;
  for (uint64_t m = bandMask; m; m &= m - 1) {
    int i = __builtin_ctzll(m);
    lists_[std::size_t(i) * capacity_ + (listed_[i]++ & (capacity_ - 1))] = entry;
    last_[i] = submitted_;
    ++gathered_[i];
  }
  if (urgent) urgentMark_ = submitted_;
  if (!held_ && (urgent || submitted_ - publishedAt_ >= kBatch)) publish(urgent);
}

void BandWorkers::flush() {
  if (publishedAt_ != submitted_ || wokenAt_ != submitted_) publish(true);
}

bool BandWorkers::drawn(uint64_t end) { return leastDone_ >= end || leastDone() >= end; }

// Draws, on the calling thread, the bands not yet done with the records before
// `end` that no worker draws; false when every such band is held elsewhere.
bool BandWorkers::helpUntil(uint64_t end) {
  bool helped = false;
  for (int i = 0; i < bands_; ++i) {
    Band& b = band_[i];
    if (b.done.load(std::memory_order_acquire) >= end || !take(b)) continue;
    helped = drawUntil(b, end) || helped;
    release(b);
  }
  return helped;
}

void BandWorkers::waitFor(uint64_t end) {
  if (end > submitted_) end = submitted_;
  if (drawn(end)) return;
  flush();
  waiting_.store(true, std::memory_order_relaxed);
  // The submitter's wait is the caller's: it looks a good while (again after
  // drawing bands here) before it sleeps.
  bool done = false;
  for (int i = 0; i < kSpins && !done; ++i) {
    if (helpUntil(end)) i = 0;
    done = drawn(end);
    relax();
  }
  while (!done) {
    uint32_t seen = progress_.prepare();
    awaited_.store(end, std::memory_order_seq_cst);
    helpUntil(end);
    done = drawn(end);
    if (!done) progress_.wait(seen);
  }
  awaited_.store(0, std::memory_order_seq_cst);
  waiting_.store(false, std::memory_order_relaxed);
}

uint64_t BandWorkers::pixels() const {
  uint64_t n = 0;
  for (int i = 0; i < bands_; ++i) n += band_[i].pixels.load(std::memory_order_relaxed);
  return n;
}

}  // namespace gs
