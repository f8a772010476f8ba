// A car's replay and probe work per physics step, on the street circuit's
// grid with six cars: recording a step whose controls changed (steering and
// throttle) or did not, playing a recorded step back, and the probe rays of
// a player car and of a computer car moving at 30 m/s along the straight,
// built and run through the world query.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "game/Replay.h"
#include "game/tests/CircuitCars.h"
#include "lib/Lumo/Collision.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/World.h"

namespace {

Physics& physics() {
  static Physics* manager = [] {
    Physics* p = circuitWithSixCars();
    for (Car* car : p->cars) {
      delete car->replay;
      car->replay = new Replay(CarConfig::maxReplaySize);
    }
    return p;
  }();
  return *manager;
}

// Recording: steering changes every step (`changing`), else nothing does;
// the buffer starts again before it fills.
void record(benchmark::State& state, bool changing) {
  Car& car = *physics().cars[0];
  car.startRecording();
  int32_t step = 0;
  for (auto _ : state) {
    if (car.replay->size() + 64 > car.replay->getCapacity()) {
      car.startRecording();
      step = 0;
    }
    SimData::stepCounter = step++;
    if (changing) {
      car.inputs.steering = static_cast<float>(step & 15) * 0.01f;
      car.inputs.throttle = (step & 3) == 0 ? 1.0f : 0.9f;
    }
    car.recordReplayData();
  }
  state.counters["bytes/step"] =
      benchmark::Counter(static_cast<double>(car.replay->size()) / static_cast<double>(step));
}

void RecordChangedStep(benchmark::State& state) { record(state, true); }
void RecordUnchangedStep(benchmark::State& state) { record(state, false); }

// Playback of a recording whose steering changes every step (five bytes a
// step, well inside the buffer), step by step; rewound at its end.
void PlayBackStep(benchmark::State& state) {
  Car& car = *physics().cars[0];
  car.startRecording();
  const int32_t steps = 15000;
  for (int32_t step = 0; step < steps; ++step) {
    SimData::stepCounter = step;
    car.inputs.steering = static_cast<float>(step & 15) * 0.01f;
    car.recordReplayData();
  }
  car.replayMode = 1;
  car.replay->rewind();
  int32_t step = 0;
  for (auto _ : state) {
    if (step == steps) {
      car.replay->rewind();
      step = 0;
    }
    SimData::stepCounter = step++;
    car.loadReplayData();
  }
  state.counters["finished"] = car.finished ? 1.0 : 0.0;
  car.replayMode = 0;
}

void probe(benchmark::State& state, int index, bool autoDriver) {
  Car& car = *physics().cars[static_cast<std::size_t>(index)];
  car.config->autoDriver = autoDriver;
  car.getRigidBody()->setVelocity(Math::Vector3(30.0f, 0.0f, 0.0f));
  Sceno::World* world = Sceno::World::getWorld();
  GroupCollisionData& group = MovableBody::worldRays();
  for (auto _ : state) {
    car.collideWithWorld();
    world->collide(group);
  }
  state.counters["rays"] = static_cast<double>(group.rayCount);
}

void ProbeRaysPlayerCar(benchmark::State& state) { probe(state, 0, false); }
void ProbeRaysComputerCar(benchmark::State& state) { probe(state, 1, true); }

BENCHMARK(RecordChangedStep);
BENCHMARK(RecordUnchangedStep);
BENCHMARK(PlayBackStep);
BENCHMARK(ProbeRaysPlayerCar);
BENCHMARK(ProbeRaysComputerCar);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
