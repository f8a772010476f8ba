// Draws primitives into local memory: coverage, attribute interpolation,
// texturing and the pixel pipeline, with span loops specialised by state.
// With more than one thread, primitives are set up and queued, and worker
// bands of scanlines draw them in queue order (BandWorkers); local memory is
// then only up to date once finish() or settlePages() says so.
#pragma once

#include <cstdint>

#include "console/gs/ClutBuffer.h"
#include "console/gs/Interpolation.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"
#include "console/gs/TextureCache.h"

namespace gs {

class BandWorkers;
namespace raster {
struct JobState;
}

class Rasterizer {
 public:
  Rasterizer(LocalMemory& mem, const ClutBuffer& clut);
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  void drawPoint(const DrawState& st, const Vertex& v);
  void drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1);
  void drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2) {
    // One under the state of the primitive before it may go straight into the queue.
    if (!workers_ || namedState_ == 0 || namedState_ != preparedName_ || !queueTriangle(st, v0, v1, v2))
      setUpTriangle(st, v0, v1, v2);
  }
  void drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1);

  // The next primitive's state is the one numbered `serial` (not 0) by the
  // caller, which gives a changed state a new number: a primitive under the
  // number of the last one is not compared with it.
  void nameNextState(uint64_t serial) { namedState_ = serial; }

  // Bands of scanlines drawn from a queue by `threads` worker threads; 1 draws
  // each primitive on the calling thread as it comes. Finishes what is queued.
  void setThreads(int threads);
  int threads() const { return threads_; }
  // Waits until every queued primitive is drawn.
  void finish() const;
  // Waits until queued primitives that read or write local memory pages
  // `first` to `first + count - 1` (wrapping at the end of memory) are drawn.
  void settlePages(uint32_t first, uint32_t count) const;
  // Wakes the workers for everything queued, without waiting.
  void flush() const;

  // Wants pages as drawn by what is queued now, without waiting for it: the
  // first later use of one of them (or releaseHold) waits for that drawing,
  // then calls capture with the memory holding them, on the thread that meets
  // it. Up to kHolds at a time: one more releases the oldest.
  class PageHold {
   public:
    virtual void capture(const LocalMemory& memory) = 0;

   protected:
    ~PageHold() = default;
  };
  // `count[i]` pages from `first[i]` (wrapping at the end of memory), for i
  // 0 and 1. Without worker bands the hold is released at once.
  void holdPages(const uint32_t first[2], const uint32_t count[2], PageHold* hold);
  // Releases every hold, the oldest first.
  void releaseHold();
  static constexpr int kHolds = 3;
  // Keeps queued primitives from the workers until something waits for them
  // (for tests: see BandWorkers::setHeld).
  void setQueueHeld(bool held);
  // Forces every primitive through the general per-pixel path (for tests).
  void setGeneralOnly(bool on) {
    generalOnly_ = on;
    preparedValid_ = false;
  }

  TextureCache& textureCache() { return cache_; }
  // Pixels drawn (after finishing what is queued).
  uint64_t pixelsDrawn() const;

  struct Job;
  struct Record;
  struct BandJob;
  // One row of a primitive (or one pixel of a line).
  using SpanFn = void (*)(const Job&, int32_t y, int32_t x0, int32_t x1);
  // The rows of a primitive that fall in band `band` of `bands`; returns the pixels.
  using DrawFn = uint64_t (*)(const Job&, int band, int bands);

 private:
  // How a queued primitive uses a page of local memory: the record after the
  // last that reads or writes it, and how its pixels fall to the bands.
  struct PageUse {
    uint64_t ticket = 0;
    uint32_t signature = 0;
  };
  class Fence : public QueueFence {
   public:
    explicit Fence(Rasterizer& r) : r_(r) {}
    void awaitRecords(uint64_t ticket) override;
    void awaitPages(uint32_t first, uint32_t count) override;

   private:
    Rasterizer& r_;
  };

  static uint64_t drawRecord(void* self, uint64_t index, const uint64_t* ahead, int count, int band, int bands);
  void pushState();
  Job& begin();
  bool prepare(Job& job, const DrawState& st);
  bool prepareState(Job& job, const DrawState& st) const;
  void run(Job& job);
  bool queueTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2);
  void setUpTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2);
  bool touchPages(const Job& job);
  bool markPages(const Job& job, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
  bool usePage(uint32_t page, uint32_t signature);
  void retireClip();
  // The record after the last queued one that uses one of the pages.
  uint64_t queuedUse(uint32_t first, uint32_t count) const;
  struct Held {
    PageHold* hold = nullptr;
    uint64_t need = 0;  // the record after the last the hold waits for
    uint64_t pages[kPages / 64] = {};
  };
  static bool held(const uint64_t* pages, uint32_t page) { return (pages[page / 64] >> (page % 64)) & 1; }
  // Releases the holds of `page`.
  void releaseHoldsOf(uint32_t page);
  void releaseAt(int index);

  LocalMemory& mem_;
  const ClutBuffer& clut_;
  TextureCache cache_;
  Fence fence_{*this};
  BandWorkers* workers_ = nullptr;
  // Read by the bands' threads for every record: kept off the lines written
  // for each primitive.
  alignas(64) Record* ring_ = nullptr;
  raster::JobState* states_ = nullptr;  // a ring of the states records are drawn under
  BandJob* bandJobs_ = nullptr;         // each band's job, drawn by the band's holder
  alignas(64) Job* scratch_ = nullptr;  // the job of the calling thread's primitive
  bool preparedValid_ = false, preparedOk_ = false;  // scratch_ holds the state of the last primitive
  uint64_t namedState_ = 0, preparedName_ = 0;       // the next primitive's and scratch_'s state numbers
  bool stateQueued_ = false;  // states_ holds scratch_'s state, as stateSerial_
  uint64_t stateSerial_ = 0;  // the last state queued (its slot: serial % ring size)
  uint64_t* stateTickets_ = nullptr;  // per state slot: the record after its last use
  TextureCache::Found found_[7];  // what the cache gave for each of scratch_'s levels
  bool levelsFound_ = false;
  // Local memory's touches and the colour table's version when found_ was
  // last renewed or looked up.
  uint64_t foundTouches_ = 0;
  uint32_t foundClut_ = 0;
  // queueTriangle renewed found_ with local memory and the colour table at
  // these, and nothing has been looked up since.
  bool levelsKept_ = false;
  uint64_t keptTouches_ = 0;
  uint32_t keptClut_ = 0;
  Record* current_ = nullptr;       // the record being set up
  uint64_t ticket_ = 0;             // its index + 1
  PageUse pages_[kPages];
  Held holds_[kHolds];  // the oldest first
  int holdCount_ = 0;
  uint64_t heldPages_[kPages / 64] = {};  // every hold's pages
  // Pages marked for the whole scissor of scratch_'s state, once, for the
  // primitives drawn under it: their tickets run from clipFirst_ (the
  // marking's) to clipLast_ (the last primitive's).
  bool clipMarked_ = false, clipTried_ = false;
  uint64_t clipFirst_ = 0, clipLast_ = 0, clipDecodes_ = 0;
  int threads_ = 1;
  uint8_t runBand_[64] = {};  // per run of strips of the scissor's rows: its band
  uint64_t allBands_ = 0;
  bool held_ = false;
  bool generalOnly_ = false;
  uint64_t pixels_ = 0;
};

}  // namespace gs
