/*
 * Names the buttons and sticks, converts stick positions between -1..1 and bytes, and merges two
 * sources of one port into one state. Scripts, recordings and key maps rest on the names, and the
 * merge rules settle which source wins when two drive the same port.
 */
#include "console/input/PadInput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace hostinput {
namespace {

// Indexed by button number, so the order has to match PadButton.
constexpr const char* kButtonNames[kPadButtons] = {"l2",     "r2",  "l1", "r1",    "triangle", "circle",
                                                   "cross",  "square", "select", "l3", "r3",  "start",
                                                   "up",     "right", "down",   "left"};
constexpr const char* kStickNames[kSticks] = {"lx", "ly", "rx", "ry"};

// Byte 0 lies 128 from the centre and 255 only 127, so in a merge full left beats full right.
int distance(uint8_t byte) { return std::abs(int(byte) - 128); }

}  // namespace

const char* padButtonName(int button) { return button >= 0 && button < kPadButtons ? kButtonNames[button] : "?"; }

int padButtonNumber(const char* name) {
  for (int b = 0; b < kPadButtons; ++b)
    if (std::strcmp(kButtonNames[b], name) == 0) return b;
  return -1;
}

const char* stickName(int stick) { return stick >= 0 && stick < kSticks ? kStickNames[stick] : "?"; }

int stickNumber(const char* name) {
  for (int s = 0; s < kSticks; ++s)
    if (std::strcmp(kStickNames[s], name) == 0) return s;
  return -1;
}

uint8_t stickByte(float value) {
  if (!(value > -1.0f)) return 0;
  if (value >= 1.0f) return 255;
  float b = value < 0.0f ? 128.0f + 128.0f * value : 128.0f + 127.0f * value;
  return uint8_t(std::lround(b));
}

float stickValue(uint8_t byte) { return byte < 128 ? (float(byte) - 128.0f) / 128.0f : (float(byte) - 128.0f) / 127.0f; }

void merge(PadInput& into, const PadInput& other) {
  if (!other.present) return;
  if (!into.present) {
    into = other;
    return;
  }
  into.buttons |= other.buttons;
  for (int b = 0; b < kPadButtons; ++b)
    if (other.pressure[b] > into.pressure[b]) into.pressure[b] = other.pressure[b];
  for (int s = 0; s < kSticks; ++s)
    if (distance(other.stick[s]) > distance(into.stick[s])) into.stick[s] = other.stick[s];
}

void merge(WheelInput& into, const WheelInput& other) {
  if (!other.present) return;
  if (!into.present) {
    into = other;
    return;
  }
  if (distance(other.steering) > distance(into.steering)) into.steering = other.steering;
  if (other.pedal1 > into.pedal1) into.pedal1 = other.pedal1;
  if (other.pedal2 > into.pedal2) into.pedal2 = other.pedal2;
  // Two hat directions cannot be combined, so the first source keeps its own unless it is centred.
  if (into.hat >= 8) into.hat = other.hat;
  into.buttons |= other.buttons;
}

}  // namespace hostinput
