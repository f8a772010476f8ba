/*
 * Reads game controllers, wheels and the keyboard through SDL, reduces them to one pad and one
 * wheel state per port, and sends rumble and wheel forces back to the same devices. start loads
 * SDL and its subsystems; each sample then updates the devices, fills free ports, rebuilds the
 * states from their defaults and merges the keyboard into port 0. Keys arrive by another way, an
 * event watch that keeps a table for sample to read. Reading and output share the open device
 * handles, which stop closes before it ends the subsystems.
 */
#include "console/input/SdlInput.h"

#include <cmath>
#include <cstring>

#include "console/sdl/Sdl.h"

namespace hostinput {
namespace {

SDL_GameController* asController(void* p) { return static_cast<SDL_GameController*>(p); }
SDL_Joystick* asJoystick(void* p) { return static_cast<SDL_Joystick*>(p); }
SDL_Haptic* asHaptic(void* p) { return static_cast<SDL_Haptic*>(p); }

// Moves the signed 16-bit range to 0..65535 and keeps the upper byte: -32768 gives 0, 0 gives 128
// and 32767 gives 255.
uint8_t axisByte(int value) { return uint8_t((value + 32768) >> 8); }

// SDL's hat bits to the wheel's eighths, clockwise from up; 8 centred.
uint8_t hatEighths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 1;
    case SDL_HAT_RIGHT: return 2;
    case SDL_HAT_RIGHTDOWN: return 3;
    case SDL_HAT_DOWN: return 4;
    case SDL_HAT_LEFTDOWN: return 5;
    case SDL_HAT_LEFT: return 6;
    case SDL_HAT_LEFTUP: return 7;
    default: return 8;
  }
}

struct ButtonPair {
  SDL_GameControllerButton sdl;
  int pad;
};
// Matched by position on the pad, so SDL's A, the lower button, is cross. L2 and R2 are not here
// because SDL reports the triggers as axes, which readController handles.
constexpr ButtonPair kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kCross},
    {SDL_CONTROLLER_BUTTON_B, kCircle},
    {SDL_CONTROLLER_BUTTON_X, kSquare},
    {SDL_CONTROLLER_BUTTON_Y, kTriangle},
    {SDL_CONTROLLER_BUTTON_BACK, kSelect},
    {SDL_CONTROLLER_BUTTON_START, kStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kL3},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kR3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kL1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kR1},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
};

constexpr uint32_t kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC;

}  // namespace

// A pull up to the threshold counts as released. Half a pull gives 128 of 255 in the plain
// reading; in the linear one it gives 64 * 0.707, rounded to 45, whose square is about half of 64
// squared.
uint8_t triggerPressure(int value, bool linear) {
  if (value <= SdlInput::kTriggerThreshold) return 0;
  float t = float(value > 32767 ? 32767 : value) / 32767.0f;
  // The game squares pressures below 64 and saturates above: the linear
  // reading undoes the square, so half a pull reads half.
  if (linear) return uint8_t(std::lround(64.0f * std::sqrt(t)));
  return uint8_t(std::lround(255.0f * t));
}

// While running, a further call only replaces the options. The key watch is added on a real start,
// so turning the keyboard on later takes a stop first.
bool SdlInput::start(const SdlOptions& options, std::string& error) {
  options_ = options;
  if (started_) return true;
  std::string why;
  if (!api_) api_ = sdl::load(why);
  if (!api_) {
    error = "cannot read game controllers: " + why;
    return false;
  }
  if (api_->SDL_InitSubSystem(kSubsystems) != 0) {
    // Haptics may be missing where joysticks work.
    if (api_->SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      error = std::string("cannot read game controllers: ") + api_->SDL_GetError();
      return false;
    }
  }
  // The devices are polled; their events would only pile up.
  api_->SDL_JoystickEventState(SDL_IGNORE);
  api_->SDL_GameControllerEventState(SDL_IGNORE);
  // SDL's key state follows only the keys its video driver reports; a watch
  // sees those and the ones pushed as events alike.
  std::memset(keys_, 0, sizeof keys_);
  if (options_.keyboard && !watching_) {
    // SDL keeps this pointer, so the object has to stay in place until stop removes the watch.
    api_->SDL_AddEventWatch(&SdlInput::watchKeys, this);
    watching_ = true;
  }
  started_ = true;
  return true;
}

// SDL calls this for events as they are added to its queue, with the pointer given to
// SDL_AddEventWatch as self. A watch's return value is ignored, so the event still reaches the
// queue.
int SdlInput::watchKeys(void* self, SDL_Event* event) {
  static_assert(kScancodes == SDL_NUM_SCANCODES);
  if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return 1;
  const int code = event->key.keysym.scancode;
  if (code >= 0 && code < kScancodes) static_cast<SdlInput*>(self)->keys_[code] = event->type == SDL_KEYDOWN;
  return 1;
}

// Devices are closed while their subsystems still run, and the cleared states leave both ports
// unplugged. The loaded library stays in api_ for the next start.
void SdlInput::stop() {
  if (!started_) return;
  if (watching_) api_->SDL_DelEventWatch(&SdlInput::watchKeys, this);
  watching_ = false;
  for (int p = 0; p < kPorts; ++p) {
    closeController(p);
    closeWheel(p);
    pads_[p] = PadInput();
    wheels_[p] = WheelInput();
  }
  api_->SDL_QuitSubSystem(kSubsystems);
  started_ = false;
}

void SdlInput::closeController(int port) {
  Controller& c = controllers_[port];
  if (c.controller) api_->SDL_GameControllerClose(asController(c.controller));
  c = Controller();
}

// The haptic device was opened from the joystick, so it is closed first. Resetting the slot also
// drops the effect ids, which belonged to that device.
void SdlInput::closeWheel(int port) {
  Wheel& w = wheels_sdl_[port];
  if (w.haptic) api_->SDL_HapticClose(asHaptic(w.haptic));
  if (w.joystick) api_->SDL_JoystickClose(asJoystick(w.joystick));
  w = Wheel();
}

// Detached devices are dropped first, so a freed port can be filled in the same pass. Controllers
// and wheels have separate slots: the first of each kind both land on port 0.
void SdlInput::detect() {
  for (int p = 0; p < kPorts; ++p) {
    if (controllers_[p].controller && !api_->SDL_GameControllerGetAttached(asController(controllers_[p].controller)))
      closeController(p);
    if (wheels_sdl_[p].joystick && !api_->SDL_JoystickGetAttached(asJoystick(wheels_sdl_[p].joystick))) closeWheel(p);
  }
  int n = api_->SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    SDL_JoystickID id = api_->SDL_JoystickGetDeviceInstanceID(i);
    bool known = false;
    // A device's index can shift as others come and go, while its instance id stays the same as
    // long as it is connected, so the id tells which devices are already open.
    for (int p = 0; p < kPorts; ++p) known = known || controllers_[p].id == id || wheels_sdl_[p].id == id;
    if (known) continue;
    bool wheel = api_->SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_WHEEL;
    if (!wheel && !api_->SDL_IsGameController(i)) continue;
    int port = -1;
    // Runs downwards so that the last match, the lowest free port, is the one kept.
    for (int p = kPorts - 1; p >= 0; --p)
      if (wheel ? !wheels_sdl_[p].joystick : !controllers_[p].controller) port = p;
    if (port < 0) continue;  // both ports taken: it waits
    if (wheel) {
      Wheel& w = wheels_sdl_[port];
      w.joystick = api_->SDL_JoystickOpen(i);
      // No id has been stored yet, so the next pass tries this device again.
      if (!w.joystick) continue;
      w.id = id;
      if (api_->SDL_JoystickIsHaptic(asJoystick(w.joystick)) == SDL_TRUE)
        w.haptic = api_->SDL_HapticOpenFromJoystick(asJoystick(w.joystick));
    } else {
      Controller& c = controllers_[port];
      c.controller = api_->SDL_GameControllerOpen(i);
      if (c.controller) c.id = id;
    }
  }
}

void SdlInput::readController(int port) {
  PadInput& pad = pads_[port];
  // Starting from the defaults drops buttons let go since the last sample and leaves the port
  // unplugged when no controller is open.
  pad = PadInput();
  SDL_GameController* gc = asController(controllers_[port].controller);
  if (!gc) return;
  pad.present = true;
  for (const ButtonPair& b : kButtons)
    if (api_->SDL_GameControllerGetButton(gc, b.sdl)) {
      pad.buttons |= uint16_t(1u << b.pad);
      pad.pressure[b.pad] = 255;
    }
  const std::pair<SDL_GameControllerAxis, int> triggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, kL2},
                                                             {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kR2}};
  for (auto [axis, button] : triggers) {
    uint8_t level = triggerPressure(api_->SDL_GameControllerGetAxis(gc, axis), options_.linearTriggers);
    pad.pressure[button] = level;
    if (level) pad.buttons |= uint16_t(1u << button);
  }
  pad.stick[kLeftX] = axisByte(api_->SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX));
  pad.stick[kLeftY] = axisByte(api_->SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
  pad.stick[kRightX] = axisByte(api_->SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX));
  pad.stick[kRightY] = axisByte(api_->SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
}

void SdlInput::readWheel(int port) {
  WheelInput& wheel = wheels_[port];
  wheel = WheelInput();
  SDL_Joystick* js = asJoystick(wheels_sdl_[port].joystick);
  if (!js) return;
  wheel.present = true;
  auto axis = [&](int spec) {
    // Counting from -1 lets axis 0 be reversed too: -1 is axis 0 reversed, -3 is axis 2 reversed.
    // Full deflection, 32767, gives 255 and reversed 0. An axis the device lacks reads 128 before
    // any reversal.
    int n = spec < 0 ? -1 - spec : spec;
    uint8_t b = n < api_->SDL_JoystickNumAxes(js) ? axisByte(api_->SDL_JoystickGetAxis(js, n)) : 128;
    return spec < 0 ? uint8_t(255 - b) : b;
  };
  wheel.steering = axis(options_.wheelAxes[0]);
  wheel.pedal1 = axis(options_.wheelAxes[1]);
  wheel.pedal2 = axis(options_.wheelAxes[2]);
  wheel.hat = api_->SDL_JoystickNumHats(js) > 0 ? hatEighths(api_->SDL_JoystickGetHat(js, 0)) : 8;
  int buttons = api_->SDL_JoystickNumButtons(js);
  for (int b = 0; b < buttons && b < 32; ++b)
    if (api_->SDL_JoystickGetButton(js, b)) wheel.buttons |= 1u << b;
}

void SdlInput::sample() {
  if (!started_) return;
  // Pumping makes SDL gather key events and so run watchKeys before the key table is read below.
  // It needs the video subsystem, so it is left out until that is up.
  if (options_.keyboard && api_->SDL_WasInit(SDL_INIT_VIDEO)) api_->SDL_PumpEvents();
  api_->SDL_JoystickUpdate();
  detect();
  for (int p = 0; p < kPorts; ++p) {
    readController(p);
    readWheel(p);
  }
  // The keyboard is plugged in from the start, before the window opens.
  if (options_.keyboard)
    merge(pads_[0], options_.keyMap.read([&](int code) { return code >= 0 && code < kScancodes && keys_[code]; }));
}

// The factor 257 stretches a byte over the full 16 bits, 255 * 257 = 65535. The small motor is
// only on or off.
void SdlInput::rumble(int port, uint8_t large, bool small) {
  SDL_GameController* gc = started_ ? asController(controllers_[port].controller) : nullptr;
  if (!gc) return;
  // Held until the next change: the pad sends only changes.
  api_->SDL_GameControllerRumble(gc, Uint16(large * 257), small ? 0xFFFF : 0, large || small ? 0xFFFF : 0);
}

// Fills an effect for the kind of force, checks that the device supports it, then uploads it or
// updates the one already there. False means no open haptic device, an unsupported kind or a
// refusal by SDL.
bool SdlInput::playWheelForce(int port, const WheelForce& force) {
  Wheel& w = wheels_sdl_[port];
  SDL_Haptic* haptic = started_ ? asHaptic(w.haptic) : nullptr;
  if (!haptic) return false;
  SDL_HapticEffect effect;
  std::memset(&effect, 0, sizeof effect);
  SDL_HapticDirection direction;
  std::memset(&direction, 0, sizeof direction);
  direction.type = SDL_HAPTIC_POLAR;
  // SDL counts polar directions in hundredths of a degree.
  direction.dir[0] = force.direction * 100;
  // Multiplying before dividing keeps the fraction: a level of 50 gives 16383, where 50 / 100 in
  // integers would give 0.
  Sint16 level = Sint16(force.level * 32767 / 100);
  unsigned needed = 0;
  switch (force.kind) {
    case WheelForce::Spring: {
      SDL_HapticCondition& c = effect.condition;
      c.type = needed = SDL_HAPTIC_SPRING;
      c.length = SDL_HAPTIC_INFINITY;
      c.center[0] = Sint16(force.offset * 128);
      c.left_coeff[0] = c.right_coeff[0] = Sint16(force.coefficient * 128);
      c.left_sat[0] = c.right_sat[0] = Uint16(force.saturation * 257);
      break;
    }
    case WheelForce::Constant:
      effect.constant.type = needed = SDL_HAPTIC_CONSTANT;
      effect.constant.direction = direction;
      effect.constant.length = Uint32(force.lengthMs);
      effect.constant.level = level;
      break;
  }
  if (!(api_->SDL_HapticQuery(haptic) & needed)) return false;
  // One device effect per kind, updated in place.
  int& id = w.effects[force.kind];
  if (id >= 0) {
    if (api_->SDL_HapticUpdateEffect(haptic, id, &effect) != 0) return false;
    // The spring keeps running; the short effects start again.
    return force.kind == WheelForce::Spring || api_->SDL_HapticRunEffect(haptic, id, 1) == 0;
  }
  // A failed upload leaves a negative id, so the next call uploads anew instead of updating.
  id = api_->SDL_HapticNewEffect(haptic, &effect);
  return id >= 0 && api_->SDL_HapticRunEffect(haptic, id, 1) == 0;
}

// Stops the device's effects all at once, the spring included.
void SdlInput::stopWheelForces(int port) {
  Wheel& w = wheels_sdl_[port];
  if (started_ && w.haptic) api_->SDL_HapticStopAll(asHaptic(w.haptic));
}

}  // namespace hostinput
