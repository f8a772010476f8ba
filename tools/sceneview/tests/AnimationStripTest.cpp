// The animated scene in the viewer: the interpolators move the barrier's arm
// and the door from frame to frame, and the strip shows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/ee/Console.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"

namespace {

// How many pixels of one panel of the strip differ from another's.
int differing(const gs::Picture& strip, int panelWidth, int a, int b) {
  int n = 0;
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < panelWidth; ++x)
      n += strip.pixels[static_cast<std::size_t>(y) * strip.width + a * panelWidth + x] !=
           strip.pixels[static_cast<std::size_t>(y) * strip.width + b * panelWidth + x];
  return n;
}

TEST(AnimationStrip, TheKeyedMotionShowsFromPanelToPanel) {
  const std::string out = ::testing::TempDir() + std::to_string(getpid()) + "-animated-strip.png";
  sceneview::Options options;
  std::string error;
  // One picture a second: the arm rises for 2 s, the door opens for 3 s.
  ASSERT_TRUE(sceneview::parseOptions({"--scene", "animated", "--strip", out + ",3,30"}, options, error)) << error;
  int status;
  {
    ee::ConsoleCapture quiet;
    status = sceneview::run(options);
  }
  frameGlobals = FrameGlobals();
  ASSERT_EQ(status, 0);
  gs::Picture strip;
  ASSERT_TRUE(gs::readPng(out, strip, error)) << error;
  const int panel = strip.width / 3;
  EXPECT_EQ(strip.width, 3 * 320);
  EXPECT_EQ(strip.height, 224);
  EXPECT_GT(differing(strip, panel, 0, 1), 200) << "the arm and the door move in the first second";
  EXPECT_GT(differing(strip, panel, 1, 2), 200);
  std::remove(out.c_str());
}

}  // namespace
