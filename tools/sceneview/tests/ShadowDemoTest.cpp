// The builder's shadows scene in the viewer: the car's blob shadow darkens
// the road round its wheels, its projected shadow falls away from the sun,
// its headlight lights the dusky road along its lane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// Where the car stands on the screen (640 x 448).
constexpr int kCarX = 195, kCarY = 215;

class ShadowDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testdir::make("shadows");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  gs::Picture picture(const std::string& args) {
    const std::string out = dir + "/out.png";
    const std::string command = std::string(SCENEVIEW) + " --scene shadows --frames 2 --output " + out + " " + args +
                                " > " + dir + "/log.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    gs::Picture p;
    std::string error;
    if (!gs::readPng(out, p, error)) ADD_FAILURE() << error;
    return p;
  }
  // Pixels at least 24 darker in every channel than in the plain picture:
  // how many, and how many of them right of the car's centre.
  static std::pair<int, int> darkened(const gs::Picture& plain, const gs::Picture& shaded) {
    int all = 0, right = 0;
    for (int y = 0; y < plain.height; ++y)
      for (int x = 0; x < plain.width; ++x) {
        const lumotest::Rgb a = lumotest::pixelAt(plain, x, y), b = lumotest::pixelAt(shaded, x, y);
        if (b.r + 24 > a.r || b.g + 24 > a.g || b.b + 24 > a.b) continue;
        ++all;
        right += x > kCarX;
        EXPECT_LT(std::abs(y - kCarY), 110) << x << "," << y;
      }
    return {all, right};
  }
  // Pixels at least 20 brighter in every channel than in the plain picture.
  static int brightened(const gs::Picture& plain, const gs::Picture& lit) {
    int n = 0;
    for (int y = 0; y < plain.height; ++y)
      for (int x = 0; x < plain.width; ++x) {
        const lumotest::Rgb a = lumotest::pixelAt(plain, x, y), b = lumotest::pixelAt(lit, x, y);
        n += b.r >= a.r + 20 && b.g >= a.g + 20 && b.b >= a.b + 20;
      }
    return n;
  }
  std::string dir;
};

TEST_F(ShadowDemoTest, TheBlobLiesUnderTheCarAndTheProjectedShadowFallsAwayFromTheSun) {
  const gs::Picture plain = picture("--view-pass");
  ASSERT_GT(plain.width, 0);
  const gs::Picture withBlob = picture("--shadows blob");
  const auto [blob, blobRight] = darkened(plain, withBlob);
  EXPECT_GT(blob, 300);
  // The headlight brings the dusky road along the car's lane up to its
  // texture's own brightness.
  EXPECT_GT(brightened(plain, withBlob), 5000);
  const auto [projected, projectedRight] = darkened(plain, picture("--shadows projected"));
  EXPECT_GT(projected, 2500);
  // The sun stands behind the car's left: the shadow reaches out to the right.
  EXPECT_GT(projectedRight, projected * 2 / 3);
}

TEST_F(ShadowDemoTest, AnUnknownModeIsRefusedWithAMessage) {
  const std::string command = std::string(SCENEVIEW) + " --scene shadows --shadows soft > " + dir + "/log.txt 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
