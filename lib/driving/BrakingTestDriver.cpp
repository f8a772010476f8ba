/*
 * Records how fast a car gains and loses speed, in two phases switched by the braking flag. init()
 * keeps the turning records of the existing calibration but empties the other two tables, which
 * step() refills. Driver::init() is not called, so no speed tables or fuzzy rules are built here.
 */
#include "lib/driving/BrakingTestDriver.h"

#include <cstddef>

#include "console/ee/Console.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&BrakingTestDriver::describe>();

int band(float speed) { return static_cast<int>(speed / BrakingTestDriver::kBandWidth); }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* BrakingTestDriver::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("BrakingTestDriver");
  using carsim::key;
  cls->add(key<float>("maxSpeedMPH", offsetof(BrakingTestDriver, maxSpeedMPH)))
      ->add(key<float>("minAccel", offsetof(BrakingTestDriver, minAccel)));
  return cls;
}
#pragma GCC diagnostic pop

void BrakingTestDriver::init() {
  maxSpeedMPH = 155.0f;
  minAccel = 0.1f;
  configure("BrakingTestDriver");
  // The default 155 mph becomes 68.9 m/s.
  topSpeed = maxSpeedMPH / 2.25f;
  ee::consoleOut() << "maxSpeed = " << topSpeed << "\n"
                   << "minAccel = " << minAccel << "\n";
  braking = false;
  // Read before the clearing below, so only the turning records survive into the new file.
  readCalibration();
  accelTable.clear();
  brakingTable.clear();
  unsaved = true;
}

void BrakingTestDriver::reset(int) {
  braking = false;
  elapsed = lastSampleTime = 0.0f;
}

void BrakingTestDriver::step(CarControls& out, float dt) {
  const float v = carSim->forwardSpeed, a = carSim->longitudinalAcceleration;
  elapsed += dt;
  if (!braking) {
    out.throttle = 1.0f;
    out.brake = 0.0f;
  } else {
    // The file changes only while samples are taken, so a stopped car
    // writes it once, not every step.
    if (v < kSlowSpeed && unsaved) {
      writeCalibration();
      unsaved = false;
      ++writes;
    }
    out.throttle = 0.0f;
    out.brake = 1.0f;
  }
  // A sample is due when the speed enters another band: from 9.0 (band 4) to 11.2 (band 5).
  if (band(v) != band(lastSpeed)) {
    if (v > kSlowSpeed) {
      // The mean acceleration since the last band change, negative while braking.
      const SpeedValue sample{v, (v - lastSpeed) / (elapsed - lastSampleTime)};
      (braking ? brakingTable : accelTable).push_back(sample);
      unsaved = true;
    }
    // Moved on even when no sample was kept, so the next interval starts at this change.
    lastSampleTime = elapsed;
    lastSpeed = v;
  }
  if (!braking && v > topSpeed && a < minAccel) {
    braking = true;
    // Goes in before any braking sample, so it heads the table.
    brakingTable.push_back({accelTable.empty() ? lastSpeed : accelTable.back().speed, minAccel});
    unsaved = true;
    lastSampleTime = elapsed;
    lastSpeed = v;
  }
  out.steering = 0.0f;
  out.reverse = 0;
}
