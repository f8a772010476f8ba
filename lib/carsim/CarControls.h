// A car's control record for one physics step: what a driver asks, before
// the car's own control processing (CarSim::applyControls). The shift and
// reset requests last one step.
#pragma once

#include <cstdint>

#include "lib/carsim/CarSim.h"

struct CarControls {
  float throttle = 0.0f;   // 0..1
  float brake = 0.0f;      // 0..1
  float handbrake = 0.0f;  // 0 or 1
  float steering = 0.0f;   // -1..1
  int32_t directSteering = 0;
  int32_t reverse = 0;
  int32_t shift = 0;  // +1 up, -1 down, 0 none
  int32_t reset = 0;

  // The record handed to the car, the controls free, from a pad.
  void apply(CarSim& car, int humanDriven) const {
    car.applyControls(shift, reverse, 1, humanDriven, directSteering, 0, throttle, brake, handbrake, steering);
  }
};
