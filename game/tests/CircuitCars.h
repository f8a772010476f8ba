// A physics manager with six plain cars placed on the street circuit's grid
// and reset, for the benchmarks (made once per process).
#pragma once

#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"

inline Physics* circuitWithSixCars() {
  static std::vector<uint8_t> bytes;
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  bytes = scenebuild::buildScene(*scenebuild::findScene("streetcircuit"));
  scenetest::loadScene("circuit.qz", bytes);
  Sceno::World::combineWorlds();
  auto* p = new Physics();
  for (int i = 0; i < 6; ++i) {
    auto* record = new CarConfig();
    record->setName(("car" + std::to_string(i)).c_str());
    record->gridPosition = i + 1;
    p->allCarConfigs.push_back(record);
  }
  p->init(false);
  p->placeCars(Math::Vector3(0.0f, 0.0f, -130.0f), Math::Angle(0.0f));
  p->reset(2);
  return p;
}
