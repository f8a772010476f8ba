// Mixes the driver's state into 16-bit stereo frames at 48 kHz: voices (with
// their pitch, two channel levels and the master volume) through the
// reverberation effect, plus the music channels (mono tracks on both sides,
// stereo ones mixed down when the channel's stereo flag is off).
//
// Runs on the main thread and allocates nothing while mixing: its buffers are
// fixed members.
#pragma once

#include <cstdint>

#include "console/sound/DriverState.h"

namespace sounddriver {

class Mixer {
 public:
  // Called when a channel playing the playlist reaches the end of its track;
  // it loads the next one (or leaves the channel without data).
  using TrackEnded = void (*)(void* user, int channel);

  explicit Mixer(DriverState& state) : state_(state) {}
  void setTrackEnded(TrackEnded callback, void* user) {
    trackEnded_ = callback;
    user_ = user;
  }

  // Mixes `frames` frames into `out` (interleaved left, right).
  void mix(int16_t* out, uint32_t frames);
  // Forgets the effect's echo.
  void clearEffect();

  // The effect's delay in frames and its feedback (of 32768) for the current settings.
  static uint32_t effectDelay(const Effect& effect);
  static int32_t effectFeedback(const Effect& effect);

 private:
  static constexpr uint32_t kBlock = 512;
  static constexpr uint32_t kDelayLine = kOutputRate;  // one second

  void mixVoice(Voice& voice, int32_t* bus, uint32_t frames);
  void mixChannel(int index, int32_t* bus, uint32_t frames);
  void applyEffect(int32_t* bus, uint32_t frames);

  DriverState& state_;
  TrackEnded trackEnded_ = nullptr;
  void* user_ = nullptr;
  int32_t voiceBus_[kBlock * 2] = {};
  int32_t musicBus_[kBlock * 2] = {};
  int32_t delayLine_[kDelayLine * 2] = {};
  uint32_t delayPosition_ = 0;
};

}  // namespace sounddriver
