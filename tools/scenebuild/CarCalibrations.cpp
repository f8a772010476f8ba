/*
 * Runs a track's script, then walks the car configurations of the resulting physics object and
 * synthesises one calibration file for each distinct file name. Output is steered through two
 * process-wide settings, the "data" launch option and the host mode, which are changed for the
 * length of the loop and put back afterwards. The first failure ends the walk, and files written
 * before it stay on disk.
 */
#include "tools/scenebuild/CarCalibrations.h"

#include <filesystem>
#include <set>

#include "console/ee/LaunchOptions.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "lib/driving/CalibrationSynth.h"
#include "lib/platform/IO.h"
#include "tools/racesim/SetUpScripts.h"

namespace scenebuild {

namespace {

// The tyres' grip in the synthesised turns, in g.
constexpr float kGrip = 1.0f;

// "host0:data/Cars/red.cal" -> "data/Cars": the folder below the data root.
std::filesystem::path folderOf(const std::string& name) {
  // Drops the device prefix up to the first colon and turns backslashes into slashes, so that
  // parent_path splits the name the same way on each platform. A bare file name gives an empty
  // folder.
  std::string path = name;
  const std::size_t colon = path.find(':');
  if (colon != std::string::npos) path.erase(0, colon + 1);
  for (char& c : path)
    if (c == '\\') c = '/';
  return std::filesystem::path(path).parent_path();
}

}  // namespace

bool writeCarCalibrations(const std::string& scripts, const std::string& track, const std::string& dataRoot,
                          std::ostream& log, std::string& error) {
  const std::string script = "data/Config/" + track + "/" + track + ".drv";
  // The script must run first, since the physics object is configured from what it leaves behind.
  if (!racesim::runScriptBelow(scripts, script, error)) return false;
  return writeConfiguredCalibrations(script, dataRoot, log, error);
}

bool writeConfiguredCalibrations(const std::string& script, const std::string& dataRoot, std::ostream& log,
                                 std::string& error) {
  Physics physics;
  physics.configure("physics");
  // Both old settings are read before either is changed, so that they can be restored.
  const std::string data = ee::launchOption("data", ".");
  const int32_t hostMode = Psx2::IO::isHostMode();
  ee::setLaunchOption("data", dataRoot);
  Psx2::IO::setHostMode(1);
  std::set<std::string> written;
  bool ok = true;
  for (CarConfig* config : physics.allCarConfigs) {
    config->reconfigure();
    const std::string name = config->getName().c_str();
    const std::string file = config->calibrationFileName.c_str();
    if (file.empty() || config->turningTestDriver || config->brakingTestDriver || config->aiTestDriver) continue;
    // Configurations may share a file; the first one in the list decides its contents and later
    // ones are skipped.
    if (!written.insert(file).second) continue;
    const rt::string sim = Car::chooseSimConfig(name.c_str(), config->simOverride);
    if (sim.empty()) {
      error = script + ": car '" + name + "' has no simulation configuration to calibrate";
      ok = false;
      // Leaves by break, not return, so that the settings are still restored below.
      break;
    }
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(dataRoot) / folderOf(file), made);
    Driving::CalibrationSummary summary;
    if (!Driving::synthesiseCalibration(sim.c_str(), file.c_str(), kGrip, summary, error)) {
      error = script + ": car '" + name + "': " + error;
      ok = false;
      break;
    }
    log << file << ": car " << name << ", simulation " << sim.c_str() << ", top speed " << summary.topSpeed
        << " m/s, " << summary.accel << " ACCEL, " << summary.braking << " BRAKING, " << summary.turning
        << " TURNING\n";
  }
  ee::setLaunchOption("data", data);
  Psx2::IO::setHostMode(hostMode);
  return ok;
}

}  // namespace scenebuild
