// The view pass on the street circuit with 5,000 props: the walk of the view
// triangle, the lists or the nearest-first queue, and the cells' and statics'
// culling, from cameras along the road (items are views). The props and
// buildings have no meshes, so nothing is drawn; the road pieces' empty
// meshes go into the draw lists, which are emptied after each view.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Vector3;

Sceno::World& circuit() {
  static std::vector<uint8_t> bytes;
  static Sceno::World* world = [] {
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    bytes = scenebuild::buildScene(*scenebuild::findScene("streetcircuit5000"));
    scenetest::loadScene("circuit.qz", bytes);
    Sceno::World::combineWorlds();
    return Sceno::World::getWorld();
  }();
  return *world;
}

// Sixteen cameras 1.5 m over the road, looking along it.
std::vector<Camera>& cameras() {
  static std::vector<Camera> all = [] {
    const std::vector<scenebuild::Vec3> centre = scenebuild::StreetCircuit{}.centre();
    std::vector<Camera> out(16);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t s = i * centre.size() / out.size();
      const scenebuild::Vec3 &a = centre[s], &b = centre[(s + 1) % centre.size()];
      out[i].setPosition(Vector3(a.x, a.y + 1.5f, a.z));
      Math::Quaternion q;
      q.setRotationBetween(Vector3(0, 0, -1), Vector3(b.x - a.x, 0, b.z - a.z).normalize());
      out[i].setOrientation(q);
    }
    return out;
  }();
  return all;
}

// range(0): 1 through lists in which every cell sees every cell, 0 nearest first.
void BuildDrawingLists(benchmark::State& state) {
  Sceno::World& world = circuit();
  world.viewDistance = 400.0f;
  world.initVisibilityLists(nullptr, false);
  if (state.range(0)) {
    Sceno::VisibilityListsBase& lists = *world.visibilityLists;
    const int32_t n = lists.getCellCount();
    for (int32_t c = 0; c < n; ++c) {
      lists.reserve(c, n);
      for (int32_t j = 0; j < n; ++j) lists.setEntry(c, j, j, -1, 0);
    }
    lists.finish();
  }
  auto rs = lumotest::freshRenderState();
  std::vector<Camera>& views = cameras();
  std::size_t i = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    rs->setCamera(&views[i]);
    rs->triangleCount = 0;
    ++frameGlobals.passCounter;
    rs->transformStack->reset();
    world.buildDrawingLists(*rs);
    DrawList::resetAll();
    i = (i + 1) % views.size();
  }
  for (Sceno::GridCell* c : world.getGridCells())
    if (c && c->passStamp == frameGlobals.passCounter) ++cells;
  state.SetItemsProcessed(state.iterations());
  state.counters["cells in the last view"] = static_cast<double>(cells);
}

BENCHMARK(BuildDrawingLists)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
