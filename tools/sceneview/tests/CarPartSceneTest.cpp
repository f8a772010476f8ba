// The builder's car-part scene as the viewer draws it: the sign's yellow
// bands over its checkerboard, the sphere's base showing where its alpha is 0
// and the reflection of a red sky where it is full, and the square's second pass
// repeating twice across through the texture matrix of uScale 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"
#include "tools/sceneview/tests/ViewerRun.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

gs::Picture carParts() { return viewertest::picture({"--scene", "carparts"}, "carparts"); }

bool black(const lumotest::Rgb& c) { return c.r + c.g + c.b == 0; }

// The first and last lit columns of a row between two columns.
std::pair<int, int> span(const gs::Picture& p, int y, int from, int to) {
  int left = from, right = to;
  while (left < to && black(lumotest::pixelAt(p, left, y))) ++left;
  while (right > left && black(lumotest::pixelAt(p, right, y))) --right;
  return {left, right};
}

TEST(CarPartScene, TheSignTheReflectionAndTheScaledPassShow) {
  gs::Picture p = carParts();
  ASSERT_GT(p.width, 0);
  const int cy = p.height / 2;

  // The sign, left: rows a quarter of its height apart alternate between
  // the bands and the checkerboard.
  const auto [signLeft, signRight] = span(p, cy + 2, 0, p.width / 2 - p.width / 8);
  ASSERT_GT(signRight - signLeft, 50);
  int top = 0;
  while (top < cy && black(lumotest::pixelAt(p, (signLeft + signRight) / 2, top))) ++top;
  const int side = signRight - signLeft, x = signLeft + side / 8;
  const lumotest::Rgb band = lumotest::pixelAt(p, x, top + side / 8), under = lumotest::pixelAt(p, x, top + 3 * side / 8);
  EXPECT_GT(band.r, 200);
  EXPECT_GT(band.g, 200);
  EXPECT_LT(band.b, 30) << "the second texture's yellow band covers the first";
  EXPECT_FALSE(band.r == under.r && band.g == under.g && band.b == under.b) << "the checkerboard between the bands";

  // The sphere, middle: the base's left half (alpha 0) blue, its right half
  // (alpha full) the reflection. Where the sphere faces the camera the view
  // reflects straight back (r.y = 0, t = 0.5): the sky's row 32, red 160; up
  // the sphere the reflection looks higher, into the brighter rows.
  const lumotest::Rgb left = lumotest::pixelAt(p, p.width / 2 - 30, cy), right = lumotest::pixelAt(p, p.width / 2 + 30, cy);
  EXPECT_EQ(left, (lumotest::Rgb{0, 0, 224}));
  EXPECT_NEAR(right.r, 96 + 2 * 32, 8);
  EXPECT_EQ(right.g + right.b, 0);
  const int radius = (signRight - signLeft) / 2;
  const lumotest::Rgb up = lumotest::pixelAt(p, p.width / 2 + 20, cy - radius * 2 / 3),
                      down = lumotest::pixelAt(p, p.width / 2 + 20, cy + radius * 2 / 3);
  EXPECT_GT(int(up.r), int(right.r) + 20);
  EXPECT_LT(int(down.r), int(right.r) - 20);

  // The square, right: the stripes' gradient (green to blue) runs across it
  // twice; s' = 2s - 0.5 wraps to 0 at s = 0.25 and 0.75, where green starts again.
  const auto [waterLeft, waterRight] = span(p, cy, p.width / 2 + p.width / 8, p.width - 1);
  ASSERT_GT(waterRight - waterLeft, 50);
  std::vector<int> wraps;
  for (int x = waterLeft + 2; x < waterRight - 2; ++x)
    if (int(lumotest::pixelAt(p, x + 2, cy).g) - int(lumotest::pixelAt(p, x, cy).g) > 150) {
      wraps.push_back(x + 1);
      x += 4;
    }
  ASSERT_EQ(wraps.size(), 2u);
  const float width = float(waterRight - waterLeft);
  EXPECT_NEAR(float(wraps[0] - waterLeft) / width, 0.25f, 0.03f);
  EXPECT_NEAR(float(wraps[1] - waterLeft) / width, 0.75f, 0.03f);
}

}  // namespace
