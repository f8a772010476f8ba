// The animated scenes in the viewer through the view pass: the interpolators
// move the barrier's arm and the door, scroll the sign and wave the flag from
// frame to frame over the drawn track, and the strip shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/tests/TestPictures.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"

namespace {

struct Region {
  const char* what;
  int x0, y0, x1, y1;
};

// How many pixels of the region differ between two panels of the strip.
int differing(const gs::Picture& strip, int panelWidth, int a, int b, const Region& r) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      n += strip.pixels[static_cast<std::size_t>(y) * strip.width + a * panelWidth + x] !=
           strip.pixels[static_cast<std::size_t>(y) * strip.width + b * panelWidth + x];
  return n;
}

// How many pixels of the region in the first panel satisfy `test` (0xAABBGGRR).
template <class Test>
int counted(const gs::Picture& strip, const Region& r, Test test) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += test(strip.pixels[static_cast<std::size_t>(y) * strip.width + x]) ? 1 : 0;
  return n;
}

TEST(AnimationStrip, TheKeyedMotionShowsFromPanelToPanelOverTheTrack) {
  // Regions of a half-size panel (320 x 224).
  struct Case {
    const char* scene;
    int every;
    Region moving[2];
  } const cases[] = {
      // One picture a second: the arm rises for 2 s, the door opens for 3 s.
      {"animated", 30, {{"the barrier's arm", 90, 0, 200, 140}, {"the door in its inset view", 205, 5, 305, 80}}},
      // Six a second: the sign scrolls a twelfth of a tile, the flag a seventh of its wave.
      {"signflag", 10, {{"the scrolling sign", 110, 80, 210, 100}, {"the waving flag", 20, 40, 80, 95}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string out = testpictures::path(std::string(c.scene) + "-strip.png");
    sceneview::Options options;
    std::string error;
    ASSERT_TRUE(sceneview::parseOptions(
        {"--scene", c.scene, "--view-pass", "--strip", out + ",3," + std::to_string(c.every)}, options, error))
        << error;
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
    for (const Region& r : c.moving) {
      EXPECT_GT(differing(strip, panel, 0, 1, r), 200) << r.what;
      EXPECT_GT(differing(strip, panel, 1, 2, r), 200) << r.what;
    }
    // The road and its kerbs fill the bottom, not the clear colour.
    const Region road{"the road", 60, 180, 260, 224};
    EXPECT_EQ(counted(strip, road, [](uint32_t p) { return (p & 0xFFFFFFu) == 0x8C7359u; }), 0);
    EXPECT_GT(counted(strip, road, [](uint32_t p) {
                const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                return r > 40 && r < 140 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
              }),
              4000)
        << "grey asphalt";
  }
}

TEST(AnimationStrip, TheSignShowsItsChevronTexture) {
  const std::string out = testpictures::path("chevrons.png");
  sceneview::Options options;
  std::string error;
  ASSERT_TRUE(sceneview::parseOptions({"--scene", "signflag", "--view-pass", "--frames", "3", "--output", out},
                                      options, error))
      << error;
  {
    ee::ConsoleCapture quiet;
    ASSERT_EQ(sceneview::run(options), 0);
  }
  frameGlobals = FrameGlobals();
  gs::Picture shown;
  ASSERT_TRUE(gs::readPng(out, shown, error)) << error;
  const Region sign{"the sign", 230, 168, 410, 194};
  auto yellow = [](uint32_t p) { return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100; };
  auto dark = [](uint32_t p) { return (p & 0xFF) < 50 && ((p >> 8) & 0xFF) < 50 && ((p >> 16) & 0xFF) < 50; };
  const int area = (sign.x1 - sign.x0) * (sign.y1 - sign.y0);
  EXPECT_GT(counted(shown, sign, yellow), area / 5);
  EXPECT_GT(counted(shown, sign, dark), area / 3);
}

}  // namespace
