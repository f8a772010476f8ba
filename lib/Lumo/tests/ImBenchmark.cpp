// Immediate mode on the CPU side, per vertex: strips given vertex by vertex
// and sent to VU1 in batches (copied, or by reference into the vertex buffer),
// and quads from arrays by reference.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

constexpr int kStrips = 20, kStripVertices = 100, kQuadVertices = 2000;

struct Setup {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::FrameRunner runner;
  Lumo::RenderState& rs() { return runner.renderState(); }
};

// Arg: 0 batches copied into the packet, 1 sent by reference.
void ImmediateStrips(benchmark::State& state) {
  Setup s;
  Im::init(4096, false);
  Im::state().useRef = state.range(0) != 0;
  std::vector<Math::Vector4> points(kStripVertices);
  for (int i = 0; i < kStripVertices; ++i) points[std::size_t(i)] = Math::Vector4(float(i / 2), float(i % 2), 0, 1);
  Lumo::RenderState& rs = s.rs();
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    Im::beginFrame();
    for (int k = 0; k < kStrips; ++k) {
      Im::begin(rs, Im::TRIANGLE_STRIP);
      Im::color4f(rs, 1, 1, 1, 1);
      for (const Math::Vector4& p : points) Im::vertex(rs, p);
      Im::end(rs);
    }
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  Im::state().useRef = false;
  state.SetItemsProcessed(state.iterations() * kStrips * kStripVertices);
}
BENCHMARK(ImmediateStrips)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void QuadsByReference(benchmark::State& state) {
  Setup s;
  // On the heap: arrays sent by reference lie in guest memory.
  std::vector<Math::Vector4> positions(kQuadVertices), texCoords(kQuadVertices);
  std::vector<uint32_t> colours(kQuadVertices);
  Lumo::RenderState& rs = s.rs();
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    Im::drawQuads(rs, kQuadVertices, positions.data(), true, texCoords.data(), true, colours.data(), true);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  state.SetItemsProcessed(state.iterations() * kQuadVertices);
}
BENCHMARK(QuadsByReference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
