// The SDL2 feeds on SDL's virtual joysticks, headless: a game controller with
// its rumble, a wheel, and both coming and going.
#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/input/tests/PadFixture.h"
#include "lib/util/TimeBase.h"

namespace {

// The two motor strengths of one rumble call, from 0 to 0xFFFF.
struct Rumble {
  Uint16 low, high;
};
// Global because SDL calls recordRumble() as a plain function, and the descriptor passes it no
// fixture pointer. SetUp() empties it, so a test sees only its own calls.
std::vector<Rumble> rumbles;

int recordRumble(void*, Uint16 low, Uint16 high) {
  rumbles.push_back({low, high});
  return 0;
}

class SdlFeedTest : public PadFixture {
 protected:
  // The base class resets the host input, so the SDL options must be configured after it.
  void SetUp() override {
    PadFixture::SetUp();
    rumbles.clear();
    hostinput::Options options;
    options.sdl = true;
    options.sdlOptions.linearTriggers = linear_;
    hostinput::configure(options);
  }
  // The base class drops the pads while the feed is still configured; only then is the host input
  // reset.
  void TearDown() override {
    for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
    handles_.clear();
    PadFixture::TearDown();
    hostinput::reset();
  }
  // Attaches a virtual device and opens a handle that sets its values.
  SDL_Joystick* attach(SDL_JoystickType type, const char* name) {
    SDL_VirtualJoystickDesc d;
    // Fields not set below stay zero, so the wheel, which gets no Rumble callback, cannot rumble.
    // SDL checks the version field and refuses a descriptor without it.
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(type);
    d.name = name;
    if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
      d.naxes = SDL_CONTROLLER_AXIS_MAX;
      d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      // The masks hold one bit per control: with 6 controller axes, the axis mask is (1 << 6) - 1
      // = 0x3F.
      d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
      d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
      d.Rumble = recordRumble;
    } else {
      d.naxes = 3;
      d.nbuttons = 24;
      d.nhats = 1;
    }
    // The index is good only for opening the device now, as indices shift when devices come and
    // go. The handle stays with its device.
    int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    handles_.push_back(j);
    // Triggers rest at the bottom of their range.
    if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
      // An axis value of 0 is a trigger pulled halfway, which would hold L2 and R2 down in tests
      // that never touch them.
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    return j;
  }
  // Closing the handle does not remove the device, so it is detached as well. The instance id is
  // read before the close, while the handle is still valid, and then finds the device's current
  // index. The handle also leaves handles_, or TearDown() would close it twice.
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
  // Triggers travel from -32768 to 32767, so 0 is the middle, and -30000 is about 4% of the way,
  // too little to press L2.
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);       // half pulled
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -30000);  // below the threshold
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // SDL's vertical axes grow downwards while the pad's record counts up as positive, so -32768
  // becomes 1.0 in axis 15.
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

  // A level of 0.5 becomes motor byte 127, and SDL gets it as 127 * 257 = 32639. The factor 257
  // stretches a byte over 16 bits, so 255 becomes 0xFFFF. The large motor drives the low strength
  // and the small motor the high one.
  p.requestActuator1(5, 0.5f);
  frame();
  ASSERT_FALSE(rumbles.empty());
  EXPECT_EQ(rumbles.back().low, 127 * 257);
  EXPECT_EQ(rumbles.back().high, 0);
  p.requestActuator2(5, 1.0f);
  frame();
  EXPECT_EQ(rumbles.back().high, 0xFFFF);
  // A request for five updates is stopped by the sixth. The small motor has had one so far, so
  // five more frames are the fewest that show both motors at rest.
  frame(5);
  EXPECT_EQ(rumbles.back().low, 0);
  EXPECT_EQ(rumbles.back().high, 0);
}

// Each of the controller's buttons on its pad bit, alone, and the left stick
// both ways for the steering.
TEST_F(SdlFeedTest, ControllerButtonsAndTheStickAsAPlayerUsesThem) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "virtual pad");
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  using namespace hostinput;
  // The bit is also the index into the record's buttons. D-pad left has no row here; the test
  // above presses it.
  const struct {
    const char* what;
    SDL_GameControllerButton button;
    int bit;
  } buttons[] = {
      {"throttle", SDL_CONTROLLER_BUTTON_A, kCross},
      {"handbrake", SDL_CONTROLLER_BUTTON_B, kCircle},
      {"brake", SDL_CONTROLLER_BUTTON_X, kSquare},
      {"triangle", SDL_CONTROLLER_BUTTON_Y, kTriangle},
      {"select", SDL_CONTROLLER_BUTTON_BACK, kSelect},
      {"pause", SDL_CONTROLLER_BUTTON_START, kStart},
      {"menu up", SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},
      {"menu down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
      {"steer right on the d-pad", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
      {"L1", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kL1},
      {"R1", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kR1},
      {"L3", SDL_CONTROLLER_BUTTON_LEFTSTICK, kL3},
      {"look back", SDL_CONTROLLER_BUTTON_RIGHTSTICK, kR3},
  };
  const PortState& s = raw(p);
  for (const auto& c : buttons) {
    SCOPED_TRACE(c.what);
    SDL_JoystickSetVirtualButton(j, c.button, 1);
    frame();
    for (int b = 0; b < 16; ++b) EXPECT_EQ(s.buttons[b], b == c.bit ? 1 : 0) << "button " << b;
    // Without the release, the next row would find two buttons down and fail.
    SDL_JoystickSetVirtualButton(j, c.button, 0);
    frame();
    EXPECT_EQ(s.buttons[c.bit], 0);
  }
  // -6000 is about -0.18 of the full range, inside the dead zone of 0.25, so it reads as exactly
  // 0. The ends still reach -1 and 1 because the rest of the range is stretched.
  const struct {
    Sint16 value;
    float axis;
  } steering[] = {{-32768, -1.0f}, {32767, 1.0f}, {0, 0.0f}, {-6000, 0.0f}};
  for (const auto& c : steering) {
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, c.value);
    frame();
    EXPECT_FLOAT_EQ(s.axes[12], c.axis) << c.value;
  }
}

class LinearTriggerTest : public SdlFeedTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp(), which copies linear_ into the options; set later, it
    // would change nothing.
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
  // The pad's curve squares pressure / 64, so a half needs a pressure near 45: (45 / 64) squared
  // is 0.494. No whole pressure gives exactly 0.5, hence the tolerance. Without the linear option
  // the same pull reads 1.0.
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
  // The second controller stays on port 1 instead of moving down, which leaves port 0 free for the
  // third.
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
  // The wheel library is started with two slots before a wheel exists, so the test also covers
  // finding one that arrives later.
  startWheels(2);
  PSXPad& p = pad(0);
  frame(2);
  EXPECT_FALSE(p.isConnected());
  SDL_Joystick* w = attach(SDL_JOYSTICK_TYPE_WHEEL, "virtual wheel");
  SDL_JoystickSetVirtualAxis(w, 0, -32768);  // full left
  SDL_JoystickSetVirtualAxis(w, 1, 32767);   // accelerator down
  // -32768 is a released pedal. Axis 17 is the first pedal minus the second, so with the second
  // released the full accelerator gives 1.0.
  SDL_JoystickSetVirtualAxis(w, 2, -32768);
  SDL_JoystickSetVirtualHat(w, 0, SDL_HAT_UP);
  SDL_JoystickSetVirtualButton(w, 2, 1);
  SDL_JoystickSetVirtualButton(w, 19, 1);
  // The wheel has to be found, opened and then read asynchronously, so its values need a few
  // frames to reach the pad's record.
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
  // The second added to the clock above puts the centring effect past its limit of ten refreshes a
  // second, so the update below is not held back by it.
  setWheelForceFeedback(slot, true, false);
  // The bump queues a preset jolt. A flush sends at most one pending call, so the start call need
  // not be the last in the log, and the log is searched for it by name.
  updateWheelForce(slot, false, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  frame();
  flushWheelEffects(slot);
  const auto& log = lgdev::callLog();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find("lgDevStartForceEffect") == 0; }),
            log.end());
  // With no pad on the port, the wheel alone kept it connected. Losing it must close the slot and
  // also clear the steering, which was held at full left.
  detach(w);
  frame(3);
  EXPECT_EQ(slot->device, -1);
  EXPECT_FALSE(p.isConnected());
  EXPECT_EQ(s.axes[16], 0.0f);
}

}  // namespace

namespace {

// The keyboard's pad on port 0 as a player uses it, its keys arriving as the
// window's key events.
class KeyboardFeedTest : public PadFixture {
 protected:
  // SDL reads the driver name when its video starts, so the variable must be set before
  // openVideo(). The dummy driver needs no display. The key table further down relies on the
  // default key map set here.
  void SetUp() override {
    PadFixture::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    hostinput::Options options;
    options.sdl = true;
    options.sdlOptions.keyboard = true;
    options.sdlOptions.keyMap = hostinput::KeyMap::defaults();
    hostinput::configure(options);
  }
  void TearDown() override {
    // SDL counts the starts of a subsystem, so video is shut down only if openVideo() started it.
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    PadFixture::TearDown();
    hostinput::reset();
  }
  void openVideo() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Reached only when the start succeeded, since a failed ASSERT returns from this method;
    // TearDown() then has nothing to undo.
    video_ = true;
  }
  static void key(const char* name, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Keys are named by their position on the keyboard, the scancode. A misspelt name gives
    // SDL_SCANCODE_UNKNOWN, and the check below stops before a meaningless event is pushed.
    e.key.keysym.scancode = SDL_GetScancodeFromName(name);
    ASSERT_NE(e.key.keysym.scancode, SDL_SCANCODE_UNKNOWN) << name;
    ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
  }
  bool video_ = false;
};

// Before the window's video is up no key can be down, yet the pad is there:
// a missing pad on port 0 would open the pause menu at the start.
TEST_F(KeyboardFeedTest, ThePadIsPluggedInBeforeTheWindowOpens) {
  // openVideo() is left out on purpose: the pad must reach its pressure mode with no video
  // running.
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  EXPECT_TRUE(p.isConnected());
  EXPECT_FALSE(pad(1).isConnected());
}

TEST_F(KeyboardFeedTest, KeysPressTheirButtonsAndPushTheSticks) {
  openVideo();
  PSXPad& p = pad(0);
  ASSERT_TRUE(runUntil(p, kPadDataPressure));
  using namespace hostinput;
  constexpr int kNone = -1;
  // The left stick's axes follow the twelve pressures.
  constexpr int kStickX = 12, kStickY = 13;
  // A row names either a button or a stick axis. With kNone as the button, the loop below expects
  // all sixteen to be up, so a stick key must not press anything. A and D held together cancel out
  // to 0.
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    int button;   // down at full pressure, or kNone
    int axis;     // a stick axis, or kNone
    float value;  // the stick axis's value
  } cases[] = {
      {"throttle on R2", {"3"}, kR2, kNone, 0},
      {"throttle on cross", {"Space"}, kCross, kNone, 0},
      {"brake on L2", {"1"}, kL2, kNone, 0},
      {"brake on square", {"C"}, kSquare, kNone, 0},
      {"handbrake", {"X"}, kCircle, kNone, 0},
      {"steer left on the stick", {"A"}, kNone, kStickX, -1.0f},
      {"steer right on the stick", {"D"}, kNone, kStickX, 1.0f},
      {"stick up", {"W"}, kNone, kStickY, 1.0f},
      {"left and right at once: centred", {"A", "D"}, kNone, kStickX, 0.0f},
      {"steer left on the d-pad", {"Left"}, kLeft, kNone, 0},
      {"steer right on the d-pad", {"Right"}, kRight, kNone, 0},
      {"pause", {"Return"}, kStart, kNone, 0},
      {"select", {"Backspace"}, kSelect, kNone, 0},
      {"menu up", {"Up"}, kUp, kNone, 0},
      {"menu down", {"Down"}, kDown, kNone, 0},
      {"triangle", {"V"}, kTriangle, kNone, 0},
      {"look back", {"G"}, kR3, kNone, 0},
  };
  const PortState& s = raw(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* k : c.keys) key(k, true);
    frame(2);
    for (int b = 0; b < 16; ++b) EXPECT_EQ(s.buttons[b], b == c.button ? 1 : 0) << "button " << b;
    // Pressure axes: the first eight buttons, then the d-pad's four.
    const int pressureAxis = c.button >= 0 && c.button < 8 ? c.button : c.button >= 12 ? c.button - 4 : kNone;
    // Up, button 12, has its pressure in axis 8, and left, button 15, in axis 11. Buttons 8 to 11,
    // such as start, have no pressure value, so like the stick rows they skip this check.
    if (pressureAxis != kNone) {
      EXPECT_FLOAT_EQ(s.axes[pressureAxis], 1.0f);
    }
    EXPECT_FLOAT_EQ(s.axes[kStickX], c.axis == kStickX ? c.value : 0.0f);
    EXPECT_FLOAT_EQ(s.axes[kStickY], c.axis == kStickY ? c.value : 0.0f);
    // The keys are released within the row, which shows that nothing sticks and gives the next row
    // a pad at rest.
    for (const char* k : c.keys) key(k, false);
    frame(2);
    for (int b = 0; b < 16; ++b) EXPECT_EQ(s.buttons[b], 0) << "button " << b << " after the release";
    EXPECT_FLOAT_EQ(s.axes[kStickX], 0.0f);
  }
}

}  // namespace
