#include "console/gs/FrameWriter.h"

#include <cstring>
#include <thread>

#include "console/ee/Console.h"
#include "console/gs/PngEncoder.h"
#include "console/gs/Screen.h"

namespace gs {
namespace {

// A frame takes a worker several times as long to encode as the game takes
// to draw it; the GS's bands, the game's thread and these share the machine.
int defaultWorkers() {
  int threads = int(std::thread::hardware_concurrency());
  int spare = threads - 1 - launchGsThreads();
  return spare < 2 ? 2 : spare > 6 ? 6 : spare;
}

}  // namespace

FrameWriter::FrameWriter(int workers) : workers_(workers > 0 ? workers : defaultWorkers()) {
  if (workers_ > kMaxWorkers) workers_ = kMaxWorkers;
  // A picture for each worker and as many again waiting.
  slotCount_ = 2 * workers_;
  slots_.resize(std::size_t(slotCount_));
  for (int i = 0; i < workers_; ++i)
    if (pthread_create(&threads_[i], nullptr, &FrameWriter::main, this) != 0)
      ee::fatalHostError("cannot start frame writer thread %d", i + 1);
}

FrameWriter::~FrameWriter() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (int i = 0; i < workers_; ++i) pthread_join(threads_[i], nullptr);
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
    changed_.wait(hold, [&] { return taken_ < queued_ || stopping_; });
    if (taken_ == queued_) return;  // stopping, and nothing is left
    const uint64_t ticket = taken_++;
    Slot& slot = slots_[std::size_t(ticket % uint64_t(slotCount_))];
    slot.state = State::Busy;
    ++busy_;
    const bool skip = faulted_;  // once a picture is lost, the rest are not written
    hold.unlock();
    const bool ok = skip || encoder.write(slot.path, slot.picture, error, sizeof error);
    hold.lock();
    if (!ok && (!faulted_ || ticket < faultTicket_)) {
      faulted_ = true;
      faultTicket_ = ticket;
      std::memcpy(fault_, error, sizeof fault_);
    }
    slot.state = State::Free;
    --busy_;
    changed_.notify_all();
  }
}

bool FrameWriter::takeFault(std::string& error) {
  if (!faulted_ || reported_) return false;
  reported_ = true;
  error = fault_;
  return true;
}

bool FrameWriter::write(const std::string& path, Picture& picture, std::string& error) {
  std::unique_lock<std::mutex> hold(lock_);
  if (faulted_) {
    if (!takeFault(error)) error.clear();
    return false;
  }
  if (path.size() >= kPathBytes) {
    error = path.substr(0, 64) + "...: cannot write PNG: the path is too long";
    return false;
  }
  Slot& slot = slots_[std::size_t(queued_ % uint64_t(slotCount_))];
  changed_.wait(hold, [&] { return slot.state == State::Free; });
  std::memcpy(slot.path, path.c_str(), path.size() + 1);
  std::swap(slot.picture, picture);
  slot.state = State::Queued;
  ++queued_;
  hold.unlock();
  changed_.notify_all();
  return true;
}

bool FrameWriter::sameAsLast(const Picture& picture) const {
  std::unique_lock<std::mutex> hold(lock_);
  if (queued_ == 0) return false;
  // Workers only read a queued picture: it stays as it is until its slot is queued again.
  const Picture& last = slots_[std::size_t((queued_ - 1) % uint64_t(slotCount_))].picture;
  hold.unlock();
  return last.width == picture.width && last.height == picture.height && last.pixels == picture.pixels;
}

bool FrameWriter::finish(std::string& error) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return taken_ == queued_ && busy_ == 0; });
  return !takeFault(error) && !faulted_;
}

}  // namespace gs
