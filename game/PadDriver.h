// A player's car driven round by a computer driver through its pad, to record
// a pad script of a whole race (`--host-pad-driver` with
// `--host-input-record=FILE`, see tools/padrecord). At each physics step the
// driver's controls, quantised to the pad's stick and pressure bytes, become
// the pad fed to the car's port at the next sample, which the car reads as a
// player's; so the race recorded is the race the script plays. The driver is
// one of its own on a link of its own (the car's driver keeps the state a
// run of the script gives it, for when it takes over at the finish), and
// what it draws from the drivers' shared generator is put back, so the other
// cars race as they do when the script is played.
//
// From the car's finish the pad rests. Once every car is in and the results
// have shown a while, CROSS leaves them for the replay; after some of the
// replay, START opens the pause menu and the race is left through its exit
// entry (up to the last entry, into it, up to its yes).
#pragma once

#include <cstdint>

#include "console/input/PadInput.h"
#include "lib/carsim/CarControls.h"

class Car;
class CarDriverLink;
class Driver;
class PadDriverLink;

class PadDriver {
 public:
  // The launch flag "pad-driver".
  static bool wanted();
  // Feeds the port from now on; the driver is made as the car's is.
  PadDriver(Car& car, int port);
  ~PadDriver();
  PadDriver(const PadDriver&) = delete;
  PadDriver& operator=(const PadDriver&) = delete;

  void reset(int mode);
  // The driver's controls for this step, into the pad fed next.
  void step(float dt);

  // The pad whose readings come nearest to the controls: the stick past its
  // dead zone for the steering, R2 and L2 on their pressure curve for the
  // throttle and the brake (the brake too for reverse, which the automatic
  // box takes from a held brake at a standstill), CIRCLE for the handbrake.
  static hostinput::PadInput padFor(const CarControls& controls);

  // Vertical blanks: the results shown before CROSS, the replay watched
  // before START, and each press held.
  static constexpr uint64_t kResultsShown = 150, kReplayWatched = 900, kPressLength = 4;

 private:
  static void feed(void* user, uint64_t frame, hostinput::PadInput& pad);
  void feed(uint64_t frame, hostinput::PadInput& pad);
  // The pad after the car's race: the presses of the stage under way.
  void afterRace(uint64_t frame, hostinput::PadInput& pad);

  enum Stage { kRacing, kResults, kReplay, kMenu, kDone };
  Car& car_;
  int port_;
  PadDriverLink* link_ = nullptr;
  Driver* driver_ = nullptr;
  hostinput::PadInput driven_;
  bool resetWanted_ = false;
  Stage stage_ = kRacing;
  uint64_t stageFrom_ = 0;
};
