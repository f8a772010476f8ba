// The driver's per-step tools: a one-input engine of the driver's shape (a
// left shoulder, triangles, a right shoulder), a two-input engine, a rule
// base of two inputs with five sets each (25 rules), and the queries on the
// builder's circuit's main racing line at points along it: edges, the
// minimum edges over 50 m ahead of a car, flags, the line's curvature, the
// sampled curvature and the nearest point in the world's cells; and the
// computer driver's control step on that line (DriverStep: per step, with the
// median, 99.9th percentile and slowest single step as counters, in
// microseconds). Items are
// evaluations, queries or steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/driving/Driver.h"
#include "lib/driving/FuzzyEngine1.h"
#include "lib/driving/FuzzyEngine2.h"
#include "lib/driving/RacingLine.h"
#include "lib/driving/Rulebase.h"
#include "lib/platform/IO.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

// A fixed sequence of inputs in [lo, hi).
class Inputs {
 public:
  float next(float lo, float hi) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed_ >> 8) * (1.0f / 16777216.0f);
  }

 private:
  uint32_t seed_ = 2024;
};

void fillFamily(FamilyMF& family, int count, float step) {
  for (int i = 0; i < count; ++i) {
    const float c = step * static_cast<float>(i);
    const int shoulder = i == 0 ? TriMemFunc::LEFT : i == count - 1 ? TriMemFunc::RIGHT : TriMemFunc::NONE;
    family.add(new TriMemFunc(c - step, c, c + step, shoulder));
  }
}

void EngineOneInput(benchmark::State& state) {
  FuzzyEngine1 engine;
  fillFamily(engine.getFamily(), 8, 0.01f);
  engine.getFam().resize(8);
  for (int i = 0; i < 8; ++i) engine.getFam().set(i, 80.0f - 9.0f * static_cast<float>(i));
  Inputs in;
  float x[256];
  for (float& v : x) v = in.next(-0.01f, 0.09f);
  unsigned k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(x[k++ & 255]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineOneInput);

void EngineTwoInputs(benchmark::State& state) {
  FuzzyEngine2 engine;
  fillFamily(engine.getFamilyX(), 6, 10.0f);
  fillFamily(engine.getFamilyY(), 6, 0.2f);
  engine.getFam().resize(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) engine.getFam().set(x, y, static_cast<float>(x + 10 * y));
  Inputs in;
  float x[256], y[256];
  for (int i = 0; i < 256; ++i) {
    x[i] = in.next(-5.0f, 55.0f);
    y[i] = in.next(-0.1f, 1.1f);
  }
  unsigned k = 0;
  for (auto _ : state) {
    const unsigned i = k++ & 255;
    benchmark::DoNotOptimize(engine.evaluate(x[i], y[i]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineTwoInputs);

void Rulebase25(benchmark::State& state) {
  Rulebase rb("speedRB");
  InputVariable err("fzSpeedErr"), rate("fzDSpeedErr");
  OutputVariable out("fzSpeedOut");
  static const char* names[] = {"NL", "NS", "Z", "PS", "PL"};
  for (InputVariable* v : {&err, &rate}) {
    v->addSet(names[0], -10, -10, -6, -3);
    v->addSet(names[1], -6, -3, -3, 0);
    v->addSet(names[2], -3, 0, 0, 3);
    v->addSet(names[3], 0, 3, 3, 6);
    v->addSet(names[4], 3, 6, 10, 10);
  }
  for (int i = 0; i < 5; ++i) {
    const float c = -1.0f + 0.5f * static_cast<float>(i);
    out.addSet(names[i], c - 0.5f, c, c, c + 0.5f);
  }
  rb.addInput(&err);
  rb.addInput(&rate);
  rb.addOutput(&out);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const int k = (i + j) / 2;
      rb.addRule(err.is(names[i])->andWith(rate.is(names[j])), out.is(names[k]));
    }
  Inputs in;
  float x[256], y[256];
  for (int i = 0; i < 256; ++i) {
    x[i] = in.next(-12.0f, 12.0f);
    y[i] = in.next(-12.0f, 12.0f);
  }
  unsigned k = 0;
  for (auto _ : state) {
    const unsigned i = k++ & 255;
    err.setValue(x[i]);
    rate.setValue(y[i]);
    rb.evaluate();
    benchmark::DoNotOptimize(out.getValue());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rulebase25);

// The circuit loaded once, its main line taken as a driver takes it, and
// positions every 7.3 m round the lap.
struct Circuit {
  Circuit() {
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
    bytes = file.bytes();
    scenetest::loadScene("circuit.qz", bytes);
    Sceno::World::combineWorlds();
    RacingLine::lineNames = {"RacingLine0"};
    racing.init("racingLine", 0);
    const Driving::RacingLineData* line = racing.getLine();
    for (float d = 0.0f; d < line->getLength(); d += 7.3f) {
      LinePosition p;
      p.point = line->getVertex(0);
      line->advance(p, d);
      p.param = (d - line->getDistance(p.segment)) / line->getSegmentLength(p.segment);
      positions.push_back(p);
    }
  }
  std::vector<uint8_t> bytes;
  RacingLine racing;
  std::vector<LinePosition> positions;
};

Circuit& circuit() {
  static Circuit c;
  return c;
}

template <class Query>
void lineQuery(benchmark::State& state, Query query) {
  Circuit& c = circuit();
  const std::size_t n = c.positions.size();
  std::size_t k = 0;
  for (auto _ : state) {
    query(c, c.positions[k]);
    if (++k == n) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void LineEdges(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) {
    float l, r;
    benchmark::DoNotOptimize(c.racing.getEdgeDistances(p, l, r));
    benchmark::DoNotOptimize(l + r);
  });
}
BENCHMARK(LineEdges);

void LineMinEdgesAhead(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) {
    float l, r;
    benchmark::DoNotOptimize(c.racing.getMinEdgeDistances(p, l, r, -50.0f));
    benchmark::DoNotOptimize(l + r);
  });
}
BENCHMARK(LineMinEdgesAhead);

void LineFlags(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) { benchmark::DoNotOptimize(c.racing.getFlags(p)); });
}
BENCHMARK(LineFlags);

void LineCurvature(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) {
    benchmark::DoNotOptimize(c.racing.getLine()->getCurvature(p));
  });
}
BENCHMARK(LineCurvature);

void LineSampledCurvature(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) {
    benchmark::DoNotOptimize(c.racing.getSampledCurvature(p));
  });
}
BENCHMARK(LineSampledCurvature);

// A car 1.5 m beside the line, found again within 20 m of where it was.
void LineFindNearest(benchmark::State& state) {
  lineQuery(state, [](Circuit& c, const LinePosition& p) {
    LinePosition at = p;
    benchmark::DoNotOptimize(c.racing.findNearest({p.point.x + 1.0f, p.point.y, p.point.z + 1.1f}, at));
  });
}
BENCHMARK(LineFindNearest);

// A driver on the circuit's line, stepped with its car placed at positions
// round the lap, 0.8 m left of the line, heading 3 degrees off it, at speeds
// from 10 to 60 m/s: what one car costs the physics step.
struct StepCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  float lateral = 0.8f;
  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "benchCar"; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return lateral; }
  float lapDistance() const override { return 0.0f; }
};

void DriverStep(benchmark::State& state) {
  Circuit& c = circuit();
  // The calibration file is the run's own, in the temporary folder, not
  // wherever the benchmark was started.
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "drav_driver_benchmark";
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  {
    std::ofstream cal("driver_benchmark.cal");
    for (int v = 5; v <= 60; v += 5) cal << "ACCEL " << v << " 5\n";
    for (int v = 60; v >= 5; v -= 5) cal << "BRAKING " << v << " -9\n";
    for (int v = 10; v <= 60; v += 10) cal << "TURNING " << v << " 1 " << 9.81 / (v * v) << "\n";
  }
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  RigidBody body;
  SimPhase phase(0, 1, 1);
  CarSim sim(&phase, &body);
  StepCar car;
  car.sim = &sim;
  Driver driver(&sim, &car);
  driver.calibrationFileName = "driver_benchmark.cal";
  driver.init();
  driver.reset(2);
  const std::size_t n = c.positions.size();
  std::size_t k = 0;
  CarControls out;
  std::vector<float> times;
  times.reserve(1 << 20);
  for (auto _ : state) {
    const LinePosition& p = c.positions[k];
    car.pos = p;
    const float heading = std::atan2(-p.direction.z, -p.direction.x) + 0.05f;
    sim.forward = Math::Vector3(std::cos(heading), 0.0f, std::sin(heading));
    sim.up = Math::Vector3(0.0f, 1.0f, 0.0f);
    body.position = p.point + Math::Vector3(-p.direction.z, 0.0f, p.direction.x) * 0.8f;
    sim.forwardSpeed = 10.0f + static_cast<float>(k % 51);
    const auto began = std::chrono::steady_clock::now();
    driver.step(out, 1.0f / 120.0f);
    const auto ended = std::chrono::steady_clock::now();
    if (times.size() < times.capacity()) times.push_back(std::chrono::duration<float, std::micro>(ended - began).count());
    benchmark::DoNotOptimize(out.speed);
    if (++k == n) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
  if (!times.empty()) {
    std::vector<float> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_us"] = sorted[sorted.size() / 2];
    // The slowest steps of a loaded machine are its preemptions; the 99.9th
    // percentile shows the driver's own slow steps.
    state.counters["p999_us"] = sorted[sorted.size() * 999 / 1000];
    state.counters["slowest_us"] = *std::max_element(times.begin(), times.end());
  }
}
BENCHMARK(DriverStep);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
