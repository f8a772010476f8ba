/*
 * Compares two pictures pixel by pixel and gives the outcome as numbers, as text or as a PNG. A
 * pixel's difference is that of its worst channel among red, green and blue; alpha takes no part.
 * Pictures of different sizes are never compared by pixel.
 */
#include "tools/testsupport/PictureCompare.h"

#include <algorithm>
#include <cstdlib>

#include "console/gs/Gs.h"
#include "console/gs/Screen.h"

namespace lumotest {

namespace {
// Channel 0, red, is the low byte: for 0xFF336699 the channels are 0x99, 0x66 and 0x33.
int channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }
}  // namespace

Rgb pixelAt(const gs::Picture& picture, int x, int y) {
  // Outside the picture the answer is black, the same as for a black pixel inside it.
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return {0, 0, 0};
  uint32_t p = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
  return {uint8_t(channel(p, 0)), uint8_t(channel(p, 1)), uint8_t(channel(p, 2))};
}

PictureDiff comparePictures(const gs::Picture& actual, const gs::Picture& expected, int tolerance) {
  PictureDiff d;
  if (actual.width != expected.width || actual.height != expected.height) {
    // `differing` stays 0 on this path, so a caller has to look at `sameSize` or `matches` as
    // well.
    d.sameSize = false;
    return d;
  }
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      std::size_t i = std::size_t(y) * std::size_t(actual.width) + std::size_t(x);
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(channel(actual.pixels[i], c) - channel(expected.pixels[i], c)));
      // Counts differences within the tolerance too, so `largest` can be above 0 while `differing`
      // is 0.
      d.largest = std::max(d.largest, worst);
      if (worst > tolerance) {
        if (d.differing == 0) {
          d.firstX = x;
          d.firstY = y;
        }
        ++d.differing;
      }
    }
  }
  return d;
}

std::string PictureDiff::describe(const gs::Picture& actual, const gs::Picture& expected) const {
  if (!sameSize)
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " against " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  if (differing == 0) return "no pixel differs beyond the tolerance";
  return std::to_string(differing) + " pixels differ by up to " + std::to_string(largest) + ", the first at (" +
         std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
}

bool writeDiffPng(const std::string& path, const gs::Picture& actual, const gs::Picture& expected, int tolerance,
                  std::string& error) {
  if (actual.width != expected.width || actual.height != expected.height) return gs::writePng(path, actual, error);
  gs::Picture out = expected;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(channel(actual.pixels[i], c) - channel(expected.pixels[i], c)));
    uint32_t e = expected.pixels[i];
    // A quarter of the expected brightness is 63 at most, so full magenta stands out even over
    // white.
    out.pixels[i] = worst > tolerance ? 0xFFFF00FFu
                                      : uint32_t(channel(e, 0) / 4) | uint32_t(channel(e, 1) / 4) << 8 |
                                            uint32_t(channel(e, 2) / 4) << 16 | 0xFF000000u;
  }
  return gs::writePng(path, out, error);
}

bool displayedPicture(gs::Picture& out) {
  gs::pollPrivilegedRegisters();
  return gs::readDisplay(gs::consoleGs(), out);
}

}  // namespace lumotest
