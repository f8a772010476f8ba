// Pictures compared with a tolerance, and a PNG that shows where they differ.
//
//   gs::Picture shown;
//   lumotest::displayedPicture(shown);
//   lumotest::PictureDiff d = lumotest::comparePictures(shown, expected, 2);
//   if (!d.matches()) lumotest::writeDiffPng("diff.png", shown, expected, 2, error);
#pragma once

#include <cstdint>
#include <string>

#include "console/gs/Display.h"

namespace lumotest {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct PictureDiff {
  bool sameSize = true;
  // Pixels with a channel further than the tolerance from the expected one.
  long differing = 0;
  // The largest channel difference of any pixel.
  int largest = 0;
  // The first differing pixel, row by row; -1 when none.
  int firstX = -1, firstY = -1;
  bool matches() const { return sameSize && differing == 0; }
  // "size 640x448 against 640x224" or "12 pixels differ by up to 40, the first at (3, 5)".
  std::string describe(const gs::Picture& actual, const gs::Picture& expected) const;
};

// The pixel at (x, y), origin at the top left.
Rgb pixelAt(const gs::Picture& picture, int x, int y);

PictureDiff comparePictures(const gs::Picture& actual, const gs::Picture& expected, int tolerance);

// The expected picture darkened, with the pixels that differ beyond the
// tolerance in full magenta; for pictures of different sizes, the actual one
// alone.
bool writeDiffPng(const std::string& path, const gs::Picture& actual, const gs::Picture& expected, int tolerance,
                  std::string& error);

// What the console's display shows now, after the guest's stores to the
// privileged registers; false when no circuit is on.
bool displayedPicture(gs::Picture& out);

}  // namespace lumotest
