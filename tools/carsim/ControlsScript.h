// A scripted driver: one control change per line, "TIME CONTROL VALUE", in
// time order. Controls: throttle, brake, steer, handbrake (numbers), gear (a
// gear to ask for, -1 to the top gear) and mode ("auto" or "manual"). Blank
// lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ControlsScript {
 public:
  enum Control { kThrottle, kBrake, kSteer, kHandbrake, kGear, kMode };
  struct Change {
    float time;
    Control control;
    float value;  // mode: 1 automatic, 0 manual
  };

  // Reads the file; false with `error` ("FILE:LINE: what is wrong") on the
  // first bad line or when the file cannot be read.
  bool load(const char* path, std::string& error);
  // The same from text already read; `name` stands for the file in messages.
  bool parse(const std::string& text, const char* name, std::string& error);

  std::vector<Change> changes;
};
