// Starting another program and the demo disc's start and end services.
//
// On the console, `LoadExecPS2` replaces the running program and `sceDemoEnd`
// returns to a demo disc's menu; neither comes back. Here both hand over to
// the host program of `--host-exec=PROGRAM`, run through execv (never a
// shell) with the guest path as its first argument and then the arguments,
// bytes unchanged. Without that option the stand-in prints what would be
// started and ends with status 0. `--host-exec-trace=FILE` ("-": stdout)
// gets one line per call, written before it acts.
#pragma once

#include <cstdint>
#include <string>

// Starts the program at `path` with argc arguments. Returns -1 only when the
// host program cannot be started (after a message); otherwise it does not
// return.
int LoadExecPS2(const char* path, int argc, char** argv);

// The reason of a game that ran to its end; the race flow also ends with 1
// (the end of a demo race) and 5 (the player quits).
constexpr int SCE_DEMO_ENDREASON_PLAYABLE_COMPLETE = 4;

// Ends a demo-disc run with a reason: hands over to `--host-exec` with the
// arguments "sceDemoEnd" and the reason, or prints it and ends with status 0.
// Returns -1 only when the host program cannot be started.
int sceDemoEnd(int reason);

// The demo disc's start parameters: with at least nine arguments, arguments
// 1 to 8 read as decimal numbers (a text that is no number gives 0). The
// sixth is the media type (0 CD, else DVD). 0 when read, -1 when the
// arguments are too few (the parameters are left as they are).
constexpr int kDemoParameters = 8;
constexpr int kDemoMediaParameter = 5;
int sceDemoStart(int argc, char** argv, int32_t parameters[kDemoParameters]);

namespace kernel {
// The trace line of a hand-over: words separated by blanks, every byte
// outside '!'..'~' and the backslash as \xNN.
std::string execTraceLine(const char* call, const char* path, int argc, char** argv);
}  // namespace kernel
