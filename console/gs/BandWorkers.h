// Worker threads that draw queued primitives: each worker is one band of
// scanlines and takes every record of the queue in order, drawing the part of
// it that falls in its band, so that each band's pixels see the records in the
// order they were queued. Records sit in a ring that the submitting thread
// fills, which also lists for each band the records it has rows in; the
// workers learn of new ones from a published count, and each band of its
// list's published length and the last published record it has rows in: a
// band draws the records of its list and never looks at the others. A band
// that runs out of work spins for at most a quarter as long as it drew and no
// longer than its wake-ups take (hardly at all after a few small records) or,
// after its part of a layer over the screen that the submitter waits for, on
// while other bands draw theirs and as long again once they are done (the
// next layer comes then), then sleeps; a sleeping band is woken when enough records for it
// gather (or something waits for them), and a band woken wakes the next pair
// that has work: the submitter seldom pays for a wake-up, a band with nothing
// to draw is never woken, and a wake-up called is not called again before the
// band runs. Bands go in pairs: while records are few, the first's worker
// draws the second's too and the second's sleeps, woken once its band falls
// behind (or something waits). A band is drawn by whoever holds it: its
// worker, its partner's, or the submitting thread, which draws the bands that
// are behind while it waits for them. The threads never allocate: their state
// is host memory taken on the submitting thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "console/gs/Futex.h"
#include "console/gs/WakeLatency.h"

namespace gs {

class BandWorkers {
 public:
  // Draws record `index`, which has rows in band `band` of `bands`; `ahead`
  // lists the `count` records the band draws next (asked for from memory
  // meanwhile). Returns the pixels drawn.
  using DrawFn = uint64_t (*)(void* context, uint64_t index, const uint64_t* ahead, int count, int band, int bands);

  // `bands` worker threads over a ring of `capacity` records (a power of two).
  static BandWorkers* create(int bands, uint32_t capacity, DrawFn draw, void* context);
  static void destroy(BandWorkers* workers);

  int bands() const { return bands_; }
  uint32_t capacity() const { return capacity_; }

  // The index of the next record, whose slot (index % capacity) the caller may
  // then fill: waits until every band is done with the slot's last record.
  uint64_t reserve();
  // Hands the reserved record to the bands whose bits `bandMask` sets (the
  // others pass over it without drawing it): they see records a batch at a
  // time, or at once when `urgent` (a large primitive). The record may be
  // written with streaming stores.
  void submit(bool urgent, uint64_t bandMask);
  // Hands everything submitted to the bands.
  void flush();
  // Waits until every band has drawn every record before `end` (flushing
  // first), drawing on the calling thread the bands whose workers are not.
  void waitFor(uint64_t end);
  void finish() { waitFor(submitted_); }
  // Whether every band has drawn every record before `end`.
  bool drawn(uint64_t end);
  uint64_t submitted() const { return submitted_; }
  // Keeps submitted records from the bands until something waits for them or
  // flushes (for tests: a read of local memory that misses a wait then sees
  // none of the queued drawing).
  void setHeld(bool held) { held_ = held; }
  // Pixels the bands have drawn (all of them once finish() returns).
  uint64_t pixels() const;

 private:
  // A band's state, a line for what each side writes (the submitter when
  // it publishes, the band's holder as it draws, and the band's wakers) and
  // one for what none does.
  struct alignas(64) Band {
    // Published records after the last one with rows in the band, and the
    // published length of its list (both written before the count that
    // publishes them).
    std::atomic<uint64_t> needed{0};
    std::atomic<uint64_t> listed{0};

    alignas(64) const uint64_t* list = nullptr;  // the records with rows in it, in order
    BandWorkers* owner = nullptr;
    int index = 0;
    pthread_t thread{};

    alignas(64) std::atomic<uint64_t> done{0};  // records before this one are drawn
    std::atomic<uint64_t> pixels{0};  // written by the band's holder only
    uint64_t drawnTo = 0;             // of its list, by the band's holder
    std::atomic<bool> held{false};    // a thread draws the band
    std::atomic<bool> asleep{false};  // its worker sleeps, or is about to

    alignas(64) SleepWord wake;  // the worker sleeps on it
    WakeLatency latency;         // the worker's wake-ups
  };

  static void* main(void* band);
  void loop(Band& band);
  bool take(Band& band);
  // Lets the band go, waking its sleeping worker if it has records left
  // (unless `wakeWorker` is false: the caller looks again itself).
  void release(Band& band, bool wakeWorker = true);
  // The other band of `band`'s pair (none for the last of an odd count), and
  // whether it has records for this band's worker to draw.
  Band* partner(const Band& band) const;
  bool partnerWork(const Band* partner) const;
  // Draws the band's records before `end` (it is held), passing over those
  // after the last it has rows in; false when there were none.
  bool drawUntil(Band& band, uint64_t end);
  // Wakes a submitter waiting for a record from `from` to `to`.
  void passed(uint64_t from, uint64_t to);
  // Whether the band has published records with rows in it left to draw.
  bool hasWork(const Band& band) const;
  bool helpUntil(uint64_t end);
  // Publishes what is submitted; wakes sleeping bands when `wake` or when
  // enough records have gathered since the last wake-up.
  void publish(bool wakeAll);
  // Wakes up to `count` sleeping bands that have records to draw, looking
  // from the band after `from`.
  void wakeBands(int from, int count);
  void wake(Band& band);
  void wakeSubmitter();
  // Whether a band other than `band` draws (or is about to) its records
  // before `end`.
  bool othersDrawing(const Band& band, uint64_t end) const;
  uint64_t leastDone();

  int bands_ = 1;
  uint32_t capacity_ = 1;
  uint64_t* lists_ = nullptr;  // the bands' lists, one after another
  DrawFn draw_ = nullptr;
  void* context_ = nullptr;
  Band* band_ = nullptr;

  // Shared with the bands.
  alignas(64) std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> urgentAt_{0};  // the published record after the last urgent one
  std::atomic<bool> quit_{false};
  alignas(64) SleepWord progress_;  // a waiting submitter sleeps on it
  std::atomic<uint64_t> awaited_{0};  // what a sleeping submitter waits for (0: none)
  std::atomic<bool> waiting_{false};  // the submitter waits for the bands

  // The submitting thread's own.
  alignas(64) uint64_t submitted_ = 0;
  uint64_t publishedAt_ = 0;
  uint64_t urgentMark_ = 0;  // the record after the last urgent one submitted
  uint64_t wokenAt_ = 0;  // published when sleeping bands were last woken
  // Per band: the record after the last submitted with rows in it, and the
  // records with rows in it submitted since the band was last seen awake.
  uint64_t last_[64] = {};
  uint64_t listed_[64] = {};  // the length of each band's list
  uint32_t gathered_[64] = {};
  uint64_t markedAt_[64] = {};  // submitted when the band last gathered enough
  uint64_t changed_ = 0;  // bands whose last_ is not yet published
  bool held_ = false;
  uint64_t leastDone_ = 0;  // a lower bound of every band's done count
};

}  // namespace gs
