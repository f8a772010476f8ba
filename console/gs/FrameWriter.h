// Pictures written as PNG files off the caller's thread: a bounded queue of
// pictures that worker threads take in the order given, each encoding and
// writing its own. A fault (a full disk, a folder that cannot be written) is
// kept, the first in queue order, and reported once by `write` or `finish`.
//
//   gs::FrameWriter writer;
//   writer.write("frame0001.png", picture, error);  // picture: a recycled buffer now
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

namespace gs {

class FrameWriter {
 public:
  // `workers` threads; 0: as many as suit the machine beside the GS's bands.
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
  bool write(const std::string& path, Picture& picture, std::string& error);
  // True when `picture` is the last picture queued, pixel for pixel.
  bool sameAsLast(const Picture& picture) const;
  // Waits until every picture queued is written; false when one could not be,
  // with the fault in `error` unless it was told before.
  bool finish(std::string& error);
  int workers() const { return workers_; }

 private:
  static constexpr int kMaxWorkers = 16;
  static constexpr std::size_t kPathBytes = 4096, kErrorBytes = 4096 + 256;
  enum class State { Free, Queued, Busy };
  struct Slot {
    Picture picture;
    char path[kPathBytes];
    State state = State::Free;
  };
  static void* main(void* self);
  void work();
  // Under the lock: the first fault reported, and nothing more written.
  bool takeFault(std::string& error);

  int workers_;
  int slotCount_;
  host::vector<Slot> slots_;
  pthread_t threads_[kMaxWorkers];
  mutable std::mutex lock_;
  std::condition_variable changed_;
  uint64_t queued_ = 0;  // pictures queued so far; slot queued_ % slotCount_ is the next
  uint64_t taken_ = 0;   // pictures taken by the workers so far
  int busy_ = 0;
  bool stopping_ = false;
  bool faulted_ = false, reported_ = false;
  uint64_t faultTicket_ = 0;
  char fault_[kErrorBytes] = {};
};

}  // namespace gs
