// Loading a generated 20 MB zlib QZ file, against raw inflate of the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/Registered.h"
#include "tools/qzwriter/QzWriter.h"

namespace {

// Generates one QZ file of 1024 linked objects in memory and times three things over it: loading
// the compressed form, loading the stored form, and a bare zlib inflate of the compressed payload.
// data() builds both forms at its first call and the benchmarks share them; that call comes before
// the timed loop, so generation is not measured. load() opens, reserves, loads and clears in each
// iteration. Rates are counted in uncompressed bytes throughout, so the three results compare
// directly.
class BenchMesh : public Registered<BenchMesh> {
 public:
  static constexpr const char* qzName = "BenchMesh";
  ~BenchMesh() override {
    vertices.release();
    weights.release();
  }
  // The names and their order match what data() declares for the block; change the two together.
  Qz::FieldList fields() {
    return {Qz::field("id", &id), Qz::field("centre", &centre), Qz::field("vertices", &vertices),
            Qz::field("weights", &weights), Qz::field("next", &next)};
  }
  int32_t id = 0;
  Math::Vector3 centre;
  QzArray<Math::Vector3> vertices;
  QzArray<float> weights;
  BenchMesh* next = nullptr;
};

constexpr int kObjects = 1024;
constexpr int kVertices = 1024;

struct Data {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> compressed;
  std::size_t dataBytes = 0;
};

// Positions on a coarse grid with some noise, as meshes have: about 2:1 with zlib.
const Data& data() {
  static Data d = [] {
    Data out;
    QzWriter::File file;
    QzWriter::Block& b = file.block("BenchMesh", 0);
    b.field("int", "id").field("Math::Vector3", "centre").field("QzArray", "vertices");
    b.field("QzArray", "weights").field("Base<T>*", "next");
    uint32_t seed = 12345;
    auto noise = [&seed] {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed restarts the same sequence on
      // each run. Bits 16 to 23 give steps of 1/256, from 0 to 0.99609375.
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>((seed >> 16) & 0xFF) / 256.0f;
    };
    for (int k = 0; k < kObjects; ++k) {
      QzWriter::Bytes& o = b.object({"mesh" + std::to_string(k)});
      o.i32(k).vec(static_cast<float>(k), 0, 0);
      // Count, then bytes per element: 1024 x 16 for positions and 1024 x 4 for weights make 20480
      // bytes an object, 20 MB over 1024 objects.
      o.i32(kVertices).i32(16);
      for (int v = 0; v < kVertices; ++v) o.vec(static_cast<float>(v % 32) + noise(), static_cast<float>(v / 32), noise(), 0);
      o.i32(kVertices).i32(4);
      for (int v = 0; v < kVertices; ++v) o.f32(noise());
      o.ref(0, (k + 1) % kObjects);
    }
    out.dataBytes = file.data().size();
    out.stored = file.bytes();
    file.compressed = true;
    out.compressed = file.bytes();
    return out;
  }();
  return d;
}

void load(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  BenchMesh::registerClass();
  Qz::addMemoryFile("bench.qz", bytes.data(), bytes.size());
  for (auto _ : state) {
    ee::ConsoleCapture quiet;
    QzIn in;
    in.open("bench.qz");
    BaseDescriptor::reserveAll();
    in.load();
    if (in.failed() || Base<BenchMesh>::count() != kObjects) state.SkipWithError("the file did not load");
    // Clearing stays out of the measured time, and is needed each round because the check above
    // expects exactly 1024 objects.
    state.PauseTiming();
    BaseDescriptor::clearAll(true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().dataBytes));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void LoadZlib(benchmark::State& state) { load(state, data().compressed); }
void LoadStored(benchmark::State& state) { load(state, data().stored); }

void RawInflate(benchmark::State& state) {
  const std::vector<uint8_t>& z = data().compressed;
  std::vector<uint8_t> out(data().dataBytes);
  for (auto _ : state) {
    // uncompress() reads this as the capacity and overwrites it with the length produced, so it is
    // set again each round.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, z.data() + 32, static_cast<uLong>(z.size() - 32)) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().dataBytes));
}

BENCHMARK(LoadZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadStored)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ee::mapDevelopmentMemory();
  ee::heapEnableDevelopmentRegion();
  return ee::runGuestBenchmarks(argc, argv);
}
