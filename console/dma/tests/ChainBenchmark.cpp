// A frame-sized chain: 2 MB of REF'd vertex data through DMA channel 1 and
// VIF1 UNPACK into VU1 data memory.
#include <benchmark/benchmark.h>

#include <cstring>

#include "console/dma/Channel.h"
#include "console/ee/BenchmarkMain.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/vif/Vif.h"
#include "lib/platform/Packet.h"

namespace {

constexpr uint32_t kFrameBytes = 2 * 1024 * 1024;
// One UNPACK per REF; 96 qwords hold whole elements of every format used.
constexpr uint32_t kPieceQwords = 96;

void frameChain(benchmark::State& state, uint32_t format, uint32_t cl, uint32_t wl) {
  // One piece more than the frame is allocated, because the piece count is rounded up and the last
  // REF reads past 2 MB.
  uint8_t* data = static_cast<uint8_t*>(ee::heapMemalign(64, kFrameBytes + 16 * kPieceQwords));
  for (uint32_t i = 0; i < kFrameBytes + 16 * kPieceQwords; ++i) data[i] = static_cast<uint8_t>(i * 31);
  // Rounds up: 2097152 bytes in pieces of 1536 give 1366 pieces, which cover 2098176 bytes.
  const uint32_t pieces = (kFrameBytes + 16 * kPieceQwords - 1) / (16 * kPieceQwords);
  Psx2::Packet packet(pieces + 16, 1, "frame");
  uint32_t source = ee::toGuest(data);
  // The destination cycles through 0, 256 and 512, so successive pieces do not land on the same VU
  // address.
  for (uint32_t i = 0; i < pieces; ++i)
    packet.refUnpack(source + i * 16 * kPieceQwords, kPieceQwords, (i * 256) % 768, format, cl, wl, false, false,
                     false);
  packet.end();
  packet.closeTag();
  vif::vif(1).reset();
  // The packet is built once and sent again in each iteration, so building it is not timed.
  for (auto _ : state) {
    packet.send(true);
    if (dma::channel(1).sync() != 0) state.SkipWithError("the chain failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * packet.totalBytes());
  // The value is per iteration; the flag makes the library multiply by the iterations and divide
  // by the time.
  state.counters["MB/s"] = benchmark::Counter(double(packet.totalBytes()) / (1024.0 * 1024.0),
                                              benchmark::Counter::kIsIterationInvariantRate);
  ee::heapFree(data);
}

void V4_32(benchmark::State& state) { frameChain(state, 12, 1, 1); }
void V4_16(benchmark::State& state) { frameChain(state, 13, 1, 1); }
// With a cycle of 4 and a write length of 1, each element is written to the first of four qwords
// and the other three are skipped. A piece holds 1536 / 12 = 128 elements.
void V3_32Skipping(benchmark::State& state) { frameChain(state, 8, 4, 1); }

BENCHMARK(V4_32)->Unit(benchmark::kMillisecond);
BENCHMARK(V4_16)->Unit(benchmark::kMillisecond);
BENCHMARK(V3_32Skipping)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ee::runGuestBenchmarks(argc, argv);
}
