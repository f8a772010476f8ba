/*
 * Drives steering wheels from scripted input and checks what arrives in the two wheel slots and
 * what is sent back as force effects. A test starts the wheels, hands over script lines that begin
 * with a frame and a port number, and polls until the wheel has been opened. Decoded input is then
 * read from the WheelSlot fields; effects are checked in the slot's queue and effect record and in
 * the library's call log. Connection callbacks are collected in one shared list, which SetUp
 * empties.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/input/InputScript.h"
#include "lib/input/tests/PadFixture.h"
#include "lib/util/TimeBase.h"

namespace {

struct Connection {
  WheelSlot* slot;
  int32_t deviceClass, portId;
};
std::vector<Connection> connections;

void onConnect(void*, WheelSlot* slot, int32_t deviceClass, int32_t portId) {
  connections.push_back({slot, deviceClass, portId});
}

class WheelTest : public PadFixture {
 protected:
  // Tests with a table of cases also call this by hand before each case, so that no wheel, slot
  // state or recorded connection carries over from the case before.
  void SetUp() override {
    PadFixture::SetUp();
    connections.clear();
  }
  // One frame of what a pad does for its port's wheel.
  void poll(int frames = 1) {
    // Each round waits for one vblank, which moves the script on by a frame, and then looks at
    // both ports. A slot is read only if checkWheel accepts it, so an empty one is passed over.
    for (int i = 0; i < frames; ++i) {
      gs::waitVblank();
      for (int port = 0; port < 2; ++port)
        if (checkWheel(getWheelSlot(port))) pollWheel(getWheelSlot(port));
    }
  }
  static int32_t word(const uint8_t* record, int offset) {
    int32_t w;
    std::memcpy(&w, record + offset, 4);
    return w;
  }
  static bool logged(const std::string& text) {
    const auto& log = lgdev::callLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

TEST_F(WheelTest, DecodesSteeringPedalsAndButtons) {
  struct Case {
    std::string lines;
    float steering, pedals;
  };
  auto steer = [](int byte) { return "0 0 wheel steer " + hostinput::formatStickValue(uint8_t(byte)) + "\n"; };
  // Steering is centred on 128 and divided by 127 above it and 128 below, so both ends reach a
  // full 1. A dead zone of 0.05 is cut out and the rest rescaled: 134 gives 6 / 127 = 0.047 and
  // reads 0. Pedals are throttle minus brake with a zone of 0.1: 204 / 255 = 0.8 gives 0.7 / 0.9 =
  // 0.778, while 20 / 255 = 0.078 gives 0.
  const Case cases[] = {
      {steer(128), 0.0f, 0.0f},
      {steer(255), 1.0f, 0.0f},
      {steer(0), -1.0f, 0.0f},
      {steer(134), 0.0f, 0.0f},
      {steer(140), (12.0f / 127 - 0.05f) / 0.95f, 0.0f},
      {steer(100), -(28.0f / 128 - 0.05f) / 0.95f, 0.0f},
      {"0 0 wheel throttle 255\n", 0.0f, 1.0f},
      {"0 0 wheel brake 255\n", 0.0f, -1.0f},
      {"0 0 wheel throttle 90\n0 0 wheel brake 90\n", 0.0f, 0.0f},
      {"0 0 wheel throttle 20\n", 0.0f, 0.0f},
      {"0 0 wheel throttle 204\n", 0.0f, (0.8f - 0.1f) / 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    SetUp();
    startWheels(1);
    script("0 0 wheel plug\n" + c.lines);
    poll(3);
    WheelSlot* s = getWheelSlot(0);
    ASSERT_NE(s->device, -1);
    EXPECT_NEAR(s->steering, c.steering, 1e-5f);
    EXPECT_NEAR(s->pedals, c.pedals, 1e-5f);
  }
}

// Raw button 0 lands in button0 for class 17 but in button1 for class 18; the other numbers
// pressed here land in the same fields for both classes.
TEST_F(WheelTest, ButtonsFollowTheDeviceClass) {
  const int32_t classes[] = {17, 18};
  for (int32_t cls : classes) {
    SCOPED_TRACE(cls);
    SetUp();
    startWheels(1);
    script("0 0 wheel plug " + std::to_string(cls) + "\n0 0 wheel press 0\n0 0 wheel press 23\n0 0 wheel press 5\n"
           "0 0 wheel press 16\n0 0 wheel press 25\n");
    poll(3);
    WheelSlot* s = getWheelSlot(0);
    EXPECT_EQ(s->deviceClass, cls);
    EXPECT_EQ(s->button0, cls == 17 ? 1 : 0);
    EXPECT_EQ(s->button1, cls == 17 ? 0 : 1);
    EXPECT_EQ(s->button5, 1);
    EXPECT_EQ(s->bit16, 1);
    EXPECT_EQ(s->bit23, 1);
    EXPECT_EQ(s->bit25, 1);
    EXPECT_EQ(s->bit17, 0);
  }
}

TEST_F(WheelTest, HatDirectionsStayUntilTheCentre) {
  startWheels(1);
  script("0 0 wheel hat 0\n3 0 wheel hat 2\n6 0 wheel hat 8\n9 0 wheel hat 2\n12 0 wheel hat 1\n15 0 wheel hat 7\n");
  WheelSlot* s = getWheelSlot(0);
  auto hat = [&] {
    return std::string(s->hatUp ? "U" : "") + (s->hatRight ? "R" : "") + (s->hatDown ? "D" : "") +
           (s->hatLeft ? "L" : "");
  };
  // Each check comes two frames after its script line. Directions add up until value 8 clears
  // them, so 0 followed by 2 reads as UR; value 1 adds nothing to R, and 7 adds U.
  const std::pair<int, const char*> expected[] = {{2, "U"}, {5, "UR"}, {8, ""}, {11, "R"}, {14, "R"}, {17, "UR"}};
  for (auto [at, directions] : expected) {
    while (gs::vblankCount() < origin_ + at) poll();
    EXPECT_EQ(hat(), directions) << at;
  }
}

TEST_F(WheelTest, SlotsArePickedByPortPath) {
  struct Case {
    int32_t players;
    const char* lines;
    int32_t slot0PortId, slot1PortId;
  };
  // A portId of 2 stands for script port 0, 1 for script port 1, and 0 for an empty slot. With one
  // player a wheel on either port goes to slot 0, port 0 winning if both are plugged; with two
  // players each port keeps its own slot.
  const Case cases[] = {
      {1, "0 1 wheel plug\n", 1, 0},
      {1, "0 0 wheel plug\n0 1 wheel plug\n", 2, 0},
      {2, "0 1 wheel plug\n", 0, 1},
      {2, "0 0 wheel plug\n", 2, 0},
      {2, "0 0 wheel plug\n0 1 wheel plug\n", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    SetUp();
    getWheelSlot(0)->onConnect = onConnect;
    getWheelSlot(1)->onConnect = onConnect;
    startWheels(c.players);
    script(c.lines);
    poll(3);
    EXPECT_EQ(getWheelSlot(0)->portId, c.slot0PortId);
    EXPECT_EQ(getWheelSlot(1)->portId, c.slot1PortId);
    EXPECT_EQ(wheelOpenCount, int32_t((c.slot0PortId != 0) + (c.slot1PortId != 0)));
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ(connections[0].deviceClass, 17);
    EXPECT_NE(connections[0].slot, nullptr);
  }
}

TEST_F(WheelTest, ImpactsQueueThePresetOfTheirStrengthAndSide) {
  struct Case {
    float impact, side;
    bool bump;
    int32_t preset;  // 0: none
  };
  // Presets 2 to 4 belong to side -1 and 5 to 7 to the others, strongest first: 0.25 and 0.3 pick
  // the first of a group, 0.2 the second, 0.05 the third. A bump counts only without an impact, so
  // 0.25 with a bump still queues 2.
  const Case cases[] = {{0.3f, -1, false, 2}, {0.3f, 1, false, 5}, {0.05f, 0, false, 7}, {0.05f, -1, false, 4},
                        {0.2f, -1, false, 3}, {0.2f, 1, false, 6},  {0.0f, 1, true, 1},   {0.0f, 1, false, 0},
                        {0.25f, -1, true, 2}};
  startWheels(1);
  script("0 0 wheel plug\n");
  poll(3);
  WheelSlot* s = getWheelSlot(0);
  ASSERT_NE(s->device, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.impact);
    int32_t before = s->queueCount;
    // The write position has to be taken before the call, which stores the id there and moves on.
    int32_t at = s->queueWrite;
    updateWheelForce(s, false, c.bump, 0.0f, 10.0f, 0.0f, c.impact, c.side);
    if (c.preset == 0) {
      EXPECT_EQ(s->queueCount, before);
    } else {
      EXPECT_EQ(s->effectQueue[at], s->presetEffectIds[c.preset - 1]);
    }
    s->queueRead = s->queueWrite;
    s->queueCount = 0;
  }
  // A full queue drops what comes next.
  for (int i = 0; i < 12; ++i) {
    s->pollDeferred = 1;  // keeps flush from sending
    updateWheelForce(s, false, true, 0.0f, 10.0f, 0.0f, 0.0f, 1.0f);
  }
  EXPECT_EQ(s->queueCount, 10);
}

TEST_F(WheelTest, TheCentringEffectFollowsSpeedAndAttenuation) {
  struct Case {
    bool hold;
    float force, speed, attenuation;
    int32_t offset, coefficient, saturation;
  };
  // The offset is -force * 255 cut to a whole number, so 0.5 gives -127. Without hold, attenuation
  // scales the other two: 0.5 turns 255 into 127, and 1.0 leaves 0. With hold the offset applies
  // even at speed 50, and the attenuation of 0.3 has no effect.
  const Case cases[] = {
      {false, 0.5f, 0.0f, 0.0f, -127, 120, 255},   // slow: the offset applies
      {false, 0.5f, 70.0f, 0.0f, 0, 60, 255},
      {false, 0.5f, 33.333332f, 0.5f, 0, 45, 127},
      {false, 0.4f, 20.0f, 1.0f, -102, 0, 0},      // no grip: the offset applies
      {true, -0.2f, 50.0f, 0.3f, 51, 120, 255},
  };
  startWheels(1);
  script("0 0 wheel plug\n");
  poll(3);
  WheelSlot* s = getWheelSlot(0);
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    // Steps past the tenth of a second between two calculations; otherwise the second case would
    // still find the numbers of the first.
    ee::advanceCycles(TimeBase::kCyclesPerSecond / 5);
    updateWheelForce(s, c.hold, false, c.force, c.speed, c.attenuation, 0.0f, 0.0f);
    EXPECT_EQ(s->dynamicEffect[0], 7);
    EXPECT_EQ(word(s->dynamicEffect, 4), -1);
    EXPECT_EQ(word(s->dynamicEffect, 12), c.offset);
    EXPECT_EQ(word(s->dynamicEffect, 20), c.coefficient);
    EXPECT_EQ(word(s->dynamicEffect, 24), c.coefficient);
    EXPECT_EQ(word(s->dynamicEffect, 28), c.saturation);
    EXPECT_EQ(word(s->dynamicEffect, 32), c.saturation);
    EXPECT_NE(s->dynamicEffectId, 0);
    // Only the first case starts the effect. Later ones change the running effect, which the
    // asynchronous set call in the log shows after the loop.
    if (first) {
      EXPECT_TRUE(logged("lgDevStartForceEffect " + std::to_string(s->device) + " effect " +
                         std::to_string(s->dynamicEffectId) + " type 7"));
    }
    first = false;
  }
  EXPECT_TRUE(logged("lgDevASetForceEffect " + std::to_string(s->device) + " effect " +
                     std::to_string(s->dynamicEffectId)));
  // Within a tenth of a second the effect is not worked out again.
  int32_t coefficient = word(s->dynamicEffect, 20);
  updateWheelForce(s, true, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(word(s->dynamicEffect, 20), coefficient);
}

TEST_F(WheelTest, OneAsynchronousCallAtATime) {
  // Calls end one status check late: reads and effects wait their turn.
  lgdev::setAsyncChecks(1);
  startWheels(1);
  setButtonMapping(padMapping, UI_CAR_WHEEL_THROTTLE, 16);
  script("0 0 wheel plug\n0 0 wheel steer -1\n30 0 wheel steer 1\n");
  PSXPad& p = pad(0);
  WheelSlot* s = getWheelSlot(0);
  int presetsStarted = 0, deferredPolls = 0;
  for (int i = 0; i < 60; ++i) {
    frame();
    deferredPolls += s->pollDeferred;
    // At a twentieth of a second per frame the centring effect keeps falling due, so its updates
    // compete with presets and reads for the single call.
    ee::advanceCycles(TimeBase::kCyclesPerSecond / 20);
    if (s->device == -1) continue;
    s->applyForces(false, i % 5 == 0, 0.1f, 10.0f, 0.0f, i % 7 == 0 ? 0.3f : 0.0f, 0.0f, 1.0f);
    s->flush();
    s->flush();
  }
  for (const std::string& line : lgdev::callLog())
    if (line.rfind("  done lgDevAStartForceEffect", 0) == 0) ++presetsStarted;
  EXPECT_GT(presetsStarted, 5);
  EXPECT_GT(deferredPolls, 5);
  EXPECT_FLOAT_EQ(p.getPortState()->axes[16], 1.0f);
  EXPECT_TRUE(logged("  done lgDevASetForceEffect"));
}

TEST_F(WheelTest, ASecondWheelArrivingWhileTheFirstIsReadWaitsItsTurn) {
  lgdev::setAsyncChecks(2);
  startWheels(2);
  script("0 0 wheel plug\n5 1 wheel plug\n5 1 wheel steer 1\n");
  poll(15);
  EXPECT_EQ(wheelOpenCount, 2);
  EXPECT_NE(getWheelSlot(0)->device, -1);
  EXPECT_NE(getWheelSlot(1)->device, -1);
  EXPECT_FLOAT_EQ(getWheelSlot(1)->steering, 1.0f);
}

TEST_F(WheelTest, ASecondAsynchronousCallIsFatal) {
  lgdev::setAsyncChecks(2);
  startWheels(1);
  script("0 0 wheel plug\n");
  poll(1);
  uint8_t buffer[16];
  int32_t hint;
  // The sync comes first so that the read is the call in progress when the hint is asked for, as
  // the expected message names it.
  EXPECT_DEATH(
      {
        lgDevSync(0);
        lgDevARead(getWheelSlot(0)->device, 1, buffer);
        lgDevAEnumHint(&hint);
      },
      "lgDevAEnumHint: the asynchronous call lgDevARead is still in progress");
}

TEST_F(WheelTest, TheLibraryNeedsItsModule) {
  EXPECT_DEATH(initWheels(1), "lgDevInit: the module lgdev.irx is not loaded");
  // lgdev.irx will not start without the USB driver.
  EXPECT_NE(IOP::loadModule("lgdev.irx", 0, nullptr), 0);
  EXPECT_FALSE(iop::moduleResident("lgdev.irx"));
}

TEST_F(WheelTest, AWheelThatGoesIsClosedAndOneThatComesBackStartsAfresh) {
  getWheelSlot(0)->onConnect = onConnect;
  startWheels(1);
  script("0 0 wheel plug\n0 0 wheel steer 1\n10 0 wheel unplug\n20 0 wheel plug\n");
  poll(3);
  WheelSlot* s = getWheelSlot(0);
  // Enough time has to pass for the centring effect to be created, or the later check that its id
  // went back to 0 would prove nothing.
  ee::advanceCycles(TimeBase::kCyclesPerSecond);
  updateWheelForce(s, false, false, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f);
  int32_t firstDevice = s->device;
  ASSERT_NE(s->dynamicEffectId, 0);
  while (gs::vblankCount() < origin_ + 12) poll();
  EXPECT_EQ(s->device, -1);
  EXPECT_EQ(s->steering, 0.0f);
  ASSERT_EQ(connections.size(), 2u);
  // A null slot is how the callback reports that a wheel has gone.
  EXPECT_EQ(connections[1].slot, nullptr);
  while (gs::vblankCount() < origin_ + 22) poll();
  EXPECT_NE(s->device, -1);
  EXPECT_NE(s->device, firstDevice);
  EXPECT_EQ(s->dynamicEffectId, 0);  // made again for the new device
  EXPECT_FLOAT_EQ(s->steering, 1.0f);
  ASSERT_EQ(connections.size(), 3u);
  EXPECT_EQ(connections[2].slot, s);
  EXPECT_EQ(connections[2].portId, 2);
}

TEST_F(WheelTest, ForceFeedbackSwitchAndKick) {
  startWheels(1);
  script("0 0 wheel plug\n");
  poll(3);
  WheelSlot* s = getWheelSlot(0);
  std::string device = std::to_string(s->device);
  EXPECT_TRUE(logged("lgDevSetDeviceProperty " + device + " 2 1"));  // off when opened
  // Emptying the log lets the three calls be checked by position: forces are switched on first,
  // then presets 1 and 3 are started.
  lgdev::clearCallLog();
  setWheelForceFeedback(s, true, true);
  const auto& log = lgdev::callLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "lgDevSetDeviceProperty " + device + " 2 0");
  EXPECT_EQ(log[1], "lgDevStartForceEffect " + device + " effect " + std::to_string(s->presetEffectIds[0]) + " type 3");
  EXPECT_EQ(log[2], "lgDevStartForceEffect " + device + " effect " + std::to_string(s->presetEffectIds[2]) + " type 2");
}

}  // namespace
