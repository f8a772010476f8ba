// One voice of the sound driver: a sound loaded by name, started, played once
// or looped, with its volume and pitch. A 3D source is heard through the
// listeners of its context: the loudest listener within 250 units decides its
// loudness (full up to 10 units, falling linearly to nothing at 250), its pan
// (by that listener's side vector) and, with Doppler, its pitch. Commands go
// out only for values that changed since they were last sent.
#pragma once

#include <cstdint>

namespace Sound {

class Context;

class Source {
 public:
  static constexpr float kAudibleDistance = 250.0f;
  static constexpr float kFullVolumeDistance = 10.0f;
  static constexpr float kSpeedOfSound = 331.45f;
  static constexpr int32_t kMaxLevel = 0x3FFF;
  static constexpr int32_t kNormalPitch = 4096;
  // Voice length units per second at the normal pitch.
  static constexpr float kSampleRate = 48000.0f;

  // Loads the voice `name` for the driver's `group`; the handle is -1 when
  // the driver has no such voice.
  Source(const char* name, int32_t is3D, int32_t doppler, int32_t group);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Starts a voice that keeps playing until stopped.
  int32_t start();
  // Plays the voice once, or looped, for its length; -1 without a voice.
  int32_t play(int32_t loop);
  // -1 without a voice, 0 when not playing.
  int32_t stop();
  int32_t resume();
  // For a context's mute: a playing source becomes paused.
  void markPaused();

  void setVolume(float volume);
  void setPitch(float factor);
  void setOption14(int32_t flag);
  template <class V>
  void setPosition(const V& v) {
    setPosition(v.x, v.y, v.z);
  }
  template <class V>
  void setVelocity(const V& v) {
    setVelocity(v.x, v.y, v.z);
  }
  void setPosition(float x, float y, float z);
  void setVelocity(float x, float y, float z);

  void update(float dt);
  void computeParameters(float dt);

  void setContext(Context* context) { context_ = context; }
  Context* context() const { return context_; }
  int32_t handle() const { return handle_; }
  int32_t isPlaying() const { return playing_; }
  int32_t isPaused() const { return paused_; }
  int32_t changed() const { return changed_; }
  float volume() const { return volume_; }
  float pitch() const { return pitch_; }
  int32_t volumeSent() const { return volumeSent_; }
  int32_t pitchSent() const { return pitchSent_; }
  float lastEffectsVolume() const { return lastEffectsVolume_; }
  int32_t lastVolume1() const { return lastVolume1_; }
  int32_t lastVolume2() const { return lastVolume2_; }
  int32_t lastPitch() const { return lastPitch_; }
  int32_t length() const { return length_; }
  int32_t remaining() const { return remaining_; }

 private:
  float masterVolume() const;

  Context* context_ = nullptr;
  int32_t is3D_;
  int32_t doppler_;
  int32_t playing_ = 0;
  int32_t paused_ = 0;
  float volume_ = 0.0f;
  float pitch_ = 1.0f;
  int32_t option14_ = 0;
  float position_[3] = {0.0f, 0.0f, 0.0f};
  float velocity_[3] = {0.0f, 0.0f, 0.0f};
  int32_t handle_ = -1;
  int32_t changed_ = 0;
  int32_t volumeSent_ = 0;
  int32_t pitchSent_ = kNormalPitch;
  float lastEffectsVolume_ = -1.0f;
  int32_t lastVolume1_ = -1;
  int32_t lastVolume2_ = -1;
  int32_t lastPitch_ = -1;
  int32_t lastOption14_ = -1;
  int32_t length_ = 0;
  int32_t remaining_ = 0;
};

}  // namespace Sound
