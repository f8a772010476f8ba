// Runs controls scripts, then the pads (and wheels) for a number of frames on
// the virtual clock, headless, and prints what they read: each pad's set-up
// state and the mapped functions that are not 0, one line whenever that
// changes.
//   inputprobe [--frames=N] [--pads=N] [--set=K] [--wheels=N]
//              [--functions=NAME,NAME...] script...
//     --frames     frames to run (default 120)
//     --pads       pads on ports 0 and up (1 or 2, default 1)
//     --set        the mapping set the pads overlay (default 0)
//     --wheels     start the wheel library for that many players (default 0)
//     --functions  print only these mapped functions
// The input comes from the stand-in's own options, such as
// --host-input=FILE. Script errors go to standard error as "file(line): message".
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Entry.h"
#include "console/gs/Screen.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/input/PSXPad.h"
#include "lib/input/Wheel.h"
#include "lib/platform/IO.h"

namespace {

bool option(const char* arg, const char* name, std::string& value) {
  std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

// A whole number from lo to hi, all of the text.
bool count(const std::string& text, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr, "inputprobe: %s\n", why);
  std::fprintf(stderr,
               "usage: inputprobe [--frames=N] [--pads=N] [--set=K] [--wheels=N] "
               "[--functions=NAME,...] script...\n");
  return 1;
}

// "state 4 mode 79 ready | UI_CAR_THROTTLE=0.25 ..."
std::string describe(PSXPad& pad, const std::vector<int32_t>& functions) {
  char head[64];
  std::snprintf(head, sizeof head, "state %d mode %02x %s |", pad.getState(), pad.getModeByte(),
                pad.isConnected() ? "connected" : "absent");
  std::string line = head;
  for (int32_t f : functions) {
    float v = pad.value(f);
    if (v == 0.0f) continue;
    char item[64];
    std::snprintf(item, sizeof item, " %s=%.4g", inputFunctionName(f), double(v));
    line += item;
  }
  return line;
}

}  // namespace

int guestMain(int argc, char** argv) {
  int frames = 120, pads = 1, set = 0, wheels = 0;
  std::vector<int32_t> functions;
  std::vector<const char*> scripts;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    auto bad = [&](const char* what) { return usage((std::string(argv[i]) + ": " + what).c_str()); };
    if (option(argv[i], "--frames", value)) {
      if (!count(value, 1, INT_MAX, frames)) return bad("not a count of frames (1 or more)");
    } else if (option(argv[i], "--pads", value)) {
      if (!count(value, 1, 2, pads)) return bad("--pads takes 1 or 2");
    } else if (option(argv[i], "--set", value)) {
      if (!count(value, 0, INT_MAX, set)) return bad("not a mapping set (0 or more)");
    } else if (option(argv[i], "--wheels", value)) {
      if (!count(value, 0, 2, wheels)) return bad("--wheels takes 0, 1 or 2");
    } else if (option(argv[i], "--functions", value)) {
      std::istringstream names(value);
      for (std::string name; std::getline(names, name, ',');) {
        int32_t f = inputFunctionNumber(name.c_str());
        if (f < 0) return usage(("unknown mapped function " + name).c_str());
        functions.push_back(f);
      }
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else {
      scripts.push_back(argv[i]);
    }
  }
  if (scripts.empty()) return usage("no controls script");
  if (functions.empty())
    for (int32_t f = 0; f < UI_MAPPED_FUNCTION_COUNT; ++f) functions.push_back(f);

  ee::setClockMode(ee::ClockMode::Virtual);
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  int status = 0;
  for (const char* name : scripts) {
    StderrConfigFile file;
    if (!file.open(name)) {
      std::fprintf(stderr, "inputprobe: cannot open %s\n", name);
      return 1;
    }
    file.run();
    file.close();
    if (file.errors) status = 1;
  }
  if (wheels > 0) {
    loadWheelModules();
    initWheels(wheels);
  }
  std::vector<std::unique_ptr<PSXPad>> devices;
  for (int p = 0; p < pads; ++p) devices.push_back(std::make_unique<PSXPad>(p, set));
  std::vector<std::string> last(devices.size());
  for (int frame = 1; frame <= frames; ++frame) {
    gs::waitVblank();
    UI::updateAll();
    for (std::size_t p = 0; p < devices.size(); ++p) {
      std::string line = describe(*devices[p], functions);
      if (line == last[p]) continue;
      last[p] = line;
      std::printf("%4d pad %zu: %s\n", frame, p, line.c_str());
    }
  }
  return status;
}
