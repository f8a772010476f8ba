// The director's evaluation once a frame: examples/director.drv over a
// 1233.7 m reset line, the car moved 0.4 m a frame (30 frames a second at
// 12 m/s) round the lap; each frame one Director::evaluate.
#include <benchmark/benchmark.h>

#include "console/ee/LaunchOptions.h"
#include "game/Director.h"
#include "game/ShotSequence.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Line.h"
#include "lib/config/ConfigFile.h"
#include "lib/platform/IO.h"
#include "lib/viewer/OrbitCamera.h"

namespace {

using Math::Vector3;

constexpr float kLapLength = 1233.7f;
constexpr float kStep = 0.4f;

void directorFrame(benchmark::State& state) {
  ee::setLaunchOption("data", SCENEVIEW_EXAMPLES);
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  ConfigFile script;
  if (script.open("director.drv") != 1) {
    state.SkipWithError("cannot open director.drv");
    return;
  }
  script.run();
  script.close();
  Line line;
  line.addVertex(Vector3(0, 0, 0));
  line.addVertex(Vector3(kLapLength, 0, 0));
  line.init();
  line.setName("ResetLine0");
  Base<Line>::instances.append(&line);
  Director* director = Director::instance();
  racetest::BoxBody car(Vector3(2.0f, 0.7f, 1.0f), 1200.0f, Vector3());
  OrbitCamera camera;
  float x = 0.0f;
  int cuts = 0;
  for (auto _ : state) {
    car.rigid.setPosition(Vector3(x, 0, 0));
    int changed = 0;
    benchmark::DoNotOptimize(director->evaluate(&line, camera, &car, nullptr, &changed, x));
    cuts += changed;
    x += kStep;
    if (x > kLapLength) x -= kLapLength;
  }
  state.counters["cuts"] = cuts;
  Director::discard();
  Base<Line>::instances.clear();
}
BENCHMARK(directorFrame);

}  // namespace

BENCHMARK_MAIN();
