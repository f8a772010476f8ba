// A player driving from a controls file: before each physics step, the
// changes that are due by the step's time, then the step's controls handed
// to the car (a human on a pad, controls free, no shift requests). Gear and
// box changes go to the car at once, outside the control record.
#pragma once

#include <cstddef>

#include "lib/carsim/CarControls.h"
#include "tools/carsim/ControlsScript.h"

class CarSim;

class ScriptedDriver {
 public:
  // The script must outlive the driver.
  explicit ScriptedDriver(const ControlsScript& script) : script_(script) {}
  void controls(CarSim& car, float time);
  // The step's control record, without handing it to the car.
  void fill(CarControls& out, CarSim& car, float time);

 private:
  const ControlsScript& script_;
  std::size_t next_ = 0;
  float throttle_ = 0.0f, brake_ = 0.0f, steer_ = 0.0f, handbrake_ = 0.0f;
};
