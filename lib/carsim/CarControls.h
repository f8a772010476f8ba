// A car's control record for one physics step: filled from the player's pad
// or wheel, from a replay or by the computer driver, and handed to the car's
// simulation (CarSim::applyControls). The shift and reset requests last one
// step; speed and speedOutput are the computer driver's own.
#pragma once

#include <cstdint>

#include "lib/carsim/CarSim.h"

struct CarControls {
  float speed = 0.0f;        // the driver's combined command, -1 full brake .. 1 full throttle
  float speedOutput = 0.0f;  // the driver's speed rule base after its corner shaping, -1..1
  float throttle = 0.0f;     // 0..1
  float brake = 0.0f;        // 0..1
  float steering = 0.0f;     // -1..1, positive to the left
  int32_t shift = 0;         // +1 up, -1 down, 0 none
  int32_t reverse = 0;       // reverse gear wanted
  int32_t reset = 0;         // the car asks for a reset
  int32_t handbrake = 0;
  int32_t wheelInput = 0;    // the values came from a steering wheel

  // The record handed to the car, the controls free, from a pad.
  void apply(CarSim& car, int humanDriven) const {
    car.applyControls(shift, reverse, 1, humanDriven, wheelInput, 0, throttle, brake, handbrake ? 1.0f : 0.0f,
                      steering);
  }
};
static_assert(sizeof(CarControls) == 40, "ten 32-bit fields");
