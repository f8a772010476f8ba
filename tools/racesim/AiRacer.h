// A race-world car driven by the computer driver: it finds the car on the
// race line each step (its position and its offset to the left of it) for
// the driver, and counts laps as the line's start is crossed. The other
// racers are the cars the driver sees round it. At each crossing of the
// line's start the driver hears of it (finishedLap: -1 at the first, then
// the laps completed so far).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/driving/Driver.h"
#include "lib/driving/DriverCar.h"
#include "tools/racesim/LapCounter.h"

namespace racesim {

// The centre of mass stands this far over the wheels' feet on the springs;
// the cars start (and are reset) a little higher and settle.
inline constexpr float kCentreOverFeet = 1.03f + 0.2f;

class AiRacer : public DriverCar {
 public:
  // The driver reads its calibration file and racing line at init; with
  // `tuning` it is the tuning driver.
  AiRacer(CarSim& sim, int gridPosition, const char* calibrationFile, bool tuning = false);

  void init();
  // The driver's step, after finding the car on the line.
  void controls(CarControls& out, float time);

  CarSim* driverSim() override { return &sim_; }
  const char* carName() const override { return name_.c_str(); }
  int gridPosition() const override { return grid_; }
  const LinePosition& racePosition() const override { return pos_; }
  float lateralOffset() const override { return lateral_; }
  float lapDistance() const override;
  float lateralSpeed() const override { return lateralSpeed_; }
  int otherCarCount() const override { return static_cast<int>(others_.size()); }
  DriverCar* otherCar(int i) const override { return others_[static_cast<std::size_t>(i)]; }
  // In place: on the line where the car is, pointing along the race, at rest.
  void resetCar(int mode) override;

  // Every racer of the race, this one among them.
  void setField(const std::vector<AiRacer*>& field);
  // Metres driven since the start, laps and all.
  float travelled() const { return travelled_; }
  int resets() const { return resets_; }

  Driver& driver() { return *driver_; }
  int laps() const { return laps_.laps(); }
  float lastLapTime() const { return laps_.lastLapTime(); }
  float bestLapTime() const { return laps_.bestLapTime(); }
  // The largest distance from the line so far.
  float widestOffLine() const { return widest_; }
  // The simulation time of the last start crossing that ended a lap.
  float lapEndTime() const { return lapEnd_; }
  // Back to the start: no laps, no position on the line yet, the driver
  // reset for a race start.
  void restart();

 private:
  CarSim& sim_;
  std::unique_ptr<Driver> driver_;
  int grid_;
  std::string name_;
  LinePosition pos_;
  float lateral_ = 0.0f;
  LapCounter laps_;
  float widest_ = 0.0f;
  float lateralSpeed_ = 0.0f;
  float travelled_ = 0.0f;
  float lapEnd_ = 0.0f;
  int resets_ = 0;
  std::vector<AiRacer*> others_;
};

}  // namespace racesim
