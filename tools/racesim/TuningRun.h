// racesim --tune: the race the tuning driver runs in. Its car's lap ends are
// the racer's start crossings; a restart it asks for happens after the step
// in which it asked (every body home, no timer pending, the clocks from 0, the
// racer back at the start); its end prints how long the search took and ends
// the program through the stand-in's exit.
#pragma once

#include <chrono>

#include "lib/driving/AITestDriver.h"

namespace racesim {

class AiRacer;
class RaceWorld;

class TuningRun : public TuningRace {
 public:
  // Becomes the tuning driver's race and the world's after-step hook.
  TuningRun(RaceWorld& world, AiRacer& racer);
  ~TuningRun() override;
  TuningRun(const TuningRun&) = delete;
  TuningRun& operator=(const TuningRun&) = delete;

  float firstLapTime(DriverCar* car) override;
  void restart() override;
  void end(int status) override;

  int restarts() const { return restarts_; }

 private:
  void afterStep();

  RaceWorld& world_;
  AiRacer& racer_;
  bool pending_ = false;
  int restarts_ = 0;
  double simulated_ = 0.0;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace racesim
