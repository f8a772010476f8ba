// The keyboard's pad on port 0: which key presses which button at full
// pressure, or pushes a stick all the way in one direction.
//
// A key-map file has one binding per line, "KEY TARGET", where KEY is the
// key's SDL name ("Space", "Left Shift", "A") and TARGET a button name
// ("cross", "l2", "up", ...) or a stick direction ("lx-", "lx+", "ly-" for
// up, "ly+", "rx-", "rx+", "ry-", "ry+"); '#' starts a comment. A file
// replaces the whole default map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/input/PadInput.h"

namespace hostinput {

struct KeyBinding {
  std::string key;
  int scancode = 0;
  int button = -1;    // a pad button, or
  int stick = -1;     // a stick axis
  int direction = 0;  // pushed to -1 or +1
};

class KeyMap {
 public:
  // The map the README tables.
  static KeyMap defaults();
  // Replaces the map; false with "NAME:LINE: what" in error, keeping the old one.
  bool parse(const std::string& name, const std::string& text, std::string& error);
  bool load(const std::string& path, std::string& error);

  // The pad the keys make: keyDown(scancode) tells whether a key is down.
  template <class KeyDown>
  PadInput read(KeyDown keyDown) const {
    PadInput pad;
    pad.present = true;  // the keyboard is always plugged in
    int push[kSticks][2] = {};
    for (const KeyBinding& b : bindings_) {
      if (!keyDown(b.scancode)) continue;
      if (b.button >= 0) {
        pad.buttons |= uint16_t(1u << b.button);
        pad.pressure[b.button] = 255;
      } else {
        push[b.stick][b.direction > 0] = 1;
      }
    }
    for (int s = 0; s < kSticks; ++s)
      if (push[s][0] != push[s][1]) pad.stick[s] = push[s][0] ? 0 : 255;
    return pad;
  }
  const std::vector<KeyBinding>& bindings() const { return bindings_; }

 private:
  std::vector<KeyBinding> bindings_;
};

}  // namespace hostinput
