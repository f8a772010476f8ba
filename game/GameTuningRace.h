// The race the tuning driver runs in, in the game: its restart puts every car
// back at the start after the step that asked for it; its lap time is the
// car's first lap-time entry.
#pragma once

#include "lib/driving/AITestDriver.h"

class GameTuningRace : public TuningRace {
 public:
  // The one the game's tuning drivers share, hooked into the physics steps.
  static GameTuningRace& instance();

  float firstLapTime(DriverCar* car) override;
  void restart() override;
  // The asked-for restart, if any: the cars placed at the start position and
  // heading, the full reset, no timer pending, the first player reset.
  bool runPending();

  int restarts() const { return restarts_; }

 private:
  bool pending_ = false;
  int restarts_ = 0;
};
