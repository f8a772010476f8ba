// The viewer object and its frame loop, headless on the virtual clock: the
// "viewer" script's keys, the loop's order of steps with hook recorders, the
// packets it sends, the frame delta, the VIF1 interrupt and the statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "console/kernel/Kernel.h"
#include "console/vif/Vif.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/Box.h"
#include "lib/platform/Packet.h"
#include "lib/scene/GridCell.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "tools/testsupport/PacketReader.h"

namespace {

class ViewerTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    ee::setClockMode(ee::ClockMode::Virtual);
    frameGlobals = FrameGlobals();
    Viewer::vu1InterruptCount = 0;
  }
  void TearDown() override {
    viewer.reset();
    if (handler > 0) RemoveIntcHandler(INTC_VIF1, handler);
    DisableIntc(INTC_VIF1);
    ee::clearLaunchOptions();
    frameGlobals = FrameGlobals();
    ee::setClockMode(ee::ClockMode::Real);
    ConfigFileTest::TearDown();
  }
  // The viewer of the script (none: every default), its console lines kept.
  Viewer& make(const std::string& script = "") {
    if (!script.empty()) reports = runScript(script, "viewer.drv");
    ee::ConsoleCapture capture;
    viewer = std::make_unique<Viewer>(nullptr, 3);
    console = capture.out();
    return *viewer;
  }
  // The handler on INTC_VIF1, as the set-up installs it.
  void installHandler() {
    handler = AddIntcHandler(INTC_VIF1, &Viewer::vif1Handler, 0);
    EnableIntc(INTC_VIF1);
  }

  std::unique_ptr<Viewer> viewer;
  std::vector<std::string> reports;
  std::string console;
  int handler = -1;
};

TEST_F(ViewerTest, TheScriptSetsItsKeysAndTheOthersKeepTheirDefaults) {
  Viewer& v = make(
      "Viewer viewer;\n"
      "viewer.drawPerformaceBars = 1;\n"
      "viewer.screenHeight = 400;\n"
      "viewer.cameraInitPitch = -45;\n"
      "viewer.transpListsLengths = {5000};\n"
      "viewer.visibilityListsPath = \"near.dat\";\n"
      "viewer.maxBillboardDistance = {{\"tree*\", 120}};\n"
      "viewer.drawMode = Viewer::WIREFRAME;\n");
  EXPECT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(v.drawPerformaceBars, 1);
  EXPECT_EQ(v.screenHeight, 400);
  EXPECT_FLOAT_EQ(v.cameraInitPitch.degrees(), -45.0f);
  EXPECT_STREQ(v.visibilityListsPath, "near.dat");
  ASSERT_EQ(v.maxBillboardDistance.size(), 1u);
  EXPECT_EQ(v.maxBillboardDistance[0].first, "tree*");
  EXPECT_EQ(v.drawMode, Viewer::WIREFRAME);
  // Untouched keys.
  EXPECT_EQ(v.drawMainText, 1);
  EXPECT_EQ(v.screenWidth, 512);
  EXPECT_FLOAT_EQ(v.fogFar, 1000.0f);
  EXPECT_FLOAT_EQ(v.cameraInitFOV.degrees(), 60.0f);
  ASSERT_EQ(v.combineDrawGeos.size(), 1u);
  EXPECT_EQ(v.combineDrawGeos[0], "*");
  // The short list takes the defaults after its own entry.
  EXPECT_EQ(std::vector<int>(v.transpListsLengths.begin(), v.transpListsLengths.end()),
            (std::vector<int>{5000, 10000, 20000, 10000, 10000}));
  EXPECT_NE(console.find("transpListsLengths = { 5000 10000 20000 10000 10000 }\n"), std::string::npos) << console;
  ASSERT_EQ(v.renderState->transparentListCount, 5);
  EXPECT_EQ(v.renderState->transparentLists[0]->capacity, 5000);
  EXPECT_EQ(v.renderState->transparentLists[2]->capacity, 20000);
  EXPECT_EQ(v.window->height, 400);
  EXPECT_EQ(v.window->width, 512);
}

}  // namespace
