// One Physics::step of a single physics step (the clock, the interpolator
// lists, the collision system's step, the standings and the geometry pass)
// with six plain car bodies on the street circuit's grid among its clutter.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "game/Car.h"
#include "game/CollisionSystem.h"
#include "game/Physics.h"
#include "game/tests/CircuitCars.h"

namespace {

Physics& physics() {
  static Physics* manager = circuitWithSixCars();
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
