/*
 * Paints each picture as 512 x 448 palette indices on a Canvas, back to front: sky, towers with
 * windows, ground and road, then the title, each layer overwriting what lies under it. The image
 * number changes just two things, the palette's light and the skyline's seed, so the road and
 * title have the same shape on each image. loadingImage then writes the colour table followed by
 * the indices, upside down, into one byte vector. writeLoadingImages calls it once per number and
 * saves each result under its own name.
 */
#include "tools/scenebuild/LoadingImages.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace scenebuild {
namespace {

constexpr int kSize = 512, kShown = 448;
// Palette ranges.
constexpr int kSky = 0, kSkyColours = 128, kGround = 128, kGroundColours = 64, kTower = 192, kTowerColours = 16,
              kWindow = 208, kWhite = 224, kRed = 225, kTitle = 226, kTitleShade = 227, kDash = 228;

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A small generator of our own, so every build draws the same skyline.
struct Lcg {
  // All arithmetic wraps at 32 bits. The low bits of such a generator repeat after short cycles,
  // so next() drops the lowest eight before callers take a remainder.
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Both ends are included: range(18, 46) takes a remainder of 29 and gives 18 to 46. hi must not
  // be below lo, since hi = lo - 1 would divide by zero.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// 5 x 7 letters of the title.
const char* const kLetters[4][7] = {
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."},
};

class Canvas {
 public:
  Canvas() : pixels_(static_cast<std::size_t>(kSize) * kShown, 0) {}
  // Clips to the canvas. The drawing relies on this: the last tower may run past the right edge,
  // and near the bottom the road is wider than the image.
  void set(int x, int y, uint8_t index) {
    if (x >= 0 && x < kSize && y >= 0 && y < kShown) pixels_[static_cast<std::size_t>(y) * kSize + x] = index;
  }
  // Unlike set, this does not check its arguments, so callers must stay inside 512 x 448.
  uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kSize + x]; }
  // x1 and y1 are excluded, so rectangles that share an edge value meet without overlapping.
  void rect(int x0, int y0, int x1, int y1, uint8_t index) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, index);
  }

 private:
  std::vector<uint8_t> pixels_;
};

}  // namespace

std::vector<uint8_t> loadingImage(int n) {
  // Runs from 0 to 13/14, so the last image stops just short of the second colour of each pair
  // below.
  const float phase = static_cast<float>(n) / kLoadingImages;
  // The light of the image: from a red dusk through violet to a deep night blue.
  const Rgb skyTop = mix({0.10f, 0.08f, 0.30f}, {0.02f, 0.03f, 0.12f}, phase);
  const Rgb skyLow = mix({0.98f, 0.50f, 0.20f}, {0.45f, 0.25f, 0.60f}, phase);
  const Rgb towerColour = mix({0.16f, 0.10f, 0.20f}, {0.05f, 0.05f, 0.10f}, phase);

  Rgb palette[256] = {};
  for (int i = 0; i < kSkyColours; ++i) {
    // Squaring t keeps the upper sky dark and gathers the glow near the horizon: at i = 64, t is
    // about 0.50 but the mix is only about 0.25.
    const float t = static_cast<float>(i) / (kSkyColours - 1);
    palette[kSky + i] = mix(skyTop, skyLow, t * t);
  }
  for (int i = 0; i < kGroundColours; ++i) {
    const float t = static_cast<float>(i) / (kGroundColours - 1);
    palette[kGround + i] = mix({0.04f, 0.04f, 0.05f}, {0.30f, 0.28f, 0.30f}, t);
  }
  // The last shade is 15/16 of the way to black, so even the darkest tower keeps a trace of the
  // image's tint.
  for (int i = 0; i < kTowerColours; ++i)
    palette[kTower + i] = mix(towerColour, {0.0f, 0.0f, 0.0f}, static_cast<float>(i) / kTowerColours);
  for (int i = 0; i < 16; ++i) palette[kWindow + i] = mix({1.0f, 0.85f, 0.45f}, {0.6f, 0.8f, 1.0f}, i / 15.0f);
  palette[kWhite] = {0.95f, 0.95f, 0.95f};
  palette[kRed] = {0.85f, 0.10f, 0.08f};
  palette[kTitle] = {1.0f, 0.82f, 0.10f};
  palette[kTitleShade] = {0.35f, 0.12f, 0.02f};
  palette[kDash] = {0.90f, 0.90f, 0.75f};

  Canvas c;
  const int horizon = 250, centre = 256;
  // Spreads the 128 sky colours over 250 rows, about two rows to a colour: row 0 takes index 0 and
  // row 249 takes 127.
  for (int y = 0; y < horizon; ++y)
    c.rect(0, y, kSize, y + 1, static_cast<uint8_t>(kSky + y * (kSkyColours - 1) / (horizon - 1)));
  // The skyline: towers of the image's own seed, lit windows in some.
  Lcg rng{0x5EED0000u + static_cast<uint32_t>(n) * 7919u};
  for (int x = 0; x < kSize;) {
    // The order of the draws is part of the picture: one draw more, fewer or moved here changes
    // each later tower and window of the image.
    const int w = rng.range(18, 46), h = rng.range(30, 130), shade = rng.range(0, kTowerColours - 1);
    c.rect(x, horizon - h, x + w, horizon, static_cast<uint8_t>(kTower + shade));
    // Windows are 3 x 4 on a 7 x 9 pitch, held off the tower's edges. A tower 30 high has its top
    // at row 220 and gets two window rows, at 226 and 235.
    for (int wy = horizon - h + 6; wy < horizon - 6; wy += 9)
      for (int wx = x + 4; wx < x + w - 5; wx += 7)
        if (rng.next() % 3 == 0) c.rect(wx, wy, wx + 3, wy + 4, static_cast<uint8_t>(kWindow + rng.range(0, 15)));
    x += w + rng.range(0, 6);
  }
  // The ground and a road to the vanishing point, kerbs and a dashed line.
  for (int y = horizon; y < kShown; ++y) {
    const float depth = static_cast<float>(y - horizon) / (kShown - horizon);
    // Half the road's width, from 12 at the horizon to 310 on the last row, where the canvas clips
    // it.
    const int half = static_cast<int>(12 + depth * 300);
    const int kerb = 2 + static_cast<int>(depth * 14);
    c.rect(0, y, kSize, y + 1, static_cast<uint8_t>(kGround + 6 + static_cast<int>(depth * 10)));
    c.rect(centre - half, y, centre + half, y + 1, static_cast<uint8_t>(kGround + 20 + static_cast<int>(depth * 30)));
    // Stripes at even steps of distance along the road.
    const bool stripe = static_cast<int>(60.0f / (depth + 0.05f)) % 2 == 0;
    // The quotient falls from about 1200 at the horizon to 57 at the bottom, quickly at first, so
    // bands are thin far away and long up close. Red kerbs and the centre dashes share the same
    // test and stay in step.
    const auto kerbColour = static_cast<uint8_t>(stripe ? kRed : kWhite);
    c.rect(centre - half - kerb, y, centre - half, y + 1, kerbColour);
    c.rect(centre + half, y, centre + half + kerb, y + 1, kerbColour);
    if (stripe) {
      const int line = 1 + static_cast<int>(depth * 5);
      c.rect(centre - line, y, centre + line, y + 1, kDash);
    }
  }
  // The title, shaded, over the sky.
  const int scale = 14, top = 40, width = 4 * 6 * scale - scale;
  // The shadow pass, 4 pixels down and right, must come first or it would cover the letters. The
  // title also has to follow the skyline, since towers can reach up to row 120 and the letters
  // extend down to row 138.
  for (int shade = 1; shade >= 0; --shade)
    for (int l = 0; l < 4; ++l)
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (kLetters[l][row][col] == '#') {
            // A letter cell is six columns, the sixth a gap; width leaves out the last gap, giving
            // 322 pixels and a left edge at 95.
            const int x = (kSize - width) / 2 + (l * 6 + col) * scale + shade * 4, y = top + row * scale + shade * 4;
            c.rect(x, y, x + scale, y + scale, static_cast<uint8_t>(shade ? kTitleShade : kTitle));
          }

  std::vector<uint8_t> file(kLoadingImageBytes, 0);
  // The colour table in the GS's order: entries 8 to 15 and 16 to 23 of each
  // 32 change places.
  for (int p = 0; p < 256; ++p) {
    // Swaps bits 3 and 4 of the index: 8 becomes 16, 16 becomes 8, while 0 and 24 stay. The swap
    // is its own inverse, so it serves equally for reading and writing the table.
    const int i = (p & ~0x18) | (p & 0x08) << 1 | (p & 0x10) >> 1;
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    // The table takes 256 x 4 = 1024 bytes, which is where the pixels start; with 512 x 512 pixels
    // that makes the 263168 bytes of kLoadingImageBytes.
    file[4 * p] = byte(palette[i].r);
    file[4 * p + 1] = byte(palette[i].g);
    file[4 * p + 2] = byte(palette[i].b);
    file[4 * p + 3] = 0x80;
  }
  // Row 511 is the screen's top; rows 0 to 63 stay black.
  for (int sy = 0; sy < kShown; ++sy)
    for (int x = 0; x < kSize; ++x)
      file[1024 + static_cast<std::size_t>(511 - sy) * kSize + x] = c.at(x, sy);
  return file;
}

// Stops at the first file that fails, leaving those already written in place and the failing path
// in error.
bool writeLoadingImages(const std::string& directory, std::string& error) {
  std::error_code ec;
  // The error_code form does not throw on a filesystem error. Its result is not examined, because
  // a missing directory makes the fopen below fail and is reported there.
  std::filesystem::create_directories(directory, ec);
  for (int n = 0; n < kLoadingImages; ++n) {
    // Picks one character by number: 0 gives '1', 9 gives 'A', 13 gives 'E'. The string has 14
    // characters, so kLoadingImages cannot grow without extending it.
    const std::string path = directory + "/LS0" + "123456789ABCDE"[n] + ".LS";
    const std::vector<uint8_t> image = loadingImage(n);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
      error = path + ": cannot be written";
      return false;
    }
  }
  return true;
}

}  // namespace scenebuild
