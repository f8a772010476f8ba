// The host entry point belongs to the stand-in: it maps the guest memory, takes
// its own launch options and runs the game's main on the console's stack.
#pragma once

#include <cstdint>

// The game's main, defined by the game executable.
int guestMain(int argc, char** argv);

namespace ee {

// Runs fn(argc, argv) on the stack at the console's stack region and returns its
// result. The argument strings are copied into guest memory.
int runOnGuestStack(int (*fn)(int, char**), int argc, char** argv);

// The host's main as the stand-in runs it: options, memory, clock, guestMain.
int hostMain(int argc, char** argv);

}  // namespace ee
