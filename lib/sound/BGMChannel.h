// A music channel of the sound driver. The game never reads the music: each
// disc file is found once (its start sector and size), and the driver streams
// it, one track at a time or stepping through a playlist.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

namespace Sound {

class Context;

class BGMChannel {
 public:
  static constexpr int32_t kMaxLevel = 0x7FFF;
  static constexpr int kSearchAttempts = 5;

  struct Track {
    rt::string name;  // the disc path after "cdrom0:"
    uint32_t sector = 0;
    uint32_t size = 0;
  };

  explicit BGMChannel(int32_t channel);
  virtual ~BGMChannel();
  BGMChannel(const BGMChannel&) = delete;
  BGMChannel& operator=(const BGMChannel&) = delete;

  // Takes a "cdrom0:" name that is on the disc (1), or refuses it (0); names of
  // other devices are ignored with 1.
  int32_t addTrack(const char* name);
  // 0 when there is no such track.
  int32_t playTrack(int32_t index, int32_t loop);
  void playTrack(uint32_t sector, uint32_t size, int32_t loop);
  // The driver's playlist: the given track indices in order (others skipped).
  void setPlaylist(int32_t count, const int32_t* indices);
  void playPlaylist();
  void next();
  void start();
  int32_t stop();
  void pause();
  void resume();
  void setVolume(float volume);
  void setStereo(int32_t on);
  // Tells the driver about the channel on first use.
  void open();

  void setContext(Context* context) { context_ = context; }
  Context* context() const { return context_; }
  int32_t isPlaying() const { return playing_; }
  int32_t isPaused() const { return paused_; }
  float volume() const { return volume_; }
  int32_t stereo() const { return stereo_; }
  int32_t channel() const { return channel_; }
  int32_t volumeSent() const { return volumeSent_; }
  int32_t isOpened() const { return opened_; }
  const rt::vector<Track>& tracks() const { return tracks_; }

 private:
  Context* context_ = nullptr;
  int32_t playing_ = 0;
  int32_t paused_ = 0;
  float volume_ = 0.0f;
  int32_t stereo_ = 1;
  int32_t channel_;
  int32_t volumeSent_ = 0;
  int32_t opened_ = 0;
  rt::vector<Track> tracks_;
};

}  // namespace Sound
