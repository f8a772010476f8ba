#include "console/gs/FrontEnd.h"

#include <cstdlib>
#include <new>

#include "console/ee/Console.h"
#include "console/gs/Futex.h"
#include "console/gs/WakeLatency.h"

namespace gs {
namespace {

// The thread looks for the next batch, and the writer for the thread to go
// idle, about as long as a wake-up takes, then sleeps. A writer waiting for
// room in a full ring, or draining a thread far behind, sleeps sooner: what it
// waits for takes the thread a while, and the thread wakes it once it is done.
constexpr int kRoomSpins = 64;
constexpr uint64_t kFarBehind = 1024;
// Writes taken between reports of the thread's progress.
constexpr uint64_t kProgressStep = 256;

}  // namespace

FrontEnd* FrontEnd::create(TakeFn take, IdleFn idle, void* context) {
  void* raw = std::aligned_alloc(alignof(FrontEnd), sizeof(FrontEnd));
  void* ring = std::aligned_alloc(64, sizeof(Entry) * kCapacity);
  if (!raw || !ring) ee::fatalHostError("no host memory for the GS front end");
  FrontEnd* f = ::new (raw) FrontEnd();
  f->take_ = take;
  f->idle_ = idle;
  f->context_ = context;
  f->ring_ = static_cast<Entry*>(ring);
  if (pthread_create(&f->thread_, nullptr, &FrontEnd::main, f) != 0)
    ee::fatalHostError("cannot start the GS front-end thread");
  pthread_setname_np(f->thread_, "gs-front");
  return f;
}

void FrontEnd::destroy(FrontEnd* f) {
  if (!f) return;
  f->drain();
  f->quit_.store(true, std::memory_order_seq_cst);
  futexBump(f->wake_.word);
  pthread_join(f->thread_, nullptr);
  std::free(f->ring_);
  f->~FrontEnd();
  std::free(f);
}

void* FrontEnd::main(void* self) {
  static_cast<FrontEnd*>(self)->loop();
  return nullptr;
}

void FrontEnd::publish() {
  publishedAt_ = written_;
  published_.store(written_, std::memory_order_seq_cst);
  if (asleep_.load(std::memory_order_seq_cst)) {
    if (wake_.called()) return;
    threadWake_.stamp();
    wake_.wake();
  }
}

// Wakes the writer sleeping on progress_.
void FrontEnd::wakeWriter() {
  if (progress_.called()) return;
  writerWake_.stamp();
  progress_.wake();
}

void FrontEnd::loop() {
  uint64_t next = 0;
  for (;;) {
    uint64_t end = published_.load(std::memory_order_acquire);
    if (next < end) {
      while (next < end) {
        uint64_t stop = end - next > kProgressStep ? next + kProgressStep : end;
        // A run stops at the end of the ring.
        uint64_t slot = next & (kCapacity - 1);
        if (stop - next > kCapacity - slot) stop = next + (kCapacity - slot);
        take_(context_, &ring_[slot], std::size_t(stop - next));
        next = stop;
        taken_.store(next, std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_seq_cst) && next >= roomAwaited_.load(std::memory_order_seq_cst))
          wakeWriter();
      }
      continue;
    }
    // Caught up: what is set up goes to the bands, and the writer may take
    // over until it puts again.
    if (idleAt_.load(std::memory_order_relaxed) != next) {
      idle_(context_);
      idleAt_.store(next, std::memory_order_seq_cst);
      if (waiting_.load(std::memory_order_seq_cst)) wakeWriter();
    }
    if (quit_.load(std::memory_order_acquire)) return;
    if (spinFor([&] { return published_.load(std::memory_order_seq_cst) > next; }, threadWake_.spin())) continue;
    uint32_t seen = wake_.prepare();
    asleep_.store(true, std::memory_order_seq_cst);
    if (published_.load(std::memory_order_seq_cst) == next && !quit_.load(std::memory_order_seq_cst)) {
      threadWake_.sleeping();
      wake_.wait(seen);
      threadWake_.woke();
    }
    asleep_.store(false, std::memory_order_seq_cst);
  }
}

void FrontEnd::waitForRoom() {
  publish();
  uint64_t need = written_ - kCapacity + kCapacity / 8;
  for (;;) {
    for (int i = 0; i < kRoomSpins; ++i) {
      roomAt_ = taken_.load(std::memory_order_acquire);
      if (roomAt_ >= need) return;
      relax();
    }
    uint32_t seen = progress_.prepare();
    roomAwaited_.store(need, std::memory_order_seq_cst);
    waiting_.store(true, std::memory_order_seq_cst);
    roomAt_ = taken_.load(std::memory_order_seq_cst);
    if (roomAt_ < need) {
      writerWake_.sleeping();
      progress_.wait(seen);
      writerWake_.woke();
    }
    waiting_.store(false, std::memory_order_seq_cst);
    if (roomAt_ >= need) return;
  }
}

void FrontEnd::drain() {
  if (publishedAt_ != written_) publish();
  auto wentIdle = [&] { return idleAt_.load(std::memory_order_acquire) == written_; };
  if (wentIdle()) return;
  if (written_ - taken_.load(std::memory_order_acquire) < kFarBehind && spinFor(wentIdle, writerWake_.spin())) return;
  for (;;) {
    uint32_t seen = progress_.prepare();
    roomAwaited_.store(UINT64_MAX, std::memory_order_seq_cst);
    waiting_.store(true, std::memory_order_seq_cst);
    bool idle = idleAt_.load(std::memory_order_seq_cst) == written_;
    if (!idle) {
      writerWake_.sleeping();
      progress_.wait(seen);
      writerWake_.woke();
    }
    waiting_.store(false, std::memory_order_seq_cst);
    if (idle) break;
  }
  roomAt_ = written_;
}

}  // namespace gs
