#include "tools/scenebuild/MenuContent.h"

#include <cmath>
#include <cstdint>

#include "tools/scenebuild/FontWriter.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }

// A note: a sine with its octave, shaped by a short attack and an exponential
// decay, added into `out` from `start`.
void addNote(std::vector<float>& out, uint32_t start, uint32_t length, float frequency, float level, float decay) {
  for (uint32_t i = 0; i < length && start + i < out.size(); ++i) {
    const float t = float(i) / float(kMenuSoundRate);
    const float attack = std::fmin(1.0f, t / 0.004f);
    const float envelope = attack * std::exp(-t * decay);
    const float v = std::sin(2 * kPi * frequency * t) + 0.3f * std::sin(4 * kPi * frequency * t);
    out[start + i] += level * envelope * v / 1.3f;
  }
}

float noteFrequency(int semitonesFromA4) { return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f); }

std::vector<int16_t> toPcm(const std::vector<float>& v) {
  std::vector<int16_t> s(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float c = std::fmax(-1.0f, std::fmin(1.0f, v[i]));
    s[i] = int16_t(std::lround(c * 32767.0f));
  }
  return s;
}

// A blip gliding from one pitch to another.
std::vector<int16_t> glide(float seconds, float from, float to, float level) {
  const uint32_t n = uint32_t(seconds * kMenuSoundRate);
  std::vector<float> v(n);
  float phase = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float k = float(i) / float(n);
    phase += 2 * kPi * (from + (to - from) * k) / float(kMenuSoundRate);
    const float envelope = std::fmin(1.0f, float(i) / 96.0f) * (1.0f - k) * (1.0f - k);
    v[i] = level * envelope * std::sin(phase);
  }
  return toPcm(v);
}

// A music loop: four bars at 120 beats a minute of a bass line and an
// arpeggio over a chord progression; whole bars, so it loops seamlessly.
std::vector<int16_t> loop(const int (&chords)[4], int arpeggioStep, float bassLevel) {
  const uint32_t beat = kMenuSoundRate / 2;
  std::vector<float> v(size_t(beat) * 16);
  for (int bar = 0; bar < 4; ++bar) {
    const int root = chords[bar];
    const uint32_t barStart = uint32_t(bar) * 4 * beat;
    for (int b = 0; b < 4; ++b) addNote(v, barStart + uint32_t(b) * beat, beat, noteFrequency(root - 24), bassLevel, 5.0f);
    static const int triad[4] = {0, 4, 7, 12};
    for (int e = 0; e < 8; ++e) {
      const int note = root + triad[(e * arpeggioStep) % 4];
      addNote(v, barStart + uint32_t(e) * beat / 2, beat / 2, noteFrequency(note), 0.22f, 9.0f);
    }
  }
  return toPcm(v);
}

}  // namespace

std::vector<int16_t> menuSound(const std::string& name) {
  // Chords as semitones from A4: A minor, F, C, G; then their relatives.
  static const int first[4] = {0, -4, 3, -2};
  static const int second[4] = {-4, 3, -2, 0};
  static const int third[4] = {3, -2, 0, -4};
  if (name == "hover") return glide(0.05f, 1320.0f, 1480.0f, 0.35f);
  if (name == "click") return glide(0.12f, 660.0f, 990.0f, 0.5f);
  if (name == "back") return glide(0.15f, 880.0f, 440.0f, 0.45f);
  // The countdown's beeps: a short one for each number, a long high one for
  // the start.
  if (name == "buzzer321") return glide(0.3f, 880.0f, 880.0f, 0.6f);
  if (name == "buzzerStart") return glide(0.8f, 1760.0f, 1760.0f, 0.6f);
  if (name == "loop1") return loop(first, 1, 0.35f);
  if (name == "loop2") return loop(second, 3, 0.3f);
  if (name == "loop3") return loop(third, 2, 0.4f);
  return {};
}

// 0: a chequered flag band over a dusk gradient; 1: a night skyline of
// lit windows under a dark blue sky. Sprites show the last row at the top,
// so the rows go up from the bottom.
ImageDesc endScreenImage(int which) {
  ImageDesc image;
  image.name = endScreenNames()[size_t(which)];
  image.width = image.height = 256;
  image.repeatS = image.repeatT = false;
  image.pixels.resize(size_t(image.width) * image.height);
  uint32_t seed = 12345u + uint32_t(which);
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Building heights across the width, in 16-texel columns.
  int heights[16];
  for (int& h : heights) h = 60 + int(next() % 120);
  for (int row = 0; row < image.height; ++row)
    for (int x = 0; x < image.width; ++x) {
      // y from the top of the screen.
      const int y = image.height - 1 - row;
      uint32_t& p = image.pixels[size_t(row) * image.width + x];
      if (which == 0) {
        const int r = 40 + y * 150 / 255, g = 30 + y * 60 / 255, b = 90 - y * 50 / 255;
        p = rgb(r, g, b);
        if (y >= 96 && y < 160) p = ((x / 16 + (y - 96) / 16) % 2) ? rgb(20, 20, 20) : rgb(235, 235, 235);
      } else {
        p = rgb(8, 12, 40 + y * 40 / 255);
        const int column = x / 16;
        if (255 - y < heights[column]) {
          const bool window = (x % 16) >= 4 && (x % 16) < 12 && (y % 12) < 6;
          p = window && (column * 7 + y / 12 * 13) % 3 ? rgb(240, 210, 120) : rgb(25, 25, 35);
        }
      }
    }
  return image;
}

void menuScene(SceneFile& file) {
  RasterFont font = rasterFont(kDejaVuSansBold, kMenuFont, kMenuFontSize);
  const int32_t glyphs = addImageTexture(file, font.image);
  font.font.texture = {file.classIndex("ImageTexture"), glyphs};
  addFont(file, font.font);
  for (int i = 0; i < int(endScreenNames().size()); ++i) addImageTexture(file, endScreenImage(i));
}

std::vector<uint8_t> menuContentFile() {
  SceneFile file;
  menuScene(file);
  return file.bytes();
}

}  // namespace scenebuild
