// Looks at rectangles of a PNG frame the game wrote, for checks that want
// to know that something was drawn there without a pixel-exact picture:
//
//   framecheck stats FRAME X Y W H [X Y W H ...]
//       one line a rectangle: "X Y W H colours N bright B dark D mean R G B
//       spread S", with N the distinct colours, B the share of pixels whose
//       every channel is at least 200 (white text, dial marks), D the share
//       at most 40 in every channel, and S the mean distance of a pixel's
//       brightness from the rectangle's mean brightness (0 for a flat fill).
//   framecheck crop FRAME X Y W H SCALE OUT
//       the rectangle enlarged SCALE times (1 to 8) into the PNG OUT.
//   framecheck diff FRAME OTHER [X Y W H]
//       "differing N box X Y W H": the pixels of two frames of one size that
//       differ by more than 8 in a channel (within the rectangle, when one
//       is given), and the rectangle around them ("box none" when none do).
//
// A rectangle reaching past the frame is cut to it; one wholly outside it
// is an error. Status 0, or 2 with a message naming the file and the fault.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "console/gs/Display.h"

namespace {

struct Rect {
  int x, y, w, h;
};

int usage() {
  std::fprintf(stderr,
               "usage: framecheck stats FRAME X Y W H [X Y W H ...]\n"
               "       framecheck crop FRAME X Y W H SCALE OUT\n"
               "       framecheck diff FRAME OTHER [X Y W H]\n");
  return 2;
}

bool number(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -100000 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

// The rectangle cut to the picture; false when nothing of it is left.
bool clip(const gs::Picture& p, Rect& r) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, p.width), y1 = std::min(r.y + r.h, p.height);
  if (x1 <= x0 || y1 <= y0) return false;
  r = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

int channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

void printStats(const gs::Picture& p, const Rect& r) {
  std::set<uint32_t> colours;
  long bright = 0, dark = 0;
  double sum[3] = {0, 0, 0};
  std::vector<double> luma;
  luma.reserve(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      const uint32_t px = p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                   static_cast<std::size_t>(x)] & 0xFFFFFFu;
      colours.insert(px);
      const int c[3] = {channel(px, 0), channel(px, 1), channel(px, 2)};
      if (c[0] >= 200 && c[1] >= 200 && c[2] >= 200) ++bright;
      if (c[0] <= 40 && c[1] <= 40 && c[2] <= 40) ++dark;
      for (int k = 0; k < 3; ++k) sum[k] += c[k];
      luma.push_back((c[0] + c[1] + c[2]) / 3.0);
    }
  const double n = static_cast<double>(luma.size());
  double mean = 0;
  for (double v : luma) mean += v;
  mean /= n;
  double spread = 0;
  for (double v : luma) spread += std::fabs(v - mean);
  spread /= n;
  std::printf("%d %d %d %d colours %zu bright %.4f dark %.4f mean %.0f %.0f %.0f spread %.1f\n", r.x, r.y, r.w,
              r.h, colours.size(), static_cast<double>(bright) / n, static_cast<double>(dark) / n, sum[0] / n,
              sum[1] / n, sum[2] / n, spread);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1], file = argv[2];
  if (command != "stats" && command != "crop" && command != "diff") return usage();
  gs::Picture picture;
  std::string error;
  if (!gs::readPng(file, picture, error)) {
    std::fprintf(stderr, "framecheck: %s\n", error.c_str());
    return 2;
  }
  auto rectAt = [&](int i, Rect& r) {
    if (!number(argv[i], r.x) || !number(argv[i + 1], r.y) || !number(argv[i + 2], r.w) ||
        !number(argv[i + 3], r.h) || r.w <= 0 || r.h <= 0) {
      std::fprintf(stderr, "framecheck: %s: '%s %s %s %s' is not a rectangle X Y W H\n", file.c_str(), argv[i],
                   argv[i + 1], argv[i + 2], argv[i + 3]);
      return false;
    }
    if (!clip(picture, r)) {
      std::fprintf(stderr, "framecheck: %s: the rectangle %s %s %s %s lies outside its %dx%d picture\n",
                   file.c_str(), argv[i], argv[i + 1], argv[i + 2], argv[i + 3], picture.width, picture.height);
      return false;
    }
    return true;
  };
  if (command == "diff") {
    if (argc != 4 && argc != 8) return usage();
    Rect within{0, 0, picture.width, picture.height};
    if (argc == 8 && !rectAt(4, within)) return 2;
    gs::Picture other;
    if (!gs::readPng(argv[3], other, error)) {
      std::fprintf(stderr, "framecheck: %s\n", error.c_str());
      return 2;
    }
    if (other.width != picture.width || other.height != picture.height) {
      std::fprintf(stderr, "framecheck: %s is %dx%d, %s %dx%d\n", file.c_str(), picture.width, picture.height,
                   argv[3], other.width, other.height);
      return 2;
    }
    long differing = 0;
    int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = within.y; y < within.y + within.h; ++y)
      for (int x = within.x; x < within.x + within.w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                              static_cast<std::size_t>(x);
        bool differs = false;
        for (int c = 0; c < 3; ++c)
          if (std::abs(channel(picture.pixels[i], c) - channel(other.pixels[i], c)) > 8) differs = true;
        if (!differs) continue;
        ++differing;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    if (differing == 0)
      std::printf("differing 0 box none\n");
    else
      std::printf("differing %ld box %d %d %d %d\n", differing, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return 0;
  }
  if (command == "stats") {
    if (argc < 7 || (argc - 3) % 4 != 0) return usage();
    for (int i = 3; i < argc; i += 4) {
      Rect r;
      if (!rectAt(i, r)) return 2;
      printStats(picture, r);
    }
    return 0;
  }
  if (argc != 9) return usage();
  Rect r;
  if (!rectAt(3, r)) return 2;
  int scale = 0;
  if (!number(argv[7], scale) || scale < 1 || scale > 8) {
    std::fprintf(stderr, "framecheck: the scale '%s' is not 1 to 8\n", argv[7]);
    return 2;
  }
  gs::Picture out;
  out.width = r.w * scale;
  out.height = r.h * scale;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] =
          picture.pixels[static_cast<std::size_t>(r.y + y / scale) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(r.x + x / scale)];
  if (!gs::writePng(argv[8], out, error)) {
    std::fprintf(stderr, "framecheck: %s\n", error.c_str());
    return 2;
  }
  return 0;
}
