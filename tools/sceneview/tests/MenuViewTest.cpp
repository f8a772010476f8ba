// The viewer's pause menu driven end to end: a scripted input file presses
// the pad's buttons, the game's controls script maps them to the menu
// functions, and each frame's lines are what the menus write.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/ee/LaunchOptions.h"
#include "lib/input/tests/PadFixture.h"
#include "tools/sceneview/MenuView.h"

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
      {"bad.drv", "mapControl(UI_PSXPADMAP, UI_GAME_MENU_UP);\n", "bad.drv: 1 script error(s)"},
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

}  // namespace
