// Events played into the window as a user would make them, for runs that no
// one sits at: keys going down and up, and the window closed, each at a
// vertical blank.
//
// One event per line, "FRAME down KEY", "FRAME up KEY" or "FRAME close",
// FRAME the vertical-blank count from which it is due (frames never go back)
// and KEY an SDL key name ("Return", "Left Shift", "A"); '#' starts a
// comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gs {

struct WindowEvent {
  enum Kind { KeyDown, KeyUp, Close } kind = Close;
  uint64_t frame = 0;
  int scancode = 0;
};

class WindowEvents {
 public:
  // Replaces the events; false with "NAME:LINE: what" in error, keeping the old ones.
  bool parse(const std::string& name, const std::string& text, std::string& error);
  bool load(const std::string& path, std::string& error);

  // The events due by the vertical blank that were not taken before.
  std::vector<WindowEvent> take(uint64_t frame);
  const std::vector<WindowEvent>& events() const { return events_; }

 private:
  std::vector<WindowEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace gs
