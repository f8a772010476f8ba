/*
 * Turns a text of stamped changes into the state of both ports' pads and wheels, and writes such
 * states back as text of the same form. Parsing checks the whole text and keeps it as a list of
 * events in frame order; advance walks that list with a cursor that never goes back, and apply
 * folds each event into the held state. The recorder works the other way: it compares a sample
 * with the one before and writes the differences. Both directions share the verbs, names and value
 * ranges, so a change of syntax has to be made in both.
 */
#include "console/input/InputScript.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "console/ee/HeapAllocator.h"
#include "console/ee/HostFile.h"

namespace hostinput {
namespace {

// The whole word has to be the number: from_chars stops at the first character that does not fit,
// so "12x" leaves p short of the end and fails. An empty word and a value too large for T fail as
// well, and so does a minus sign when T is unsigned, as for frames.
template <class T>
bool number(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

bool inRange(std::string_view text, int lo, int hi, int& out) { return number(text, out) && out >= lo && out <= hi; }

// The range test is negated as a whole so that a NaN, which from_chars reads from "nan", is
// refused too. "-0.5" gives the byte 64.
bool stickArgument(std::string_view text, int& byte) {
  float v;
  if (!number(text, v) || !(v >= -1.0f && v <= 1.0f)) return false;
  byte = stickByte(v);
  return true;
}

// A name's number through a lookup of C strings; -1 for a word too long to
// be a name.
int nameNumber(std::string_view word, int (*lookUp)(const char*)) {
  char text[32];
  if (word.size() >= sizeof text) return -1;
  word.copy(text, word.size());
  text[word.size()] = 0;
  return lookUp(text);
}

// A word of the file as a report quotes it: its first 32 characters.
std::string quoted(std::string_view word) {
  constexpr std::size_t kShown = 32;
  return "'" + std::string(word.substr(0, kShown)) + (word.size() > kShown ? "...'" : "'");
}

// Counting '\r' as a blank lets files with CRLF line ends parse like others. Unlike std::isspace,
// the test depends on no locale and takes negative char values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Pads and wheels return to their unplugged defaults, so nothing of an earlier script shows
// through after a failed load or parse.
void InputScript::clear() {
  events_.clear();
  next_ = 0;
  named_ = false;
  for (auto& p : pads_) p = PadInput();
  for (auto& w : wheels_) w = WheelInput();
}

bool InputScript::load(const std::string& path, std::string& error) {
  // Read into host memory: the stand-in takes nothing of the guest's heap,
  // whatever the file holds.
  host::vector<char> text;
  if (!ee::readTextFile(path, "input script", text, error)) {
    clear();
    return false;
  }
  return parse(path, std::string_view(text.data(), text.size()), error);
}

// Each line loses its comment, is split into words, checked, and appended as one event. apply
// indexes its arrays and shifts by the target without testing, so a new verb has to bound its
// target and value here before the event is stored.
bool InputScript::parse(const std::string& name, std::string_view text, std::string& error, uint64_t origin) {
  clear();
  // Stamps are compared as written, before origin is added. Equal stamps are allowed and take
  // effect in file order.
  uint64_t last = 0;
  bool padNamed[kPorts] = {}, wheelNamed[kPorts] = {};
  int lineNumber = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++lineNumber;
    std::size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view raw = text.substr(at, lineEnd - at);
    at = lineEnd + 1;
    // Returns false so that a check can report and leave in one statement; clear also drops the
    // events already taken from earlier lines.
    auto fail = [&](const std::string& what) {
      error = name + ":" + std::to_string(lineNumber) + ": " + what;
      clear();
      return false;
    };
    raw = raw.substr(0, raw.find('#'));
    // The first words, and how many there are: no change takes more.
    constexpr std::size_t kWords = 6;
    std::string_view w[kWords];
    std::size_t words = 0;
    for (std::size_t i = 0; i < raw.size();) {
      if (isSpace(raw[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < raw.size() && !isSpace(raw[j])) ++j;
      // Words past the sixth are counted but not stored, so the count checks below still refuse a
      // line that is too long.
      if (words < kWords) w[words] = raw.substr(i, j - i);
      ++words;
      i = j;
    }
    if (words == 0) continue;
    if (words < 3) return fail("expected: frame port change");
    Event e{};
    if (!number(w[0], e.frame)) return fail("bad frame number " + quoted(w[0]));
    if (e.frame < last) return fail("frame " + std::string(w[0]) + " comes before frame " + std::to_string(last));
    last = e.frame;
    if (!inRange(w[1], 0, kPorts - 1, e.port)) return fail("bad port " + quoted(w[1]) + " (0 or 1)");
    const std::string_view verb = w[2];
    const std::size_t args = words - 3;
    auto button = [&](std::string_view word) {
      e.target = nameNumber(word, padButtonNumber);
      return e.target >= 0;
    };
    const bool wheelLine = verb == "wheel";
    if (verb == "press" || verb == "release") {
      if (args != 1) return fail(std::string(verb) + " takes one button");
      if (!button(w[3])) return fail("unknown button " + quoted(w[3]));
      e.kind = verb == "press" ? Event::Press : Event::Release;
    } else if (verb == "pressure") {
      if (args != 2) return fail("pressure takes a button and a value 0..255");
      if (!button(w[3])) return fail("unknown button " + quoted(w[3]));
      // Select, start, l3 and r3 end here; they can only be pressed and released.
      if (!hasPressure(e.target)) return fail(std::string(w[3]) + " measures no pressure");
      if (!inRange(w[4], 0, 255, e.value)) return fail("bad pressure " + quoted(w[4]) + " (0..255)");
      e.kind = Event::Pressure;
    } else if (verb == "axis") {
      if (args != 2) return fail("axis takes a stick and a value -1..1");
      e.target = nameNumber(w[3], stickNumber);
      if (e.target < 0) return fail("unknown stick axis " + quoted(w[3]) + " (lx, ly, rx, ry)");
      if (!stickArgument(w[4], e.value)) return fail("bad axis value " + quoted(w[4]) + " (-1..1)");
      e.kind = Event::Axis;
    } else if (verb == "plug" || verb == "unplug") {
      if (args != 0) return fail(std::string(verb) + " takes nothing");
      e.kind = verb == "plug" ? Event::Plug : Event::Unplug;
    } else if (wheelLine) {
      if (args < 1) return fail("wheel takes a change");
      const std::string_view what = w[3];
      const std::size_t n = args - 1;
      // The class when "wheel plug" names none; changes with a value of their own overwrite it,
      // and the rest ignore it.
      e.value = 17;
      if (what == "plug" && n <= 1) {
        if (n == 1 && !(number(w[4], e.value) && (e.value == 17 || e.value == 18)))
          return fail("bad wheel class " + quoted(w[4]) + " (17 or 18)");
        e.kind = Event::WheelPlug;
      } else if (what == "unplug" && n == 0) {
        e.kind = Event::WheelUnplug;
      } else if (what == "steer" && n == 1) {
        if (!stickArgument(w[4], e.value)) return fail("bad steering " + quoted(w[4]) + " (-1..1)");
        e.kind = Event::WheelSteer;
      } else if ((what == "throttle" || what == "brake") && n == 1) {
        if (!inRange(w[4], 0, 255, e.value)) return fail("bad pedal " + quoted(w[4]) + " (0..255)");
        e.kind = what == "throttle" ? Event::WheelThrottle : Event::WheelBrake;
      } else if (what == "hat" && n == 1) {
        if (!inRange(w[4], 0, 8, e.value)) return fail("bad hat " + quoted(w[4]) + " (0..8)");
        e.kind = Event::WheelHat;
      } else if ((what == "press" || what == "release") && n == 1) {
        if (!inRange(w[4], 0, 31, e.target)) return fail("bad wheel button " + quoted(w[4]) + " (0..31)");
        e.kind = what == "press" ? Event::WheelPress : Event::WheelRelease;
      } else if (what == "plug") {
        // A right count was taken by the branches above, so from here on the change is known but
        // its count is wrong, and the branches only choose the message.
        return fail("wheel plug takes at most a class 17 or 18");
      } else if (what == "unplug") {
        return fail("wheel unplug takes nothing");
      } else if (what == "steer") {
        return fail("wheel steer takes a value -1..1");
      } else if (what == "throttle" || what == "brake") {
        return fail("wheel " + std::string(what) + " takes a value 0..255");
      } else if (what == "hat") {
        return fail("wheel hat takes a value 0..8");
      } else if (what == "press" || what == "release") {
        return fail("wheel " + std::string(what) + " takes a button 0..31");
      } else {
        return fail("unknown wheel change " + quoted(raw.substr(static_cast<std::size_t>(what.data() - raw.data()))));
      }
    } else {
      return fail("unknown change " + quoted(verb));
    }
    (wheelLine ? wheelNamed : padNamed)[e.port] = true;
    // Added after the order check, so reports show the stamp as the file has it. With origin 1000,
    // a stamp of 120 takes effect at frame 1120.
    e.frame += origin;
    events_.push_back(e);
  }
  // Ports are plugged in only once every line has passed. This holds before any event is applied,
  // so a port that should start empty needs an unplug line at the first frame.
  for (int p = 0; p < kPorts; ++p) {
    pads_[p].present = padNamed[p];
    wheels_[p].present = wheelNamed[p];
    named_ = named_ || padNamed[p] || wheelNamed[p];
  }
  return true;
}

// Values change whether or not the device is plugged in: a button pressed while the pad is
// unplugged is down when it comes back.
void InputScript::apply(const Event& e) {
  PadInput& pad = pads_[e.port];
  WheelInput& wheel = wheels_[e.port];
  // The mask keeps the shift inside the 16-bit word. Wheel buttons reach 31 and do not use this
  // bit; they shift a 32-bit one below.
  uint16_t bit = uint16_t(1u << (e.target & 15));
  switch (e.kind) {
    case Event::Press:
      pad.buttons |= bit;
      pad.pressure[e.target] = 255;
      break;
    case Event::Release:
      pad.buttons &= uint16_t(~bit);
      pad.pressure[e.target] = 0;
      break;
    case Event::Pressure:
      pad.pressure[e.target] = uint8_t(e.value);
      if (e.value > 0)
        pad.buttons |= bit;
      else
        pad.buttons &= uint16_t(~bit);
      break;
    case Event::Axis: pad.stick[e.target] = uint8_t(e.value); break;
    case Event::Plug: pad.present = true; break;
    case Event::Unplug: pad.present = false; break;
    case Event::WheelPlug:
      wheel.present = true;
      wheel.deviceClass = e.value;
      break;
    case Event::WheelUnplug: wheel.present = false; break;
    case Event::WheelSteer: wheel.steering = uint8_t(e.value); break;
    case Event::WheelThrottle: wheel.pedal1 = uint8_t(e.value); break;
    case Event::WheelBrake: wheel.pedal2 = uint8_t(e.value); break;
    case Event::WheelHat: wheel.hat = uint8_t(e.value); break;
    case Event::WheelPress: wheel.buttons |= 1u << e.target; break;
    case Event::WheelRelease: wheel.buttons &= ~(1u << e.target); break;
  }
}

// Catches up over skipped frames in one call, so of several changes to one value in the gap only
// the last is seen. An earlier frame than before applies nothing.
void InputScript::advance(uint64_t frame) {
  while (next_ < events_.size() && events_[next_].frame <= frame) apply(events_[next_++]);
}

// Four decimals are much finer than the smallest step between two bytes, 1/128 or about 0.0078, so
// stickByte gives the same byte back. Byte 64 prints as "-0.5000" and is cut to "-0.5"; byte 255
// prints as "1.0000" and loses its zeros, then the point.
std::string formatStickValue(uint8_t byte) {
  char text[16];
  std::snprintf(text, sizeof text, "%.4f", double(stickValue(byte)));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

bool InputRecorder::open(const std::string& path, std::string& error) {
  close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = path + ": cannot write the input recording";
    return false;
  }
  std::fprintf(file_, "# recorded input: frame port change\n");
  started_ = false;
  return true;
}

// Can be called repeatedly, as open and the destructor do, because the handle is cleared.
void InputRecorder::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void InputRecorder::line(uint64_t frame, int port, const std::string& text) {
  std::fprintf(file_, "%llu %d %s\n", static_cast<unsigned long long>(frame), port, text.c_str());
}

// Writes what changed since the last call and keeps the new state for the next comparison. Frames
// have to be passed in rising or equal order, or parse will refuse the recording.
void InputRecorder::record(uint64_t frame, const PadInput (&pads)[kPorts], const WheelInput (&wheels)[kPorts]) {
  if (!file_) return;
  for (int p = 0; p < kPorts; ++p) {
    // The first lines give every port's plug state, since a port named in a
    // script is plugged in from the start.
    const PadInput& now = pads[p];
    const PadInput was = started_ ? pads_[p] : PadInput();
    if (!started_ || now.present != was.present) line(frame, p, now.present ? "plug" : "unplug");
    for (int b = 0; b < kPadButtons; ++b) {
      bool down = now.buttons >> b & 1;
      uint8_t level = now.pressure[b];
      if (down == bool(was.buttons >> b & 1) && level == was.pressure[b]) continue;
      // Press and release lines imply the pressures 255 and 0, so they serve only for those
      // levels; r2 down at 200 becomes "pressure r2 200". Buttons without pressure take the plain
      // form at any level, since parse accepts no other for them.
      bool plain = (down && level == 255) || (!down && level == 0) || !hasPressure(b);
      if (plain)
        line(frame, p, std::string(down ? "press " : "release ") + padButtonName(b));
      else
        line(frame, p, std::string("pressure ") + padButtonName(b) + " " + std::to_string(level));
    }
    for (int s = 0; s < kSticks; ++s)
      if (now.stick[s] != was.stick[s])
        line(frame, p, std::string("axis ") + stickName(s) + " " + formatStickValue(now.stick[s]));
    pads_[p] = now;

    const WheelInput& wn = wheels[p];
    const WheelInput ww = started_ ? wheels_[p] : WheelInput();
    // A change of class is written as a new plug line, the only one that carries the class.
    if (!started_ || wn.present != ww.present || wn.deviceClass != ww.deviceClass)
      line(frame, p, wn.present ? "wheel plug " + std::to_string(wn.deviceClass) : "wheel unplug");
    if (wn.steering != ww.steering) line(frame, p, "wheel steer " + formatStickValue(wn.steering));
    if (wn.pedal1 != ww.pedal1) line(frame, p, "wheel throttle " + std::to_string(wn.pedal1));
    if (wn.pedal2 != ww.pedal2) line(frame, p, "wheel brake " + std::to_string(wn.pedal2));
    if (wn.hat != ww.hat) line(frame, p, "wheel hat " + std::to_string(wn.hat));
    for (int b = 0; b < 32; ++b)
      if ((wn.buttons ^ ww.buttons) >> b & 1)
        line(frame, p, std::string(wn.buttons >> b & 1 ? "wheel press " : "wheel release ") + std::to_string(b));
    wheels_[p] = wn;
  }
  started_ = true;
  // Hands each sample's lines to the system at once, so they are not lost if the program ends
  // without close.
  std::fflush(file_);
}

}  // namespace hostinput
