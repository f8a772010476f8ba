// A thread of its own that takes the GS's general register writes in the
// order they were written: the writer puts each in a ring and goes on, and
// the thread hands them, a run at a time, to `take` (which sets up and
// queues the primitives they kick). When it has taken every write it calls `idle` (which hands
// what is queued to the bands) and waits for more. drain() waits until
// every write put is taken and the thread has gone idle: the writer then owns
// what the thread touches until it puts again. The thread never allocates.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/gs/Futex.h"
#include "console/gs/WakeLatency.h"

namespace gs {

class FrontEnd {
 public:
  struct Entry {
    uint64_t value;
    uint16_t address;  // a register's (below 256), or kControl
  };
  // The address of an entry that is no register write (putControl).
  static constexpr uint16_t kControl = 0x100;
  using TakeFn = void (*)(void* context, const Entry* writes, std::size_t count);
  using IdleFn = void (*)(void* context);

  static FrontEnd* create(TakeFn take, IdleFn idle, void* context);
  // Drains, then ends the thread.
  static void destroy(FrontEnd* frontEnd);

  // A register write for the thread; waits only when the ring is full.
  void put(uint8_t address, uint64_t value) { push(address, value); }
  // An entry of the owner's own, taken in order with the writes: the thread
  // is told of it (and the writes before it) at once.
  void putControl(uint64_t value) {
    push(kControl, value);
    if (publishedAt_ != written_) publish();
  }
  // Waits until the thread has taken every write put and gone idle.
  void drain();
  // Writes put since the thread was created.
  uint64_t written() const { return written_; }

 private:
  static constexpr uint64_t kCapacity = 1 << 14;
  // Writes put before the thread is told of them.
  static constexpr uint64_t kBatch = 64;

  void push(uint16_t address, uint64_t value) {
    if (written_ - roomAt_ >= kCapacity) waitForRoom();
    Entry& e = ring_[written_ & (kCapacity - 1)];
    e.value = value;
    e.address = address;
    if (++written_ - publishedAt_ >= kBatch) publish();
  }
  static void* main(void* self);
  void loop();
  void publish();
  void waitForRoom();
  void wakeWriter();

  TakeFn take_ = nullptr;
  IdleFn idle_ = nullptr;
  void* context_ = nullptr;
  Entry* ring_ = nullptr;
  pthread_t thread_{};

  // Written by the writer.
  alignas(64) std::atomic<uint64_t> published_{0};
  std::atomic<bool> quit_{false};
  SleepWord wake_;  // the thread sleeps on it
  // Written by the thread.
  alignas(64) std::atomic<uint64_t> taken_{0};  // writes taken
  std::atomic<uint64_t> idleAt_{0};             // writes taken when it last went idle
  std::atomic<bool> asleep_{false};
  SleepWord progress_;                 // a waiting writer sleeps on it
  std::atomic<bool> waiting_{false};   // the writer sleeps on progress_, or is about to
  // The writes taken that give a writer waiting for room its room (a drain: never).
  std::atomic<uint64_t> roomAwaited_{0};
  WakeLatency threadWake_;  // the thread's wake-ups

  // The writer's own.
  alignas(64) uint64_t written_ = 0;
  uint64_t publishedAt_ = 0;
  uint64_t roomAt_ = 0;  // a lower bound of taken_
  WakeLatency writerWake_;  // the writer's wake-ups
};

}  // namespace gs
