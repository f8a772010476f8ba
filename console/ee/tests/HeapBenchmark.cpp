// The runtime heap against the host's malloc on a mixed workload of small
// blocks (8 to 512 bytes) with a few hundred thousand live (about 55 MB: the
// heap has the development map's RAM), and one malloc/free pair of a small
// block repeated.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"

namespace {

constexpr int kLive = 200000;
constexpr int kOps = 1000000;

struct Workload {
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> victims;
  Workload() {
    std::mt19937 rng(42);
    for (int i = 0; i < kLive + kOps; ++i) sizes.push_back(8 + rng() % 505);
    for (int i = 0; i < kOps; ++i) victims.push_back(rng() % kLive);
  }
};

const Workload& workload() {
  static Workload w;
  return w;
}

template <void* (*Alloc)(std::size_t), void (*Free)(void*)>
bool round(const Workload& w, std::vector<void*>& live) {
  for (int i = 0; i < kLive; ++i) live[i] = Alloc(w.sizes[i]);
  bool fits = live[kLive - 1] != nullptr;
  for (int i = 0; i < kOps; ++i) {
    uint32_t v = w.victims[i];
    Free(live[v]);
    live[v] = Alloc(w.sizes[kLive + i]);
  }
  for (void* p : live) Free(p);
  return fits;
}

template <void* (*Alloc)(std::size_t), void (*Free)(void*)>
void run(benchmark::State& state) {
  const Workload& w = workload();
  // Not mapped before it is needed: valgrind has its loader there.
  ee::heapEnableDevelopmentRegion();
  std::vector<void*> live(kLive);
  // An untimed first round takes the page faults of its memory: a side measured
  // on one round only (the host's, at times) would count them, the other not.
  if (!round<Alloc, Free>(w, live)) state.SkipWithError("the workload does not fit");
  for (auto _ : state) round<Alloc, Free>(w, live);
  state.SetItemsProcessed(state.iterations() * (kLive + 2 * kOps));
}

template <void* (*Alloc)(std::size_t), void (*Free)(void*)>
void pair(benchmark::State& state) {
  for (auto _ : state) {
    void* p = Alloc(48);
    benchmark::DoNotOptimize(p);
    Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

void* hostMalloc(std::size_t n) { return std::malloc(n); }
void hostFree(void* p) { std::free(p); }

BENCHMARK(run<ee::heapMalloc, ee::heapFree>)->Name("RuntimeHeap")->Unit(benchmark::kMillisecond);
BENCHMARK(run<hostMalloc, hostFree>)->Name("HostMalloc")->Unit(benchmark::kMillisecond);
BENCHMARK(pair<ee::heapMalloc, ee::heapFree>)->Name("RuntimeHeapPair");
BENCHMARK(pair<hostMalloc, hostFree>)->Name("HostMallocPair");

}  // namespace

int main(int argc, char** argv) {
  return ee::runGuestBenchmarks(argc, argv);
}
