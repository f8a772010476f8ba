// A driver that measures a car's acceleration and braking: full throttle in
// a straight line until the car is past maxSpeedMPH and no longer gaining
// minAccel, then full brake to a stop. One sample per 5-mph band of speed
// goes to the ACCEL list on the way up and to the BRAKING list on the way
// down (the latter headed by a top-speed marker); the calibration file is
// written once the braking car is below 5 m/s. The TURNING records read from
// the file are kept.
//
// Script class "BrakingTestDriver": maxSpeedMPH (155) and minAccel (0.1 m/s^2).
#pragma once

#include "lib/driving/Driver.h"

class BrakingTestDriver : public Driver {
 public:
  // The width of a speed band, m/s (5 mph, as the sampling counts it).
  static constexpr float kBandWidth = 2.2222219f;
  // No sample is taken at or below this speed, and the braking car writes
  // the file below it (m/s).
  static constexpr float kSlowSpeed = 5.0f;

  BrakingTestDriver(CarSim* sim, DriverCar* car) : Driver(sim, car) {}

  static Class* describe();
  Class* getClass() override { return describe(); }

  void init() override;
  void reset(int mode) override;
  void step(CarControls& out, float dt) override;
  void drawDebug(Lumo::RenderState&) override {}

  float maxSpeedMPH = 155.0f;
  float minAccel = 0.1f;

  float topSpeed = 0.0f;  // m/s
  bool braking = false;
  float elapsed = 0.0f;
  float lastSampleTime = 0.0f;
  float lastSpeed = 0.0f;
  // Samples taken since the file was last written.
  bool unsaved = true;
  // Times the file was written.
  int writes = 0;
};
