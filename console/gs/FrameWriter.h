// Pictures written as PNG files off the caller's thread: a bounded queue of
// pictures that worker threads take in the order given, each encoding and
// writing its own. The GS's displayed picture can be queued as it stands (its
// registers and the memory of the shown buffers copied), so that a worker
// reads it out too. With `onlyChanged`, a picture equal to the one queued
// before it is not written (the workers compare them in queue order). A fault
// (a full disk, a folder that cannot be written) is kept, the first in queue
// order, and reported once by `write` or `finish`.
//
//   gs::FrameWriter writer;
//   writer.writeDisplay("frame0001.png", gs, true, error);
//   ...
//   if (!writer.finish(error)) report(error);
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "console/ee/HeapAllocator.h"
#include "console/gs/Display.h"
#include "console/gs/Rasterizer.h"

namespace gs {

class Gs;

class FrameWriter {
 public:
  // `workers` threads; 0: the threads the GS's bands leave (at least two).
  explicit FrameWriter(int workers = 0);
  // Finishes what is queued (a fault then goes unreported: call finish).
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues `picture` to be written to `path`, taking its pixels: `picture`
  // gets a buffer of an earlier picture in exchange, to be filled again.
  // Waits while the queue is full. False when an earlier picture could not be
  // written: nothing more is queued, and `error` has the fault the first time
  // it is told (empty after that).
  bool write(const std::string& path, Picture& picture, bool onlyChanged, std::string& error);
  // Queues the picture `gs` displays now; nothing is written for it when
  // nothing is displayed. As write. The shown buffers are copied once the
  // drawing queued into them is done, without waiting for it: at the latest
  // when something changes them, the next picture is queued, or at finish.
  // `gs` outlives the call to finish (or this writer), or releases the copy
  // as it goes.
  bool writeDisplay(const std::string& path, Gs& gs, bool onlyChanged, std::string& error);
  // Waits until every picture queued is written; false when one could not be,
  // with the fault in `error` unless it was told before.
  bool finish(std::string& error);
  int workers() const { return workers_; }
  static constexpr int kMaxWorkers = 16;

 private:
  static constexpr std::size_t kPathBytes = 4096, kErrorBytes = 4096 + 256;
  struct Slot;
  // Copies the shown buffers into its slot once the GS lets it.
  class Capture : public Rasterizer::PageHold {
   public:
    void capture(const LocalMemory& memory) override;
    FrameWriter* writer = nullptr;
    Slot* slot = nullptr;
    uint32_t first[2] = {}, count[2] = {};
  };
  struct Slot {
    uint64_t ticket = 0;
    bool queued = false;     // waiting for a worker or being worked on
    bool converted = false;  // `picture` holds the ticket's picture (or the one before it)
    bool compared = true;    // the next ticket no longer needs `picture`
    bool done = true;        // written or left out
    bool captured = true;    // `memory` holds the shown buffers
    bool fromDisplay = false, onlyChanged = false, skipped = false;
    Picture picture;
    DisplayRegisters registers{};
    LocalMemory* memory = nullptr;  // the shown buffers' pages
    Capture capture;
    char path[kPathBytes];
  };
  static void* main(void* self);
  // The shown buffers of every picture queued copied now, if they are not.
  void releaseHeld();
  void work();
  Slot& slotOf(uint64_t ticket) { return slots_[std::size_t(ticket % uint64_t(slotCount_))]; }
  // Under the lock: the next slot once it is free, or null after a fault.
  Slot* nextSlot(std::unique_lock<std::mutex>& hold, const std::string& path, std::string& error);
  void queue(std::unique_lock<std::mutex>& hold, Slot& slot);
  // The first picture's fault, once, after every picture queued before it is
  // done (a later one may fail first: it is not the one to tell).
  bool takeFault(std::unique_lock<std::mutex>& hold, std::string& error);

  int workers_;
  int slotCount_;
  host::vector<Slot> slots_;
  pthread_t threads_[kMaxWorkers];
  std::mutex lock_;
  std::condition_variable work_;     // a picture queued, or stopping: for an idle worker
  std::condition_variable changed_;  // anything else waited for
  uint64_t queued_ = 0;  // pictures queued so far
  uint64_t taken_ = 0;   // pictures taken by the workers so far
  uint64_t finished_ = 0;  // pictures written or left out
  bool stopping_ = false;
  bool faulted_ = false, reported_ = false;
  uint64_t faultTicket_ = 0;
  char fault_[kErrorBytes] = {};
  Gs* heldGs_ = nullptr;  // under the lock: the GS that holds pages for captures
  int heldCaptures_ = 0;  // under the lock: how many it holds
};

}  // namespace gs
