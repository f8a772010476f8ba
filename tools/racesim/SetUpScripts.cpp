/*
 * Runs configuration scripts with the host device rooted at a chosen directory. The data root,
 * host mode and current directory are settings shared with the rest of the program, so they are
 * saved, changed for the run and put back on success and failure alike.
 */
#include "tools/racesim/SetUpScripts.h"

#include <filesystem>

#include "console/ee/LaunchOptions.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

namespace racesim {

const char* defaultCarScript() { return DRAV_RACESIM_CAR; }
const char* defaultRaceScript() { return DRAV_RACESIM_SCRIPT; }

bool runSetUpScript(const std::string& given, std::string& error) {
  const std::filesystem::path full = std::filesystem::absolute(given);
  return runScriptBelow(full.parent_path().string(), full.filename().string(), error);
}

bool runScriptBelow(const std::string& root, const std::string& below, std::string& error) {
  const std::filesystem::path relative(below);
  const std::string given = (std::filesystem::path(root) / relative).string();
  // Put back as found: without the option, the data root is the current directory.
  const std::string data = ee::launchOption("data", ".");
  const std::string directory = Psx2::IO::currentDirectory();
  const int32_t hostMode = Psx2::IO::isHostMode();
  ee::setLaunchOption("data", root);
  Psx2::IO::setHostMode(1);
  // For "data/Config/sample/sample.drv" this is "/data/Config/sample", and the script is opened as
  // "sample.drv"; a bare file name gives "/".
  Psx2::IO::setCurrentDirectory(("/" + relative.parent_path().generic_string()).c_str());
  const std::string path = relative.filename().string();
  auto* file = new StderrConfigFile;  // its scopes live to the end of the run
  bool ok = std::filesystem::is_regular_file(given) && file->open(path.c_str());
  if (!ok) {
    error = "cannot open the script " + given;
  } else {
    ErrorStream::pushContext(path.c_str());
    file->run();
    file->close();
    ErrorStream::popContext();
    // The script has run by now, so what it set up before or after an error stays in place
    // although the result is false.
    if (file->errors) {
      error = given + " has " + std::to_string(file->errors) + " error" + (file->errors == 1 ? "" : "s");
      ok = false;
    }
  }
  ee::setLaunchOption("data", data);
  Psx2::IO::setCurrentDirectory(directory.c_str());
  Psx2::IO::setHostMode(hostMode);
  return ok;
}

}  // namespace racesim
