// Scripted input: a text file of changes stamped with the vertical-blank count
// at which they take effect, one per line. Values hold until changed.
//
//   # comment
//   120 0 press cross            button down (full pressure)
//   150 0 release cross
//   180 0 pressure r2 200        pressure 0..255 (down while above 0)
//   120 0 axis lx -0.5           stick -1..1 (ly and ry: -1 is up)
//   400 0 unplug                 the controller goes; `plug` brings it back
//   0 1 wheel plug 18            a wheel for port 1 (device class 17 or 18)
//   10 1 wheel steer 0.25        -1 left .. 1 right
//   10 1 wheel throttle 255      pedals 0..255: throttle, brake
//   10 1 wheel hat 2             0 up, clockwise in eighths, 8 centred
//   10 1 wheel press 3           wheel button 0..31; `wheel release 3`
//   90 1 wheel unplug
//
// A port that any pad line names has its pad plugged in from the start, and
// likewise its wheel for wheel lines. Stamps never go back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/ee/HeapAllocator.h"

#include "console/input/PadInput.h"

namespace hostinput {

class InputScript {
 public:
  // Replaces the script, its stamps counted from the frame `origin`; false
  // with "NAME:LINE: what" in error, leaving the script empty. The script is
  // held in host memory; only a report takes guest memory, for its text.
  bool parse(const std::string& name, std::string_view text, std::string& error, uint64_t origin = 0);
  bool load(const std::string& path, std::string& error);
  void clear();

  // Applies every change stamped up to and including the frame.
  void advance(uint64_t frame);
  const PadInput& pad(int port) const { return pads_[port]; }
  const WheelInput& wheel(int port) const { return wheels_[port]; }
  bool empty() const { return events_.empty() && !named_; }
  // Changes not applied yet.
  bool pending() const { return next_ < events_.size(); }

 private:
  struct Event {
    enum Kind { Press, Release, Pressure, Axis, Plug, Unplug, WheelPlug, WheelUnplug, WheelSteer, WheelThrottle,
                WheelBrake, WheelHat, WheelPress, WheelRelease };
    uint64_t frame;
    int port;
    Kind kind;
    int target;
    int value;
  };
  void apply(const Event& e);

  host::vector<Event> events_;
  std::size_t next_ = 0;
  bool named_ = false;
  PadInput pads_[kPorts];
  WheelInput wheels_[kPorts];
};

// Writes the changes between two states of the ports as script lines.
class InputRecorder {
 public:
  // false with a message when the file cannot be written.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  void close();
  ~InputRecorder() { close(); }
  void record(uint64_t frame, const PadInput (&pads)[kPorts], const WheelInput (&wheels)[kPorts]);

 private:
  void line(uint64_t frame, int port, const std::string& text);
  std::FILE* file_ = nullptr;
  bool started_ = false;
  PadInput pads_[kPorts];
  WheelInput wheels_[kPorts];
};

// The script text of a stick or steering value, short and exact for its byte.
std::string formatStickValue(uint8_t byte);

}  // namespace hostinput
