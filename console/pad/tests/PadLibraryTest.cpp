/*
 * Drives the pad library through its public calls while scripted host input plays the controller.
 * The fixture leaves port 0 open with nothing plugged in; each test that needs a controller feeds
 * a script and polls the state three times, since the default two busy polls must pass before
 * commands are accepted. Checks then read the return values, the pad data bytes, the recorded
 * actuator output or the trace file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Screen.h"
#include "console/input/HostInput.h"
#include "console/pad/PadLibrary.h"

namespace {

class PadLibraryTest : public testing::Test {
 protected:
  // Order matters: the reset drops the initialised flag and open ports of the previous test, and a
  // port opens only after scePadInit.
  void SetUp() override {
    ee::setClockMode(ee::ClockMode::Virtual);
    padlib::resetForTests();
    hostinput::reset();
    scePadInit(0);
    ASSERT_NE(scePadPortOpen(0, 0, buffer), 0);
  }
  void TearDown() override { ee::setClockMode(ee::ClockMode::Real); }
  // Script times count from the current vblank, so an event at 2 falls due two vblanks after this
  // call.
  void script(const std::string& text) { hostinput::useScript("pad.txt", text, gs::vblankCount()); }
  // Polling is also what lets the busy count run down, so tests call this for its effect as well
  // as its result.
  std::vector<int32_t> states(int polls) {
    std::vector<int32_t> out;
    for (int i = 0; i < polls; ++i) out.push_back(scePadGetState(0, 0));
    return out;
  }
  alignas(64) uint8_t buffer[256];
};

TEST_F(PadLibraryTest, PortsOpenOnceWithAnAlignedBuffer) {
  alignas(64) uint8_t other[320];
  EXPECT_EQ(scePadPortOpen(0, 0, other), 0);  // already open
  // Eight bytes past a 64-byte boundary fails the alignment check; the next two calls fail on slot
  // and port range.
  EXPECT_EQ(scePadPortOpen(1, 0, other + 8), 0);
  EXPECT_EQ(scePadPortOpen(1, 1, other), 0);
  EXPECT_EQ(scePadPortOpen(2, 0, other), 0);
  // Succeeds only because the refused calls above left port 1 closed.
  EXPECT_NE(scePadPortOpen(1, 0, other), 0);
  EXPECT_EQ(scePadGetState(1, 0), kPadStateDisconnected);
}

TEST_F(PadLibraryTest, APluggedControllerIsBusyThenStableAndCommandsSettle) {
  EXPECT_EQ(states(2), (std::vector<int32_t>{0, 0}));
  script("0 0 plug\n");
  EXPECT_EQ(states(3), (std::vector<int32_t>{kPadStateFinding, kPadStateFinding, kPadStateStable}));
  EXPECT_EQ(scePadInfoMode(0, 0, kPadModeTable, -1), 2);
  EXPECT_EQ(scePadInfoMode(0, 0, kPadModeTable, 1), kPadModeAnalog);
  EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), 2);
  EXPECT_EQ(scePadInfoPressMode(0, 0), 0);  // not in the analog mode yet
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);  // busy: refused
  // Still two busy polls: the refused command did not restart the count.
  EXPECT_EQ(states(3), (std::vector<int32_t>{kPadStateExecuting, kPadStateExecuting, kPadStateStable}));
  EXPECT_EQ(scePadInfoPressMode(0, 0), 1);
  EXPECT_EQ(scePadEnterPressMode(0, 0), 1);
  EXPECT_EQ(states(3), (std::vector<int32_t>{kPadStateExecuting, kPadStateExecuting, kPadStateStable}));
  uint8_t data[32];
  EXPECT_EQ(scePadRead(0, 0, data), 32);
  EXPECT_EQ(data[1], kPadDataPressure);
}

TEST_F(PadLibraryTest, PadDataFollowsTheMode) {
  // There is no plug line: a press or an axis event is enough to make the controller present.
  script(
      "0 0 press l2\n0 0 pressure r2 90\n0 0 press up\n0 0 pressure left 30\n0 0 press start\n"
      "0 0 axis lx -1\n0 0 axis ly 1\n0 0 axis rx 1\n0 0 axis ry -0.5\n");
  states(3);
  uint8_t data[32];
  scePadRead(0, 0, data);
  // Digital: mode byte and the inverted button word only.
  EXPECT_EQ(data[1], kPadDataDigital);
  uint16_t down = uint16_t(~(data[2] << 8 | data[3]));
  // Bits 0 and 1 are l2 and r2, 11 is start, 12 is up and 15 is left.
  EXPECT_EQ(down, (1 << 0) | (1 << 1) | (1 << 11) | (1 << 12) | (1 << 15));
  EXPECT_EQ(data[4], 0);
  scePadSetMainMode(0, 0, 1, 3);
  // Without these polls the port would still be busy and scePadEnterPressMode below would be
  // refused.
  states(3);
  scePadRead(0, 0, data);
  EXPECT_EQ(data[1], kPadDataAnalog);
  // The order is right x, right y, left x, left y: 1 gives 255, -0.5 gives 64 and -1 gives 0.
  EXPECT_EQ((std::vector<int>{data[4], data[5], data[6], data[7]}), (std::vector<int>{255, 64, 0, 255}));
  EXPECT_EQ(data[8], 0);
  scePadEnterPressMode(0, 0);
  states(3);
  scePadRead(0, 0, data);
  // Pressures: up, right, down, left, triangle, circle, cross, square, L1, R1, L2, R2.
  EXPECT_EQ((std::vector<int>(data + 8, data + 20)), (std::vector<int>{255, 0, 0, 30, 0, 0, 0, 0, 0, 0, 255, 90}));
}

TEST_F(PadLibraryTest, ActuatorsTakeTheirAlignedBytes) {
  script("0 0 plug\n");
  states(3);
  EXPECT_EQ(scePadInfoAct(0, 0, 0, kPadActFunction), 0);
  EXPECT_EQ(scePadInfoAct(0, 0, 0, kPadActDataSize), 0);
  EXPECT_EQ(scePadInfoAct(0, 0, 1, kPadActFunction), 1);
  EXPECT_EQ(scePadInfoAct(0, 0, 1, kPadActDataSize), 1);
  const uint8_t levels[6] = {1, 200, 0, 0, 0, 0};
  scePadSetActDirect(0, 0, levels);
  EXPECT_EQ(padlib::actuatorOutput(0).large, 0);  // not aligned yet
  // Crossed on purpose: byte 0 drives the large motor and byte 1 the small one, so a level of 1
  // and an on state prove that the alignment is used.
  const uint8_t align[6] = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(scePadSetActAlign(0, 0, align), 1);
  scePadSetActDirect(0, 0, levels);
  EXPECT_EQ(padlib::actuatorOutput(0).large, 1);
  EXPECT_TRUE(padlib::actuatorOutput(0).small);
  // The send made before the alignment counts too.
  EXPECT_EQ(padlib::actuatorOutput(0).sends, 2);
}

TEST_F(PadLibraryTest, ThePadTraceHasALinePerActuatorSend) {
  const std::string path = testdir::make("padtrace") + "/pad.txt";
  padlib::resetForTests();
  // Has to be set before the first send, which is when the library reads the option.
  ee::setLaunchOption("pad-trace", path);
  scePadInit(0);
  ASSERT_NE(scePadPortOpen(0, 0, buffer), 0);
  script("0 0 plug\n");
  states(3);
  const uint8_t first[6] = {1, 200, 0, 0, 0, 0};
  const uint8_t second[6] = {0, 0, 0, 0, 0, 0};
  scePadSetActDirect(0, 0, first);
  scePadSetActDirect(0, 0, second);
  scePadSetActDirect(1, 0, first);  // not open: not sent
  padlib::resetForTests();          // closes the trace
  ee::clearLaunchOptions();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Padlib's reset leaves the host input alone, and no vblank was waited for between the sends, so
  // both lines carry this frame.
  const std::string frame = std::to_string(hostinput::sampledFrame());
  EXPECT_EQ(text.str(), "scePadSetActDirect frame " + frame + " port 0 1 200 0 0 0 0\n" + "scePadSetActDirect frame " +
                            frame + " port 0 0 0 0 0 0 0\n");
}

TEST_F(PadLibraryTest, UnpluggedReadsNothingAndARepluggedControllerStartsOver) {
  uint64_t now = gs::vblankCount();
  script("0 0 plug\n2 0 unplug\n4 0 plug\n");
  states(3);
  scePadSetMainMode(0, 0, 1, 3);
  states(3);
  while (gs::vblankCount() < now + 2) gs::waitVblank();
  uint8_t data[32];
  // This poll makes the library see the absence; presence is compared between calls, so the replug
  // below then counts as a new arrival.
  EXPECT_EQ(scePadGetState(0, 0), kPadStateDisconnected);
  EXPECT_EQ(scePadRead(0, 0, data), 0);
  EXPECT_EQ(data[1], 0);
  while (gs::vblankCount() < now + 4) gs::waitVblank();
  EXPECT_EQ(states(3), (std::vector<int32_t>{kPadStateFinding, kPadStateFinding, kPadStateStable}));
  scePadRead(0, 0, data);
  // The analog mode set before the unplug is gone.
  EXPECT_EQ(data[1], kPadDataDigital);
}

TEST_F(PadLibraryTest, ALegacyControllerOffersNoModes) {
  padlib::ControllerModel legacy;
  legacy.legacy = true;
  padlib::setControllerModel(0, legacy);
  script("0 0 press cross\n");
  EXPECT_EQ(states(3).back(), kPadStateLegacy);
  EXPECT_EQ(scePadInfoMode(0, 0, kPadModeTable, -1), 0);
  EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), 0);
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);
  uint8_t data[32];
  scePadRead(0, 0, data);
  EXPECT_EQ(data[1], kPadDataDigital);
  // Cross is bit 6, so the inverted low byte is 0xBF.
  EXPECT_EQ(data[3], uint8_t(~(1 << 6)));
}

}  // namespace
