/*
 * Reads a script of key and close events and hands them out as vertical blanks pass. load fetches
 * the text for parse, which checks each line and replaces the list only when the whole text is
 * good. take then walks that list with next_, relying on the frame order parse enforces.
 */
#include "console/gs/WindowEvents.h"

#include <cctype>
#include <cerrno>
#include <sstream>

#include "console/ee/HostFile.h"
#include "console/sdl/Sdl.h"

namespace gs {

bool WindowEvents::load(const std::string& path, std::string& error) {
  std::string text;
  if (!ee::readTextFile(path, "window's events", text, error)) return false;
  return parse(path, text, error);
}

bool WindowEvents::parse(const std::string& name, const std::string& text, std::string& error) {
  // Key names are SDL's.
  std::string why;
  const sdl::Api* api = sdl::load(why);
  if (!api) {
    error = name + ": cannot read key names: " + why;
    return false;
  }
  std::vector<WindowEvent> events;
  const bool read = ee::forEachLine(name, text, error, [&](const std::string& line, auto fail) {
    std::istringstream words(line);
    std::string frame, kind;
    if (!(words >> frame)) return true;
    WindowEvent e;
    // At most eighteen digits stay below 10^18, which fits 64 bits, so std::stoull cannot overflow
    // and throw.
    if (frame.find_first_not_of("0123456789") != std::string::npos || frame.size() > 18)
      return fail("expected a frame number, not '" + frame + "'");
    e.frame = std::stoull(frame);
    // take stops at the first later event, so an earlier one behind it would come late; equal
    // frames are fine.
    if (!events.empty() && e.frame < events.back().frame) return fail("frame " + frame + " goes back");
    if (!(words >> kind)) return fail("expected: FRAME down KEY, FRAME up KEY or FRAME close");
    std::string key;
    // Takes the rest of the line, so that a key name with a space, such as Left Shift, stays
    // whole.
    std::getline(words >> std::ws, key);
    if (kind == "close") {
      if (!key.empty()) return fail("'close' takes nothing after it");
      e.kind = WindowEvent::Close;
    } else if (kind == "down" || kind == "up") {
      if (key.empty()) return fail("expected a key after '" + kind + "'");
      SDL_Scancode code = api->SDL_GetScancodeFromName(key.c_str());
      if (code == SDL_SCANCODE_UNKNOWN) return fail("unknown key '" + key + "'");
      e.kind = kind == "down" ? WindowEvent::KeyDown : WindowEvent::KeyUp;
      e.scancode = int(code);
    } else {
      return fail("unknown event '" + kind + "' (down, up or close)");
    }
    events.push_back(e);
    return true;
  });
  if (!read) return false;
  events_ = std::move(events);
  next_ = 0;
  return true;
}

// Skipped blanks lose nothing: after take(3), take(7) returns the events of frames 4 to 7 in file
// order.
std::vector<WindowEvent> WindowEvents::take(uint64_t frame) {
  std::vector<WindowEvent> due;
  while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
  return due;
}

}  // namespace gs
