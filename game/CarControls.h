// The controls of one car for one physics step: filled from the player's
// pad or wheel, from a replay or by the computer driver, and handed to the
// car's simulation.
#pragma once

#include <cstdint>

struct CarControls {
  float speed = 0.0f;        // the driver's combined command, -1 full brake .. 1 full throttle
  float speedOutput = 0.0f;  // the driver's own
  float throttle = 0.0f;     // 0..1
  float brake = 0.0f;        // 0..1
  float steering = 0.0f;     // -1 right .. 1 left
  int32_t shift = 0;         // +1 up, -1 down, 0 none
  int32_t reverse = 0;
  int32_t reset = 0;         // the car asks for a reset
  int32_t handbrake = 0;
  int32_t wheelInput = 0;    // the values came from a steering wheel
};
