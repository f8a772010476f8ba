/*
 * Turns the volume, pitch and position of one voice into driver commands. The constructor loads
 * the voice by direct call, so init() must have run; otherwise the handle stays -1 and the
 * playback methods send nothing. Setters store values and raise changed_, and computeParameters()
 * works out the two channel volumes and the pitch, sending those that differ from the last ones
 * sent. start() marks a lasting voice with playing_, while play() uses the countdown remaining_.
 */
#include "lib/sound/Source.h"

#include <cmath>
#include <cstring>

#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/Numeric.h"

namespace Sound {
namespace {

// The driver takes levels and pitches of 0 to 0x3FFF.
int32_t clampLevel(int32_t v) { return v < 0 ? 0 : v > Source::kMaxLevel ? Source::kMaxLevel : v; }


}  // namespace

Source::Source(const char* name, int32_t is3D, int32_t doppler, int32_t group) : is3D_(is3D), doppler_(doppler) {
  if (!name) name = "";
  // Four bytes of group, the name and its closing zero: "horn" takes 9 bytes, and 251 characters
  // are the most that fit.
  size_t bytes = std::strlen(name) + 5;
  if (bytes > kRequestBufferBytes)
    FATAL_ERROR("Sound::Source - voice name '%s' does not fit the %u-byte request buffer", name,
                unsigned(kRequestBufferBytes));
  uint8_t* request = requestBuffer();
  std::memcpy(request, &group, 4);
  std::memcpy(request + 4, name, bytes - 4);
  int32_t reply = directCall(CALL_LOAD_VOICE, uint32_t(bytes));
  // 0 is a valid handle; only negative replies mean there is no voice.
  handle_ = reply < 0 ? -1 : reply;
  int32_t length = directCallWith(CALL_VOICE_LENGTH, handle_);
  length_ = length < 0 ? 0 : length;
}

float Source::masterVolume() const { return context_ ? context_->masterVolume : 1.0f; }

int32_t Source::start() {
  if (handle_ < 0 || playing_) return 0;
  remaining_ = 0;
  int32_t result = command(CMD_PLAY, handle_, PLAY_KEEP);
  paused_ = 0;
  playing_ = 1;
  return result;
}

int32_t Source::play(int32_t loop) {
  if (handle_ < 0) return -1;
  remaining_ = truncateToInt(float(length_) * pitch_);
  // Queues volume and pitch ahead of the play command, so the voice begins with the right values;
  // a dt of 0 leaves the countdown untouched.
  computeParameters(0.0f);
  return command(CMD_PLAY, handle_, loop ? PLAY_LOOP : PLAY_ONCE);
}

int32_t Source::stop() {
  if (handle_ < 0) return -1;
  if (!playing_) return 0;
  int32_t result = command(CMD_STOP, handle_);
  playing_ = 0;
  return result;
}

int32_t Source::resume() {
  if (handle_ < 0 || !playing_ || !paused_) return 0;
  int32_t result = command(CMD_PLAY, handle_, PLAY_RESUME);
  paused_ = 0;
  return result;
}

void Source::markPaused() {
  if (!playing_ || paused_) return;
  paused_ = 1;
  // -1 can never equal a clamped value, so the next computation sends volume and pitch again. The
  // pause command itself comes from Context::mute(), once for all voices.
  lastVolume1_ = lastVolume2_ = lastPitch_ = lastOption14_ = -1;
  remaining_ = 0;
}

void Source::setVolume(float volume) {
  volume_ = volume;
  changed_ = 1;
  // The master volume is multiplied in at this moment. The result is not clamped here;
  // computeParameters() does that after applying the gains.
  volumeSent_ = truncateToInt(volume * float(kMaxLevel) * masterVolume());
}

void Source::setPitch(float factor) {
  pitch_ = factor;
  // A factor of 1.5 gives 6144; factors of 4 and above end at 16383.
  pitchSent_ = clampLevel(truncateToInt(factor * float(kNormalPitch)));
  changed_ = 1;
}

void Source::setOption14(int32_t flag) {
  option14_ = flag;
  int32_t value = flag != 0 ? 1 : 0;
  if (handle_ < 0 || value == lastOption14_) return;
  command(CMD_SWITCH, handle_, value);
  lastOption14_ = value;
}

void Source::setPosition(float x, float y, float z) {
  position_[0] = x;
  position_[1] = y;
  position_[2] = z;
  changed_ = 1;
}

void Source::setVelocity(float x, float y, float z) {
  velocity_[0] = x;
  velocity_[1] = y;
  velocity_[2] = z;
  changed_ = 1;
}

void Source::update(float dt) {
  if (handle_ < 0) return;
  bool audible = (playing_ || remaining_ > 0) && !paused_ && volumeSent_ != 0 && is3D_;
  // A new effects volume reaches every source, not only the moving ones.
  if (changed_ || audible || lastEffectsVolume_ != effectsVolume()) computeParameters(dt);
}

void Source::computeParameters(float dt) {
  changed_ = 0;
  // A 3D source starts silent and stays so unless a listener is in range; a flat one uses its set
  // volume directly.
  int32_t loudness = is3D_ ? 0 : volumeSent_;
  int32_t pitch = pitchSent_;
  float gain1 = 1.0f, gain2 = 1.0f;
  if (is3D_ && context_) {
    bool first = true;
    for (const Listener* l : context_->listeners) {
      if (!l->audible()) continue;
      float d[3] = {position_[0] - l->position[0], position_[1] - l->position[1], position_[2] - l->position[2]};
      float e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      // Comparing squares spares the square root for listeners out of range.
      if (e > kAudibleDistance * kAudibleDistance) continue;
      float r = std::sqrt(e);
      float g1 = 1.0f, g2 = 1.0f;
      // At zero distance there is no direction to divide out, so both gains stay 1.
      if (stereo() && r != 0.0f) {
        // s is the cosine between the side vector and the direction to the source. At 0.5 the
        // first gain falls to 0.5 and the second stays 1; a negative s lowers the second instead.
        float s = (d[0] / r) * l->side[0] + (d[1] / r) * l->side[1] + (d[2] / r) * l->side[2];
        if (s < 0.0f)
          g2 = 1.0f + s;
        else
          g1 = 1.0f - s;
      }
      // The factor is 1/240, the width of the falling range: at distance 130 the result is 0.5.
      float attenuation = r < kFullVolumeDistance ? 1.0f : 1.0f - (r - kFullVolumeDistance) * 0.004166667f;
      int32_t level = truncateToInt(volume_ * float(kMaxLevel) * attenuation * masterVolume());
      // The first listener in range is taken even at level 0; on a tie the earlier one stays.
      if (first || level > loudness) {
        loudness = level;
        gain1 = g1;
        gain2 = g2;
        if (doppler_ && level > 0) {
          // u points from the source to the listener: closing in raises the pitch.
          float u[3] = {-d[0], -d[1], -d[2]};
          float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
          if (length != 0.0f) {
            // Negative while the two approach. At 33.145 units per second of approach the pitch
            // factor is 1.1, so 4096 becomes 4505.
            float closing = ((l->velocity[0] - velocity_[0]) * u[0] + (l->velocity[1] - velocity_[1]) * u[1] +
                             (l->velocity[2] - velocity_[2]) * u[2]) /
                            length;
            pitch = clampLevel(truncateToInt(float(pitchSent_) * (1.0f - closing / kSpeedOfSound)));
          }
        }
      }
      first = false;
    }
  }
  float factor = effectsVolume();
  int32_t v1 = clampLevel(truncateToInt(gain1 * float(loudness) * factor));
  int32_t v2 = clampLevel(truncateToInt(gain2 * float(loudness) * factor));
  // Both volumes travel in one command, so a change in either sends the pair.
  if (v1 != lastVolume1_ || v2 != lastVolume2_) {
    command(CMD_VOLUME, handle_, v1, v2);
    lastVolume1_ = v1;
    lastVolume2_ = v2;
  }
  if (pitch != lastPitch_) {
    command(CMD_PITCH, handle_, pitch);
    lastPitch_ = pitch;
  }
  lastEffectsVolume_ = factor;
  if (remaining_ > 0) {
    // Higher pitch uses up the length faster: half a second takes 24000 units at pitch 4096 and
    // 48000 at 8192.
    remaining_ -= truncateToInt(dt * float(pitch) * kSampleRate / float(kNormalPitch));
    if (remaining_ < 0) remaining_ = 0;
  }
}

}  // namespace Sound
