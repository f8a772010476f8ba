// The cars' calibration files: for every car configuration of a game script
// that names a calibrationFileName (and no test driver, which measures its
// own), the file synthesised from the car's simulation configuration.
#pragma once

#include <ostream>
#include <string>

namespace scenebuild {

// Runs the track's script as the game does (scripts/data/Config/TRACK/
// TRACK.drv, the scripts' root the data root), then writes each file through
// the host device below the data root `dataRoot` ("host0:data/Cars/red.cal"
// lands in dataRoot/data/Cars/red.cal), a line per file on `log`. False with
// a message naming the script, the car or the file when the script fails, a
// car has no simulation configuration or a file cannot be written.
bool writeCarCalibrations(const std::string& scripts, const std::string& track, const std::string& dataRoot,
                          std::ostream& log, std::string& error);
// The same for the "physics" object of the scripts already run; `script`
// names them in messages.
bool writeConfiguredCalibrations(const std::string& script, const std::string& dataRoot, std::ostream& log,
                                 std::string& error);

}  // namespace scenebuild
