#include "console/gs/FrameWriter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "console/ee/Console.h"
#include "console/gs/Gs.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/PngEncoder.h"
#include "console/gs/Screen.h"

namespace gs {
namespace {

// A worker reads out and writes a frame in a few times the time the GS's
// bands take to draw it, so the workers take the threads that the bands
// leave, but one for the game's thread and the GS's own, which mostly wait;
// at least two. More would only take turns with the bands (and hold a
// picture and a copy of the shown buffers each).
int defaultWorkers() {
  int spare = int(std::thread::hardware_concurrency()) - launchGsThreads() - 1;
  return spare < 2 ? 2 : spare > FrameWriter::kMaxWorkers ? FrameWriter::kMaxWorkers : spare;
}

}  // namespace

FrameWriter::FrameWriter(int workers) : workers_(workers > 0 ? workers : defaultWorkers()) {
  if (workers_ > kMaxWorkers) workers_ = kMaxWorkers;
  // A picture for each worker and as many again waiting; more than the GS
  // holds for captures and the picture after them, so that a full queue
  // never waits for a capture that waits for the next picture.
  slotCount_ = 2 * workers_ > Rasterizer::kHolds + 1 ? 2 * workers_ : Rasterizer::kHolds + 2;
  slots_.resize(std::size_t(slotCount_));
  for (Slot& slot : slots_) {
    slot.capture.writer = this;
    slot.capture.slot = &slot;
  }
  for (int i = 0; i < workers_; ++i)
    if (pthread_create(&threads_[i], nullptr, &FrameWriter::main, this) != 0)
      ee::fatalHostError("cannot start frame writer thread %d", i + 1);
}

FrameWriter::~FrameWriter() {
  releaseHeld();
  {
    std::unique_lock<std::mutex> hold(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (int i = 0; i < workers_; ++i) pthread_join(threads_[i], nullptr);
  for (Slot& slot : slots_)
    if (slot.memory) {
      slot.memory->~LocalMemory();
      std::free(slot.memory);
    }
}

void* FrameWriter::main(void* self) {
  static_cast<FrameWriter*>(self)->work();
  return nullptr;
}

void FrameWriter::work() {
  PngEncoder encoder;
  char error[kErrorBytes];
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [&] { return taken_ < queued_ || stopping_; });
    if (taken_ == queued_) return;  // stopping, and nothing is left
    const uint64_t ticket = taken_++;
    Slot& slot = slotOf(ticket);
    changed_.wait(hold, [&] { return slot.captured; });
    hold.unlock();
    if (slot.fromDisplay) readDisplay(slot.registers, *slot.memory, slot.picture);
    hold.lock();
    // The picture before it stays as it is until this one is compared with it.
    if (ticket > 0) {
      Slot& before = slotOf(ticket - 1);
      changed_.wait(hold, [&] { return before.converted; });
      hold.unlock();
      const Picture &a = before.picture, &b = slot.picture;
      slot.skipped = slot.onlyChanged && a.width == b.width && a.height == b.height && a.pixels == b.pixels;
      hold.lock();
      before.compared = true;
    }
    slot.converted = true;
    changed_.notify_all();
    // Once a picture is lost, the ones after it are not written.
    const bool write = !slot.skipped && !(faulted_ && ticket > faultTicket_);
    hold.unlock();
    const bool ok = !write || encoder.write(slot.path, slot.picture, error, sizeof error);
    hold.lock();
    if (!ok && (!faulted_ || ticket < faultTicket_)) {
      faulted_ = true;
      faultTicket_ = ticket;
      std::memcpy(fault_, error, sizeof fault_);
    }
    slot.done = true;
    ++finished_;
    changed_.notify_all();
  }
}

bool FrameWriter::takeFault(std::unique_lock<std::mutex>& hold, std::string& error) {
  if (!faulted_ || reported_) return false;
  // Only pictures queued before the fault can still replace it; a slot whose
  // ticket has moved on was done before it was reused.
  changed_.wait(hold, [&] {
    for (uint64_t t = faultTicket_ > uint64_t(slotCount_) ? faultTicket_ - uint64_t(slotCount_) : 0;
         t < faultTicket_; ++t) {
      const Slot& s = slotOf(t);
      if (s.ticket == t && !s.done) return false;
    }
    return true;
  });
  reported_ = true;
  error = fault_;
  return true;
}

FrameWriter::Slot* FrameWriter::nextSlot(std::unique_lock<std::mutex>& hold, const std::string& path,
                                         std::string& error) {
  if (faulted_) {
    if (!takeFault(hold, error)) error.clear();
    return nullptr;
  }
  if (path.size() >= kPathBytes) {
    error = path.substr(0, 64) + "...: cannot write PNG: the path is too long";
    return nullptr;
  }
  Slot& slot = slotOf(queued_);
  changed_.wait(hold, [&] { return slot.done && slot.compared; });
  std::memcpy(slot.path, path.c_str(), path.size() + 1);
  return &slot;
}

void FrameWriter::queue(std::unique_lock<std::mutex>& hold, Slot& slot) {
  if (queued_ > 0) slotOf(queued_ - 1).compared = false;
  slot.ticket = queued_++;
  slot.converted = slot.skipped = false;
  slot.done = false;
  hold.unlock();
  work_.notify_one();
}

void FrameWriter::releaseHeld() {
  Gs* gs;
  {
    std::unique_lock<std::mutex> hold(lock_);
    gs = heldGs_;
  }
  if (gs) gs->releasePages();
}

void FrameWriter::Capture::capture(const LocalMemory& memory) {
  const uint8_t* from = memory.bytes();
  uint8_t* to = slot->memory->bytes();
  // The circuits often show the same buffer: each page is copied once.
  uint64_t pages[kPages / 64] = {};
  for (int i = 0; i < 2; ++i)
    for (uint32_t p = 0; p < count[i] && p < kPages; ++p) {
      const uint32_t page = (first[i] + p) % kPages;
      pages[page / 64] |= uint64_t(1) << (page % 64);
    }
  for (uint32_t w = 0; w < kPages / 64; ++w)
    for (uint64_t m = pages[w]; m; m &= m - 1) {
      const std::size_t at = (std::size_t(w) * 64 + std::size_t(__builtin_ctzll(m))) * kPageBytes;
      std::memcpy(to + at, from + at, kPageBytes);
    }
  {
    std::unique_lock<std::mutex> hold(writer->lock_);
    slot->captured = true;
    if (--writer->heldCaptures_ == 0) writer->heldGs_ = nullptr;
  }
  writer->changed_.notify_all();
}

bool FrameWriter::write(const std::string& path, Picture& picture, bool onlyChanged, std::string& error) {
  releaseHeld();
  std::unique_lock<std::mutex> hold(lock_);
  Slot* slot = nextSlot(hold, path, error);
  if (!slot) return false;
  std::swap(slot->picture, picture);
  slot->fromDisplay = false;
  slot->onlyChanged = onlyChanged;
  queue(hold, *slot);
  return true;
}

bool FrameWriter::writeDisplay(const std::string& path, Gs& gs, bool onlyChanged, std::string& error) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    const bool other = heldGs_ && heldGs_ != &gs;
    hold.unlock();
    if (other) releaseHeld();
  }
  const DisplayRegisters registers = displayRegisters(gs);
  uint32_t first[2], count[2];
  if (!displayedPages(registers, first, count)) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!faulted_) return true;
    if (!takeFault(hold, error)) error.clear();
    return false;
  }
  std::unique_lock<std::mutex> hold(lock_);
  Slot* slot = nextSlot(hold, path, error);
  if (!slot) return false;
  hold.unlock();  // the slot is the caller's until it is queued
  if (!slot->memory) {
    void* bytes = std::aligned_alloc(alignof(LocalMemory), (sizeof(LocalMemory) + alignof(LocalMemory) - 1) /
                                                               alignof(LocalMemory) * alignof(LocalMemory));
    if (!bytes) ee::fatalHostError("no host memory for a frame of the frame writer");
    slot->memory = new (bytes) LocalMemory();
  }
  slot->registers = registers;
  slot->fromDisplay = true;
  slot->onlyChanged = onlyChanged;
  hold.lock();
  slot->captured = false;
  heldGs_ = &gs;
  ++heldCaptures_;
  for (int i = 0; i < 2; ++i) {
    slot->capture.first[i] = first[i];
    slot->capture.count[i] = count[i];
  }
  queue(hold, *slot);  // unlocks
  gs.holdPages(first, count, &slot->capture);
  return true;
}

bool FrameWriter::finish(std::string& error) {
  releaseHeld();
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return finished_ == queued_; });
  return !takeFault(hold, error) && !faulted_;
}

}  // namespace gs
