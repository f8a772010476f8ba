// The flight along the racing line through the viewer's frame loop, as the
// sceneview executable runs it: the camera line of each frame against its
// golden file, the last frame against its golden picture, and two runs that
// give the same frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

const std::string kGolden = SCENEVIEW_GOLDEN;

struct Flight {
  std::string camLines;
  gs::Picture last;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The camera lines of the run's output: "CAM:" and the line after it.
std::string cameraLines(const std::string& output) {
  std::istringstream in(output);
  std::string line, out;
  bool next = false;
  while (std::getline(in, line)) {
    if (next || line.rfind("CAM:", 0) == 0) out += line + "\n";
    next = line.rfind("CAM:", 0) == 0;
  }
  return out;
}

// A run of sceneview with the viewer script's camera line on stdout; with
// `pad` the game's controls script and that input file for port 0.
Flight run(const std::string& name, const std::string& args, const std::string& pad = "") {
  const std::string dir = testdir::make(name);
  std::string command = std::string(SCENEVIEW) + " " + args + " --stats --output " + dir + "/last.png";
  if (pad.empty()) {
    command += std::string(" --host-data=") + SCENEVIEW_EXAMPLES + " --script viewer.drv";
  } else {
    std::ofstream(dir + "/pad.in") << pad;
    command += std::string(" --host-data=") + SOURCE_ROOT +
               " --script lib/input/scripts/controls.drv --script tools/sceneview/examples/viewer.drv --host-input=" +
               dir + "/pad.in";
  }
  command += " > " + dir + "/out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Flight f;
  f.camLines = cameraLines(readAll(dir + "/out.txt"));
  std::string error;
  if (!gs::readPng(dir + "/last.png", f.last, error)) ADD_FAILURE() << error;
  std::filesystem::remove_all(dir);
  return f;
}

Flight fly(const std::string& name) {
  return run(name, "--scene streetcircuit --world --fly RacingLine0 --frames 120");
}

// The camera lines of frame n (from 1).
std::string frameLines(const std::string& lines, int n) {
  std::istringstream in(lines);
  std::string line, out;
  for (int i = 1; std::getline(in, line); ++i)
    if ((i + 1) / 2 == n) out += line + "\n";
  return out;
}

TEST(ViewerFlight, EachFrameHasItsCameraLineAlongTheRacingLineAndTheLastFrameItsPicture) {
  const Flight f = fly("flight");
  EXPECT_EQ(f.camLines, readAll(kGolden + "flight-cam.txt"));
  gs::Picture expected;
  std::string error;
  ASSERT_TRUE(gs::readPng(kGolden + "flight-120.png", expected, error)) << error;
  const lumotest::PictureDiff d = lumotest::comparePictures(f.last, expected, 2);
  EXPECT_TRUE(d.matches()) << d.describe(f.last, expected);
  // Two runs are the same, bit for bit.
  const Flight again = fly("again");
  EXPECT_EQ(again.camLines, f.camLines);
  EXPECT_TRUE(lumotest::comparePictures(again.last, f.last, 0).matches());
}

// The d-pad's up (the yaw button) held from vertical blank 10 to 30 (two blanks a frame; a frame's camera
// line shows the frame before), the stick pushed left from blank 16: the
// inspected camera keeps still, then turns; the flight waits while the
// button is held and takes the camera back after.
TEST(ViewerFlight, HoldingTheYawButtonSteersTheOrbitCameraAndHoldsTheFlight) {
  const std::string pad =
      "0 0 axis lx 0\n"
      "10 0 press up\n"
      "16 0 axis lx -1\n"
      "30 0 release up\n"
      "30 0 axis lx 0\n";
  const Flight inspect = run("inspect", "--scene streetview --inspect --frames 20", pad);
  const std::string before = frameLines(inspect.camLines, 6), held = frameLines(inspect.camLines, 8);
  ASSERT_FALSE(before.empty()) << inspect.camLines;
  EXPECT_EQ(before, frameLines(inspect.camLines, 1)) << "the press alone turns nothing";
  EXPECT_EQ(held, before) << "nor the stick standing where it was";
  EXPECT_NE(frameLines(inspect.camLines, 12), held) << "the stick moved away turns the camera";
  EXPECT_EQ(frameLines(inspect.camLines, 20), frameLines(inspect.camLines, 17)) << "released: it stays";

  const Flight flight = run("held", "--scene streetcircuit --world --fly RacingLine0 --frames 20", pad);
  EXPECT_NE(frameLines(flight.camLines, 7), frameLines(flight.camLines, 6)) << "the flight moves";
  EXPECT_EQ(frameLines(flight.camLines, 8), frameLines(flight.camLines, 7)) << "the flight waits";
  EXPECT_NE(frameLines(flight.camLines, 20), frameLines(flight.camLines, 17)) << "and goes on after";
}

}  // namespace
