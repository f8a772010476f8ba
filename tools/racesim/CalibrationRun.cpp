/*
 * Runs the braking and turning test drivers until their calibration files are written, and
 * compares two such files as text. A run is either one driver on a level plane or both together in
 * a race world; each loop ends early once the tests are done, and that early exit is what marks
 * the result as finished. The comparison loads each file into speed-keyed tables, then
 * interpolates and integrates them so that files with different speeds can be set side by side.
 */
#include "tools/racesim/CalibrationRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "lib/driving/BrakingTestDriver.h"
#include "lib/driving/DriverCar.h"
#include "lib/driving/TurningTestDriver.h"
#include "game/TestCar.h"
#include "lib/driving/LevelPlaneCar.h"
#include "tools/racesim/RaceWorld.h"

namespace racesim {

namespace {

// The least a test driver needs to know of its car. The line position is never updated here, and
// the car always reports itself exactly on the line.
struct PlaneCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "calibrationCar"; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return 0.0f; }
  // Alone on its ground: no other car measures the gap to it.
  float lapDistance() const override { return 0.0f; }
};

// What a file says: the top speed (the first BRAKING record), the
// decelerations of the other BRAKING records, and per TURNING speed the
// largest curvature.
struct Reading {
  bool read = false;
  float topSpeed = 0.0f;
  // Stored as positive numbers, keyed by speed in rising order, which valueAt() needs for its
  // search.
  std::map<float, float> deceleration;
  std::map<float, float> curvature;
};

Reading readFile(const char* name) {
  Reading r;
  // This driver has no simulation and no car; it serves only to parse the file.
  Driver d(nullptr, nullptr);
  d.calibrationFileName = name;
  if (!d.readCalibration()) return r;
  r.read = true;
  if (!d.brakingTable.empty()) r.topSpeed = d.brakingTable.front().speed;
  // Record 0 is the top speed, so the loop starts at 1. Only negative values count as braking: -8
  // is stored as 8, and a repeated speed keeps its last record.
  for (std::size_t i = 1; i < d.brakingTable.size(); ++i)
    if (d.brakingTable[i].value < 0.0f) r.deceleration[d.brakingTable[i].speed] = -d.brakingTable[i].value;
  // A new speed starts at 0, so repeated records leave the largest curvature and a negative one
  // leaves 0.
  for (const Driver::TurningRecord& t : d.turningTable)
    r.curvature[t.speed] = std::max(r.curvature[t.speed], t.curvature);
  return r;
}

// A table's value at v, interpolated between its speeds (its ends beyond).
float valueAt(const std::map<float, float>& table, float v) {
  if (table.empty()) return 0.0f;
  auto above = table.lower_bound(v);
  // Both ends must be handled before std::prev and the division below. With 6 at speed 10 and 8 at
  // speed 20, v = 15 gives 7, v = 5 gives 6 and v = 30 gives 8.
  if (above == table.begin()) return above->second;
  if (above == table.end()) return std::prev(above)->second;
  auto below = std::prev(above);
  const float t = (v - below->first) / (above->first - below->first);
  return below->second + (above->second - below->second) * t;
}

// The distance to brake from `from` to `to` m/s: the integral of v / d(v).
float brakingDistance(const Reading& r, float from, float to) {
  constexpr float dv = 0.05f;
  double distance = 0.0;
  // Each slice is taken at its middle speed. A constant deceleration of 8 from 20 to 10 m/s comes
  // to about (400 - 100) / 16 = 18.75 m. Slices without a positive deceleration add nothing, and
  // from at or below to gives 0.
  for (float v = to + dv / 2.0f; v < from; v += dv) {
    const float d = valueAt(r.deceleration, v);
    if (d > 0.0f) distance += static_cast<double>(v * dv / d);
  }
  return static_cast<float>(distance);
}

}  // namespace

bool runCalibration(CalibrationTest test, const char* carName, const char* fileName, float maxSeconds,
                    CalibrationRunResult& result, std::string& error) {
  Driving::LevelPlaneCar plane(carName);
  CarSim& sim = plane.sim;
  PlaneCar car;
  car.sim = &sim;
  std::unique_ptr<Driver> driver;
  // These point at the object the unique_ptr owns; the one that stays null tells the loop which
  // test is running.
  BrakingTestDriver* braking = nullptr;
  TurningTestDriver* turning = nullptr;
  if (test == CalibrationTest::Braking)
    driver.reset(braking = new BrakingTestDriver(&sim, &car));
  else
    driver.reset(turning = new TurningTestDriver(&sim, &car));
  driver->calibrationFileName = fileName;
  driver->init();
  driver->reset(2);
  if (turning && turning->speedControlGas->fam.centroids.empty()) {
    error = "the turning driver needs a \"speedControlGas\" engine in the scripts";
    return false;
  }
  const int steps = static_cast<int>(maxSeconds * SimData::stepsPerSecond);
  int i = 0;
  for (; i < steps; ++i) {
    CarControls controls;
    driver->step(controls, SimData::stepTime);
    plane.step([&controls](CarSim& s) { controls.apply(s, 0); });
    // Writing the file is not enough: the braking car must also have slowed below 0.1 m/s.
    if (braking && braking->writes > 0 && sim.forwardSpeed < 0.1f) break;
    if (turning && turning->done()) break;
  }
  // Running out of time leaves i equal to steps. That is still a successful call, so callers must
  // look at finished as well as the return value.
  result.finished = i < steps;
  result.seconds = static_cast<float>(i) * SimData::stepTime;
  return true;
}

bool runCalibrationArea(const char* carName, const std::string& brakingFile, const std::string& turningFile,
                        float maxSeconds, CalibrationAreaResult& result, std::string& error) {
  RaceWorldOptions options;
  options.cars = 2;
  options.carName = carName;
  options.starts = {{-20.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 0.0f}};
  RaceWorld world(options);
  TestCar* cars[2] = {world.cars()[0], world.cars()[1]};
  PlaneCar brakingCar, turningCar;
  brakingCar.sim = &cars[0]->sim();
  turningCar.sim = &cars[1]->sim();
  BrakingTestDriver braking(brakingCar.sim, &brakingCar);
  TurningTestDriver turning(turningCar.sim, &turningCar);
  braking.calibrationFileName = brakingFile.c_str();
  turning.calibrationFileName = turningFile.c_str();
  braking.init();
  turning.init();
  if (turning.speedControlGas->fam.centroids.empty()) {
    error = "the turning driver needs a \"speedControlGas\" engine in the scripts";
    return false;
  }
  world.start();
  braking.reset(2);
  turning.reset(2);
  // The drivers are attached only after their reset, so no frame can step them before it. They are
  // captured by reference and must live as long as frames are run.
  cars[0]->setDriver([&braking](CarControls& c, CarSim&, float) { braking.step(c, SimData::stepTime); }, false);
  cars[1]->setDriver([&turning](CarControls& c, CarSim&, float) { turning.step(c, SimData::stepTime); }, false);
  const Math::Vector3 first = cars[0]->getPosition();
  result.lowest = first.y;
  // Larger than any real gap, so the first frame replaces it.
  result.nearest = 1e30f;
  result.minX = result.maxX = first.x;
  result.minZ = result.maxZ = first.z;
  const int frames = static_cast<int>(maxSeconds * SimData::stepsPerSecond) / SimData::targetStepsPerFrame;
  int f = 0;
  for (; f < frames; ++f) {
    world.frame();
    const Math::Vector3 a = cars[0]->getPosition(), b = cars[1]->getPosition();
    // Positions are sampled once per frame, not per simulation step, so extremes inside a frame
    // are not seen.
    for (const Math::Vector3& p : {a, b}) {
      result.lowest = std::min(result.lowest, p.y);
      result.minX = std::min(result.minX, p.x);
      result.maxX = std::max(result.maxX, p.x);
      result.minZ = std::min(result.minZ, p.z);
      result.maxZ = std::max(result.maxZ, p.z);
    }
    // The gap is measured on the ground plane between the cars' positions; height is ignored.
    result.nearest = std::min(result.nearest, std::hypot(a.x - b.x, a.z - b.z));
    if (braking.writes > 0 && brakingCar.sim->forwardSpeed < 0.1f && turning.done()) break;
  }
  result.finished = f < frames;
  result.seconds = static_cast<float>(world.stepsRun()) * SimData::stepTime;
  return true;
}

void compareCalibrations(const char* measured, const char* synthesised, std::ostream& out) {
  const Reading m = readFile(measured), s = readFile(synthesised);
  char line[200], label[96];
  auto print = [&](const char* what, float a, float b) {
    std::snprintf(line, sizeof line, "  %-34s %10.4f %10.4f\n", what, static_cast<double>(a), static_cast<double>(b));
    out << line;
  };
  std::snprintf(line, sizeof line, "calibration %s (measured) against %s (synthesised)\n", measured, synthesised);
  out << line;
  if (!m.read || !s.read) {
    // If neither file can be read, only the measured one is named.
    out << "  cannot read " << (m.read ? synthesised : measured) << "\n";
    return;
  }
  print("top speed m/s", m.topSpeed, s.topSpeed);
  if (!m.deceleration.empty() && !s.deceleration.empty()) {
    // Both files must cover the range: the lower top speed and the higher of the lowest speeds.
    // With tops of 62 and 60 and lowest speeds of 5 and 10, the rows start at 60, 50, 40, 30 and
    // 20, each braking to 10.
    const float from = std::min(m.topSpeed, s.topSpeed);
    const float to = std::max(m.deceleration.begin()->first, s.deceleration.begin()->first);
    for (float v = from; v > to; v -= 10.0f) {
      std::snprintf(label, sizeof label, "braking distance m %.1f to %.1f m/s", static_cast<double>(v),
                    static_cast<double>(to));
      print(label, brakingDistance(m, v, to), brakingDistance(s, v, to));
    }
  }
  // Rows follow the measured speeds; the synthesised value is interpolated to match, and is 0 if
  // that file has no turning records.
  for (const auto& [speed, k] : m.curvature) {
    std::snprintf(label, sizeof label, "largest curvature 1/m at %.1f m/s", static_cast<double>(speed));
    print(label, k, valueAt(s.curvature, speed));
  }
}

}  // namespace racesim
