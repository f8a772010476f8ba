// One Physics::step of a single physics step (the clock, the interpolator
// lists, the collision system's step, the standings and the geometry pass)
// with six plain car bodies on the street circuit's grid among its clutter.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "game/Car.h"
#include "game/tests/CarParts.h"
#include "game/CollisionSystem.h"
#include "game/Physics.h"
#include "game/tests/CircuitCars.h"
#include "lib/carsim/CarSim.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"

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

// The geometry pass of one sample car of the content builder (set up from its
// parts, standing still, its brake lights switching every other frame): per
// car and frame.
std::vector<Car*>& sampleCars() {
  static std::vector<Car*> cars = [] {
    physics();
    static std::vector<uint8_t> bytes = scenebuild::buildScene(*scenebuild::findScene("cars"));
    scenetest::loadScene("cars.qz", bytes);
    std::vector<Car*> made;
    for (int i = 0; i < 6; ++i) {
      CarConfig* record = cartest::sampleCarConfig("sample" + std::to_string(i));
      record->brakelightsOffGeoName = "SampleCar?BrakeOff";
      made.push_back(new Car(record));
      made.back()->init(100 + i, false);
    }
    return made;
  }();
  return cars;
}

void CarGeometryPass(benchmark::State& state) {
  std::vector<Car*>& cars = sampleCars();
  int frame = 0;
  for (auto _ : state) {
    for (Car* car : cars) {
      car->carSim->brake = (frame & 1) ? 1.0f : 0.0f;
      car->updateGeometry();
    }
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cars.size()));
  state.counters["usPerCar"] = benchmark::Counter(static_cast<double>(state.iterations() * cars.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(CarGeometryPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
