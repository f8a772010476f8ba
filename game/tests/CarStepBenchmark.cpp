// The car's own work in a physics step, without its simulation and the
// collisions: reading the controller, the slipstream pass over the other
// cars and the post-step (camera target, nearest track line), for six cars
// on the street circuit's grid, car 0 driving off at full throttle. For
// scale, the simulation's controls and step of the same six cars.
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "game/Car.h"
#include "game/Physics.h"
#include "game/WorldGround.h"
#include "game/tests/CircuitCars.h"
#include "lib/carsim/CarSim.h"

namespace {

Physics& physics() {
  static WorldGround ground;
  static Physics* manager = [] {
    Physics* p = circuitWithSixCars();
    for (Car* car : p->cars) {
      auto* sim = new CarSim(car->getPhase(), car->getRigidBody());
      sim->init("car");
      sim->ground = &ground;
      sim->setTransform(car->getPosition() + Math::Vector3(0.0f, 0.6f, 0.0f), Math::Matrix4::identity);
      sim->reset();
      car->carSim = sim;
      car->setSleeping(false);
    }
    p->cars[0]->inputs.throttle = 1.0f;
    for (int i = 0; i < 240; ++i) p->step(true);
    return p;
  }();
  return *manager;
}

void CarOwnWork(benchmark::State& state) {
  Physics& p = physics();
  for (auto _ : state) {
    for (Car* car : p.cars) {
      car->handleUI();
      benchmark::DoNotOptimize(car->slipstreamFactor());
      car->postStep();
    }
  }
  state.counters["cars"] = static_cast<double>(p.carCount());
  state.counters["speed0"] = static_cast<double>(p.cars[0]->carSim->forwardSpeed);
  state.counters["line0"] = static_cast<double>(p.cars[0]->nearestLineDistance);
}

void CarSimulation(benchmark::State& state) {
  Physics& p = physics();
  for (auto _ : state) {
    for (Car* car : p.cars) {
      CarSim& sim = *car->carSim;
      sim.applyControls(0, 0, 1, 0, 0, 0, car->inputs.throttle, 0.0f, 0.0f, 0.0f);
      sim.step(0, car->getMovable());
    }
  }
}

BENCHMARK(CarOwnWork);
BENCHMARK(CarSimulation);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
