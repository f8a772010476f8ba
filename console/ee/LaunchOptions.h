// The stand-in's own launch options.
//
// On the command line they take the form "--host-KEY=VALUE" or "--host-KEY"
// and are removed before the game sees its arguments; the environment variable
// DRAV_HOST_KEY (upper case, '-' as '_') gives a default. Keys in use:
//   data=DIR      the data root behind "host0:" (default: the current directory)
//   disc=DIR      the disc image directory behind "cdrom0:" (default: DATA_ROOT/disc)
//   state=DIR     the user's state directory: memory cards, "iop$" files
//   window        show the display in a window (default: headless)
//   window-events=FILE  keys and the window's close played into the window at given
//                 vertical blanks (console/gs/WindowEvents.h), for runs no one sits at
//   frames=DIR    write displayed frames as PNG files into DIR
//   input=FILE    scripted pad and wheel input (console/input/InputScript.h)
//   input-record=FILE  record the window's play as an input file
//   keymap=FILE   the keyboard's pad layout (console/input/KeyMap.h)
//   linear-triggers    analog triggers read linearly through the game's curve
//   wheel-axes=S,T,B   a wheel's steering and pedal axes (-N: inverted)
//   wheel-trace=FILE   the wheel library's calls ("-": stdout)
//   pad-trace=FILE     the pad library's actuator sends: frame, port, six bytes ("-": stdout)
//   clock=real|virtual   the cycle counter's clock (default: real)
//   exec=PROGRAM  host program that a hand-over to another executable runs
//                 (console/kernel/Exec.h); without it the hand-over prints and ends
//   exec-trace=FILE   one line per hand-over, before it acts ("-": stdout)
//   front-end-image=FILE  the loading picture a front end leaves in GS memory for the game
//                 (console/kernel/FrontEndImage.h); a fault is reported and the memory stays
//   sound-wav=FILE    write the sound driver's mixed output as a WAV file
//   sound-trace=FILE  write the sound driver's decoded calls and commands ("-": stdout)
//   card0=STATE, card1=STATE   a memory card "missing", "other" or "unformatted"
//   gs-threads=N  bands of scanlines the GS draws in parallel (default: the machine's threads, up to 8;
//                 1: no queue; at most 64; anything but a count of 1 or more is an error)
//   gs-sync-fail=N  the N-th graphics-path synchronisation (sceGsSyncPath, from 1) reports a time-out
//   max-frames=N  at vertical blank N (an input file's FRAME) the run ends with a message and status 124,
//                 streams, frames and traces written
//   text-trace=FILE   one line per screen text drawn: frame, position, escaped bytes ("-": stdout);
//                 read by the game, which installs the text library's observer
//   pad-driver    the player's car on its pad driven by a computer driver, the race then
//                 left through the pause menu; with input-record, a pad script of the race
//                 (game/PadDriver.h); read by the game
#pragma once

#include <string>
#include <vector>

namespace ee {

// Takes the stand-in's options out of argv (in place) and returns the new argc.
int takeLaunchOptions(int argc, char** argv);
// Sets an option as if given on the command line (tests, tools).
void setLaunchOption(const std::string& key, const std::string& value);
void clearLaunchOptions();

// The value of an option: the command line first, then the environment, then fallback.
std::string launchOption(const std::string& key, const std::string& fallback = "");
bool hasLaunchOption(const std::string& key);
// A switch: present with no value, or a value other than "0", "no", "off", "false".
bool launchFlag(const std::string& key);

}  // namespace ee
