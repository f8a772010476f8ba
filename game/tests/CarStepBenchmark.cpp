// The car's own work in a physics step, without its simulation and the
// collisions: reading the controller, the slipstream pass over the other
// cars and the post-step (camera target, nearest track line), for six cars
// on the street circuit's grid, car 0 driving off at full throttle. For
// scale, the simulation's controls and step of the same six cars. And a
// frame's sounds and force feedback of the six, with every source of the
// sample cars (the files need not exist: the client's work is the same).
#include <benchmark/benchmark.h>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/LaunchOptions.h"
#include "console/iop/Sif.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "game/WorldGround.h"
#include "game/tests/CircuitCars.h"
#include "lib/carsim/CarSim.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"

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

// Per car and frame: iterations x cars of sounds and force feedback.
void CarSoundsAndForceFeedback(benchmark::State& state) {
  Physics& p = physics();
  static Sound::Context* context = [&p] {
    ee::setLaunchOption("data", "/nonexistent");
    iop::resetIopForTests();
    IOP::resetIopServicesForTests();
    Psx2::IO::setHostMode(1);
    Sound::init(0);
    CarConfig::roadSoundFilenames = {{0, "road0"}, {3, "road3"}, {5, "road5"}};
    CarConfig::windSoundFilename = "wind";
    CarConfig::skidSoundFilename = "skid";
    CarConfig::spinSoundFilename = "spin";
    CarConfig::squealSoundFilename = "squeal";
    CarConfig::hitSoundFilenames = {{0, "hit0"}, {0, "hit0b"}, {1, "hit1"}, {2, "hit2"}, {3, "hit3"}};
    CarConfig::hitScrapeSoundFilenames = {{0, "scrape0"}, {1, "scrape1"}, {2, "scrape2"}, {3, "scrape3"}};
    auto* c = new Sound::Context();
    c->makeCurrent();
    auto* listener = new Sound::Listener(1);
    listener->active = 1;
    listener->setPosition(p.cars[0]->getPosition());
    c->addListener(listener);
    for (Car* car : p.cars) {
      EngineDef sample;
      sample.name = "engine";
      const float curve[8] = {0, 1, 0.3f, 1, 0.6f, 1, 1, 1};
      std::copy(curve, curve + 8, sample.volumeCurve);
      std::copy(curve, curve + 8, sample.pitchCurve);
      car->config->engineSounds = {sample, sample, sample};
      car->config->transmissionSoundFilename = "gears";
      car->config->throttleSoundFilename = "throttle";
      car->initSound(c);
      car->forceFeedbackEnabled = true;
    }
    return c;
  }();
  for (auto _ : state) {
    for (Car* car : p.cars) {
      car->updateSounds();
      car->updateForceFeedback();
    }
    context->update(1.0f / 60.0f);
    Sound::flush();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * p.carCount());
  state.counters["sources"] = static_cast<double>(context->sources.size());
}

BENCHMARK(CarOwnWork);
BENCHMARK(CarSoundsAndForceFeedback);
BENCHMARK(CarSimulation);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
