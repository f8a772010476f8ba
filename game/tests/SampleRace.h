// The sample script's race in-process: the script as the game runs it (the
// start-up's controller include left out), the cars' calibration files
// synthesised below the test's data root as the builder writes them, the
// sample track loaded and the physics manager's cars placed on the grid.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/ee/LaunchOptions.h"
#include "game/Car.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/MovableBody.h"
#include "game/Physics.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/driving/RacingLine.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/CarCalibrations.h"
#include "tools/scenebuild/Scenes.h"

namespace cartest {

// The sample script's text with the replacements (from, to) made, each
// that finds nothing named in `missing`.
inline std::string sampleScriptText(const std::vector<std::pair<std::string, std::string>>& replacements,
                                    std::string& missing) {
  std::ifstream in(DRAV_SOURCE_DIR "/game/content/data/Config/sample/sample.drv");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) missing += " the script itself";
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
      missing += " " + from;
    else
      text.replace(at, from.size(), to);
  };
  // The controls and the viewer switch are the start-up's; the race is not.
  replace("include \"../controls.drv\";", "");
  for (const auto& [from, to] : replacements) replace(from, to);
  return "variable TRACK_NAME = \"sample\"; variable LANGUAGE = \"US\";\n" + text;
}

// The scripts beside the sample script that it includes: (name, text).
inline std::vector<std::pair<std::string, std::string>> sampleIncludes() {
  std::vector<std::pair<std::string, std::string>> files;
  const std::filesystem::path folder(DRAV_SOURCE_DIR "/game/content/data/Config/sample");
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != "sample.drv") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path);
    files.emplace_back(path.filename().string(),
                       std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return files;
}

// The same for a test: a replacement that finds nothing fails it.
inline std::string sampleScript(const std::vector<std::pair<std::string, std::string>>& replacements = {}) {
  std::string missing;
  std::string text = sampleScriptText(replacements, missing);
  EXPECT_TRUE(missing.empty()) << "not in the sample script:" << missing;
  return text;
}

// Every sample car driven by the computer (the red one is the player's).
inline const std::vector<std::pair<std::string, std::string>>& allComputerDriven() {
  static const std::vector<std::pair<std::string, std::string>> r = {
      {"gridPosition = 1; controllerNumber = 0; autoDriver = redByComputer;", "gridPosition = 1; autoDriver = true;"}};
  return r;
}

// After the script has run: its calibration files below the current data
// root, the sample track, the game object configured, the cars set up,
// placed and fully reset. Null, with the reason, when a calibration file
// cannot be written.
inline std::unique_ptr<Physics> startSampleRace(std::string& error) {
  std::ostringstream log;
  if (!scenebuild::writeConfiguredCalibrations("sample.drv", ee::launchOption("data", "."), log, error)) return nullptr;
  scenetest::loadScene("sample.qz", scenebuild::buildScene(*scenebuild::findScene("sample")));
  Sceno::World::combineWorlds();
  DRAV::registerLinesInGrid();
  DRAV& game = *DRAV::instance();
  game.setDefaults();
  game.configureFromScript();
  game.armCheckpoints();
  auto physics = std::make_unique<Physics>();
  physics->init(false);
  game.physics = physics.get();
  physics->placeCars(Math::Vector3(game.startPosition.x, game.startPosition.y, game.startPosition.z),
                     Math::Angle(game.startHeading));
  physics->reset(2);
  return physics;
}

inline std::unique_ptr<Physics> startSampleRace() {
  std::string error;
  std::unique_ptr<Physics> physics = startSampleRace(error);
  EXPECT_TRUE(physics) << error;
  return physics;
}

// What a race leaves behind: the bodies, the shared lines and bookmarks,
// the game object, the scripts' objects and the loaded scenes.
inline void clearSampleRace() {
  CollisionSystem::clearAll();
  MovableBody::resetSerials();
  Car::resetLines.clear();
  Car::raceLine = nullptr;
  Car::bookmarks.clear();
  Car::bookmarkNames.clear();
  RacingLine::lineNames.clear();
  Car::setTrackInfo(-1, false, Math::Vector3());
  if (DRAV::instance()) DRAV::destroy();
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

}  // namespace cartest
