// A whole race of the sample's six computer-driven cars without drawing, on
// the simulation's own clock: from the release until every car has finished
// (or 300 s of race). Two kinds of frame: one physics step a frame (the
// no-draw frame on the virtual clock, whose clock stands still: every step
// pays a frame's geometry pass), and four steps a frame (the drawn race's
// rate at 30 frames a second), the latter also with the cars' sounds on
// (a listener behind the leader, the context updated each frame; the sound
// files are missing, so the driver plays silence, without a trace).
//
// Counters: the race's simulated seconds and steps, wall seconds, physics
// steps per wall second, microseconds a step (all included), the split of a
// step (vehicle simulation, computer drivers, collisions with the car's own
// stages, the geometry pass), and one driver's control step per car and
// step (median, 99.9th percentile and slowest).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/LaunchOptions.h"
#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CarDriverLink.h"
#include "game/Physics.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/Driver.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/util/TimeBase.h"
#include "tools/racesim/SetUpScripts.h"
#include "game/tests/SampleRace.h"

namespace {

constexpr double kUsPerCycle = 0.003390842;

// The physics manager's clock for frames of several steps: a frame's time
// ahead at each frame, plus the real time slowed 64 times, so that every
// frame runs just its steps whatever the load, while the manager's timers
// still measure real time (their readings times 64).
constexpr uint64_t kSlowed = 64;
uint64_t frameOffset = 0;
uint64_t realStart = 0;
uint64_t steppedClock() { return frameOffset + (TimeBase::now() - realStart) / kSlowed; }

void WholeRace(benchmark::State& state) {
  const int stepsPerFrame = static_cast<int>(state.range(0));
  const bool withSound = state.range(1) != 0;
  drav::registerClasses();
  char root[] = "/tmp/race_benchmark_XXXXXX";
  if (!mkdtemp(root)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  ee::setLaunchOption("data", root);
  Psx2::IO::setHostMode(1);
  std::string missing;
  std::ofstream(std::string(root) + "/sample.drv") << cartest::sampleScriptText(cartest::allComputerDriven(), missing);
  for (const auto& [name, text] : cartest::sampleIncludes()) std::ofstream(std::string(root) + "/" + name) << text;
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  for (auto _ : state) {
    std::string error;
    if (!missing.empty() || !racesim::runScriptBelow(root, "sample.drv", error)) {
      state.SkipWithError(("the sample script: " + error + missing).c_str());
      return;
    }
    setDriverSeed(4);
    std::unique_ptr<Physics> physics = cartest::startSampleRace(error);
    if (!physics) {
      state.SkipWithError(error.c_str());
      return;
    }
    Sound::Listener listener(1);
    if (withSound) {
      if (Sound::init(0) != 1) {
        state.SkipWithError("no sound driver");
        return;
      }
      physics->initSound(true);
      listener.active = 1;
      physics->soundContext->addListener(&listener);
    }
    physics->holdCars(0, -1);
    frameOffset = 0;
    realStart = TimeBase::now();
    Physics::setClock(&steppedClock);
    const uint64_t timerScale = kSlowed;
    const uint64_t frameCycles =
        static_cast<uint64_t>(static_cast<double>(stepsPerFrame) * SimData::stepTime * 1.0e6 / kUsPerCycle);
    uint64_t simCycles = 0, aiCycles = 0, stepCycles = 0, geometryCycles = 0;
    std::vector<double> driverUs;
    driverUs.reserve(6u * 300u * 120u);
    int steps = 0;
    const auto begin = std::chrono::steady_clock::now();
    auto allFinished = [&] {
      for (Car* car : physics->cars)
        if (!car->finished) return false;
      return true;
    };
    while (!allFinished() && SimData::raceTime < 300.0f) {
      frameOffset += frameCycles;
      physics->step(stepsPerFrame == 1);
      if (withSound) {
        const Car& leader = *Car::standings()[0];
        listener.setPosition(leader.getPosition());
        physics->soundContext->update(static_cast<float>(stepsPerFrame) * SimData::stepTime);
        Sound::flush();
      }
      steps += SimData::stepsThisFrame;
      simCycles += Physics::carStepCycles;
      aiCycles += Physics::aiDriverCycles;
      stepCycles += Physics::physicsTimer.elapsed * timerScale;
      geometryCycles += Physics::geometryTimer.elapsed * timerScale;
      if (SimData::stepsThisFrame == 1)
        for (Car* car : physics->cars) driverUs.push_back(static_cast<double>(car->driverLink->stepCycles) * kUsPerCycle);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    Physics::setClock(&TimeBase::now);
    std::sort(driverUs.begin(), driverUs.end());
    const double perStep = 1.0 / std::max(steps, 1);
    state.counters["raceSeconds"] = SimData::raceTime;
    state.counters["steps"] = steps;
    state.counters["wallSeconds"] = wall;
    state.counters["stepsPerWallSecond"] = steps / wall;
    state.counters["usPerStep"] = wall * 1.0e6 * perStep;
    state.counters["vehicleSimUs"] = static_cast<double>(simCycles) * kUsPerCycle * perStep;
    state.counters["driversUs"] = static_cast<double>(aiCycles) * kUsPerCycle * perStep;
    state.counters["collisionsAndCarUs"] =
        static_cast<double>(stepCycles - simCycles - aiCycles) * kUsPerCycle * perStep;
    state.counters["geometryUsPerStep"] = static_cast<double>(geometryCycles) * kUsPerCycle * perStep;
    int finished = 0;
    for (Car* car : physics->cars) finished += car->finished ? 1 : 0;
    state.counters["finished"] = finished;
    if (!driverUs.empty()) {
      state.counters["driverMedianUs"] = driverUs[driverUs.size() / 2];
      state.counters["driverP999Us"] = driverUs[driverUs.size() * 999 / 1000];
      state.counters["driverMaxUs"] = driverUs.back();
    }
    DRAV::instance()->physics = nullptr;
    physics.reset();
    cartest::clearSampleRace();
  }
}

BENCHMARK(WholeRace)->Args({1, 0})->Args({4, 0})->Args({4, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
