// The host's game controllers, keyboard and wheels through SDL2.
//
// Game controllers take ports 0 and 1 in order of arrival; a removed one
// unplugs its port. Joysticks of the wheel type become the wheels of ports 0
// and 1 in order of arrival, and play force effects where the device has
// haptics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/input/KeyMap.h"
#include "console/input/PadInput.h"

union SDL_Event;

namespace sdl {
struct Api;
}

namespace hostinput {

// A force effect as the wheel library plays it on the host.
struct WheelForce {
  enum Kind { Spring, Constant } kind = Spring;
  int32_t offset = 0;       // spring centre, -255..255
  int32_t coefficient = 0;  // spring strength, 0..255
  int32_t saturation = 0;   // spring's greatest force, 0..255
  int32_t lengthMs = 0;     // constant: duration
  int32_t level = 0;        // constant: 0..100 per cent
  int32_t direction = 0;    // degrees: 90 pushes right, 270 left
};

struct SdlOptions {
  bool keyboard = false;        // port 0 also reads the keyboard
  bool linearTriggers = false;  // analog triggers read linearly through the game's curve
  KeyMap keyMap;
  // Wheel axes: steering, first and second pedal; a negative number reads
  // the axis inverted (-1 - n names axis n inverted).
  int wheelAxes[3] = {0, 1, 2};
};

class SdlInput {
 public:
  ~SdlInput() { stop(); }
  // Starts SDL's joystick, game-controller and haptic subsystems; false with
  // a message when SDL cannot.
  bool start(const SdlOptions& options, std::string& error);
  void stop();
  bool started() const { return started_; }

  // Finds arrivals and removals and reads every device.
  void sample();
  const PadInput& pad(int port) const { return pads_[port]; }
  const WheelInput& wheel(int port) const { return wheels_[port]; }

  // Drives the controller of the port: large motor 0..255, small motor on/off.
  void rumble(int port, uint8_t large, bool small);
  // Plays the effect on the port's wheel; false when it has no haptics.
  bool playWheelForce(int port, const WheelForce& force);
  // Stops the wheel's effects.
  void stopWheelForces(int port);

  // The trigger value (0..32767) at and below which the digital bit is up.
  static constexpr int kTriggerThreshold = 4096;

 private:
  struct Controller {
    void* controller = nullptr;
    int32_t id = -1;
  };
  struct Wheel {
    void* joystick = nullptr;
    void* haptic = nullptr;
    int32_t id = -1;
    int effects[2] = {-1, -1};  // the haptic's effect of each kind, once made
  };
  void detect();
  void readController(int port);
  void readWheel(int port);
  void closeController(int port);
  void closeWheel(int port);
  // Follows the keyboard's keys through its events, pushed ones included.
  static int watchKeys(void* self, SDL_Event* event);

  const sdl::Api* api_ = nullptr;  // SDL, loaded when the devices are first read
  bool started_ = false;
  SdlOptions options_;
  Controller controllers_[kPorts];
  Wheel wheels_sdl_[kPorts];
  static constexpr int kScancodes = 512;  // SDL_NUM_SCANCODES
  bool keys_[kScancodes] = {};  // down, by scancode
  bool watching_ = false;
  PadInput pads_[kPorts];
  WheelInput wheels_[kPorts];
};

// The pressure byte of an analog trigger (0..32767).
uint8_t triggerPressure(int value, bool linear);

}  // namespace hostinput
