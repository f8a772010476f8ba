// A calibration driver on a level plane: the braking driver or the turning
// driver drives the car until its file is written, and the measured file is
// set beside the one synthesised from the car's simulation: the top speed,
// the distance to brake from it, and the tightest curvature held at each
// speed.
#pragma once

#include <ostream>
#include <string>

namespace racesim {

enum class CalibrationTest { Braking, Turning };

struct CalibrationRunResult {
  bool finished = false;  // the driver wrote its file within the time allowed
  float seconds = 0.0f;   // simulated
};

// Drives the test until it has written `fileName` or `maxSeconds` have
// passed; false, with the reason, when the car cannot be made.
bool runCalibration(CalibrationTest test, const char* carName, const char* fileName, float maxSeconds,
                    CalibrationRunResult& result, std::string& error);

struct CalibrationAreaResult {
  bool finished = false;  // both drivers wrote their files within the time allowed
  float seconds = 0.0f;   // simulated
  // Over both cars: the lowest height of a car's centre, the nearest they
  // came to each other, and the ground rectangle they drove over (x, z).
  float lowest = 0.0f, nearest = 0.0f;
  float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
};

// The game's calibration set-up on the scene loaded now: the braking car 20 m
// and the turning car 40 m behind the start at the origin, heading +x, driven
// at once until both have written their files or `maxSeconds` have passed.
bool runCalibrationArea(const char* carName, const std::string& brakingFile, const std::string& turningFile,
                        float maxSeconds, CalibrationAreaResult& result, std::string& error);

// The comparison of a measured file with a synthesised one, as text.
void compareCalibrations(const char* measured, const char* synthesised, std::ostream& out);

}  // namespace racesim
