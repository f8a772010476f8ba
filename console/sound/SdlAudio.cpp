/*
 * Hands mixed frames from the main thread to SDL's audio thread without a lock. framesWanted tells
 * how much to mix, push stores it and advances written_, and callback copies out and advances
 * read_. Both counters only grow, so their difference is the number of queued frames, and the
 * modulo gives the slot in the ring.
 */
#include "console/sound/SdlAudio.h"

#include "console/sdl/Sdl.h"

#include <cstring>

#include "console/sound/DriverState.h"

namespace sounddriver {

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(const char*& error) {
  if (device_) return true;
  // Static, since `error` points into it after the return.
  static std::string why;
  const sdl::Api* api = sdl::load(why);
  if (!api) {
    error = why.c_str();
    return false;
  }
  const sdl::Api& s = *api;
  if (s.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = s.SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = int(kOutputRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::callback;
  want.userdata = this;
  SDL_AudioSpec have;
  // The final 0 allows no format changes, so callback can count on 16-bit stereo whatever the
  // device uses.
  SDL_AudioDeviceID id = s.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    error = s.SDL_GetError();
    s.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = id;
  // SDL opens a device paused; the callback starts here.
  s.SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlAudio::close() {
  if (!device_) return;
  // An open device means the library is loaded.
  std::string unused;
  const sdl::Api& s = *sdl::load(unused);
  s.SDL_CloseAudioDevice(device_);
  s.SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

uint32_t SdlAudio::framesWanted() const {
  uint64_t written = written_.load(std::memory_order_relaxed);
  uint64_t read = read_.load(std::memory_order_acquire);
  uint64_t queued = written - read;
  if (queued >= kLatencyFrames) return 0;
  // With 3000 frames queued, 4800 - 3000 = 1800 are asked for.
  return uint32_t(kLatencyFrames - queued);
}

void SdlAudio::push(const int16_t* frames, uint32_t count) {
  uint64_t written = written_.load(std::memory_order_relaxed);
  uint64_t read = read_.load(std::memory_order_acquire);
  uint64_t space = kRingFrames - (written - read);
  // Frames that do not fit are dropped, so unplayed ones are not overwritten.
  if (count > space) count = uint32_t(space);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = uint32_t((written + i) % kRingFrames);
    ring_[2 * at] = frames[2 * i];
    ring_[2 * at + 1] = frames[2 * i + 1];
  }
  // Release order makes the samples visible before the new count, paired with the acquire load in
  // callback.
  written_.store(written + count, std::memory_order_release);
}

// Runs on SDL's audio thread.
void SdlAudio::callback(void* user, uint8_t* stream, int bytes) {
  SdlAudio* self = static_cast<SdlAudio*>(user);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  uint32_t wanted = uint32_t(bytes) / 4;
  uint64_t read = self->read_.load(std::memory_order_relaxed);
  uint64_t written = self->written_.load(std::memory_order_acquire);
  uint64_t available = written - read;
  uint32_t n = available < wanted ? uint32_t(available) : wanted;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = uint32_t((read + i) % kRingFrames);
    out[2 * i] = self->ring_[2 * at];
    out[2 * i + 1] = self->ring_[2 * at + 1];
  }
  std::memset(out + 2 * n, 0, size_t(wanted - n) * 4);
  self->read_.store(read + n, std::memory_order_release);
}

}  // namespace sounddriver
