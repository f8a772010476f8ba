// One Physics::step of a single physics step (the clock, the interpolator
// lists, the collision system's step, the standings and the geometry pass)
// with six plain car bodies on the street circuit's grid among its clutter.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Physics.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"

namespace {

Physics& physics() {
  static std::vector<uint8_t> bytes;
  static Physics* manager = [] {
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
  }();
  return *manager;
}

void SingleStep(benchmark::State& state) {
  Physics& p = physics();
  for (auto _ : state) p.step(true);
  state.counters["cars"] = static_cast<double>(p.carCount());
  state.counters["bodies"] = static_cast<double>(CollisionSystem::bodies().size());
  state.counters["stepUs"] = static_cast<double>(Physics::physicsTimer.elapsed) * 0.003390842;
  state.counters["geometryUs"] = static_cast<double>(Physics::geometryTimer.elapsed) * 0.003390842;
}

BENCHMARK(SingleStep);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
