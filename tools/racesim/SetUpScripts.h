// The scripts that set up racesim's race world: the car script (the cars'
// CarSimConfig) and the race script (the race world's settings and the
// props' "Clutter" object). A recorded drive replays only over the same
// set-up, so every tool that replays one runs them first.
#pragma once

#include <string>

namespace racesim {

// racesim's own car and race scripts.
const char* defaultCarScript();
const char* defaultRaceScript();

// Runs a configuration script read through the host device, whose root is
// the script's directory while it runs (the data root, the host mode and
// the current directory are put back after).
// False with a message naming the file: it cannot be opened, or it has
// errors.
bool runSetUpScript(const std::string& path, std::string& error);
// The same with the data root `root` and the current directory the
// script's folder below it, as the game runs a track's script ("path" is
// below the root: "data/Config/sample/sample.drv").
bool runScriptBelow(const std::string& root, const std::string& path, std::string& error);

}  // namespace racesim
