/*
 * Checks the script parser, the input recorder and the key map from the outside, through small
 * texts and temporary files. Refusals are compared as whole messages, so a change of wording in a
 * parser has to be matched here. Accepted scripts are advanced to chosen frames and the state of
 * their ports is read back. The recorder is tested by loading its file as a script, which ties the
 * written format to the parsed one.
 */
#include <gtest/gtest.h>
#include <SDL2/SDL_scancode.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/tests/Deadline.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/input/InputScript.h"
#include "console/input/KeyMap.h"

namespace hostinput {
namespace {

TEST(InputScript, ABadLineNamesTheFileAndTheLine) {
  // Each pair is a script and the exact message it must give. Values just outside a range, such as
  // pressure 256, hat 9 and wheel button 32, pin the limits.
  const std::pair<const char*, const char*> cases[] = {
      {"0 0 press cross\nx 0 press cross\n", "pad.txt:2: bad frame number 'x'"},
      {"10 0 press cross\n5 0 release cross\n", "pad.txt:2: frame 5 comes before frame 10"},
      {"0 2 press cross\n", "pad.txt:1: bad port '2' (0 or 1)"},
      {"0 0\n", "pad.txt:1: expected: frame port change"},
      {"0 0 press\n", "pad.txt:1: press takes one button"},
      {"0 0 press cross circle\n", "pad.txt:1: press takes one button"},
      {"0 0 press x\n", "pad.txt:1: unknown button 'x'"},
      {"0 0 pressure select 10\n", "pad.txt:1: select measures no pressure"},
      {"0 0 pressure r2 256\n", "pad.txt:1: bad pressure '256' (0..255)"},
      {"0 0 axis lz 0\n", "pad.txt:1: unknown stick axis 'lz' (lx, ly, rx, ry)"},
      {"0 0 axis lx 1.5\n", "pad.txt:1: bad axis value '1.5' (-1..1)"},
      {"0 0 axis lx nan\n", "pad.txt:1: bad axis value 'nan' (-1..1)"},
      {"0 0 unplug now\n", "pad.txt:1: unplug takes nothing"},
      {"0 0 jump\n", "pad.txt:1: unknown change 'jump'"},
      {"# fine\n\n0 0 wheel plug 19\n", "pad.txt:3: bad wheel class '19' (17 or 18)"},
      {"0 0 wheel steer 2\n", "pad.txt:1: bad steering '2' (-1..1)"},
      {"0 0 wheel brake -1\n", "pad.txt:1: bad pedal '-1' (0..255)"},
      {"0 0 wheel hat 9\n", "pad.txt:1: bad hat '9' (0..8)"},
      {"0 0 wheel press 32\n", "pad.txt:1: bad wheel button '32' (0..31)"},
      {"0 0 wheel spin 3\n", "pad.txt:1: unknown wheel change 'spin 3'"},
      {"0 0 wheel steer\n", "pad.txt:1: wheel steer takes a value -1..1"},
      {"0 0 wheel throttle 1 2\n", "pad.txt:1: wheel throttle takes a value 0..255"},
      {"0 0 wheel hat\n", "pad.txt:1: wheel hat takes a value 0..8"},
      {"0 0 wheel release\n", "pad.txt:1: wheel release takes a button 0..31"},
      {"0 0 wheel plug 17 18\n", "pad.txt:1: wheel plug takes at most a class 17 or 18"},
      {"0 0 wheel unplug now\n", "pad.txt:1: wheel unplug takes nothing"},
      {"0 0 press 14\n", "pad.txt:1: unknown button '14'"},
  };
  for (auto [text, expected] : cases) {
    SCOPED_TRACE(text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.parse("pad.txt", text, error));
    EXPECT_EQ(error, expected);
    EXPECT_TRUE(script.empty());
  }
}

// The input script and the key map are read from regular files only: a
// missing file, a directory or a FIFO is refused at once, by its name.
TEST(InputScript, TheFilesMustBeRegularFiles) {
  const std::string dir = testdir::make("input");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang on it.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"/nonexistent/pad.txt", "No such file or directory"},
      {dir, "is a directory"},
      {dir + "/fifo", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh deadline for each case, checked at the end, shows that neither load waited on the
    // file.
    Deadline deadline;
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.load(c.path, error));
    EXPECT_EQ(error, c.path + ": cannot open the input script: " + c.why);
    KeyMap map = KeyMap::defaults();
    EXPECT_FALSE(map.load(c.path, error));
    EXPECT_EQ(error, c.path + ": cannot open the key map: " + c.why);
    // A failed load must leave the bindings that were there, here the defaults.
    EXPECT_EQ(map.bindings().size(), KeyMap::defaults().bindings().size());
    EXPECT_FALSE(deadline.passed());
  }
  std::filesystem::remove_all(dir);
}

// The lines stand in frame order, as the parser demands. Advancing to a frame applies the changes
// stamped up to and including it, and a value then stays until another line changes it.
TEST(InputScript, ValuesHoldUntilChanged) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("pad.txt",
                           "10 1 wheel plug 18\n"
                           "10 1 wheel throttle 7\n"
                           "120 0 press cross   # full pressure\n"
                           "120 0 axis lx -0.5\n"
                           "180 0 pressure r2 200\n"
                           "200 0 pressure r2 0\n"
                           "400 0 unplug\n"
                           "450 0 plug\n",
                           error))
      << error;
  // Named ports are plugged from the start.
  EXPECT_TRUE(script.pad(0).present);
  // Port 1 is named only by wheel lines, so its wheel is present and its pad is not; the two are
  // tracked apart.
  EXPECT_FALSE(script.pad(1).present);
  EXPECT_TRUE(script.wheel(1).present);
  EXPECT_FALSE(script.wheel(0).present);
  // One frame before the stamp nothing may have changed yet.
  script.advance(119);
  EXPECT_EQ(script.pad(0).buttons, 0);
  script.advance(120);
  EXPECT_EQ(script.pad(0).buttons, 1 << kCross);
  EXPECT_EQ(script.pad(0).pressure[kCross], 255);
  // The stick byte runs from 0 to 255 with its centre at 128, so -0.5 lands halfway between 0 and
  // 128.
  EXPECT_EQ(script.pad(0).stick[kLeftX], 64);
  // Frame 190 has no line of its own: the pressure set at 180 still holds, and a pressure above 0
  // also sets the button's bit.
  script.advance(190);
  EXPECT_EQ(script.pad(0).buttons, (1 << kCross) | (1 << kR2));
  EXPECT_EQ(script.pad(0).pressure[kR2], 200);
  script.advance(399);
  // The pressure of 0 at frame 200 has cleared R2's bit, while CROSS has no later line and stays
  // down.
  EXPECT_EQ(script.pad(0).buttons, 1 << kCross);
  script.advance(400);
  EXPECT_FALSE(script.pad(0).present);
  EXPECT_EQ(script.pad(0).buttons, 1 << kCross);  // kept for the replug
  // Jumping past frame 450 must still apply the plug line stamped there.
  script.advance(1000);
  EXPECT_TRUE(script.pad(0).present);
  EXPECT_EQ(script.wheel(1).deviceClass, 18);
  EXPECT_EQ(script.wheel(1).pedal1, 7);
}

// Goes through all 256 bytes, because a recording stores sticks as text and would drift if any
// byte came back as a neighbour.
TEST(InputScript, StickValuesRoundTripThroughTheirText) {
  for (int b = 0; b < 256; ++b) {
    float v;
    std::istringstream(formatStickValue(uint8_t(b))) >> v;
    EXPECT_EQ(stickByte(v), b) << formatStickValue(uint8_t(b));
  }
  // The centre is 128, which leaves 128 steps below it and 127 above; both ends must still print
  // as whole numbers.
  EXPECT_EQ(formatStickValue(128), "0");
  EXPECT_EQ(formatStickValue(0), "-1");
  EXPECT_EQ(formatStickValue(64), "-0.5");
  EXPECT_EQ(formatStickValue(255), "1");
}

// A recording plays back as the states it recorded.
TEST(InputScript, ARecordingPlaysBackWhatItSaw) {
  // The pad and the wheel carry over from frame to frame, so each entry holds the sum of the
  // changes so far. Frames 9 and 11 change nothing and must play back as the frame before them.
  std::vector<std::pair<PadInput, WheelInput>> frames(12);
  PadInput pad;
  pad.present = true;
  WheelInput wheel;
  for (int f = 0; f < 12; ++f) {
    if (f == 2) pad.buttons |= 1 << kStart, pad.pressure[kStart] = 255;
    if (f == 3) pad.buttons |= 1 << kL2, pad.pressure[kL2] = 77;
    if (f == 4) pad.stick[kRightY] = 3;
    // Only the presence changes here. START, L2 and the stick keep their values, and the
    // comparison below expects them back while the pad is unplugged.
    if (f == 5) pad.present = false;
    if (f == 6) pad.present = true, pad.buttons &= ~(1 << kStart), pad.pressure[kStart] = 0;
    if (f == 7) wheel.present = true, wheel.deviceClass = 18, wheel.steering = 200, wheel.hat = 3;
    // Sets wheel buttons 0 and 31, the two ends of the 32-bit mask.
    if (f == 8) wheel.buttons = 0x80000001u, wheel.pedal2 = 9;
    if (f == 10) wheel.present = false;
    frames[f] = {pad, wheel};
  }
  std::string path = testing::TempDir() + "recording.txt";
  InputRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.open(path, error)) << error;
  for (int f = 0; f < 12; ++f) {
    // The pad goes to port 0 and the wheel to port 1, so a mix-up of ports or devices would show.
    PadInput pads[kPorts] = {frames[f].first, PadInput()};
    WheelInput wheels[kPorts] = {WheelInput(), frames[f].second};
    recorder.record(uint64_t(f), pads, wheels);
  }
  // The recording is closed before it is loaded, so that the script reads the finished file.
  recorder.close();
  InputScript script;
  ASSERT_TRUE(script.load(path, error)) << error;
  for (int f = 0; f < 12; ++f) {
    script.advance(uint64_t(f));
    EXPECT_TRUE(script.pad(0) == frames[f].first) << f;
    EXPECT_TRUE(script.wheel(1) == frames[f].second) << f;
    EXPECT_FALSE(script.pad(1).present);
  }
  std::remove(path.c_str());
}

TEST(KeyMap, KeysPressButtonsAndPushSticks) {
  KeyMap map = KeyMap::defaults();
  // Stands in for a keyboard: a scancode is down when it is in the list.
  auto keys = [&](std::vector<int> down) {
    return map.read([&](int code) { return std::find(down.begin(), down.end(), code) != down.end(); });
  };
  PadInput none = keys({});
  EXPECT_TRUE(none.present);
  EXPECT_EQ(none.buttons, 0);
  PadInput pad = keys({SDL_SCANCODE_SPACE, SDL_SCANCODE_A, SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_UP});
  EXPECT_EQ(pad.buttons, (1 << kCross) | (1 << kUp));
  EXPECT_EQ(pad.pressure[kCross], 255);
  EXPECT_EQ(pad.stick[kLeftX], 0);
  EXPECT_EQ(pad.stick[kLeftY], 128);
  EXPECT_EQ(pad.stick[kRightY], 128);  // both ways at once: centred
  EXPECT_EQ(keys({SDL_SCANCODE_D}).stick[kLeftX], 255);
}

TEST(KeyMap, AFileReplacesTheMapOrNamesItsFault) {
  KeyMap map = KeyMap::defaults();
  std::string error;
  const std::pair<const char*, const char*> bad[] = {
      {"Space\n", "keys.txt:1: expected: KEY TARGET"},
      {"Space cross\nNoSuchKey circle\n", "keys.txt:2: unknown key 'NoSuchKey'"},
      {"Space jump\n", "keys.txt:1: unknown target 'jump'"},
      {"Space lx*\n", "keys.txt:1: unknown target 'lx*'"},
  };
  // The same map takes all the bad texts in turn, so whatever one of them left behind would show
  // in the count below.
  for (auto [text, expected] : bad) {
    EXPECT_FALSE(map.parse("keys.txt", text, error));
    EXPECT_EQ(error, expected);
  }
  // The second text has a valid first line, yet the old map must stay whole: a file replaces it
  // completely or not at all.
  EXPECT_EQ(map.bindings().size(), KeyMap::defaults().bindings().size());
  // Key names may hold spaces, so the target is the last word and the rest is the key: "Keypad 4
  // lx-" splits into "Keypad 4" and "lx-". Blanks around the line and between the two parts do not
  // count.
  ASSERT_TRUE(map.parse("keys.txt", "# driving\n  Left Shift   r2  \nKeypad 4 lx-\n", error)) << error;
  // Two bindings, not the defaults plus two.
  ASSERT_EQ(map.bindings().size(), 2u);
  EXPECT_EQ(map.bindings()[0].key, "Left Shift");
  EXPECT_EQ(map.bindings()[0].button, kR2);
  EXPECT_EQ(map.bindings()[1].scancode, SDL_SCANCODE_KP_4);
  // The minus sign after the axis gives the direction -1.
  EXPECT_EQ(map.bindings()[1].direction, -1);
}

}  // namespace
}  // namespace hostinput
