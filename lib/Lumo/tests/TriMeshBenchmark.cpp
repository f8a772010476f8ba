// A group of 8 rays against a TriMesh of 50,000 triangles whose every strip
// lies inside the query's box and every ray's box: all 400,000 ray-triangle
// tests run. Items are ray-triangle tests.
#include <benchmark/benchmark.h>

#include <cmath>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/Vu0Program.h"

namespace {

using Math::Vector3;

constexpr int kStripVertices = 102;  // 100 triangles
constexpr int kStrips = 500;
constexpr int kRays = 8;
constexpr float kSize = 100;

// A rolling terrain of strips along x, one per row in z.
TriMesh* terrain() {
  static TriMesh* mesh = [] {
    auto* m = new TriMesh();
    const int columns = kStripVertices / 2;
    m->floatPosList.growTo(kStrips * kStripVertices);
    m->bboxList.growTo(kStrips);
    int n = 0;
    for (int s = 0; s < kStrips; ++s) {
      for (int i = 0; i < kStripVertices; ++i) {
        float x = kSize * static_cast<float>(i / 2) / static_cast<float>(columns - 1);
        float z = kSize * (static_cast<float>(s) + static_cast<float>(i % 2)) / kStrips;
        Vector3 p(x, std::sin(x * 0.3f) + std::cos(z * 0.2f), z);
        m->floatPosList.data[n] = p;
        m->indexList.append(static_cast<uint16_t>(n));
        m->bboxList.data[s].add(p);
        m->bbox.add(p);
        ++n;
      }
      m->meshLengthList.append(kStripVertices);
    }
    m->init();
    return m;
  }();
  return mesh;
}

GroupCollisionData& query() {
  static GroupCollisionData* q = [] {
    auto* g = new GroupCollisionData();
    g->reset();
    g->resize(kRays);
    for (int r = 0; r < kRays; ++r) {
      // Corner to corner, each box spanning the whole terrain.
      float t = static_cast<float>(r) / kRays;
      Vector3 from(-1, 5 + t, -1 + t);
      Vector3 to(kSize + 1, -5 - t, kSize + 1 - t);
      Vector3 d = to - from;
      g->update(from, d, 1.0f);
    }
    return g;
  }();
  return *q;
}

void run(benchmark::State& state, bool countOnly) {
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  TriMesh* mesh = terrain();
  GroupCollisionData& q = query();
  const int64_t tests = int64_t(kRays) * mesh->numTriangles;
  int hits = 0;
  for (auto _ : state) {
    TriMesh::beginCollisionTest(q);
    hits = mesh->testCollision(q, 1, countOnly, true);
    TriMesh::endCollisionTest(q);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * tests);
  state.counters["hits"] = hits;
}

void RayGroupAgainstTerrain(benchmark::State& state) { run(state, false); }
void RayGroupAgainstTerrainCountOnly(benchmark::State& state) { run(state, true); }

BENCHMARK(RayGroupAgainstTerrain)->Unit(benchmark::kMillisecond);
BENCHMARK(RayGroupAgainstTerrainCountOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
