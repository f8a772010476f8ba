// The builder's raw-mesh scene as the viewer draws it: without a reflection
// the base pass is flat in the material's colour; with one it is lit and
// leaves its alpha in the frame buffer (thirds of 1, 0.5 and 0 from left to
// right), the stripe pass draws over it without touching that alpha, and the
// reflection pass then covers each third as far as that alpha says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/scenebuild/RawMeshScene.h"
#include "tools/sceneview/SceneView.h"
#include "tools/sceneview/tests/ViewerRun.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// The panel's box on the screen: where the centre row and column stop being
// the black of the clear.
struct Panel {
  const gs::Picture& picture;
  int left = 0, right = 0, top = 0, bottom = 0;
  explicit Panel(const gs::Picture& p) : picture(p) {
    const int cx = p.width / 2, cy = p.height / 2;
    auto lit = [&](int x, int y) { return !(lumotest::pixelAt(p, x, y) == lumotest::Rgb{0, 0, 0}); };
    left = right = cx;
    top = bottom = cy;
    while (left > 0 && lit(left - 1, cy)) --left;
    while (right < p.width - 1 && lit(right + 1, cy)) ++right;
    while (top > 0 && lit(cx, top - 1)) --top;
    while (bottom < p.height - 1 && lit(cx, bottom + 1)) ++bottom;
  }
  // The middle of a cell of the panel's three columns and three rows.
  lumotest::Rgb cell(int column, int row) const {
    const int x = left + (2 * column + 1) * (right - left) / 6, y = top + (2 * row + 1) * (bottom - top) / 6;
    return lumotest::pixelAt(picture, x, y);
  }
};

lumotest::Rgb rgbOf(uint32_t abgr) {
  return {uint8_t(abgr & 0xFF), uint8_t((abgr >> 8) & 0xFF), uint8_t((abgr >> 16) & 0xFF)};
}
lumotest::Rgb halfway(const lumotest::Rgb& a, const lumotest::Rgb& b) {
  return {uint8_t((a.r + b.r) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.b + b.b) / 2)};
}

void expectNear(const lumotest::Rgb& got, const lumotest::Rgb& want, int tolerance, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST(RawMeshScene, TheReflectionCoversThePanelAsFarAsTheBasePassAlphaSays) {
  gs::Picture plain = viewertest::picture({"--scene", "rawmesh"}, "raw-plain");
  gs::Picture shiny = viewertest::picture({"--scene", "rawmesh", "--reflection", "sky"}, "raw-reflection");
  ASSERT_GT(plain.width, 0);
  ASSERT_GT(shiny.width, 0);
  const Panel before(plain), after(shiny);
  ASSERT_GT(after.right - after.left, 100) << "the panel fills the middle of the screen";
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);

  const lumotest::Rgb sky = rgbOf(scenebuild::kRawSkyColour);
  for (int row : {0, 2}) {
    const std::string at = "row " + std::to_string(row);
    // Without a reflection: the base unlit in the material's diffuse 0.5
    // times the texture everywhere, no sky.
    for (int column = 0; column < 3; ++column)
      expectNear(before.cell(column, row), rgbOf(scenebuild::kRawBaseColour / 2 & 0x7F7F7F), 1,
                 at + " column " + std::to_string(column));
    // Alpha 1: the reflection alone; alpha 0: the base alone, still grey;
    // alpha 0.5: half of each.
    const lumotest::Rgb full = after.cell(0, row), half = after.cell(1, row), none = after.cell(2, row);
    expectNear(full, sky, 2, at + ": alpha 1");
    EXPECT_EQ(none.r, none.g) << at << ": alpha 0";
    EXPECT_EQ(none.g, none.b) << at << ": alpha 0";
    expectNear(half, halfway(full, none), 3, at + ": alpha 0.5");
  }
  // The stripe pass: green over the base, the reflection over it by the
  // base's alpha all the same.
  const lumotest::Rgb stripe = after.cell(2, 1);
  EXPECT_GT(stripe.g, stripe.r + 40);
  EXPECT_GT(stripe.g, stripe.b + 40);
  expectNear(after.cell(0, 1), sky, 2, "the stripe under a full reflection");
  const lumotest::Rgb plainStripe = before.cell(0, 1);
  EXPECT_GT(plainStripe.g, plainStripe.r + 40) << "the stripe without a reflection";
}

TEST(RawMeshScene, AReflectionTextureThatIsNotLoadedIsReported) {
  sceneview::Options options;
  std::string error;
  ASSERT_TRUE(sceneview::parseOptions({"--scene", "rawmesh", "--reflection", "nosuch"}, options, error)) << error;
  BaseDescriptor::clearAll(true);
  ee::ConsoleCapture capture;
  EXPECT_EQ(sceneview::run(options), 1);
  EXPECT_NE(capture.err().find("sceneview: --reflection: no texture 'nosuch' in the loaded files"), std::string::npos)
      << capture.err();
  frameGlobals = FrameGlobals();
}

}  // namespace
