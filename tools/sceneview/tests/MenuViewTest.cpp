// The viewer's pause menu driven end to end: a scripted input file presses
// the pad's buttons, the game's controls script maps them to the menu
// functions, and each frame's lines are what the menus write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/input/PSXPad.h"
#include "lib/input/UI.h"
#include "lib/input/tests/PadFixture.h"
#include "tools/sceneview/MenuView.h"
#include "tools/sceneview/SceneView.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

class MenuViewTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    ee::setLaunchOption("data", CONTROLS_DIR);
  }
  // The lines the menu writes in each frame up to the script's frame n.
  std::string runTo(sceneview::MenuView& view, uint64_t n) {
    std::string text;
    while (gs::vblankCount() < origin_ + n) {
      gs::waitVblank();
      // The viewer's loop polls the controllers before the frame.
      UI::updateAll();
      std::ostringstream display;
      view.frame(display);
      text = display.str();
    }
    return text;
  }
};

const std::string kRoot = "\x04PAUSED\n\x01";
const std::string kViewer = "\x04VIEWER OPTIONS\n\x01";

TEST_F(MenuViewTest, PadPressesWalkTheTreeThroughTheControlsScript) {
  script(
      "30 0 press down\n"
      "32 0 release down\n"
      "40 0 press cross\n"  // opens Viewer Options
      "42 0 release cross\n"
      "50 0 press cross\n"  // flips the frame rate
      "52 0 release cross\n"
      "60 0 axis ly 1\n"  // the stick moves down too
      "62 0 axis ly 0\n"
      "70 0 press triangle\n"  // back to the root
      "72 0 release triangle\n"
      "80 0 press triangle\n"  // leaves the root
      "82 0 release triangle\n");
  sceneview::MenuView view;
  std::string error;
  ASSERT_TRUE(view.start("controls.drv", error)) << error;
  PSXPad pad(0, 0);
  pad.connect(0);
  view.setPad(&pad);
  const struct {
    uint64_t frame;
    std::string text;
  } frames[] = {
      {25, kRoot + "\x02Resume\x01\nViewer Options...\nControls...\n\x03Restart race\x01\n"},
      {35, kRoot + "Resume\n\x02Viewer Options...\x01\nControls...\n\x03Restart race\x01\n"},
      {45, kViewer + "\x02" "Frame rate: off\x01\nWireframe: off\n\x03" "Free camera\x01\n"},
      {55, kViewer + "\x02" "Frame rate: on\x01\nWireframe: off\n\x03" "Free camera\x01\n"},
      {65, kViewer + "Frame rate: on\n\x02Wireframe: off\x01\n\x03" "Free camera\x01\n"},
      {75, kRoot + "Resume\n\x02Viewer Options...\x01\nControls...\n\x03Restart race\x01\n"},
      {85, ""},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(f.frame));
    EXPECT_EQ(runTo(view, f.frame), f.text);
  }
  EXPECT_TRUE(view.closed());
}

TEST_F(MenuViewTest, ABrokenControlsScriptIsReported) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    const char* fault;
  } cases[] = {
      {"missing.drv", nullptr, "cannot open the controls script 'missing.drv'"},
      {"bad.drv", "mapControl(UI_PSXPADMAP, ;\n", "bad.drv: 1 script error(s)"},
  };
  ee::setLaunchOption("data", tree.root() + "/data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) tree.write(std::string("data/") + c.name, c.text);
    sceneview::MenuView view;
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view.start(c.name, error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.fault);
  }
}

// Where a colour of the menu shows in a picture, among the pixels that differ
// from the picture without the menu: the mean row of its pixels, or -1 when
// there are none.
struct Rows {
  int header = -1;     // orange
  int highlight = -1;  // yellow
};

Rows menuRows(const gs::Picture& picture, const gs::Picture& withoutMenu) {
  long sum[2] = {}, count[2] = {};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      lumotest::Rgb c = lumotest::pixelAt(picture, x, y);
      if (c == lumotest::pixelAt(withoutMenu, x, y)) continue;
      bool warm = c.r > 200 && c.b < 90;
      int kind = !warm ? -1 : c.g > 190 ? 1 : c.g > 110 && c.g < 160 ? 0 : -1;
      if (kind < 0) continue;
      sum[kind] += y;
      ++count[kind];
    }
  Rows rows;
  if (count[0] > 50) rows.header = int(sum[0] / count[0]);
  if (count[1] > 50) rows.highlight = int(sum[1] / count[1]);
  return rows;
}

TEST_F(MenuViewTest, TheSceneViewerDrawsTheMenuFrameByFrame) {
  script(
      "20 0 press down\n"
      "22 0 release down\n"
      "30 0 press cross\n"  // opens Viewer Options
      "32 0 release cross\n"
      "40 0 press triangle\n"
      "42 0 release triangle\n"
      "50 0 press triangle\n"  // leaves the root
      "52 0 release triangle\n");
  std::string prefix = testing::TempDir() + std::to_string(getpid()) + "-menu";
  sceneview::Options options;
  std::string error;
  ASSERT_TRUE(sceneview::parseOptions(
      {"--scene", "hud", "--menu", "controls.drv", "--frames", "32", "--frame-output", prefix}, options, error))
      << error;
  {
    ee::ConsoleCapture quiet;
    ASSERT_EQ(sceneview::run(options), 0);
  }
  frameGlobals = FrameGlobals();
  // The frames written (each differs from the one before; two vertical blanks
  // a frame) and the line of the highlight below the header: -1 none, -2 no
  // menu at all.
  const struct {
    int frame;
    int line;
  } expected[] = {{1, 1}, {11, 2}, {16, -1}, {17, 1}, {21, 2}, {26, -2}};
  std::vector<std::pair<int, gs::Picture>> written;
  for (int f = 1; f <= 32; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "-%04d.png", f);
    gs::Picture picture;
    if (!gs::readPng(prefix + name, picture, error)) continue;
    std::remove((prefix + name).c_str());
    written.push_back({f, std::move(picture)});
  }
  ASSERT_FALSE(written.empty());
  // The last frame, after the menu closed, is the scene alone.
  const gs::Picture& scene = written.back().second;
  std::vector<std::pair<int, int>> got;
  for (const auto& [f, picture] : written) {
    Rows rows = menuRows(picture, scene);
    got.push_back({f, rows.header < 0 ? -2 : rows.highlight < 0 ? -1 : (rows.highlight - rows.header + 14) / 28});
  }
  std::vector<std::pair<int, int>> want;
  for (const auto& e : expected) want.push_back({e.frame, e.line});
  EXPECT_EQ(got, want);
}

}  // namespace
