/*
 * Mixes the driver's voices and music channels into interleaved 16-bit stereo, one block at a
 * time. Voices are summed on their own bus, which then gets the echo effect and the master volume;
 * music is summed on a second bus that skips both, and the two meet in the final clamp. Play
 * positions live in the driver state and the echo in the delay line, so sound carries on across
 * blocks and calls.
 */
#include "console/sound/Mixer.h"

#include <cstring>

namespace sounddriver {
namespace {

// One frame in positions and steps, which hold the frame number in the high 32 bits and the
// fraction in the low 32.
constexpr uint64_t kOne = uint64_t(1) << 32;

// The step through a file of `rate` frames per second, played at `pitch` (4096 = as recorded).
uint64_t stepFor(uint32_t rate, int32_t pitch) {
  if (pitch <= 0) return 0;
  // At pitch 4096 a 24000 Hz file gives half a frame per output frame. Pitch times rate must stay
  // below 2^32, or the shift loses its top bits.
  return (uint64_t(uint32_t(pitch)) * rate << 32) / (uint64_t(kNormalPitch) * kOutputRate);
}

int32_t interpolate(int32_t a, int32_t b, uint64_t position) {
  int64_t fraction = int64_t(position & (kOne - 1));
  // Halfway between 100 and 200 gives 150. The product needs 64 bits, as the fraction alone fills
  // 32.
  return a + int32_t((int64_t(b - a) * fraction) >> 32);
}

int16_t clamp16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

int32_t saturate(int64_t v) {
  // A quarter of the 32-bit range leaves headroom on the bus and in the delay line while echoes
  // feed back.
  if (v > INT32_MAX / 4) return INT32_MAX / 4;
  if (v < INT32_MIN / 4) return INT32_MIN / 4;
  return static_cast<int32_t>(v);
}

// Plays `data` from `position` into `bus` with the two levels (of `unity`).
// Returns the frames produced before the data ran out (all of them when looping).
uint32_t render(const WavData& data, uint64_t& position, uint64_t step, bool loop, int32_t left,
                int32_t right, int32_t unity, bool downmix, int32_t* bus, uint32_t frames) {
  const uint32_t count = data.frames;
  const uint64_t end = uint64_t(count) << 32;
  // An empty looping sound counts as fully played silence and goes on; an unlooped one reports 0
  // and so ends.
  if (count == 0) return loop ? frames : 0;
  const int16_t* s = data.samples.data();
  const bool stereo = data.channels == 2;
  for (uint32_t i = 0; i < frames; ++i) {
    if (position >= end) {
      if (!loop) return i;
      // The remainder keeps the overshoot, so a loop does not drift in pitch or time.
      position %= end;
    }
    uint32_t at = uint32_t(position >> 32);
    // The last frame blends into the first when looping, and otherwise into itself, so nothing
    // past the data is read.
    uint32_t next = at + 1 < count ? at + 1 : (loop ? 0 : at);
    int32_t l, r;
    if (stereo) {
      l = interpolate(s[2 * at], s[2 * next], position);
      r = interpolate(s[2 * at + 1], s[2 * next + 1], position);
    } else {
      l = r = interpolate(s[at], s[next], position);
    }
    if (downmix) l = r = (l + r) / 2;
    // Adds to what other sounds left on the bus. A level equal to unity passes the sample
    // unchanged.
    bus[2 * i] += int32_t((int64_t(l) * left) / unity);
    bus[2 * i + 1] += int32_t((int64_t(r) * right) / unity);
    position += step;
  }
  return frames;
}

}  // namespace

uint32_t Mixer::effectDelay(const Effect& effect) {
  // Rooms get fixed reflection times; echo and delay take theirs from the delay setting.
  static constexpr uint32_t kMilliseconds[] = {0, 40, 60, 90, 120, 180, 250, 0, 0, 25};
  uint32_t ms;
  if (effect.type == 7 || effect.type == 8)
    ms = 10 + uint32_t(effect.delay & 0x7F) * 5;
  else if (effect.type > 0 && effect.type < 10)
    ms = kMilliseconds[effect.type];
  else
    return 0;
  // A delay setting of 20 gives 110 ms, or 5280 frames.
  return ms * kOutputRate / 1000;
}

int32_t Mixer::effectFeedback(const Effect& effect) {
  // At most 127 * 32768 / 128 = 32512, just under the 32768 that means full strength, so echoes
  // die away.
  if (effect.type == 7 || effect.type == 8) return (effect.feedback & 0x7F) * 32768 / 128;
  if (effect.type > 0 && effect.type < 10) return 16384;
  return 0;
}

void Mixer::clearEffect() {
  std::memset(delayLine_, 0, sizeof delayLine_);
  delayPosition_ = 0;
}

void Mixer::mixVoice(Voice& voice, int32_t* bus, uint32_t frames) {
  if (!voice.playing || voice.paused || voice.sample < 0) return;
  const Sample& sample = state_.samples[voice.sample];
  uint64_t step = stepFor(sample.wav.rate ? sample.wav.rate : kOutputRate, voice.pitch);
  if (step == 0) return;  // pitch 0: the voice stands still and is not heard
  uint32_t done = render(sample.wav, voice.position, step, voice.looping, voice.volume[0], voice.volume[1],
                         kMaxVoiceLevel, false, bus, frames);
  // A sound that ends exactly with the block still reports all frames; it is stopped in the next
  // block, which gets 0.
  if (done < frames) voice.playing = false;
}

void Mixer::mixChannel(int index, int32_t* bus, uint32_t frames) {
  MusicChannel& c = state_.channels[index];
  // A playlist with only empty tracks must not spin: try each entry once per block.
  int attempts = state_.playlistCount + 1;
  // The channel is read afresh on each pass, so changes made by the trackEnded_ callback take
  // effect within the block.
  while (frames > 0 && c.running && c.source != MusicSource::None && !c.ended) {
    bool loop = c.source == MusicSource::Single && c.loop;
    uint64_t step = stepFor(c.data.rate ? c.data.rate : kOutputRate, kNormalPitch);
    uint32_t done = render(c.data, c.position, step, loop, c.volume[0], c.volume[1], kMaxMusicLevel, !c.stereo,
                           bus, frames);
    // The next track starts on the very frame where the last one ran out, without a gap.
    bus += 2 * done;
    frames -= done;
    if (frames == 0) break;
    // With 3 playlist entries attempts starts at 4, which allows 3 callbacks in a block before the
    // channel is marked ended.
    if (c.source == MusicSource::Playlist && trackEnded_ && --attempts > 0) {
      trackEnded_(user_, index);
    } else {
      c.ended = true;
    }
  }
}

void Mixer::applyEffect(int32_t* bus, uint32_t frames) {
  const Effect& e = state_.effect;
  uint32_t delay = effectDelay(e);
  if (delay == 0 || delay >= kDelayLine) return;
  int32_t feedback = effectFeedback(e);
  for (uint32_t i = 0; i < frames; ++i) {
    // Adding kDelayLine before subtracting keeps the unsigned index from wrapping below zero.
    uint32_t from = (delayPosition_ + kDelayLine - delay) % kDelayLine;
    for (int side = 0; side < 2; ++side) {
      int32_t in = bus[2 * i + side];
      int32_t echo = delayLine_[2 * from + side];
      // The line stores input plus weakened echo, while depth scales only what is heard. For type
      // 1, a lone 1000 comes back as 1000, 500, 250, at 1920-frame intervals and before depth.
      delayLine_[2 * delayPosition_ + side] = saturate(int64_t(in) + ((int64_t(echo) * feedback) >> 15));
      bus[2 * i + side] = saturate(int64_t(in) + (int64_t(echo) * e.depth[side]) / kMaxMusicLevel);
    }
    delayPosition_ = (delayPosition_ + 1) % kDelayLine;
  }
}

void Mixer::mix(int16_t* out, uint32_t frames) {
  while (frames > 0) {
    // The buses hold kBlock frames, so longer requests are split.
    uint32_t n = frames < kBlock ? frames : kBlock;
    std::memset(voiceBus_, 0, sizeof(int32_t) * 2 * n);
    std::memset(musicBus_, 0, sizeof(int32_t) * 2 * n);
    for (Voice& v : state_.voices)
      if (v.used) mixVoice(v, voiceBus_, n);
    // Runs even when no voice plays, so that echoes ring out.
    applyEffect(voiceBus_, n);
    for (int c = 0; c < kMaxChannels; ++c) mixChannel(c, musicBus_, n);
    for (uint32_t i = 0; i < n; ++i) {
      // Widened to 64 bits, because a loud bus times the master volume would overflow 32.
      int64_t l = int64_t(voiceBus_[2 * i]) * state_.masterVolume[0] / kMaxVoiceLevel + musicBus_[2 * i];
      int64_t r = int64_t(voiceBus_[2 * i + 1]) * state_.masterVolume[1] / kMaxVoiceLevel + musicBus_[2 * i + 1];
      out[2 * i] = clamp16(l);
      out[2 * i + 1] = clamp16(r);
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace sounddriver
