// One fixed-rate step of a car: the controls, the engine and transmission,
// four wheels of suspension and tyres, the rigid body and the world query,
// on the analytic plane and on the generated street circuit (through the
// world). Items are steps; "allocated bytes/step" is the heap's growth over
// the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Heap.h"
#include "game/WorldGround.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "tools/carsim/CircuitGround.h"

namespace {

using Math::Vector3;

// Full throttle with a slow weave, from a standing start, the car put back
// every 5 s so that it stays on the circuit's first straight.
void drive(benchmark::State& state, GroundQuery& ground, const Vector3& start, float heading) {
  SimData::activeCarCount = 1;
  RigidBody body;
  SimPhase phase(0, 1, 1);
  CarSim car(&phase, &body);
  car.ground = &ground;
  car.init("benchmark car");
  Math::Matrix4 orientation = Math::Matrix4::identity;
  orientation.setRotationY(Math::Angle(heading));
  car.setTransform(start + Vector3(0.0f, 1.2f, 0.0f), orientation);
  car.reset();
  int32_t step = 0;
  const ee::HeapInfo before = ee::heapInfo();
  for (auto _ : state) {
    if (step == 600) {
      car.reset();
      step = 0;
    }
    ++SimData::stepCounter;
    SimData::simTime += SimData::stepTime;
    const float steer = 0.2f * std::sin(static_cast<float>(step) * 0.01f);
    car.applyControls(0, 0, 1, 1, 0, 0, step > 60 ? 1.0f : 0.0f, 0.0f, 0.0f, steer);
    car.step(1, nullptr);
    ++step;
  }
  const ee::HeapInfo after = ee::heapInfo();
  state.SetItemsProcessed(state.iterations());
  state.counters["allocated bytes/step"] =
      static_cast<double>(after.uordblks - before.uordblks) / static_cast<double>(state.iterations());
}

void StepOnThePlane(benchmark::State& state) {
  AnalyticGround plane(AnalyticGround::kPlane);
  drive(state, plane, Vector3(), 0.0f);
}

void StepOnTheCircuit(benchmark::State& state) {
  static Vector3 start, heading;
  static const bool loaded = [] {
    std::string error;
    return loadStreetCircuit(start, heading, error);
  }();
  if (!loaded) {
    state.SkipWithError("the street circuit did not load");
    return;
  }
  WorldGround world;
  drive(state, world, start, std::atan2(-heading.z, heading.x));
}

BENCHMARK(StepOnThePlane);
BENCHMARK(StepOnTheCircuit);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
