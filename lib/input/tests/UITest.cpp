/*
 * Checks how raw buttons and axes become function values, edges and dead-zone results. A test
 * builds a TestDevice, whose constructor registers it on a port, gives it a mapping, fills its raw
 * arrays and calls frame(). The update copies those arrays into the port state, and value, pressed
 * and changed are then read by function number. Mappings and raw data therefore have to be in
 * place before frame().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/input/tests/TestDevice.h"

namespace {

class UITest : public testing::Test {
 protected:
  // The pad mappings are globals that outlive a test, and a device copies padMapping when it
  // registers, so an entry left behind would turn up in the next test's devices.
  void SetUp() override {
    padMapping.clear();
    for (auto& set : padMappingSets) set.clear();
  }
  // One frame of the update list with the device's raw record.
  void frame() { UI::updateAll(); }
};

ControlEntry button(int b) { return {uint8_t(b), 255, 0}; }
// The flag picks a half of the axis, and its sense turns round with the parity of the axis number:
// 1 means positive on axis 12 but negative on axis 13.
ControlEntry axis(int a, int positive) { return {255, uint8_t(a), positive}; }

struct EvaluationCase {
  const char* what;
  int32_t mode;
  std::vector<ControlEntry> entries;
  std::vector<int> buttonsDown;
  std::vector<std::pair<int, float>> axes;
  float expected;
};

TEST_F(UITest, EvaluatesEachMappingFromTheRawRecord) {
  const EvaluationCase cases[] = {
      {"AND, both buttons down", UI_MAP_AND, {button(3), button(4)}, {3, 4}, {}, 1.0f},
      {"AND, one button down", UI_MAP_AND, {button(3), button(4)}, {3}, {}, 0.0f},
      {"OR, one button down", UI_MAP_OR, {button(3), button(4)}, {4}, {}, 1.0f},
      {"OR, none down", UI_MAP_OR, {button(3), button(4)}, {}, {}, 0.0f},
      {"button 200 of the raw record", UI_MAP_OR, {button(200)}, {200}, {}, 1.0f},
      {"even axis, flag 1: positive half", UI_MAP_OR, {axis(12, 1)}, {}, {{12, 0.75f}}, 0.75f},
      {"even axis, flag 1, negative value", UI_MAP_OR, {axis(12, 1)}, {}, {{12, -0.75f}}, 0.0f},
      {"even axis, flag 0: negative half", UI_MAP_OR, {axis(12, 0)}, {}, {{12, -0.25f}}, 0.25f},
      {"odd axis, flag 1: negative half", UI_MAP_OR, {axis(13, 1)}, {}, {{13, -0.5f}}, 0.5f},
      {"odd axis, flag 1, positive value", UI_MAP_OR, {axis(13, 1)}, {}, {{13, 0.5f}}, 0.0f},
      {"odd axis, flag 0: positive half", UI_MAP_OR, {axis(13, 0)}, {}, {{13, 0.5f}}, 0.5f},
      {"axis beyond 17 reads 0", UI_MAP_OR, {axis(18, 1)}, {}, {}, 0.0f},
      {"AND takes the smallest", UI_MAP_AND, {axis(0, 1), axis(2, 1)}, {}, {{0, 0.9f}, {2, 0.3f}}, 0.3f},
      {"OR takes the largest", UI_MAP_OR, {axis(0, 1), button(9)}, {}, {{0, 0.4f}}, 0.4f},
      {"COMBO reads 0", UI_MAP_COMBO, {button(3)}, {3}, {}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device for each case keeps mappings and raw values from leaking into the next one.
    TestDevice device(0);
    setMapping(device.getMapping(), UI_CAR_HANDBRAKE, c.entries.data(), int32_t(c.entries.size()), c.mode);
    for (int b : c.buttonsDown) device.buttons[b] = 1;
    for (auto [a, v] : c.axes) device.axes[a] = v;
    frame();
    EXPECT_FLOAT_EQ(device.value(UI_CAR_HANDBRAKE), c.expected);
  }
}

// Two COMBO functions over two frames are evaluated four times, yet the text may appear only once.
// The statement runs in a child process, so the outcome travels back as the exit code: 0 needs
// exactly one report and a value of 0.
TEST_F(UITest, ComboMappingsAreReportedOnce) {
  // In a process of its own, where nothing has been reported yet.
  EXPECT_EXIT(
      {
        ee::ConsoleCapture capture;
        TestDevice device(0);
        for (int32_t f : {UI_CAR_RESET, UI_CAR_BRAKES}) {
          setButtonMapping(device.getMapping(), f, 1);
          device.getMapping().lookupForWriting(f).mode = UI_MAP_COMBO;
        }
        device.buttons[1] = 1;
        frame();
        frame();
        std::string out = capture.out();
        std::size_t reports = 0;
        for (std::size_t at = out.find("UI_MAP_COMBO"); at != std::string::npos; at = out.find("UI_MAP_COMBO", at + 1))
          ++reports;
        std::exit(reports == 1 && device.value(UI_CAR_RESET) == 0.0f ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Taking the smallest of nothing from a start of 1 would give 1, so an empty list needs its own
// answer. Button 0 is held to show that a missing entry is not taken for button 0.
TEST_F(UITest, AnAndMappingWithoutEntriesReadsZero) {
  TestDevice device(0);
  device.getMapping().lookupForWriting(UI_CAR_THROTTLE);  // AND, no entries
  device.buttons[0] = 1;
  frame();
  EXPECT_EQ(device.value(UI_CAR_THROTTLE), 0.0f);
}

TEST_F(UITest, EdgesFollowTheHalfwayMark) {
  TestDevice device(0);
  setAxisMapping(device.getMapping(), UI_GAME_MENU_UP, 0, 1);
  device.getMapping().lookupForWriting(UI_GAME_MENU_UP).mode = UI_MAP_OR;
  struct Step {
    float axis;
    bool down, pressed, changed;
  };
  // 0.5 exactly counts as up; a held value is pressed only in its first frame.
  const Step steps[] = {{0.0f, false, false, false}, {0.5f, false, false, false}, {0.51f, true, true, true},
                        {1.0f, true, false, false},  {0.5f, false, false, true},  {0.0f, false, false, false}};
  // The steps depend on their order, since an edge compares this frame with the last: 1.0 to 0.5
  // is a release, so changed but not pressed, while 0.5 to 0.0 is up both times and neither.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.axis);
    device.axes[0] = s.axis;
    frame();
    EXPECT_EQ(device.isDown(UI_GAME_MENU_UP), s.down);
    EXPECT_EQ(device.pressed(UI_GAME_MENU_UP), s.pressed);
    EXPECT_EQ(device.changed(UI_GAME_MENU_UP), s.changed);
  }
}

TEST_F(UITest, AcknowledgeHidesThePressUntilTheNextUpdate) {
  TestDevice device(0);
  setButtonMapping(device.getMapping(), UI_GAME_MENU_RETURN, 2);
  device.buttons[2] = 1;
  frame();
  ASSERT_TRUE(device.pressed(UI_GAME_MENU_RETURN));
  // Acknowledging leaves a delta of 0, so the edge is gone while the button still counts as down.
  // The release in the next frame must still be reported as a change.
  EXPECT_EQ(device.acknowledge(UI_GAME_MENU_RETURN), 1.0f);
  EXPECT_FALSE(device.pressed(UI_GAME_MENU_RETURN));
  EXPECT_FALSE(device.changed(UI_GAME_MENU_RETURN));
  EXPECT_TRUE(device.isDown(UI_GAME_MENU_RETURN));
  EXPECT_EQ(device.delta(UI_GAME_MENU_RETURN), 0.0f);
  device.buttons[2] = 0;
  frame();
  EXPECT_TRUE(device.changed(UI_GAME_MENU_RETURN));
}

TEST_F(UITest, DevicesOnOnePortShareTheFirstDevicesValues) {
  setButtonMapping(padMapping, UI_CAR_THROTTLE, 6);
  TestDevice first(1);
  TestDevice second(1);
  // The second device's own mapping differs, but only the owner is updated.
  setButtonMapping(second.getMapping(), UI_CAR_THROTTLE, 7);
  // Button 6 reaches the shared port state through the first device, and both devices read it
  // there. Button 7 is never copied, because the second device's update does not run.
  first.buttons[6] = 1;
  second.buttons[7] = 1;
  frame();
  EXPECT_EQ(first.getPortState(), second.getPortState());
  EXPECT_EQ(first.getPortState()->users, 2);
  EXPECT_EQ(first.updates, 1);
  EXPECT_EQ(second.updates, 0);
  EXPECT_EQ(second.connects, 1);
  EXPECT_EQ(second.value(UI_CAR_THROTTLE), 1.0f);
  EXPECT_TRUE(second.pressed(UI_CAR_THROTTLE));
}

TEST_F(UITest, APortPassesToTheNextDeviceWhenItsOwnerGoes) {
  auto* first = new TestDevice(0);
  TestDevice second(0);
  setButtonMapping(second.getMapping(), UI_CAR_BRAKES, 1);
  delete first;
  second.buttons[1] = 1;
  frame();
  EXPECT_EQ(second.getPortState()->owner, &second);
  EXPECT_EQ(second.updates, 1);
  EXPECT_EQ(second.value(UI_CAR_BRAKES), 1.0f);
}

TEST_F(UITest, RegistrationCopiesThePadMappingOnce) {
  setButtonMapping(padMapping, UI_CAR_RESET, 3);
  TestDevice device(0);
  setButtonMapping(padMapping, UI_CAR_RESET, 4);  // too late for the device
  device.buttons[3] = 1;
  frame();
  EXPECT_EQ(device.value(UI_CAR_RESET), 1.0f);
}

TEST_F(UITest, FunctionNumbersOutsideTheRangeReadNothing) {
  TestDevice device(0);
  setButtonMapping(device.getMapping(), 87, 0);  // not a function: takes no part
  setButtonMapping(device.getMapping(), UI_DEBUG_QEV, 0);
  device.buttons[0] = 1;
  frame();
  EXPECT_EQ(device.value(UI_DEBUG_QEV), 1.0f);
  for (int32_t f : {-1, 87, 1000}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(device.value(f), 0.0f);
    EXPECT_FALSE(device.isDown(f));
    EXPECT_FALSE(device.pressed(f));
    EXPECT_FALSE(device.changed(f));
    EXPECT_EQ(device.acknowledge(f), 0.0f);
    EXPECT_EQ(device.delta(f), 0.0f);
  }
}

TEST_F(UITest, DeadZoneRescalesTheRest) {
  TestDevice device(0);
  setAxisMapping(device.getMapping(), UI_CAMERA_YAW, 0, 1);
  device.getMapping().lookupForWriting(UI_CAMERA_YAW).mode = UI_MAP_OR;
  // What lies beyond the zone is stretched back to the full range: 0.55 gives (0.55 - 0.1) / (1 -
  // 0.1) = 0.5, and the edge 0.1 itself gives 0.
  const std::pair<float, float> cases[] = {{0.1f, 0.0f}, {0.55f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  for (auto [raw, expected] : cases) {
    device.axes[0] = raw;
    frame();
    EXPECT_NEAR(device.valueWithDeadZone(UI_CAMERA_YAW, 0.1f), expected, 1e-6f) << raw;
  }
  // Negative values do not come from a mapping; the rule still holds for them.
  device.getPortState()->current[UI_CAMERA_YAW] = -1.0f;
  // Read with no frame() in between, because an update would write the mapped value over the -1.
  EXPECT_FLOAT_EQ(device.valueWithDeadZone(UI_CAMERA_YAW, 0.1f), -1.0f);
}

TEST_F(UITest, ButtonMaskAndDebugPrintShowTheRawRecord) {
  TestDevice device(0);
  device.buttons[0] = 1;
  // A value of 5 still sets just bit 31, and button 32 has no place in the 32-bit mask.
  device.buttons[31] = 5;
  device.buttons[32] = 1;
  device.axes[1] = 0.5f;
  device.axes[3] = -1.0f;
  frame();
  EXPECT_EQ(device.buttonMask(), 0x80000001u);
  std::ostringstream out;
  out << device;
  EXPECT_EQ(out.str(), "[ 0,0.5,0,-1]");
}

}  // namespace
