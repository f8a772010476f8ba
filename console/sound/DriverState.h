// What the sound driver keeps: loaded samples, voices, music channels, the
// playlist, the reverberation effect and the output settings.
#pragma once

#include <cstdint>

#include "console/sound/HostString.h"
#include "console/sound/WavFile.h"

namespace sounddriver {

constexpr uint32_t kOutputRate = 48000;
constexpr int kMaxSamples = 256;
constexpr int kMaxVoices = 256;
constexpr int kMaxChannels = 4;
constexpr int kMaxPlaylist = 64;
constexpr int32_t kMaxVoiceLevel = 0x3FFF;
constexpr int32_t kMaxMusicLevel = 0x7FFF;
constexpr int32_t kNormalPitch = 4096;

// One sound file, shared by every voice loaded with its name. A missing or
// unreadable file is kept as an empty sample: its voices play silence.
struct Sample {
  HostString name;  // the file, relative to the data root
  WavData wav;
  bool missing = false;
};

struct Voice {
  bool used = false;
  int32_t group = 0;
  int32_t sample = -1;
  bool playing = false;
  bool paused = false;
  bool looping = false;
  uint64_t position = 0;  // in the sample's frames, 32 fractional bits
  int32_t volume[2] = {kMaxVoiceLevel, kMaxVoiceLevel};
  int32_t pitch = kNormalPitch;
  int32_t option = 0;
};

struct Track {
  uint32_t sector = 0;
  uint32_t size = 0;
};

enum class MusicSource { None, Single, Playlist };

struct MusicChannel {
  bool opened = false;
  bool stereo = true;
  bool running = false;  // started and not stopped or paused
  int32_t volume[2] = {0, 0};
  MusicSource source = MusicSource::None;
  Track track;  // the single track
  bool loop = false;
  uint32_t playlistPosition = 0;
  // The track being played, read whole from the disc.
  WavData data;
  bool ended = false;
  uint64_t position = 0;  // in the track's frames, 32 fractional bits
};

struct Effect {
  int32_t type = 0;
  int32_t depth[2] = {0, 0};
  int32_t delay = 0;
  int32_t feedback = 0;
};

struct DriverState {
  Sample samples[kMaxSamples];
  int sampleCount = 0;
  Voice voices[kMaxVoices];
  MusicChannel channels[kMaxChannels];
  Track playlist[kMaxPlaylist];
  int playlistCount = 0;
  Effect effect;
  int32_t masterVolume[2] = {kMaxVoiceLevel, kMaxVoiceLevel};
  bool mono = false;  // the flag of call 7; it does not change the mix
  int32_t startFlag = 0;
};

}  // namespace sounddriver
