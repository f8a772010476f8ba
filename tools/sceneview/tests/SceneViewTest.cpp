// The scene viewer on the content builder's two-viewport scene: red on the
// left and blue on the right in every standard and frame mode; picture
// comparison with a tolerance and its diff picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/ee/Console.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"
#include "tools/sceneview/tests/ViewerRun.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using viewertest::temp;

int view(const std::vector<std::string>& args, std::string* err = nullptr) {
  sceneview::Options options;
  std::string error;
  EXPECT_TRUE(sceneview::parseOptions(args, options, error)) << error;
  ee::ConsoleCapture capture;
  int status = sceneview::run(options);
  if (err) *err = capture.err();
  frameGlobals = FrameGlobals();
  return status;
}

TEST(SceneView, TwoViewportsInEveryLayout) {
  const struct {
    std::vector<std::string> mode;
    int height;  // of the picture
    int lastX;   // a column of the right half near its end
  } cases[] = {
      {{}, 448, 630}, {{"--half"}, 448, 630}, {{"--pal"}, 512, 630}, {{"--pal", "--half"}, 512, 630}};
  for (const auto& c : cases) {
    std::string out = temp("twoviewports.png");
    std::vector<std::string> args = {"--scene", "twoviewports", "--output", out};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    SCOPED_TRACE(args.size() > 4 ? args[4] + (args.size() > 5 ? " " + args[5] : "") : "NTSC full height");
    ASSERT_EQ(view(args), 0);
    gs::Picture picture;
    std::string error;
    ASSERT_TRUE(gs::readPng(out, picture, error)) << error;
    EXPECT_EQ(picture.height, c.height);
    EXPECT_GE(picture.width, 640);
    EXPECT_EQ(lumotest::pixelAt(picture, 10, 10), (lumotest::Rgb{255, 0, 0}));
    EXPECT_EQ(lumotest::pixelAt(picture, c.lastX, 10), (lumotest::Rgb{0, 0, 255}));
    EXPECT_EQ(lumotest::pixelAt(picture, 10, c.height - 10), (lumotest::Rgb{255, 0, 0}));
    EXPECT_EQ(lumotest::pixelAt(picture, 330, c.height / 2), (lumotest::Rgb{0, 0, 255}));
    std::remove(out.c_str());
  }
}

// A frame's picture is its own drawing: the first frame already shows the
// scene, in the output and as the first frame written.
TEST(SceneView, TheFirstFrameShowsTheScene) {
  const std::string prefix = temp("first"), first = prefix + "-0001.png";
  std::string err;
  EXPECT_EQ(view({"--scene", "twoviewports", "--frames", "1", "--pixel", "10,10,255,0,0", "--frame-output", prefix},
                 &err),
            0)
      << err;
  gs::Picture written;
  std::string error;
  ASSERT_TRUE(gs::readPng(first, written, error)) << error;
  EXPECT_EQ(lumotest::pixelAt(written, 630, 10), (lumotest::Rgb{0, 0, 255}));
  std::remove(first.c_str());
}

TEST(SceneView, ExpectComparesWithATolerance) {
  std::string stored = temp("stored.png"), out = temp("again.png");
  ASSERT_EQ(view({"--scene", "twoviewports", "--output", stored}), 0);
  gs::Picture picture;
  std::string error;
  ASSERT_TRUE(gs::readPng(stored, picture, error)) << error;
  picture.pixels[20 * picture.width + 20] -= 3;  // red 252
  ASSERT_TRUE(gs::writePng(stored, picture, error)) << error;

  std::string err;
  EXPECT_EQ(view({"--scene", "twoviewports", "--expect", stored, "--tolerance", "3"}), 0);
  EXPECT_EQ(view({"--scene", "twoviewports", "--expect", stored, "--tolerance", "2", "--output", out}, &err), 1);
  EXPECT_NE(err.find("1 pixels differ by up to 3, the first at (20, 20)"), std::string::npos) << err;
  gs::Picture diff;
  ASSERT_TRUE(gs::readPng(out + ".diff.png", diff, error)) << error;
  EXPECT_EQ(lumotest::pixelAt(diff, 20, 20), (lumotest::Rgb{255, 0, 255}));
  EXPECT_EQ(lumotest::pixelAt(diff, 21, 20), (lumotest::Rgb{63, 0, 0}));
  for (const std::string& f : {stored, out, out + ".diff.png"}) std::remove(f.c_str());
}

TEST(SceneView, PixelChecksAndBadInputAreReported) {
  std::string err;
  EXPECT_EQ(view({"--scene", "twoviewports", "--pixel", "10,10,0,0,255"}, &err), 1);
  EXPECT_NE(err.find("pixel (10, 10) is (255, 0, 0), not (0, 0, 255)"), std::string::npos) << err;
  EXPECT_EQ(view({"--scene", "nosuch"}, &err), 1);
  EXPECT_NE(err.find("no scene 'nosuch'"), std::string::npos) << err;
  EXPECT_EQ(view({"--scene", "twoviewports", "--camera", "missing"}, &err), 1);
  EXPECT_NE(err.find("no camera 'missing'"), std::string::npos) << err;
  EXPECT_EQ(view({"--scene", "twoviewports", temp("does-not-exist.qz")}, &err), 1);
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
  EXPECT_EQ(view({"--scene", "twoviewports", ::testing::TempDir()}, &err), 1);
  EXPECT_NE(err.find("cannot open '" + ::testing::TempDir() + "': is a directory"), std::string::npos) << err;
  // A pixel outside the picture is not taken as black.
  for (const char* outside : {"1000,10,0,0,0", "10,448,0,0,0"}) {
    EXPECT_EQ(view({"--scene", "twoviewports", "--pixel", outside}, &err), 1) << outside;
    EXPECT_NE(err.find("--pixel " + std::string(outside) + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(" x 448 picture"), std::string::npos) << err;
  }

  const struct {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--view", "0,0,1"}, "four fractions and three colour components"},
      {{"--view", "0,0,1e39,1e39,0,0,0"}, "fractions of the screen, from 0 to 1"},
      {{"--view", "0,nan,1,1,0,0,0"}, "fractions of the screen, from 0 to 1"},
      {{"--view", "-0.5,0,1,1,0,0,0"}, "fractions of the screen, from 0 to 1"},
      {{"--frames", "x"}, "is not a count of frames"},
      {{"--frames", "0"}, "needs --window"},
      {{"--tolerance", "300"}, "from 0 to 255"},
      {{"--pixel", "1,2"}, "X,Y,R,G,B"},
      {{"--pixel", "-1,2,0,0,0"}, "a column and a row from 0"},
      {{"--pixel", "1e39,2,0,0,0"}, "a column and a row from 0"},
      {{"--pixel", "1.5,2,0,0,0"}, "a column and a row from 0"},
      {{"--pixel", "1,2,0,256,0"}, "channels from 0 to 255"},
      {{"--place", "car,1,2"}, "PATTERN,X,Y,Z"},
      {{"--place", "car"}, "PATTERN,X,Y,Z"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--output"}, "--output needs a value"},
      {{"--strip", "out.png,3"}, "OUT.png,COUNT,EVERY"},
      {{"--strip", "out.png,0,10"}, "a count of 1 to 64 pictures"},
      {{"--strip", "out.png,2,x"}, "an interval of 1 to 100000 frames"},
      {{"--strip", "out.png,2,cut"}, "an interval of 1 to 100000 frames, or cuts"},
      {{"--strip", "out.png,2,cuts"}, "it needs --director"},
      {{"--director"}, "--director films test car 0: it needs --test-cars"},
  };
  for (const auto& b : bad) {
    sceneview::Options options;
    std::string error;
    EXPECT_FALSE(sceneview::parseOptions(b.args, options, error));
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

// Each run's render state takes the transparent lists that the first run
// made, so one process runs the viewer again and again without running out
// of memory.
TEST(SceneView, RunsOneAfterAnotherInOneProcess) {
  for (int run = 0; run < 30; ++run) ASSERT_EQ(view({"--scene", "lod", "--frames", "1"}), 0) << "run " << run;
}

// The scene host's frame step (physics, particles, cameras) runs after the
// frame counter advanced, so what it stamps or touches carries the frame it
// belongs to: the physics stamp of the last frame is that frame's counter.
TEST(SceneView, TheHostsFrameStepRunsInTheFrameItSteps) {
  sceneview::Options options;
  std::string error;
  ASSERT_TRUE(sceneview::parseOptions({"--scene", "streetcircuit", "--world", "--frames", "3"}, options, error))
      << error;
  int status = 0;
  {
    ee::ConsoleCapture quiet;
    status = sceneview::run(options);
  }
  const FrameGlobals after = frameGlobals;
  frameGlobals = FrameGlobals();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(after.lightContext, after.frameCounter);
}

}  // namespace
