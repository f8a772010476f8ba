// The turning driver's screen text on the screen: its two lines in the
// builder's font (standing in for the one it asks for, at the asked size),
// in the bottom-left corner, displayed and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/ee/tests/TestPictures.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/tests/OverlayTestSupport.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/driving/TurningTestDriver.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using namespace overlay_test;

struct StillCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  CarSim* driverSim() override { return sim; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return 0.0f; }
  // Alone on its ground: no other car measures the gap to it.
  float lapDistance() const override { return 0.0f; }
};

using TurningTextPicture = OverlayTest;

TEST_F(TurningTextPicture, TwoLinesInTheBottomLeftCorner) {
  scenebuild::SceneFile file;
  scenebuild::hudScene(file);
  load(file);
  ASSERT_EQ(fault_, "");
  RigidBody body;
  SimPhase phase(0, 1, 0);
  CarSim sim(&phase, &body);
  StillCar car;
  car.sim = &sim;
  TurningTestDriver driver(&sim, &car);
  driver.calibrationFileName = "none.cal";
  {
    ee::ConsoleCapture quiet;
    driver.init();
  }
  driver.reset(2);
  sim.forwardSpeed = 4.5f;
  CarControls controls;
  driver.step(controls, 1.0f / 120.0f);
  for (int f = 0; f < 2; ++f)
    frame([&](Lumo::RenderState& r) {
      Lumo::Viewport vp;
      vp.set(0.0f, 0.0f, 1.0f, 1.0f);
      for (int c = 0; c < 3; ++c) vp.clearColor[c] = 0.0f;
      vp.clearColor[3] = 1.0f;
      vp.apply(r, 1, 1, 0);
      driver.drawDebug(r);
      EXPECT_EQ(driver.text->collectText().substr(0, 44), "Target  Speed= 10MPH Steering= 0.0%\nCurrent ");
      Text2D::drawAll(r);
    });
  gs::Picture shown;
  ASSERT_TRUE(lumotest::displayedPicture(shown));
  std::string error;
  const std::string png = testpictures::path("turning-text.png");
  EXPECT_TRUE(gs::writePng(png, shown, error)) << error;

  // Lit pixels only in the bottom-left part: two lines of 12-point text
  // whose last baseline is 30 units above the bottom edge.
  int lit = 0, outside = 0, top = shown.height, bottom = 0;
  const int rowsPer = 448 / shown.height;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      if (lumotest::pixelAt(shown, x, y).g < 128) continue;
      ++lit;
      top = std::min(top, y * rowsPer);
      bottom = std::max(bottom, y * rowsPer);
      if (x < 20 || y * rowsPer < 448 - 30 - 3 * 12 - 6 || y * rowsPer > 448 - 30 + 6) ++outside;
    }
  EXPECT_GT(lit, 200);
  EXPECT_EQ(outside, 0) << "rows " << top << " to " << bottom << "; " << png;
}

}  // namespace
