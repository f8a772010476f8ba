// Checks the sound demo's WAV: the passing car's loudness follows its distance
// (quiet far away, loudest when nearest, left before and right after it
// passes), the reverberation and the music are heard. Prints the loudness of
// each half second.
//
//   soundcheck OUT.wav
#include <cmath>
#include <cstdio>
#include <vector>

#include "console/sound/WavFile.h"

namespace {

struct Level {
  double left, right;
  double both() const { return std::sqrt((left * left + right * right) / 2); }
};

// RMS of each side over [from, to) seconds.
Level rms(const sounddriver::WavData& w, double from, double to) {
  uint32_t a = uint32_t(from * w.rate), b = uint32_t(to * w.rate);
  if (b > w.frames) b = w.frames;
  double l = 0, r = 0;
  for (uint32_t i = a; i < b; ++i) {
    double x = w.samples[2 * i], y = w.samples[2 * i + 1];
    l += x * x;
    r += y * y;
  }
  double n = b > a ? double(b - a) : 1.0;
  return {std::sqrt(l / n), std::sqrt(r / n)};
}

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundcheck OUT.wav\n");
    return 2;
  }
  sounddriver::WavData w;
  sounddriver::HostString error;
  if (!sounddriver::readWavFile(argv[1], w, error)) {
    std::fprintf(stderr, "soundcheck: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (w.channels != 2 || w.rate != 48000) {
    std::fprintf(stderr, "soundcheck: %s: not 48 kHz stereo\n", argv[1]);
    return 1;
  }
  std::printf("%u frames, %.2f s\n  time    left   right\n", w.frames, double(w.frames) / w.rate);
  for (double t = 0; t + 0.5 <= double(w.frames) / w.rate; t += 0.5) {
    Level v = rms(w, t, t + 0.5);
    std::printf("%6.1f %7.0f %7.0f\n", t, v.left, v.right);
  }
  check(w.frames >= 48000u * 20 - 48, "20 seconds of sound");
  // The car is x = -300 + 60 t, 20 units in front: nearest at 5 s, out of hearing before 0.85 s and after 9.15 s.
  Level nearest = rms(w, 4.75, 5.25);
  std::vector<double> approach;
  for (double t = 1.5; t <= 4.5; t += 0.5) approach.push_back(rms(w, t - 0.25, t + 0.25).both());
  bool rising = true;
  for (size_t i = 1; i < approach.size(); ++i) rising = rising && approach[i] > approach[i - 1];
  check(rising, "the car grows louder as it comes closer (1.5 s to 4.5 s)");
  std::vector<double> leaving;
  for (double t = 5.5; t <= 8.5; t += 0.5) leaving.push_back(rms(w, t - 0.25, t + 0.25).both());
  bool falling = true;
  for (size_t i = 1; i < leaving.size(); ++i) falling = falling && leaving[i] < leaving[i - 1];
  check(falling, "the car fades as it goes away (5.5 s to 8.5 s)");
  check(nearest.both() > 4 * rms(w, 1.25, 1.75).both(), "nearest is more than 4 times as loud as at 210 units");
  check(rms(w, 0.0, 0.8).both() < 1.0 && rms(w, 9.2, 10.0).both() < 1.0, "silent beyond 250 units");
  Level before = rms(w, 3.0, 3.5), after = rms(w, 6.5, 7.0);
  check(before.left > 1.5 * before.right, "coming from the left: louder on the left");
  check(after.right > 1.5 * after.left, "going to the right: louder on the right");
  // The hall's echo goes on after the engine stops at 11.5 s; without it, silence follows at once at 13.5 s.
  check(rms(w, 11.55, 11.75).both() > 300, "the reverberation's echo after the engine stops");
  check(rms(w, 11.0, 11.4).both() > 1000 && rms(w, 12.7, 13.4).both() > 1000, "the parked engine is heard");
  check(rms(w, 13.55, 13.95).both() < 1.0, "the reverberation has faded out: silence after the stop at 13.5 s");
  check(rms(w, 14.5, 16.5).both() > 500 && rms(w, 17.5, 19.5).both() > 500, "the music plays both tracks");
  return failures ? 1 : 0;
}
