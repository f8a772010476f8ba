// Lit drawing cost: 1,000 LitSimplePainter meshes belonging to 50 objects
// drawn in one pass, single-threaded; the constants are worked out on the
// main processor and appended, the batches referenced. The model inverse
// runs once per object and pass: `inversions_per_pass` shows it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

// Times one painter drawing many small meshes that share one batch, one light group and one
// material. Setup gives each movable its own family data and placement. In the timed loop every
// pass moves the pass counter on, and every object loads its model matrix once before its meshes
// are drawn. The counters after the loop divide by the passes run, and the shared batch is
// released once at the end.
constexpr int kObjects = 50;
constexpr int kMeshesPerObject = 20;

DrawTriMesh::DrawDataList oneBatch() {
  PainterVU1Data builder(PainterVU1Data::kNormals, 1);
  // Three values a vertex, so 12 values make the strip's count of 4: a square of side 100 in the
  // plane z = 0. Each normal is the largest int16_t along +z.
  const int16_t positions[12] = {0, 0, 0, 100, 0, 0, 0, 100, 0, 100, 100, 0};
  const int16_t normals[12] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
  PainterVU1Data::Strip s;
  s.count = 4;
  s.positions = positions;
  s.normals = normals;
  builder.addStrip(s);
  builder.closeBatch();
  DrawTriMesh::DrawDataList out;
  out.append(builder.entries()[0]);
  return out;
}

void LitSimpleDraws(benchmark::State& state) {
  ee::ConsoleCapture quiet;
  lumotest::FrameRunner runner;
  Lumo::RenderState& rs = runner.renderState();
  Material material;
  DirectionalLight lights[4];
  LightGroup group;
  for (DirectionalLight& l : lights) group.addLight(&l);
  std::vector<std::unique_ptr<Sceno::FamilyData>> families;
  std::vector<std::unique_ptr<Sceno::Movable>> objects;
  std::vector<std::unique_ptr<DrawTriMesh>> meshes;
  std::vector<Math::Matrix4> placements;
  DrawTriMesh::DrawDataList batch = oneBatch();
  for (int o = 0; o < kObjects; ++o) {
    families.push_back(std::make_unique<Sceno::FamilyData>());
    families.back()->zoneLightGroup = &group;
    families.back()->zoneStamp = families.back()->lightingStamp = frameGlobals.lightContext;
    objects.push_back(std::make_unique<Sceno::Movable>());
    objects.back()->familyData = families.back().get();
    // Distances run from 0 for the first object to 980 (49 × 20) for the last, so the draws are
    // not all made at one distance.
    objects.back()->lodDistance = float(o * 20);
    Math::Matrix4 m;
    m.setTranslation(Math::Vector3(float(o), 0.0f, -float(o)));
    placements.push_back(m);
    for (int k = 0; k < kMeshesPerObject; ++k) {
      meshes.push_back(std::make_unique<DrawTriMesh>());
      meshes.back()->owner = objects.back().get();
      meshes.back()->drawDataList = batch;
    }
  }
  LitSimplePainter painter;
  painter.material = &material;
  painter.initMultitexture();
  Array<int> all;
  int64_t passes = 0;
  // The count is static and keeps running, so its value before the loop is subtracted afterwards.
  const uint32_t before = LitSimplePainter::litData.inversions;
  for (auto _ : state) {
    // A pass of its own frame: the record pools start empty.
    rs.transformStack->reset();
    ++frameGlobals.passCounter;
    ++passes;
    for (int o = 0; o < kObjects; ++o) {
      // One object's draws at a time: the whole pass outgrows the packet.
      rs.currentPacket->reset();
      // Loaded outside the mesh loop: the 20 draws share one model matrix, which is what allows a
      // single inversion for them.
      rs.transformStack->model->load(placements[o]);
      for (int k = 0; k < kMeshesPerObject; ++k) {
        // Relies on the meshes having been pushed object by object: mesh 5 of object 2 is at 2 ×
        // 20 + 5 = 45.
        painter.draw(meshes[o * kMeshesPerObject + k].get(), all, rs);
      }
    }
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  // The rate is draws per second, and inverting it gives seconds per draw: 10 passes in 0.02 s are
  // 10,000 draws, so 2 µs each.
  state.counters["time_per_draw"] = benchmark::Counter(double(kObjects * kMeshesPerObject) * double(passes),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
  // One inversion per object and pass gives 50 here. The divisor falls back to 1 so that a run
  // without passes does not divide by zero.
  state.counters["inversions_per_pass"] = double(LitSimplePainter::litData.inversions - before) / double(passes > 0 ? passes : 1);
  state.SetItemsProcessed(int64_t(kObjects * kMeshesPerObject) * passes);
  for (auto& m : meshes) m->drawDataList.drop();
  batch.release();
  painter.passes.release();
}
BENCHMARK(LitSimpleDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
