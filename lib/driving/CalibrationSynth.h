// A car's calibration file made from its simulation on a level plane: ACCEL
// records from a full-throttle run, BRAKING records in descending speeds
// from the top speed reached, and TURNING records at several speeds with the
// curvature a tyre grip of `grip` g holds (grip x g / v^2), bounded by the
// car's steering lock.
#pragma once

#include <string>

namespace Driving {

struct CalibrationSummary {
  float topSpeed = 0.0f;      // m/s, reached in the run
  float zeroTo100 = 0.0f;     // s to 27.78 m/s; 0 when not reached
  int accel = 0, braking = 0, turning = 0;
};

// Writes the file through the file devices; false, with the reason, when
// it cannot be written.
bool synthesiseCalibration(const char* carName, const char* fileName, float grip, CalibrationSummary& summary,
                           std::string& error);

}  // namespace Driving
