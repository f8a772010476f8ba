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

// The comparison of a measured file with a synthesised one, as text.
void compareCalibrations(const char* measured, const char* synthesised, std::ostream& out);

}  // namespace racesim
