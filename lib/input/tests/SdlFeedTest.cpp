// The SDL2 feeds on SDL's virtual joysticks, headless: a game controller with
// its rumble, a wheel, and both coming and going.
#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/input/tests/PadFixture.h"
#include "lib/util/TimeBase.h"

namespace {

struct Rumble {
  Uint16 low, high;
};
std::vector<Rumble> rumbles;

int recordRumble(void*, Uint16 low, Uint16 high) {
  rumbles.push_back({low, high});
  return 0;
}

class SdlFeedTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    rumbles.clear();
    hostinput::Options options;
    options.sdl = true;
    options.sdlOptions.linearTriggers = linear_;
    hostinput::configure(options);
  }
  void TearDown() override {
    for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
    handles_.clear();
    PadFixture::TearDown();
    hostinput::reset();
  }
  // Attaches a virtual device and opens a handle that sets its values.
  SDL_Joystick* attach(SDL_JoystickType type, const char* name) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(type);
    d.name = name;
    if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
      d.naxes = SDL_CONTROLLER_AXIS_MAX;
      d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
      d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
      d.Rumble = recordRumble;
    } else {
      d.naxes = 3;
      d.nbuttons = 24;
      d.nhats = 1;
    }
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    handles_.push_back(j);
    // Triggers rest at the bottom of their range.
    if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    return j;
  }
  void detach(SDL_Joystick* j) {
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    handles_.erase(std::find(handles_.begin(), handles_.end(), j));
    SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }

  bool linear_ = false;
  std::vector<SDL_Joystick*> handles_;
};

TEST_F(SdlFeedTest, AGameControllerIsAPressurePadAndRumbles) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "virtual pad");
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);       // half pulled
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -30000);  // below the threshold
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, -32768);        // up
  frame();
  const PortState& s = raw(p);
  EXPECT_EQ(s.buttons[6], 1);   // cross
  EXPECT_EQ(s.buttons[15], 1);  // left
  EXPECT_EQ(s.buttons[1], 1);   // R2 past the threshold
  EXPECT_EQ(s.buttons[0], 0);
  EXPECT_FLOAT_EQ(s.axes[6], 1.0f);
  EXPECT_FLOAT_EQ(s.axes[1], 1.0f);  // the game's curve saturates at a quarter pull
  EXPECT_EQ(s.axes[0], 0.0f);
  EXPECT_FLOAT_EQ(s.axes[12], 1.0f);
  EXPECT_FLOAT_EQ(s.axes[15], 1.0f);

  p.requestActuator1(5, 0.5f);
  frame();
  ASSERT_FALSE(rumbles.empty());
  EXPECT_EQ(rumbles.back().low, 127 * 257);
  EXPECT_EQ(rumbles.back().high, 0);
  p.requestActuator2(5, 1.0f);
  frame();
  EXPECT_EQ(rumbles.back().high, 0xFFFF);
  frame(5);
  EXPECT_EQ(rumbles.back().low, 0);
  EXPECT_EQ(rumbles.back().high, 0);
}

class LinearTriggerTest : public SdlFeedTest {
 protected:
  void SetUp() override {
    linear_ = true;
    SdlFeedTest::SetUp();
  }
};

TEST_F(LinearTriggerTest, AHalfPullReadsAboutHalf) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "virtual pad");
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  frame();
  EXPECT_NEAR(raw(p).axes[0], 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(raw(p).axes[1], 1.0f);
}

TEST_F(SdlFeedTest, ControllersTakePortsInOrderOfArrivalAndComeAndGo) {
  SDL_Joystick* first = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "first");
  PSXPad& p0 = pad(0);
  PSXPad& p1 = pad(1);
  ASSERT_TRUE(runUntil(p0, kPadDataPressure));
  EXPECT_FALSE(p1.isConnected());
  SDL_Joystick* second = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "second");
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_START, 1);
  ASSERT_TRUE(runUntil(p1, kPadDataPressure));
  EXPECT_EQ(raw(p1).buttons[11], 1);
  EXPECT_EQ(raw(p0).buttons[11], 0);

  // The first goes: its port is unplugged; one that comes takes the free port.
  detach(first);
  frame(2);
  EXPECT_FALSE(p0.isConnected());
  EXPECT_TRUE(p1.isConnected());
  SDL_Joystick* third = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "third");
  SDL_JoystickSetVirtualButton(third, SDL_CONTROLLER_BUTTON_Y, 1);
  frame(padlib::kBusyPolls + 1);
  EXPECT_TRUE(p0.isConnected());
  ASSERT_TRUE(runUntil(p0, kPadDataPressure));
  EXPECT_EQ(raw(p0).buttons[4], 1);  // triangle
}

TEST_F(SdlFeedTest, AWheelJoystickBecomesTheFirstPlayersWheel) {
  startWheels(2);
  PSXPad& p = pad(0);
  frame(2);
  EXPECT_FALSE(p.isConnected());
  SDL_Joystick* w = attach(SDL_JOYSTICK_TYPE_WHEEL, "virtual wheel");
  SDL_JoystickSetVirtualAxis(w, 0, -32768);  // full left
  SDL_JoystickSetVirtualAxis(w, 1, 32767);   // accelerator down
  SDL_JoystickSetVirtualAxis(w, 2, -32768);
  SDL_JoystickSetVirtualHat(w, 0, SDL_HAT_UP);
  SDL_JoystickSetVirtualButton(w, 2, 1);
  SDL_JoystickSetVirtualButton(w, 19, 1);
  frame(4);
  EXPECT_TRUE(p.isConnected());
  EXPECT_TRUE(p.hasForceFeedback());
  WheelSlot* slot = getWheelSlot(0);
  EXPECT_EQ(slot->portId, 2);
  EXPECT_EQ(getWheelSlot(1)->device, -1);
  const PortState& s = raw(p);
  EXPECT_FLOAT_EQ(s.axes[16], -1.0f);
  EXPECT_FLOAT_EQ(s.axes[17], 1.0f);
  EXPECT_EQ(s.buttons[12], 1);  // hat up
  EXPECT_EQ(s.buttons[18], 1);  // wheel button 2
  EXPECT_EQ(s.buttons[4], 1);   // bit 19: triangle
  // Effects are logged; a virtual wheel has no haptics to play them.
  ee::advanceCycles(TimeBase::kCyclesPerSecond);
  setWheelForceFeedback(slot, true, false);
  updateWheelForce(slot, false, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  frame();
  flushWheelEffects(slot);
  const auto& log = lgdev::callLog();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find("lgDevStartForceEffect") == 0; }),
            log.end());
  detach(w);
  frame(3);
  EXPECT_EQ(slot->device, -1);
  EXPECT_FALSE(p.isConnected());
  EXPECT_EQ(s.axes[16], 0.0f);
}

}  // namespace
