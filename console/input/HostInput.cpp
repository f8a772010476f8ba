/*
 * Combines scripted input, SDL devices and per-port feeds into one pad and one wheel state for
 * each port. sync() samples at most once per vertical blank, and pad() and wheel() return what it
 * stored. All of it shares a single State, set up by configure(), by useScript(), or from the
 * launch options on the first sync() if nothing was set up before.
 */
#include "console/input/HostInput.h"

#include <sstream>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/Screen.h"
#include "console/input/InputScript.h"

namespace hostinput {
namespace {

// configured keeps sync() from reading the launch options again. synced and frame together mark
// the vertical blank already sampled; synced is needed because frame 0 is a valid count.
struct State {
  bool configured = false;
  bool synced = false;
  uint64_t frame = 0;
  InputScript script;
  SdlInput sdl;
  InputRecorder recorder;
  PadInput pads[kPorts];
  WheelInput wheels[kPorts];
  PadFeed feeds[kPorts] = {};
  void* feedUsers[kPorts] = {};
};

State& state() {
  static State s;
  return s;
}

// Callers count on this not returning: after a bad axis, launchOptions() would otherwise go on to
// convert the rejected text.
void fail(const std::string& message) { ee::fatalHostError("%s", message.c_str()); }

bool validPort(int port) { return port >= 0 && port < kPorts; }

}  // namespace

Options launchOptions() {
  Options o;
  o.scriptPath = ee::launchOption("input");
  o.recordPath = ee::launchOption("input-record");
  o.sdl = ee::launchFlag("window");
  o.sdlOptions.keyboard = o.sdl;
  o.sdlOptions.linearTriggers = ee::launchFlag("linear-triggers");
  // The keyboard's map, only with a window: key names need SDL.
  std::string error;
  std::string keymap = ee::launchOption("keymap");
  if (o.sdl) {
    o.sdlOptions.keyMap = KeyMap::defaults();
    if (!keymap.empty() && !o.sdlOptions.keyMap.load(keymap, error)) fail(error);
  }
  std::string axes = ee::launchOption("wheel-axes");
  if (!axes.empty()) {
    std::istringstream list(axes);
    std::string item;
    int n = 0;
    while (std::getline(list, item, ',')) {
      bool inverted = !item.empty() && item[0] == '-';
      std::string digits = inverted ? item.substr(1) : item;
      // The check of n stops a fourth item before it is stored, and the two-digit limit keeps
      // std::stoi in range.
      if (n == 3 || digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
          digits.size() > 2)
        fail("--host-wheel-axes=" + axes + ": expected three axis numbers, such as 0,1,2 or 0,-1,-2");
      int axis = std::stoi(digits);
      // Inverted axes are stored as -1 - axis so that axis 0 can be inverted too: "0,-1,-2"
      // becomes 0, -2, -3, and "-0" becomes -1.
      o.sdlOptions.wheelAxes[n++] = inverted ? -1 - axis : axis;
    }
    if (n != 3) fail("--host-wheel-axes=" + axes + ": expected three axis numbers, such as 0,1,2 or 0,-1,-2");
  }
  return o;
}

void configure(const Options& options) {
  State& s = state();
  reset();
  s.configured = true;
  std::string error;
  if (!options.scriptPath.empty() && !s.script.load(options.scriptPath, error)) fail(error);
  // Missing controllers only give a warning, while a script or recording that cannot be opened is
  // passed to fail().
  if (options.sdl && !s.sdl.start(options.sdlOptions, error))
    ee::consoleErr() << error << "; going on without game controllers\n";
  if (!options.recordPath.empty() && !s.recorder.open(options.recordPath, error)) fail(error);
}

void useScript(const std::string& name, const std::string& text, uint64_t origin) {
  State& s = state();
  s.configured = true;
  // Lets the next sync() sample again even within the same vertical blank, so the new script takes
  // effect at once.
  s.synced = false;
  std::string error;
  if (!s.script.parse(name, text, error, origin)) fail(error);
}

// Feeds stay registered. Marking the state configured means a later sync() runs without input
// rather than returning to the launch options.
void reset() {
  State& s = state();
  s.script.clear();
  s.sdl.stop();
  s.recorder.close();
  s.synced = false;
  s.configured = true;
  for (auto& p : s.pads) p = PadInput();
  for (auto& w : s.wheels) w = WheelInput();
}

// A null feed removes the current one. The user pointer is handed back at each new sample, so it
// must stay valid while the feed is set.
void setPadFeed(int port, PadFeed feed, void* user) {
  if (!validPort(port)) return;
  state().feeds[port] = feed;
  state().feedUsers[port] = user;
}

void sync() {
  State& s = state();
  if (!s.configured) configure(launchOptions());
  uint64_t frame = gs::vblankCount();
  // Repeated calls within one vertical blank leave the state as it is, so every reader in that
  // frame sees the same input.
  if (s.synced && frame == s.frame) return;
  s.synced = true;
  s.frame = frame;
  s.script.advance(frame);
  s.sdl.sample();
  for (int p = 0; p < kPorts; ++p) {
    // The script's state is the base and the device is merged into it. The feed runs after that,
    // and the recorder last, once both ports are done.
    s.pads[p] = s.script.pad(p);
    merge(s.pads[p], s.sdl.pad(p));
    if (s.feeds[p]) s.feeds[p](s.feedUsers[p], frame, s.pads[p]);
    s.wheels[p] = s.script.wheel(p);
    merge(s.wheels[p], s.sdl.wheel(p));
  }
  s.recorder.record(frame, s.pads, s.wheels);
}

bool inputPending() {
  State& s = state();
  return s.sdl.started() || s.script.pending() || s.feeds[0] || s.feeds[1];
}

uint64_t sampledFrame() { return state().frame; }

// The reference points at the stored state, which the next new sample overwrites. A port out of
// range gets a default-constructed state.
const PadInput& pad(int port) {
  static const PadInput none;
  return validPort(port) ? state().pads[port] : none;
}

const WheelInput& wheel(int port) {
  static const WheelInput none;
  return validPort(port) ? state().wheels[port] : none;
}

void setPadRumble(int port, uint8_t large, bool small) {
  if (validPort(port)) state().sdl.rumble(port, large, small);
}

bool playWheelForce(int port, const WheelForce& force) {
  return validPort(port) && state().sdl.playWheelForce(port, force);
}

void stopWheelForces(int port) {
  if (validPort(port)) state().sdl.stopWheelForces(port);
}

}  // namespace hostinput
