// A race-world car driven by the computer driver: it finds the car on the
// race line each step (its position and its offset to the left of it) for
// the driver, and counts laps as the line's start is crossed.
#pragma once

#include <string>

#include "lib/driving/Driver.h"
#include "lib/driving/DriverCar.h"
#include "tools/racesim/LapCounter.h"

namespace racesim {

class AiRacer : public DriverCar {
 public:
  // The driver reads its calibration file and racing line at init.
  AiRacer(CarSim& sim, int gridPosition, const char* calibrationFile);

  void init();
  // The driver's step, after finding the car on the line.
  void controls(CarControls& out, float time);

  CarSim* driverSim() override { return &sim_; }
  const char* carName() const override { return name_.c_str(); }
  int gridPosition() const override { return grid_; }
  const LinePosition& racePosition() const override { return pos_; }
  float lateralOffset() const override { return lateral_; }

  Driver& driver() { return driver_; }
  int laps() const { return laps_.laps(); }
  float lastLapTime() const { return laps_.lastLapTime(); }
  float bestLapTime() const { return laps_.bestLapTime(); }
  // The largest distance from the line so far.
  float widestOffLine() const { return widest_; }

 private:
  CarSim& sim_;
  Driver driver_;
  int grid_;
  std::string name_;
  LinePosition pos_;
  float lateral_ = 0.0f;
  LapCounter laps_;
  float widest_ = 0.0f;
};

}  // namespace racesim
