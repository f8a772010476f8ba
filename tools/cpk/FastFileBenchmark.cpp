// Loading a 4 MB fast-load archive through "host0:" against raw zlib inflate of
// the same stream from memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/FastFileWriter.h"

namespace {

// Times two ways of unpacking the same data: the game's loader reading a file, and one zlib call
// on bytes already in memory. Both benchmarks call prepare() first, which fills the shared archive
// and writes it to a temporary directory. main() deletes that directory once the runs are over.
std::string archive;
std::string directory;

// Script-like text of 4 MB in 64 files, compressing about as real scripts do.
void prepare() {
  // Each benchmark function calls this, and the library may enter one several times, so only the
  // first call builds anything.
  if (!archive.empty()) return;
  std::vector<Psx2::FastFileItem> items;
  uint32_t seed = 12345;
  for (int f = 0; f < 64; ++f) {
    std::string text;
    while (text.size() < 65536) {
      seed = seed * 1664525u + 1013904223u;
      text += "car" + std::to_string(seed % 977) + ".speed = " + std::to_string((seed >> 8) % 100000) + ";\n";
    }
    // The last line overshoots, so the cut makes each file exactly 65536 bytes; 64 of them are
    // 4194304.
    text.resize(65536);
    items.push_back({"data/Config/file" + std::to_string(f) + ".drv", text});
  }
  std::string error;
  if (!Psx2::packFastFile(items, &archive, &error)) std::abort();
  char pattern[] = "/tmp/drav-bench-XXXXXX";
  directory = mkdtemp(pattern);
  // The unnamed stream closes at the end of this statement, so the file is complete before a load
  // opens it.
  std::ofstream(directory + "/bench.cpk", std::ios::binary) << archive;
  ee::setLaunchOption("data", directory);
}

uint32_t totalSize() {
  // Little-endian, and through unsigned char so that bytes from 0x80 up are not sign-extended: 00
  // 10 40 00 gives 0x00401000, or 4198400.
  return static_cast<uint32_t>(static_cast<unsigned char>(archive[4])) |
         static_cast<uint32_t>(static_cast<unsigned char>(archive[5])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(archive[6])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(archive[7])) << 24;
}

void BM_LoadFastFile(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    if (loadFastFile("host0:bench.cpk") != 0) state.SkipWithError("the archive did not load");
    benchmark::DoNotOptimize(fastFileStart());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * totalSize());
}
BENCHMARK(BM_LoadFastFile)->Unit(benchmark::kMillisecond);

void BM_RawInflate(benchmark::State& state) {
  prepare();
  // The size field counts the first 4096 bytes, which lie outside the zlib stream. Allocating here
  // keeps it out of the timing.
  std::vector<unsigned char> out(totalSize() - 4096);
  for (auto _ : state) {
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(&archive[4096]);
    stream.avail_in = static_cast<uInt>(archive.size() - 4096);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH inflates in a single call, so Z_STREAM_END also proves that the output fitted.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&stream);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * totalSize());
}
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ee::runGuestBenchmarks(argc, argv);
  if (!directory.empty()) std::filesystem::remove_all(directory);
  return 0;
}
