#include "console/input/HostInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "console/ee/Clock.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Screen.h"
#include "console/input/InputScript.h"

namespace hostinput {
namespace {

// A pad that changes with the vertical blank: the stick across, R2 on the
// odd blanks at a pressure, CROSS on every third.
PadInput padAt(uint64_t frame) {
  PadInput pad;
  pad.present = true;
  pad.stick[kLeftX] = uint8_t(frame * 37 % 256);
  if (frame % 2) pad.buttons |= 1 << kR2, pad.pressure[kR2] = uint8_t(frame % 200 + 1);
  if (frame % 3 == 0) pad.buttons |= 1 << kCross, pad.pressure[kCross] = 255;
  return pad;
}

void feedAt(void* user, uint64_t frame, PadInput& pad) {
  pad = padAt(frame);
  ++*static_cast<int*>(user);
}

// The feed stands for the port's pad at each sample, over the script's, and
// the recording of the run plays back what it gave; without it the script's
// pad is the port's again.
TEST(HostInput, AFedPadIsThePortsAndItsRecordingPlaysItBack) {
  ee::setClockMode(ee::ClockMode::Virtual);
  const std::string path = testdir::make("hostinput") + "/fed.in";
  Options options;
  options.recordPath = path;
  configure(options);
  useScript("script.in", "0 0 pressure l2 30\n0 1 press start\n");
  int asked = 0;
  setPadFeed(0, &feedAt, &asked);
  std::map<uint64_t, std::pair<PadInput, PadInput>> seen;
  for (int i = 0; i < 12; ++i) {
    gs::waitVblank();
    sync();
    const uint64_t frame = sampledFrame();
    EXPECT_TRUE(pad(0) == padAt(frame)) << frame;
    EXPECT_TRUE(pad(1).present && (pad(1).buttons >> kStart & 1)) << frame;
    seen[frame] = {pad(0), pad(1)};
  }
  EXPECT_EQ(asked, 12);
  setPadFeed(0, nullptr, nullptr);
  gs::waitVblank();
  sync();
  EXPECT_EQ(pad(0).pressure[kL2], 30);
  EXPECT_FALSE(pad(0).buttons >> kCross & 1);
  seen[sampledFrame()] = {pad(0), pad(1)};
  reset();  // closes the recording

  InputScript script;
  std::string error;
  ASSERT_TRUE(script.load(path, error)) << error;
  for (const auto& [frame, pads] : seen) {
    script.advance(frame);
    EXPECT_TRUE(script.pad(0) == pads.first) << frame;
    EXPECT_TRUE(script.pad(1) == pads.second) << frame;
  }
}

}  // namespace
}  // namespace hostinput
