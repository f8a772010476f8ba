#include "lib/driving/CalibrationSynth.h"

#include <algorithm>
#include <cmath>

#include "lib/driving/Driver.h"
#include "lib/driving/LevelPlaneCar.h"

namespace Driving {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kRecordEvery = 5.0f;     // m/s between records
constexpr float kAccelSeconds = 90.0f;   // the full-throttle run
constexpr float kTopSpeedGain = 0.05f;   // m/s per second: the top speed is reached

}  // namespace

bool synthesiseCalibration(const char* carName, const char* fileName, float grip, CalibrationSummary& summary,
                           std::string& error) {
  const int32_t savedCounter = SimData::stepCounter;
  const float savedTime = SimData::simTime;
  // The runs start on a clock of their own: what they measure does not
  // depend on how long the caller has run.
  SimData::stepCounter = 0;
  SimData::simTime = 0.0f;
  LevelPlaneCar car(carName);
  CarSim& sim = car.sim;
  auto step = [&car](float throttle, float brake) {
    car.step([=](CarSim& s) { s.applyControls(0, 0, 1, 0, 0, 0, throttle, brake, 0.0f, 0.0f); });
  };

  Driver tables(&sim, nullptr);
  // Settle on the springs, then full throttle until the speed stops rising.
  for (int i = 0; i < 120; ++i) step(0.0f, 1.0f);
  float next = kRecordEvery, lastSecond = 0.0f, previous = 0.0f;
  const int steps = static_cast<int>(kAccelSeconds * SimData::stepsPerSecond);
  for (int i = 1; i <= steps; ++i) {
    step(1.0f, 0.0f);
    const float v = sim.forwardSpeed;
    if (v >= next) {
      tables.accelTable.push_back({v, (v - previous) * SimData::stepsPerSecond});
      next += kRecordEvery;
    }
    if (summary.zeroTo100 == 0.0f && v >= 27.77778f) summary.zeroTo100 = static_cast<float>(i) * SimData::stepTime;
    previous = v;
    if (i % static_cast<int>(SimData::stepsPerSecond) == 0) {
      if (v - lastSecond < kTopSpeedGain) break;
      lastSecond = v;
    }
  }
  const float top = sim.forwardSpeed;
  summary.topSpeed = top;
  if (tables.accelTable.empty()) tables.accelTable.push_back({top, 0.0f});

  // Full brake from the top speed, a record on the way down; the first at
  // the top speed.
  tables.brakingTable.push_back({top, 0.0f});
  float down = std::floor(top / kRecordEvery) * kRecordEvery;
  previous = sim.forwardSpeed;
  bool first = true;
  for (int i = 0; i < steps && sim.forwardSpeed > 1.0f; ++i) {
    step(0.0f, 1.0f);
    const float v = sim.forwardSpeed, a = (v - previous) * SimData::stepsPerSecond;
    if (first) {
      tables.brakingTable.front().value = a;
      first = false;
    }
    if (v <= down) {
      tables.brakingTable.push_back({v, a});
      down -= kRecordEvery;
    }
    previous = v;
  }

  // Steady turns: the grip's curvature, within the lock's at walking pace.
  const CarSimConfig& c = sim.config;
  const float wheelbase = c.b + c.c;
  const float lock = std::tan(c.maxSteer * 0.017453292f) / std::max(wheelbase, 0.5f);
  for (float v = 10.0f; v <= std::max(top, 20.0f) + 0.01f; v += 10.0f) {
    const float k = std::min(grip * kGravity / (v * v), lock);
    tables.turningTable.push_back({v, std::min(1.0f, k / lock), k});
  }
  summary.accel = static_cast<int>(tables.accelTable.size());
  summary.braking = static_cast<int>(tables.brakingTable.size());
  summary.turning = static_cast<int>(tables.turningTable.size());

  SimData::stepCounter = savedCounter;
  SimData::simTime = savedTime;
  tables.calibrationFileName = fileName;
  if (!tables.writeCalibration()) {
    error = std::string("cannot write the calibration file ") + fileName;
    return false;
  }
  return true;
}

}  // namespace Driving
