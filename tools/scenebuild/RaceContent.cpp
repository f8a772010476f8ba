#include "tools/scenebuild/RaceContent.h"

#include <cmath>
#include <cstdlib>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

namespace {

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF101010u;

uint32_t abgr(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }

// The segments of a seven-segment digit: a top, b upper right, c lower
// right, d bottom, e lower left, f upper left, g middle.
bool segmentLit(int digit, char segment) {
  static const char* const lit[] = {"abcdef", "bc", "abdeg", "abcdg"};
  for (const char* s = lit[digit]; *s; ++s)
    if (*s == segment) return true;
  return false;
}

// Inside a lit segment of the digit, in a box of u from 0 to 1 across and v
// from 0 (top) to 1.
bool onDigit(int digit, float u, float v) {
  const float w = 0.18f;  // the stroke
  const bool top = v < w, middle = std::fabs(v - 0.5f) < w / 2, bottom = v > 1.0f - w;
  const bool left = u < w, right = u > 1.0f - w;
  const bool upper = v < 0.5f, lower = v > 0.5f;
  return (top && segmentLit(digit, 'a')) || (middle && segmentLit(digit, 'g')) ||
         (bottom && segmentLit(digit, 'd')) || (right && upper && segmentLit(digit, 'b')) ||
         (right && lower && segmentLit(digit, 'c')) || (left && upper && segmentLit(digit, 'f')) ||
         (left && lower && segmentLit(digit, 'e'));
}

}  // namespace

ImageDesc countdownImage(int which) {
  static const uint32_t fills[] = {abgr(200, 30, 30), abgr(230, 160, 20), abgr(40, 170, 60)};
  ImageDesc image;
  image.name = countdownImageNames()[size_t(which)];
  image.width = image.height = 128;
  image.transparent = true;
  image.repeatS = image.repeatT = false;
  image.pixels.assign(size_t(128) * 128, kClear);
  const int digit = 3 - which;
  for (int row = 0; row < 128; ++row)
    for (int x = 0; x < 128; ++x) {
      // Sprites show the last row at the top.
      const int y = 127 - row;
      const float dx = float(x) - 63.5f, dy = float(y) - 63.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      uint32_t& p = image.pixels[size_t(row) * 128 + x];
      if (r > 62.0f) continue;
      p = r > 56.0f ? kWhite : fills[which];
      const float u = (float(x) - 40.0f) / 48.0f, v = (float(y) - 28.0f) / 72.0f;
      if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f && onDigit(digit, u, v)) p = kWhite;
    }
  return image;
}

ImageDesc finishImage() {
  ImageDesc image;
  image.name = kFinishImage;
  image.width = 256;
  image.height = 64;
  image.repeatS = image.repeatT = false;
  image.pixels.resize(size_t(256) * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool edge = y < 6 || y >= 58;
      const bool dark = ((x / 13) + ((y - 6) / 13)) % 2 == 0;
      image.pixels[size_t(y) * 256 + x] = edge ? kWhite : dark ? kBlack : kWhite;
    }
  return image;
}

void raceScene(SceneFile& file) {
  for (int i = 0; i < int(countdownImageNames().size()); ++i) addImageTexture(file, countdownImage(i));
  addImageTexture(file, finishImage());
}

}  // namespace scenebuild
