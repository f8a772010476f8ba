// The game object's update hook beside the physics it steps: one physics
// step alone, and the whole hook (timer events, the race states, the single
// physics step, reverb and listeners) with six plain cars on the street
// circuit and no players, so the race stands in its finish display, which
// steps the physics as racing does. The difference is the hook's own cost
// per frame.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "game/tests/CircuitCars.h"

namespace {

Physics& physics() {
  static Physics* manager = circuitWithSixCars();
  return *manager;
}

DRAV& racingGame() {
  static DRAV* game = [] {
    auto* g = new DRAV();
    g->physics = &physics();
    g->mode = DRAV::PHYSICS;
    g->raceState = DRAV::RACING;
    g->finishLength = 1.0e9f;
    return g;
  }();
  return *game;
}

void PhysicsStep(benchmark::State& state) {
  Physics& p = physics();
  for (auto _ : state) p.step(true);
}

BENCHMARK(PhysicsStep)->Unit(benchmark::kMicrosecond);

void UpdateHookFrame(benchmark::State& state) {
  DRAV& game = racingGame();
  for (auto _ : state) {
    // A frame skipped before each: the hook runs the one physics step.
    game.lastSteppedFrame = -10;
    benchmark::DoNotOptimize(game.update());
  }
  state.counters["state"] = game.raceState;
  state.counters["updateUs"] = static_cast<double>(game.updateCycles) * 0.003390842;
  state.counters["listenerUs"] = static_cast<double>(game.listenerCycles) * 0.003390842;
}

BENCHMARK(UpdateHookFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
