// The window's audio output: an SDL2 audio device fed from a ring of mixed
// frames. The main thread mixes ahead into the ring; the device's thread only
// copies out of it (no allocation, no driver state), and plays silence when the
// ring runs dry.
#pragma once

#include <atomic>
#include <cstdint>

namespace sounddriver {

class SdlAudio {
 public:
  static constexpr uint32_t kRingFrames = 16384;
  // How far ahead of the device the main thread keeps the ring filled.
  static constexpr uint32_t kLatencyFrames = 4800;

  SdlAudio() = default;
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default device at 48 kHz stereo; false (with SDL's reason in
  // `error`) when there is none.
  bool open(const char*& error);
  bool isOpen() const { return device_ != 0; }
  void close();

  // Frames the main thread should mix now to keep the device fed.
  uint32_t framesWanted() const;
  void push(const int16_t* frames, uint32_t count);

 private:
  static void callback(void* user, uint8_t* stream, int bytes);

  uint32_t device_ = 0;
  int16_t ring_[kRingFrames * 2] = {};
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> read_{0};
};

}  // namespace sounddriver
