// One collision-system step with 8 moving bodies (test cars standing on the
// grid, each tested against the world on its due steps) among the street
// circuit's clutter, through the real world query. WithoutWorldQueries runs
// the same step with the world tests never due: the difference is the world
// queries' share.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "game/CollisionSystem.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/racesim/RaceWorld.h"
#include "tools/scenebuild/Scenes.h"

namespace {

racesim::RaceWorld& raceWorld() {
  static std::vector<uint8_t> bytes;
  static racesim::RaceWorld* world = [] {
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    bytes = scenebuild::buildScene(*scenebuild::findScene("streetcircuit"));
    scenetest::loadScene("circuit.qz", bytes);
    Sceno::World::combineWorlds();
    racesim::RaceWorldOptions options;
    options.cars = 8;
    auto* w = new racesim::RaceWorld(options);
    w->start();
    // Settled on the road first.
    for (int i = 0; i < 240; ++i) w->step();
    return w;
  }();
  return *world;
}

void run(benchmark::State& state, const rt::vector<int>& table) {
  racesim::RaceWorld& world = raceWorld();
  const rt::vector<int> saved = SimData::stepsPerWorldCollisionUpdate;
  SimData::stepsPerWorldCollisionUpdate = table;
  SimData::stepsThisFrame = 1;
  for (auto _ : state) world.step();
  SimData::stepsPerWorldCollisionUpdate = saved;
  state.counters["moving"] = static_cast<double>(CollisionSystem::movingBodies().size());
  state.counters["bodies"] = static_cast<double>(CollisionSystem::bodies().size());
  state.counters["contacts"] = static_cast<double>(CollisionSystem::contacts().size());
}

void Step(benchmark::State& state) { run(state, SimData::stepsPerWorldCollisionUpdate); }
void StepEveryBodyEveryStep(benchmark::State& state) { run(state, {}); }
void WithoutWorldQueries(benchmark::State& state) { run(state, rt::vector<int>(8, 1 << 30)); }

BENCHMARK(Step);
BENCHMARK(StepEveryBodyEveryStep);
BENCHMARK(WithoutWorldQueries);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
