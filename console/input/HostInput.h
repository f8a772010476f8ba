// The host's input behind the pad and wheel libraries: a scripted file, and in
// a window the SDL2 game controllers, the keyboard and wheels, merged per
// port and sampled once per vertical blank. Headless and without a file, no
// controller answers, as on a bare console.
#pragma once

#include <cstdint>
#include <string>

#include "console/input/PadInput.h"
#include "console/input/SdlInput.h"

namespace hostinput {

struct Options {
  std::string scriptPath;  // scripted input
  std::string recordPath;  // where play is recorded as a script
  bool sdl = false;        // read SDL2 devices (and the keyboard with sdlOptions.keyboard)
  SdlOptions sdlOptions;
};

// The launch options "input", "input-record", "keymap", "linear-triggers",
// "wheel-axes" and "window". A fault in them is fatal with a message naming
// the file and the line.
Options launchOptions();

// Sets the sources up, replacing the ones before; a script, key map or
// recording that cannot be used is fatal. Until it is called, the first sync
// takes the launch options.
void configure(const Options& options);
// Scripted input from text, its stamps counted from the frame `origin`; a
// fault is fatal.
void useScript(const std::string& name, const std::string& text, uint64_t origin = 0);
// No sources at all.
void reset();

// A pad the program drives itself (a computer driver recorded as a pad
// script): at each sample from now on, `feed` is asked for the port's pad
// with the vertical blank, in place of the script's and the devices', and
// what it gives is recorded as they are. It stays through `configure` and
// `reset`; a null feed gives the port back to its sources.
using PadFeed = void (*)(void* user, uint64_t frame, PadInput& pad);
void setPadFeed(int port, PadFeed feed, void* user);

// Samples every source once for the current vertical blank.
void sync();
// Whether the ports can still change: a window's devices are read, or the
// script has changes after the last sample.
bool inputPending();
// The vertical blank of the last sample.
uint64_t sampledFrame();
const PadInput& pad(int port);
const WheelInput& wheel(int port);

// Outputs to the host's devices of a port.
void setPadRumble(int port, uint8_t large, bool small);
bool playWheelForce(int port, const WheelForce& force);
void stopWheelForces(int port);

}  // namespace hostinput
