#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/input/InputScript.h"
#include "lib/input/tests/PadFixture.h"

namespace {

using PadTest = PadFixture;

// The (state, mode byte, ready) steps the pad goes through, each once.
std::vector<std::string> steps(PadFixture& f, PSXPad& p, int frames) {
  std::vector<std::string> seen;
  for (int i = 0; i < frames; ++i) {
    f.frame();
    char step[32];
    std::snprintf(step, sizeof step, "%d %02x %d", p.getState(), p.getModeByte(), int(p.isConnected()));
    if (seen.empty() || seen.back() != step) seen.push_back(step);
  }
  return seen;
}

TEST_F(PadTest, TheSetUpSwitchesToAnalogAndThenToPressureValues) {
  script("0 0 pressure r2 32\n0 0 press cross\n0 0 axis lx 1\n");
  PSXPad& p = pad(0);
  // Set up at construction, the pad waits out the mode switch, asks for the
  // pressure mode when the analog mode byte appears, enters it, and runs.
  EXPECT_EQ(steps(*this, p, 10), (std::vector<std::string>{"4 00 1", "2 73 1", "3 73 1", "4 79 1"}));
  EXPECT_FLOAT_EQ(raw(p).axes[1], 0.25f);
  EXPECT_FLOAT_EQ(raw(p).axes[6], 1.0f);
  EXPECT_FLOAT_EQ(raw(p).axes[12], 1.0f);
  EXPECT_EQ(raw(p).buttons[6], 1);
  EXPECT_EQ(raw(p).buttons[1], 1);
  EXPECT_TRUE(p.isConnected());
  EXPECT_TRUE(p.hasForceFeedback());
  EXPECT_EQ(p.getActuatorCount(), 2);
}

TEST_F(PadTest, DecodesPressuresAndSticks) {
  struct Case {
    std::string line;
    int axis;
    float expected;
  };
  auto stickLine = [](const char* stick, int byte) {
    return std::string("0 0 axis ") + stick + " " + hostinput::formatStickValue(uint8_t(byte));
  };
  const Case cases[] = {
      {"0 0 pressure r2 32", 1, 0.25f},
      {"0 0 pressure l2 16", 0, 0.0625f},
      {"0 0 pressure l1 64", 2, 1.0f},
      {"0 0 pressure square 200", 7, 1.0f},
      {"0 0 pressure up 48", 8, 0.5625f},
      {"0 0 pressure left 63", 11, (63.0f / 64) * (63.0f / 64)},
      {"0 0 press triangle", 4, 1.0f},
      {"0 0 press start", 4, 0.0f},
      {stickLine("lx", 128), 12, 0.0f},
      {stickLine("lx", 255), 12, 1.0f},
      {stickLine("lx", 0), 12, -1.0f},
      {stickLine("lx", 160), 12, (2.0f * 160 / 255 - 1 - 0.25f) / 0.75f},
      {stickLine("rx", 255), 14, 1.0f},
      {stickLine("ly", 88), 13, 0.0f},
      {stickLine("ly", 168), 13, 0.0f},
      {stickLine("ly", 0), 13, 1.0f},
      {stickLine("ly", 255), 13, -1.0f},
      {stickLine("ry", 0), 15, 1.0f},
      {stickLine("ry", 170), 15, -(((2.0f * 170 / 255 - 1) - 0.25f) / 0.75f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    script(c.line + "\n");
    PSXPad& p = pad(0);
    ASSERT_TRUE(runUntil(p, kPadDataPressure));
    EXPECT_NEAR(raw(p).axes[c.axis], c.expected, 1e-5f);
    pads_[0].reset();
  }
}

TEST_F(PadTest, ControllersWithoutPressureValuesGiveButtonBits) {
  struct Case {
    const char* what;
    padlib::ControllerModel model;
    int32_t mode;
    float stick;
  };
  padlib::ControllerModel analog;
  analog.pressure = false;
  padlib::ControllerModel legacy;
  legacy.legacy = true;
  const Case cases[] = {{"analog without pressure", analog, kPadDataAnalog, 1.0f},
                        {"digital pad", legacy, kPadDataDigital, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    padlib::setControllerModel(0, c.model);
    script("0 0 pressure r2 32\n0 0 press down\n0 0 axis lx 1\n");
    PSXPad& p = pad(0);
    ASSERT_TRUE(runUntil(p, c.mode));
    EXPECT_EQ(raw(p).axes[1], 1.0f);   // R2 down, whatever its pressure
    EXPECT_EQ(raw(p).axes[10], 1.0f);  // down
    EXPECT_EQ(raw(p).axes[0], 0.0f);
    EXPECT_EQ(raw(p).axes[12], c.stick);
    EXPECT_EQ(raw(p).buttons[14], 1);
    EXPECT_EQ(p.hasForceFeedback(), !c.model.legacy);
    pads_[0].reset();
  }
}

TEST_F(PadTest, UnplugClearsAndReplugSetsUpAgain) {
  script("0 0 press cross\n0 0 pressure l2 32\n0 0 axis ly -1\n20 0 unplug\n30 0 plug\n");
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  EXPECT_EQ(raw(p).buttons[6], 1);
  until(21);
  EXPECT_FALSE(p.isConnected());
  EXPECT_FALSE(p.hasForceFeedback());
  for (float a : raw(p).axes) EXPECT_EQ(a, 0.0f);
  for (int32_t b : raw(p).buttons) EXPECT_EQ(b, 0);
  until(30);
  // The new controller is set up again and asked for its pressure values;
  // then the held values come back.
  std::vector<std::string> again = steps(*this, p, 12);
  EXPECT_NE(std::find(again.begin(), again.end(), "2 73 1"), again.end());
  EXPECT_EQ(again.back(), "4 79 1");
  EXPECT_EQ(raw(p).buttons[6], 1);
  EXPECT_FLOAT_EQ(raw(p).axes[0], 0.25f);
  EXPECT_FLOAT_EQ(raw(p).axes[13], 1.0f);
}

TEST_F(PadTest, BusyPollingGivesUpAtItsBound) {
  struct Case {
    int32_t busyPolls;
    bool ready;
  };
  // Each command keeps the controller busy that long: within the bound it is
  // set up, slowly; past it nothing waits for it and it never is.
  const Case cases[] = {{PSXPad::kMaxBusyPolls - 1, true}, {3 * PSXPad::kMaxBusyPolls, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busyPolls);
    SetUp();
    padlib::ControllerModel slow;
    slow.busyPolls = c.busyPolls;
    padlib::setControllerModel(0, slow);
    script("0 0 press cross\n");
    PSXPad& p = pad(0);
    bool running = false;
    for (int i = 0; i < 400 && !running; ++i) {
      frame();
      running = p.getState() == 4 && p.getModeByte() == kPadDataPressure && raw(p).buttons[6] == 1;
    }
    EXPECT_EQ(running, c.ready);
    EXPECT_EQ(p.isConnected(), c.ready);
    pads_[0].reset();
  }
}

TEST_F(PadTest, NoScriptMeansNoController) {
  PSXPad& p = pad(0);
  frame(5);
  EXPECT_FALSE(p.isReady());
  EXPECT_FALSE(p.isConnected());
  EXPECT_FALSE(p.hasForceFeedback());
  EXPECT_EQ(raw(p).axes[12], 0.0f);
}

TEST_F(PadTest, ActuatorRequestsHoldTheirLevelThenStop) {
  script("0 0 plug\n");
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  const padlib::ActuatorOutput& out = padlib::actuatorOutput(0);
  // Large motor: data size 1, so 0.5 sends 127 for ten updates.
  p.requestActuator1(10, 0.5f);
  p.requestActuator1(10, 0.3f);  // lower than the running request: dropped
  frame();
  EXPECT_EQ(out.large, 127);
  EXPECT_FALSE(out.small);
  int sends = out.sends;
  frame(9);
  EXPECT_EQ(out.large, 127);
  EXPECT_EQ(out.sends, sends);  // only changes are sent
  frame();
  EXPECT_EQ(out.large, 0);
  // Small motor: on or off; the alias takes level first.
  p.requestSmallMotor(0.2f, 3);
  frame();
  EXPECT_TRUE(out.small);
  EXPECT_EQ(out.bytes[0], 1);
  p.requestLargeMotor(1.0f, 2);
  frame();
  EXPECT_EQ(out.large, 255);
  p.stopActuators();
  EXPECT_EQ(out.large, 0);
  EXPECT_FALSE(out.small);
  EXPECT_EQ(raw(p).actuator1.requested, 255);  // the records stay
  frame(3);
  EXPECT_EQ(raw(p).actuator1.framesLeft, -1);
  EXPECT_EQ(raw(p).actuator2.framesLeft, -1);
  // A pulse: both for eight updates.
  p.setVibration(true, true);
  frame();
  EXPECT_EQ(out.large, 255);
  EXPECT_TRUE(out.small);
}

TEST_F(PadTest, ActuatorsBeyondTheSixPositionsAreIgnored) {
  const int32_t counts[] = {0, 8};
  for (int32_t n : counts) {
    SCOPED_TRACE(n);
    SetUp();
    padlib::ControllerModel model;
    model.actuators = n;
    padlib::setControllerModel(0, model);
    script("0 0 plug\n");
    PSXPad& p = pad(0);
    ASSERT_TRUE(runUntil(p, kPadDataPressure));
    p.requestActuator1(5, 1.0f);
    p.requestActuator2(5, 1.0f);
    frame();
    const padlib::ActuatorOutput& out = padlib::actuatorOutput(0);
    EXPECT_EQ(p.getActuatorCount(), n);
    EXPECT_EQ(p.hasForceFeedback(), n > 0);
    if (n == 0) {
      // Nothing is aligned: the levels reach no motor.
      EXPECT_EQ(out.large, 0);
      EXPECT_FALSE(out.small);
    } else {
      // The last reported large actuator (7) has no position and writes none.
      EXPECT_EQ(raw(p).actuator1.actuator, 7);
      EXPECT_TRUE(out.small);
    }
    pads_[0].reset();
  }
}

TEST_F(PadTest, MappingSetsOverlayThePadMapping) {
  setButtonMapping(padMapping, UI_CAR_THROTTLE, 6);
  setButtonMapping(padMapping, UI_CAR_BRAKES, 7);
  setButtonMapping(padMappingSets[2], UI_CAR_THROTTLE, 5);
  script("0 0 press circle\n0 1 press circle\n0 0 press square\n");
  PSXPad& overlaid = pad(0, 2);
  ee::ConsoleCapture capture;
  PSXPad& unknownSet = pad(1, 4);  // reported; padMapping alone
  EXPECT_NE(capture.out().find("port 1 asks for mapping set 4, which does not exist"), std::string::npos);
  ASSERT_TRUE(runUntil(overlaid, kPadDataPressure));
  ASSERT_TRUE(runUntil(unknownSet, kPadDataPressure));
  EXPECT_EQ(overlaid.value(UI_CAR_THROTTLE), 1.0f);
  EXPECT_EQ(overlaid.value(UI_CAR_BRAKES), 1.0f);
  EXPECT_EQ(unknownSet.value(UI_CAR_THROTTLE), 0.0f);
  EXPECT_EQ(unknownSet.getMapping().find(UI_CAR_THROTTLE)->entries[0].button, 6);
}

TEST_F(PadTest, TwoPadsOnOnePortAnswerThroughTheFirst) {
  script("0 0 press cross\n");
  PSXPad& first = pad(0);
  PSXPad second(0, 0);
  ASSERT_TRUE(runUntil(first, kPadDataPressure));
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(second.isConnected());
  EXPECT_FALSE(second.hasForceFeedback());  // its own flags: it never set a controller up
  EXPECT_EQ(second.getPortState()->buttons[6], 1);
}

TEST_F(PadTest, AWheelOnThePortMergesIntoTheRawRecord) {
  startWheels(1);
  script(
      "0 0 wheel plug\n0 0 wheel steer 1\n0 0 wheel throttle 255\n0 0 wheel hat 2\n"
      "0 0 wheel press 0\n0 0 wheel press 24\n0 0 wheel press 20\n"
      "10 0 wheel press 17\n");
  PSXPad& p = pad(0);
  frame(3);
  // No pad on the port: the wheel alone makes it connected.
  EXPECT_FALSE(p.isReady());
  EXPECT_TRUE(p.isConnected());
  EXPECT_TRUE(p.hasForceFeedback());
  const PortState& s = raw(p);
  EXPECT_FLOAT_EQ(s.axes[16], 1.0f);
  EXPECT_FLOAT_EQ(s.axes[17], 1.0f);
  EXPECT_EQ(s.axes[12], 0.0f);
  const std::pair<int, int32_t> buttons[] = {{0, 1}, {11, 1}, {13, 1}, {16, 1}, {12, 0}, {7, 0}, {17, 0}};
  for (auto [b, down] : buttons) EXPECT_EQ(s.buttons[b], down) << b;
  until(11);
  EXPECT_FLOAT_EQ(s.axes[17], -1.0f);  // bit 17 wins over the pedals
  EXPECT_EQ(s.buttons[7], 1);
  // The sticks follow the wheel only when asked.
  PSXPad::setWheelDrivesSticks(true);
  frame();
  PSXPad::setWheelDrivesSticks(false);
  EXPECT_FLOAT_EQ(s.axes[12], 1.0f);
  EXPECT_FLOAT_EQ(s.axes[15], 1.0f);
}

}  // namespace
