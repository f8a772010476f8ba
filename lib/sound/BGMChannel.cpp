/*
 * Controls one music channel by queueing commands for the sound driver. addTrack() looks a file up
 * and keeps its sector and size, which playTrack() and setPlaylist() later pass on by track index.
 * These two and playPlaylist() call open() first, because the driver must know the channel before
 * it gets stream commands. start(), stop(), pause() and resume() act on playing_ and paused_,
 * which the stream methods leave alone.
 */
#include "lib/sound/BGMChannel.h"

#include <cstring>

#include "console/iop/FileCalls.h"
#include "lib/sound/Sound.h"

namespace Sound {

namespace {
constexpr char kDisc[] = "cdrom0:";
}

BGMChannel::BGMChannel(int32_t channel) : channel_(channel) {}

BGMChannel::~BGMChannel() = default;

int32_t BGMChannel::addTrack(const char* name) {
  const size_t prefix = sizeof kDisc - 1;
  // An ignored name also gives 1 but adds no track, so track indices count stored files, not
  // calls.
  if (!name || std::strncmp(name, kDisc, prefix) != 0) return 1;
  const char* path = name + prefix;
  sceCdlFILE file;
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    if (sceCdSearchFile(&file, path)) {
      Track t;
      t.name = path;
      t.sector = file.lsn;
      t.size = file.size;
      tracks_.push_back(t);
      return 1;
    }
  }
  return 0;
}

int32_t BGMChannel::playTrack(int32_t index, int32_t loop) {
  if (index < 0 || size_t(index) >= tracks_.size()) return 0;
  const Track& t = tracks_[size_t(index)];
  playTrack(t.sector, t.size, loop);
  return 1;
}

void BGMChannel::playTrack(uint32_t sector, uint32_t size, int32_t loop) {
  open();
  command(CMD_STREAM, channel_, int32_t(sector), int32_t(size), loop ? 1 : 0);
  setVolume(1.0f);
}

void BGMChannel::setPlaylist(int32_t count, const int32_t* indices) {
  open();
  command(CMD_PLAYLIST_CLEAR);
  for (int32_t i = 0; i < count && indices; ++i) {
    int32_t index = indices[i];
    if (index < 0 || size_t(index) >= tracks_.size()) continue;
    const Track& t = tracks_[size_t(index)];
    command(CMD_PLAYLIST_ADD, int32_t(t.sector), int32_t(t.size));
  }
}

void BGMChannel::playPlaylist() {
  open();
  command(CMD_PLAYLIST_PLAY, channel_);
  setVolume(1.0f);
}

void BGMChannel::next() { command(CMD_NEXT, channel_); }

void BGMChannel::start() {
  if (playing_) return;
  command(CMD_MUSIC_START, channel_);
  playing_ = 1;
  paused_ = 0;
}

int32_t BGMChannel::stop() {
  if (!playing_) return 0;
  int32_t result = command(CMD_MUSIC_STOP, channel_);
  playing_ = 0;
  paused_ = 0;
  return result;
}

void BGMChannel::pause() {
  if (!playing_ || paused_) return;
  // Pausing sends the same command as stop(); playing_ stays 1, which is what lets resume()
  // restart the music.
  command(CMD_MUSIC_STOP, channel_);
  paused_ = 1;
}

void BGMChannel::resume() {
  if (!playing_ || !paused_) return;
  command(CMD_MUSIC_START, channel_);
  paused_ = 0;
}

void BGMChannel::setVolume(float volume) {
  volume_ = volume;
  float scaled = volume * float(kMaxLevel);
  // The negated test also turns NaN into 0, and clamping comes before the conversion to an
  // integer: 0.5 gives 16383, 2.0 gives 32767.
  int32_t v = !(scaled > 0.0f) ? 0 : scaled >= float(kMaxLevel) ? kMaxLevel : int32_t(scaled);
  volumeSent_ = v;
  command(CMD_MUSIC_VOLUME, channel_, v, v);
}

void BGMChannel::setStereo(int32_t on) {
  int32_t value = on ? 1 : 0;
  // Before open() the choice is only stored; open() sends it.
  if (value != stereo_ && opened_) command(CMD_MUSIC_STEREO, channel_, value);
  stereo_ = value;
}

void BGMChannel::open() {
  if (opened_) return;
  directCallWith(CALL_OPEN_CHANNEL, channel_);
  command(CMD_MUSIC_STEREO, channel_, stereo_ ? 1 : 0);
  opened_ = 1;
}

}  // namespace Sound
