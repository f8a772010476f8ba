// What the host's input sources say about one controller port: the pad's
// buttons, pressures and sticks, and a wheel plugged in for the same player.
#pragma once

#include <cstdint>

namespace hostinput {

// The console has two controller ports; each may also have one wheel.
constexpr int kPorts = 2;

// Pad buttons by their bit in the pad's button word.
enum PadButton : int {
  kL2 = 0,
  kR2,
  kL1,
  kR1,
  kTriangle,
  kCircle,
  kCross,
  kSquare,
  kSelect,
  kL3,
  kR3,
  kStart,
  kUp,
  kRight,
  kDown,
  kLeft,
  kPadButtons
};

// Sticks: horizontal 0 left to 255 right, vertical 0 up to 255 down.
enum Stick : int { kLeftX = 0, kLeftY, kRightX, kRightY, kSticks };

// Buttons 0 to 7 and 12 to 15 measure their pressure.
constexpr bool hasPressure(int button) { return button < kSelect || button >= kUp; }

struct PadInput {
  bool present = false;
  uint16_t buttons = 0;  // bit i: button i down
  uint8_t pressure[kPadButtons] = {};
  uint8_t stick[kSticks] = {128, 128, 128, 128};

  bool operator==(const PadInput&) const = default;
};

struct WheelInput {
  bool present = false;
  int32_t deviceClass = 17;
  uint8_t steering = 128;  // 0 full left, 255 full right
  uint8_t pedal1 = 0;      // accelerator, 0 released
  uint8_t pedal2 = 0;      // brake
  uint8_t hat = 8;         // 0 up, clockwise in eighths; 8 centred
  uint32_t buttons = 0;

  bool operator==(const WheelInput&) const = default;
};

// Script names of the buttons ("cross", "l2", ...) and sticks ("lx", ...).
const char* padButtonName(int button);
int padButtonNumber(const char* name);
const char* stickName(int stick);
int stickNumber(const char* name);

// -1..1 to a stick byte (-1 gives 0, 0 gives 128, 1 gives 255), and back.
uint8_t stickByte(float value);
float stickValue(uint8_t byte);

// Combines two sources of one port: present if either is, buttons of both,
// the greater pressure, each stick from the source that pushes it further.
void merge(PadInput& into, const PadInput& other);
void merge(WheelInput& into, const WheelInput& other);

}  // namespace hostinput
