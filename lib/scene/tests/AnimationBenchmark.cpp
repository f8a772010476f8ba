// One frame of 1,000 animated movables on the generated street circuit: the
// frame list once, the step list at four fixed steps, the relink of the moved
// movables into the grid cells, and every top movable's draw with its view
// test on VU0 (cullToView) and its draw-time animators. Each movable carries
// a child, so every write refreshes a subtree of two. A quarter of the
// movables move along the road (position, frame list), a quarter spin (axis
// rotation, frame list), a quarter turn to and fro (orientation, step list)
// and a quarter swing when drawn (axis rotation, the movable's animators).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using namespace scenebuild;
using Sceno::Interpolator;
using Sceno::Movable;

constexpr int kMovables = 1000;

MovableDesc box(const std::string& name, float x, float y, float z, bool top) {
  MovableDesc m;
  m.geometry.name = name;
  m.geometry.boxMin = {-1, -1, -1};
  m.geometry.boxMax = {1, 1, 1};
  m.geometry.boxValid = true;
  m.transform[12] = x;
  m.transform[13] = y;
  m.transform[14] = z;
  m.topMovable = top;
  return m;
}

// The circuit and the animated movables along its centre line.
std::vector<uint8_t> scene() {
  SceneFile file;
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  const std::vector<Vec3> centre = circuit.centre();
  MatrixPoolWriter pool(file, "curves");
  for (int i = 0; i < kMovables; ++i) {
    const Vec3& at = centre[static_cast<std::size_t>(i) * centre.size() / kMovables];
    const std::string name = "mover" + std::to_string(i);
    const int32_t child = addMovable(file, box(name + "Child", 0, 2, 0, false));
    MovableDesc parent = box(name, at.x, at.y + 1, at.z, true);
    parent.children = {child};
    const int32_t m = addMovable(file, parent);
    InterpolatorDesc d;
    d.name = name + "Keys";
    d.target = {"Sceno::Movable", m};
    d.endTreatment = 2;
    switch (i % 4) {
      case 0:
        d.className = "Sceno::PositionInterpolator";
        d.curve = {{0, 2, 4}, {{at.x, at.y + 1, at.z}, {at.x + 20, at.y + 1, at.z}, {at.x, at.y + 1, at.z}},
                   KeyedCurve::kSmooth};
        break;
      case 1:
        d.className = "Sceno::AxisRotationInterpolator";
        d.curve = {{0, 4}, {{0}, {6.2831853f}}};
        break;
      case 2:
        d.className = "Sceno::OrientationInterpolator";
        d.curve = {{0, 1, 3}, {{0, 0, 0}, {0.3f, 1, 0}, {0, 2, 0.2f}}, KeyedCurve::kSmooth};
        d.evaluationPhase = 2;
        d.endTreatment = 3;
        break;
      default:
        d.className = "Sceno::AxisRotationInterpolator";
        d.curve = {{0, 1, 2}, {{-0.5f}, {0.5f}, {-0.5f}}, KeyedCurve::kSmooth};
        d.evaluationPhase = 3;
        break;
    }
    addInterpolator(file, pool, d);
  }
  pool.write();
  return file.bytes();
}

void AnimatedFrame(benchmark::State& state) {
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  Math::Box::useVu0 = true;
  static const std::vector<uint8_t> bytes = scene();
  scenetest::loadScene("animated.qz", bytes);
  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState();
  // A camera above the start straight looking along -z: about half the
  // circuit is in view.
  TransformStack& ts = *rs->transformStack;
  ts.projection->top().setViewPerspective(Math::Vector3(0, 10, 0), Math::Quaternion(), 1.0471976f, 0.75f, 1000.0f);
  ts.projection->markChanged();
  std::vector<Movable*> tops;
  for (Movable* m : Movable::getAllMovables())
    if (m->topMovable) {
      m->cullToView = 1;
      tops.push_back(m);
    }
  Movable::updateCellChainsAll(*rs);
  float time = 0.0f;
  int64_t drawn = 0;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    frameGlobals.time = time;
    ++frameGlobals.frameCounter;
    ++frameGlobals.passCounter;
    Interpolator::evaluateFrameList(time);
    for (int step = 1; step <= 4; ++step) Interpolator::evaluateStepList(time + static_cast<float>(step) / 240.0f);
    Movable::updateCellChainsAll(*rs);
    for (Movable* m : tops) {
      m->drawnThisFrame = 0;
      m->draw(*rs);
      drawn += m->drawnThisFrame;
    }
  }
  state.counters["movables"] = static_cast<double>(tops.size());
  state.counters["drawn per frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
  lumotest::dropRenderState(rs);
  Math::Box::useVu0 = false;
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

BENCHMARK(AnimatedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
