/*
 * Synthesises the car sounds from sines and filtered noise. A table maps each name to a recipe,
 * which makes float samples either as a seamless loop or as a single hit and then scales them to
 * 16 bits. The writer goes through the table's names and puts each sound in its own mono WAV file.
 * Noise and filters carry state from frame to frame, so a signal function must be called once per
 * frame in order. Seeds are fixed, so a recipe gives the same samples on each run.
 */
#include "tools/scenebuild/CarSounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "console/sound/WavFile.h"
#include "tools/scenebuild/MenuContent.h"

namespace scenebuild {

namespace {

constexpr float kRate = static_cast<float>(kMenuSoundRate);
constexpr float kTwoPi = 6.28318530718f;
// The tail of a noisy loop blended over its start.
constexpr std::size_t kSeam = 4800;

using Samples = std::vector<float>;

// Deterministic white noise in -1..1.
class Noise {
 public:
  // A state of zero would stay zero through every shift and xor, so seed 0 is replaced by 1.
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

// A second-order band pass (constant peak gain) at `hz` with quality q.
class BandPass {
 public:
  // A larger q narrows the band. Dividing by a0 here saves doing it per sample.
  BandPass(float hz, float q) {
    const float w = kTwoPi * hz / kRate;
    const float alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0_ = alpha / a0;
    a1_ = -2.0f * std::cos(w) / a0;
    a2_ = (1.0f - alpha) / a0;
  }
  float operator()(float x) {
    // The filter has no x1 term because that coefficient is zero in this design, and the x2
    // coefficient is -b0. The histories must be shifted oldest first, after y is computed.
    const float y = b0_ * x - b0_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  float b0_, a1_, a2_;
  float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};

// A one-pole filter: each sample moves the output a fixed fraction a_ of the way to the input. For
// a positive hz the fraction lies between 0 and 1, so the output never overshoots.
class LowPass {
 public:
  explicit LowPass(float hz) : a_(1.0f - std::exp(-kTwoPi * hz / kRate)) {}
  float operator()(float x) { return y_ += a_ * (x - y_); }

 private:
  float a_;
  float y_ = 0.0f;
};

std::size_t frames(float seconds) { return static_cast<std::size_t>(seconds * kRate); }
float timeOf(std::size_t i) { return static_cast<float>(i) / kRate; }

// `seconds` of a signal made by `f` (called once per frame, in order) that
// repeats without a seam: made kSeam frames longer, its tail faded over its
// start.
Samples loop(float seconds, const std::function<float(std::size_t)>& f) {
  const std::size_t n = frames(seconds);
  Samples x(n + kSeam);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = f(i);
  // At i = 0 the weight is 0, so x[0] becomes x[n], the frame that would have followed x[n - 1];
  // the wrap therefore continues the signal. The weight then climbs towards 1 and the original
  // start takes over. The loop must be at least kSeam frames long, or the cut below would land in
  // the middle of the fade.
  for (std::size_t i = 0; i < kSeam; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(kSeam);
    x[i] = x[i] * w + x[n + i] * (1.0f - w);
  }
  x.resize(n);
  return x;
}

// For sounds that play through and end: no extra frames and no fade.
Samples once(float seconds, const std::function<float(std::size_t)>& f) {
  Samples x(frames(seconds));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = f(i);
  return x;
}

// Scaled to the peak (of full scale), as 16-bit samples.
std::vector<int16_t> pcm(const Samples& x, float peak) {
  float top = 0.0f;
  for (float v : x) top = std::max(top, std::fabs(v));
  // Silence has no peak to divide by, so it gets scale 0 and stays silent. A peak of 0.7 puts the
  // loudest sample at about 22937; a peak above 1 would not fit in 16 bits.
  const float scale = top > 0.0f ? peak * 32767.0f / top : 0.0f;
  std::vector<int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::lround(x[i] * scale));
  return out;
}

// An engine at firing frequency f0: a falling stack of its harmonics, the
// half order of an uneven firing, the stack pulsing at that half order, and
// some combustion noise. One second, a whole number of every period.
Samples engine(float f0, uint32_t seed) {
  Noise noise(seed);
  BandPass roar(f0 * 4.0f, 1.2f);
  return loop(1.0f, [&, f0](std::size_t i) {
    const float t = timeOf(i);
    float tone = 0.0f;
    for (int k = 1; k <= 16; ++k) {
      // Even harmonics get 0.6 of the weight of odd ones, so k = 2 comes to 0.6 / 2^0.9, about
      // 0.32. The phase offset growing with k * k keeps the harmonics from all starting in step.
      const float a = (k % 2 ? 1.0f : 0.6f) / std::pow(static_cast<float>(k), 0.9f);
      tone += a * std::sin(kTwoPi * f0 * static_cast<float>(k) * t + 0.7f * static_cast<float>(k * k));
    }
    // This runs at f0 / 2, so f0 has to be an even whole number of hertz for the one-second loop
    // to hold whole cycles. Below, it swings the tone's level between 0.75 and 1.25.
    const float half = std::sin(kTwoPi * f0 * 0.5f * t);
    tone *= 1.0f + 0.25f * half;
    return tone + 0.35f * half + 1.5f * roar(noise.next());
  });
}

// A tone with a slow vibrato (whole cycles per second) and its overtones.
Samples whine(float hz, float vibratoHz, float depth, std::initializer_list<float> overtones, float noiseLevel,
              uint32_t seed) {
  Noise noise(seed);
  BandPass hiss(hz, 3.0f);
  std::vector<float> levels(overtones);
  return loop(1.0f, [&, hz](std::size_t i) {
    const float t = timeOf(i);
    // The depth is in radians of phase, so the pitch strays by depth * vibratoHz: 2.5 * 7 = 17.5
    // Hz either way for "squeal". Overtones multiply this whole phase and so stay in tune with the
    // vibrato.
    const float phase = kTwoPi * hz * t + depth * std::sin(kTwoPi * vibratoHz * t);
    float v = 0.0f;
    for (std::size_t k = 0; k < levels.size(); ++k) v += levels[k] * std::sin(phase * static_cast<float>(k + 1));
    return v + noiseLevel * hiss(noise.next());
  });
}

// Band-passed noise whose level wanders with a low-passed second noise
// (grit), and a tone under it.
Samples band(float hz, float q, float grit, float gritHz, float toneHz, float tone, float seconds, uint32_t seed) {
  // The second generator gets a different seed (31 gives 220), so the level does not follow the
  // same noise it scales.
  Noise noise(seed), wander(seed * 7u + 3u);
  BandPass filter(hz, q);
  LowPass envelope(gritHz);
  return loop(seconds, [&](std::size_t i) {
    // The low-passed noise is small, hence the factor 4. A grit of 0 would hold the level steady.
    const float g = 1.0f + grit * envelope(wander.next()) * 4.0f;
    return filter(noise.next()) * g + tone * std::sin(kTwoPi * toneHz * timeOf(i));
  });
}

// Thumps at a steady rate over low noise: kerb strips, fence posts.
Samples ticks(float rate, float hz, float decay, float bed, uint32_t seed) {
  Noise noise(seed);
  BandPass body(hz, 2.0f);
  LowPass rumble(200.0f);
  const float period = 1.0f / rate;
  return loop(1.0f, [&](std::size_t i) {
    // Time since the last thump, restarting each period: at rate 16 that is 0.0625 s, by which a
    // decay of 35 has brought the thump down to about 0.11. A whole-number rate keeps the spacing
    // even across the loop's end.
    const float since = std::fmod(timeOf(i), period);
    // One noise value is drawn per frame and feeds both filters.
    const float n = noise.next();
    return body(n) * 6.0f * std::exp(-since * decay) + bed * rumble(n) * 4.0f;
  });
}

// A struck body: decaying partials (Hz, level, decay per second) over a short
// noise burst.
Samples strike(std::initializer_list<std::array<float, 3>> partials, float burstHz, float burst, float burstDecay,
               float seconds, uint32_t seed) {
  Noise noise(seed);
  BandPass crack(burstHz, 0.8f);
  std::vector<std::array<float, 3>> p(partials);
  return once(seconds, [&](std::size_t i) {
    const float t = timeOf(i);
    float v = burst * crack(noise.next()) * std::exp(-t * burstDecay);
    // Each partial is {Hz, level, decay}; it falls to 1/e after 1 / decay seconds, so a decay of
    // 18 takes about 56 ms.
    for (const auto& k : p) v += k[1] * std::sin(kTwoPi * k[0] * t) * std::exp(-t * k[2]);
    // A few milliseconds of attack, no click.
    return v * std::min(1.0f, t * 400.0f);
  });
}

// Rattles: clicks of band-passed noise at uneven spacing, each fainter.
Samples rattle(float hz, float seconds, uint32_t seed) {
  Noise noise(seed);
  BandPass ring(hz, 6.0f);
  const float starts[] = {0.0f, 0.035f, 0.06f, 0.11f, 0.15f, 0.23f};
  return once(seconds, [&](std::size_t i) {
    const float t = timeOf(i);
    float drive = 0.0f;
    // Clicks overlap by adding up. The k-th starts at starts[k] with level 1 / (k + 1), so the
    // sixth, at 0.23 s, is a sixth as strong as the first.
    for (std::size_t k = 0; k < std::size(starts); ++k)
      if (t >= starts[k]) drive += std::exp(-(t - starts[k]) * 60.0f) / static_cast<float>(k + 1);
    return ring(noise.next()) * drive * 4.0f + 0.5f * std::sin(kTwoPi * 180.0f * t) * std::exp(-t * 15.0f);
  });
}

// The entries are functions, so building the table synthesises nothing; the work is done when a
// recipe is called. Each call makes its filters and noise afresh, so sounds do not depend on the
// order they are made in.
const std::map<std::string, std::function<std::vector<int16_t>()>>& recipes() {
  static const std::map<std::string, std::function<std::vector<int16_t>()>> all = {
      {"engine_low", [] { return pcm(engine(kEngineLowHz, 11), 0.7f); }},
      {"engine_mid", [] { return pcm(engine(kEngineMidHz, 12), 0.7f); }},
      {"engine_high", [] { return pcm(engine(kEngineHighHz, 13), 0.7f); }},
      {"gearbox",
       [] {
         return pcm(whine(900.0f, 3.0f, 0.8f, {1.0f, 0.3f, 0.1f}, 0.2f, 21), 0.6f);
       }},
      {"throttle", [] { return pcm(band(400.0f, 1.5f, 0.3f, 20.0f, 80.0f, 0.15f, 1.0f, 22), 0.6f); }},
      {"road_asphalt", [] { return pcm(band(250.0f, 0.7f, 0.2f, 8.0f, 0.0f, 0.0f, 1.0f, 31), 0.6f); }},
      {"road_wet", [] { return pcm(band(3000.0f, 0.5f, 0.4f, 15.0f, 0.0f, 0.0f, 1.0f, 32), 0.6f); }},
      {"road_grass", [] { return pcm(band(120.0f, 0.9f, 0.8f, 6.0f, 0.0f, 0.0f, 1.0f, 33), 0.6f); }},
      {"road_metal", [] { return pcm(band(220.0f, 8.0f, 0.3f, 5.0f, 110.0f, 0.02f, 1.0f, 34), 0.6f); }},
      {"road_kerb", [] { return pcm(ticks(16.0f, 90.0f, 35.0f, 0.3f, 35), 0.7f); }},
      {"skid", [] { return pcm(band(1200.0f, 4.0f, 0.5f, 12.0f, 1100.0f, 0.02f, 1.0f, 41), 0.6f); }},
      {"squeal",
       [] {
         return pcm(whine(850.0f, 7.0f, 2.5f, {1.0f, 0.4f, 0.15f}, 0.3f, 42), 0.6f);
       }},
      {"spin", [] { return pcm(band(1800.0f, 1.5f, 0.6f, 15.0f, 0.0f, 0.0f, 1.0f, 43), 0.6f); }},
      {"wind", [] { return pcm(band(500.0f, 0.4f, 0.6f, 0.7f, 0.0f, 0.0f, 2.0f, 51), 0.6f); }},
      {"hit_default_a",
       [] {
         return pcm(strike({{70.0f, 1.0f, 18.0f}, {140.0f, 0.3f, 30.0f}}, 700.0f, 1.5f, 35.0f, 0.5f, 61), 0.9f);
       }},
      {"hit_default_b",
       [] {
         return pcm(strike({{55.0f, 1.0f, 15.0f}, {165.0f, 0.25f, 28.0f}}, 550.0f, 1.8f, 30.0f, 0.5f, 62), 0.9f);
       }},
      {"hit_fence", [] { return pcm(rattle(2500.0f, 0.5f, 63), 0.9f); }},
      {"hit_metal",
       [] {
         return pcm(strike({{320.0f, 1.0f, 6.0f}, {847.0f, 0.6f, 9.0f}, {1230.0f, 0.4f, 12.0f}, {1905.0f, 0.3f, 16.0f}},
                           2000.0f, 1.0f, 60.0f, 0.8f, 64),
                    0.9f);
       }},
      {"hit_can",
       [] {
         return pcm(strike({{900.0f, 1.0f, 25.0f}, {2400.0f, 0.5f, 35.0f}, {3900.0f, 0.3f, 45.0f}}, 4000.0f, 1.2f,
                           50.0f, 0.4f, 65),
                    0.9f);
       }},
      {"scrape_default", [] { return pcm(band(700.0f, 0.8f, 0.9f, 25.0f, 0.0f, 0.0f, 1.0f, 71), 0.7f); }},
      {"scrape_fence", [] { return pcm(ticks(25.0f, 2200.0f, 50.0f, 0.4f, 72), 0.7f); }},
      {"scrape_metal", [] { return pcm(band(2000.0f, 3.0f, 0.9f, 30.0f, 1300.0f, 0.05f, 1.0f, 73), 0.7f); }},
      {"scrape_can", [] { return pcm(band(3500.0f, 2.0f, 1.0f, 40.0f, 0.0f, 0.0f, 1.0f, 74), 0.7f); }},
  };
  return all;
}

}  // namespace

// Taken from the table's keys, so a new recipe is listed without further changes. The map keeps
// them in alphabetical order.
const std::vector<std::string>& carSoundNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& r : recipes()) n.push_back(r.first);
    return n;
  }();
  return names;
}

// An unknown name gives an empty vector. Known sounds are synthesised again on each call, not
// cached.
std::vector<int16_t> carSound(const std::string& name) {
  auto found = recipes().find(name);
  return found == recipes().end() ? std::vector<int16_t>() : found->second();
}

// Creates only the last folder of dataRoot and "cars" below it, so dataRoot's parent must exist.
// The mkdir results are not looked at, as the folders may already be there; a folder that cannot
// be used shows up when a file fails to open. That failure stops the run and leaves the earlier
// files in place.
bool writeCarSounds(const std::string& dataRoot, std::string& error) {
  ::mkdir(dataRoot.c_str(), 0777);
  const std::string folder = dataRoot + "/cars";
  ::mkdir(folder.c_str(), 0777);
  for (const std::string& name : carSoundNames()) {
    const std::string path = folder + "/" + name + ".wav";
    sounddriver::WavWriter w;
    if (!w.open(path.c_str(), kMenuSoundRate, 1)) {
      error = "cannot write " + path;
      return false;
    }
    const std::vector<int16_t> samples = carSound(name);
    w.write(samples.data(), static_cast<uint32_t>(samples.size()));
  }
  return true;
}

}  // namespace scenebuild
