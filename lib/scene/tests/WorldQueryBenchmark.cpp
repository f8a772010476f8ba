// World queries on the generated street circuit: single downward rays at
// random points of the road (cell lookup, visits, triangle tests; items are
// queries), and a car-like batch of four wheel rays and four body rays
// (items are rays).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

// The circuit loaded once; its centre line for the sample points.
Sceno::World& circuit(std::vector<scenebuild::Vec3>& centre) {
  static std::vector<uint8_t> bytes;
  static Sceno::World* world = [] {
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
    bytes = file.bytes();
    scenetest::loadScene("circuit.qz", bytes);
    Sceno::World::combineWorlds();
    return Sceno::World::getWorld();
  }();
  centre = scenebuild::StreetCircuit{}.centre();
  return *world;
}

// Points on the road: along a segment and across it, from a fixed generator.
std::vector<Vector3> roadPoints(const std::vector<scenebuild::Vec3>& centre, int count) {
  std::vector<Vector3> points;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < count; ++i) {
    const std::size_t s = static_cast<std::size_t>(next() * static_cast<float>(centre.size())) % centre.size();
    const scenebuild::Vec3 &a = centre[s], &b = centre[(s + 1) % centre.size()];
    const float t = next(), across = (next() - 0.5f) * 10.0f;
    const float dx = b.x - a.x, dz = b.z - a.z;
    points.emplace_back(a.x + dx * t + dz * across * 0.1f, a.y + (b.y - a.y) * t + 2.0f, a.z + dz * t - dx * across * 0.1f);
  }
  return points;
}

// VU0 ready, the circuit loaded, sample points on its road.
std::vector<Vector3> setUp(Sceno::World*& world) {
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  std::vector<scenebuild::Vec3> centre;
  world = &circuit(centre);
  return roadPoints(centre, 4096);
}

void SingleDownwardRay(benchmark::State& state) {
  Sceno::World* world = nullptr;
  const std::vector<Vector3> points = setUp(world);
  GroupCollisionData q;
  q.maxCollisionType = 1;
  std::size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    q.reset();
    q.resize(1);
    q.update(points[i], Vector3(0, -1, 0), 10.0f);
    world->collide(q);
    hits += q.collisionDataList[0].hitDistance >= 0.0f;
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void CarLikeBatch(benchmark::State& state) {
  Sceno::World* world = nullptr;
  const std::vector<Vector3> points = setUp(world);
  GroupCollisionData q;
  q.maxCollisionType = 1;
  std::size_t i = 0;
  for (auto _ : state) {
    const Vector3& p = points[i];
    q.reset();
    q.resize(8);
    for (float side : {-0.8f, 0.8f})
      for (float along : {-1.3f, 1.3f}) {
        q.update(Vector3(p.x + along, p.y, p.z + side), Vector3(0, -1, 0), 3.0f);
        q.update(Vector3(p.x + along, p.y - 1.4f, p.z + side), Vector3(1, 0, 0), 1.0f);
      }
    world->collide(q);
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations() * 8);
}

BENCHMARK(SingleDownwardRay);
BENCHMARK(CarLikeBatch);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
