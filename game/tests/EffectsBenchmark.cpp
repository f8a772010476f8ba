// The cars' effects and halos per car and frame: six sample cars of the
// sample track (with their lamps' glows) on the street circuit, every wheel
// sliding on the road so that the factors, smoke, marks and sparks all run;
// then their halos for one view, the lamps facing the camera queried and the
// last frame's answers read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "game/Car.h"
#include "game/tests/CarParts.h"
#include "game/CarConfig.h"
#include "game/SectionProperties.h"
#include "console/ee/GuestMemory.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/carsim/CarSim.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

SectionProperties road;
// The road the wheels touch: a geometry of section type 0.
uint32_t roadSurface = 0;

std::vector<Car*>& sampleCars() {
  static std::vector<Car*> cars = [] {
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    roadSurface = ee::toGuest(new Geometry());
    road.emitTireSpin = true;
    static SectionProperties* table[kSectionTypes] = {};
    for (SectionProperties*& s : table) s = &road;
    Car::world.sections = table;
    static std::vector<uint8_t> bytes = scenebuild::buildScene(*scenebuild::findScene("sample"));
    scenetest::loadScene("sample.qz", bytes);
    Sceno::World::combineWorlds();
    CarConfig::enableHeadlights = true;
    std::vector<Car*> made;
    for (int i = 0; i < 6; ++i) {
      CarConfig* record = cartest::sampleCarConfig("sample" + std::to_string(i));
      record->headlightHaloLGeoName = "SampleCar?HaloHL";
      record->headlightHaloRGeoName = "SampleCar?HaloHR";
      record->taillightHaloLGeoName = "SampleCar?HaloTL";
      record->taillightHaloRGeoName = "SampleCar?HaloTR";
      made.push_back(new Car(record));
      made.back()->init(100 + i, false);
    }
    return made;
  }();
  return cars;
}

// Every wheel on the road, sliding sideways at 15 m/s with its brake locked.
void slide(Car& car, int frame) {
  CarSim& sim = *car.carSim;
  sim.forwardSpeed = 15.0f;
  sim.brake = 1.0f;
  sim.engine.gear = 1;
  for (Wheel& w : sim.wheels) {
    w.suspensionState.surface = roadSurface;
    w.suspensionState.hitPoint = Math::Vector3(0.1f * static_cast<float>(frame), 0.0f, 0.0f);
    w.suspensionState.groundNormal = Math::Vector3(0, 1, 0);
    w.contactVelocity = Math::Vector3(12.0f, 0.0f, 9.0f);
    w.forward = Math::Vector3(1, 0, 0);
    w.slipRatio = 1.0f;
    w.slipSpeed = 15.0f;
    w.omega = 0.0f;
  }
}

void CarEffectsPerFrame(benchmark::State& state) {
  std::vector<Car*>& cars = sampleCars();
  int frame = 0;
  for (auto _ : state) {
    for (Car* car : cars) {
      slide(*car, frame);
      car->updateEffects();
    }
    frameGlobals.time += 1.0f / 60.0f;
    ++frame;
  }
  state.counters["usPerCar"] = benchmark::Counter(static_cast<double>(state.iterations() * cars.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(CarEffectsPerFrame)->Unit(benchmark::kMicrosecond);

// The halos of the six cars for one view of each frame, timed apart from
// the frame around them; the camera behind the parked row, seeing the tails.
void CarHalosPerView(benchmark::State& state) {
  std::vector<Car*>& cars = sampleCars();
  lumotest::Display d;
  d.attachWindow = true;
  d.swapFirst = true;
  lumotest::FrameRunner runner(d);
  Im::init(Im::kDefaultBufferSize, false);
  Lumo::Viewport viewport;
  Camera camera;
  camera.setPosition(Math::Vector3(-60.0f, 2.0f, 0.0f));
  // Looking along +x: a quarter turn about y.
  camera.setOrientation(Math::Quaternion(0.0f, -0.7071068f, 0.0f, 0.7071068f));
  for (Car* car : cars) {
    car->carSim->forward = Math::Vector3(1, 0, 0);
    car->updateGeometry();
  }
  Car::currentView = 1;
  for (auto _ : state) {
    double seconds = 0.0;
    runner.frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      Im::beginFrame();
      viewport.apply(rs, 0, 1, 0);
      camera.apply(rs);
      Sceno::Billboard::setupView(rs);
      const auto start = std::chrono::steady_clock::now();
      for (Car* car : cars) car->updateLightHalos(rs);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    state.SetIterationTime(seconds);
  }
  state.counters["usPerCar"] = benchmark::Counter(static_cast<double>(state.iterations() * cars.size()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(CarHalosPerView)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
