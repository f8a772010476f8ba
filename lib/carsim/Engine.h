// One car's engine and transmission: the torque curve with its governor and
// engine braking, the gear requests, the automatic box, the clutch and the
// engine speed, once per physics step. The rear wheels are driven.
//
// Gears: -1 reverse, 0 neutral, 1 to topGear forward. In neutral the ratio
// is 0 and so is inverseRatio (no infinite value is kept).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "lib/carsim/EngineConfig.h"

class CarSim;

class Engine {
 public:
  using TorqueData = EngineTorqueData;

  // Writes the configuration's defaults.
  Engine();
  // The configuration's defaults again (the car does this just before its
  // script is applied).
  void setDefaults();
  // Binds the engine to its car after configuration: topGear, maxRPM,
  // minRPM (-1 becomes 0.6 x idleRPM) and drivenInertia (the drivetrain and
  // both rear wheels' Iz).
  void init(CarSim* owner);
  // At idle rpm, automatic, in neutral, clutch open, the clock at simTime.
  void reset();
  // Selects the gear (-1 to topGear; others are clamped) with the final drive
  // of the current speed boost; restarts timeSinceShift.
  void setGear(int32_t newGear);
  // The gear change that the controls and the car ask for: clamped to
  // [-1, topGear]; taken when automatic or slower than shiftReverseMinSpeed;
  // otherwise moving forward only a forward gear or a higher one, moving
  // backward only a higher one.
  void requestGear(int32_t requested);
  void setAutomatic(bool on) { automatic = on; }
  // One step: wheel drag, automatic shifting, the clutch, the engine speed,
  // the anti-stall nudge and the drive torque. Nothing happens when the
  // simulation clock has not moved since the last update.
  void update();

  // The engine torque at `rpmValue` and `throttle` (0 to 1) from the curve:
  // full-throttle torque scaled by the throttle up to the governed speed
  // idleRPM + throttle x (maxRPM - idleRPM), 0 exactly there, engine braking
  // above it, idleTorque at zero throttle at or below idle.
  float torque(float rpmValue, float throttle) const;
  // The car's speed (m/s) at maxRPM in top gear on the rear-right wheel.
  float topSpeed() const;
  // The angular speed (rad/s) at which the engine turns the driven wheels.
  float drivenWheelSpeed() const { return rpm * inverseRatio * 0.10471975f; }
  // "RPM=... gear=... R=... T=..." and a newline.
  void print(std::ostream& out) const;

  CarSim* car = nullptr;
  EngineConfig config;
  int32_t topGear = 0;
  float maxRPM = 0.0f;
  float drivenInertia = 0.0f;
  int32_t gear = 0;
  float rpm = 0.0f;           // within [minRPM, maxRPM] after an update
  float ratio = 0.0f;         // the gear's ratio x finalDrive
  float finalDrive = 0.0f;    // fixed when the gear is set
  float driveTorque = 0.0f;   // to the driven axle in the last update: engine torque x ratio
  float clutch = 0.0f;        // engagement
  float lastUpdateTime = 0.0f;
  float timeSinceShift = 0.0f;
  bool automatic = true;
  bool held = false;          // the car is held at a standstill: no shifting, no wheel drag
  float inverseRatio = 0.0f;  // 1 / ratio; 0 when the ratio is 0

 private:
  // The gear's ratio with the current final drive.
  float totalRatio(int32_t forGear) const;
  // The driven wheels' and drivetrain's inertia as the engine feels it in
  // the current gear (0 in neutral).
  float reflectedInertia() const;
  void shiftAutomatically();
};
