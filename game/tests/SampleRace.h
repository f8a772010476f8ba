// The sample script's race in-process: the script as the game runs it (the
// start-up's controller include left out), the cars' calibration files
// synthesised below the test's data root as the builder writes them, the
// sample track loaded and the physics manager's cars placed on the grid.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/ee/LaunchOptions.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/CarCalibrations.h"
#include "tools/scenebuild/Scenes.h"

namespace cartest {

// The sample script's text with the replacements (from, to) made; a
// replacement that finds nothing fails the test.
inline std::string sampleScript(const std::vector<std::pair<std::string, std::string>>& replacements = {}) {
  std::ifstream in(DRAV_SOURCE_DIR "/game/content/data/Config/sample/sample.drv");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty());
  auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  // The controls and the viewer switch are the start-up's; the race is not.
  replace("include \"../controls.drv\";", "");
  for (const auto& [from, to] : replacements) replace(from, to);
  return "variable TRACK_NAME = \"sample\"; variable LANGUAGE = \"US\";\n" + text;
}

// The calibration files of the scripts run, below the current data root.
inline void writeSampleCalibrations() {
  std::ostringstream log;
  std::string error;
  ASSERT_TRUE(scenebuild::writeConfiguredCalibrations("sample.drv", ee::launchOption("data", "."), log, error))
      << error;
}

// After the script has run: its calibration files, the sample track, the
// game object configured, the cars set up, placed and fully reset.
inline std::unique_ptr<Physics> startSampleRace() {
  writeSampleCalibrations();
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

}  // namespace cartest
