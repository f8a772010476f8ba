// The builder's ground scene in the viewer: a two-pass decal shows its disc
// only where it is projected, the coplanar square wins the depth test against
// the ground it lies on, the colour-flash square shows the flat colour, the
// fade mesh at 15.5 m blends at 50 %, and the fade quad shows only after the
// camera has lingered near it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// Screen positions of the scene's pieces (640 x 448, 27.7 pixels a metre on
// the ground seen from 20 m).
constexpr int kDecalX = 181, kDecalY = 85;
constexpr int kCoplanarX = 459, kCoplanarY = 85;
constexpr int kFlashX = 178, kFlashY = 366;
constexpr int kFaderX = 474, kFaderY = 378;
constexpr int kCentreX = 320, kCentreY = 224;

// Each picture is a run of the viewer of its own, as a player starts it: runs
// in one process share state that a fresh start does not have.
class GroundSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testdir::make("ground");
    const char* script = scenebuild::sceneScript("ground");
    ASSERT_NE(script, nullptr);
    std::ofstream(dir + "/ground.cfg") << script;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // One run of the ground scene with these extra arguments.
  gs::Picture picture(const std::string& args) {
    std::string out = dir + "/out.png";
    std::string command = std::string(SCENEVIEW) + " --host-data=" + dir + " --scene ground --output " + out + " " +
                          args + " > " + dir + "/log.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    gs::Picture p;
    std::string error;
    if (!gs::readPng(out, p, error)) ADD_FAILURE() << error;
    return p;
  }
  struct Want {
    int r, g, b;
  };
  static Want of(const lumotest::Rgb& c) { return {c.r, c.g, c.b}; }
  static void expectNear(const lumotest::Rgb& got, Want want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
  }

  std::string dir;
};
TEST_F(GroundSceneTest, APassZeroTwoPassDecalShowsItsDiscOnlyWhereItIsProjected) {
  gs::Picture plain = picture("");
  gs::Picture marked = picture("--decal mark,ground,0,2,-5,-5,4");
  ASSERT_EQ(plain.width, marked.width);
  ASSERT_GT(plain.width, 0);
  // Inside the disc the ground shows at full brightness, twice its own.
  lumotest::Rgb under = lumotest::pixelAt(plain, kDecalX, kDecalY);
  lumotest::Rgb over = lumotest::pixelAt(marked, kDecalX, kDecalY);
  expectNear(over, {2 * under.r, 2 * under.g, 2 * under.b}, 3, "the disc's centre");
  // Everything outside the projected square is unchanged; inside, only
  // pixels that grew brighter changed.
  int changed = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      lumotest::Rgb a = lumotest::pixelAt(plain, x, y), b = lumotest::pixelAt(marked, x, y);
      if (a == b) continue;
      ++changed;
      ASSERT_LT(std::abs(x - kDecalX), 60) << x << "," << y;
      ASSERT_LT(std::abs(y - kDecalY), 60) << x << "," << y;
      ASSERT_GE(b.g, a.g) << x << "," << y;
    }
  // The disc of radius 1.75 m: about 7,400 pixels.
  EXPECT_GT(changed, 6000);
  EXPECT_LT(changed, 9000);
}

TEST_F(GroundSceneTest, TheCoplanarFlashAndFadeMeshesShowOverTheGround) {
  gs::Picture all = picture("");
  gs::Picture ground = picture("--place ground,0,0,0");
  expectNear(lumotest::pixelAt(all, kCoplanarX, kCoplanarY), {255, 0, 0}, 2, "the coplanar square");
  expectNear(lumotest::pixelAt(all, kFlashX, kFlashY), {128, 128, 128}, 2, "the flash square's flat colour");
  // The share of white over the ground below: 50 % within 2.
  lumotest::Rgb below = lumotest::pixelAt(ground, kFaderX, kFaderY);
  lumotest::Rgb over = lumotest::pixelAt(all, kFaderX, kFaderY);
  for (auto [channel, under] : {std::pair{over.r, below.r}, {over.g, below.g}, {over.b, below.b}})
    EXPECT_NEAR(double(channel - under) / double(255 - under), 0.5, 0.02) << "the fade mesh at 15.5 m";
}

TEST_F(GroundSceneTest, TheFadeQuadShowsOnlyAfterTheCameraLingeredNearIt) {
  gs::Picture ground = picture("--place ground,0,0,0");
  gs::Picture early = picture("--script ground.cfg --frames 10");
  gs::Picture late = picture("--script ground.cfg --frames 60");
  expectNear(lumotest::pixelAt(early, kCentreX, kCentreY), of(lumotest::pixelAt(ground, kCentreX, kCentreY)), 0,
             "before half a second");
  expectNear(lumotest::pixelAt(late, kCentreX, kCentreY), {255, 255, 255}, 2, "after a second");
}

}  // namespace
