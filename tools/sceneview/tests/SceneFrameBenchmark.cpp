// A viewer frame of the builder's "bench" scene: 100 geometries of 20 batches
// of 50 triangles (2000 batches, 100k triangles) through four textured
// painters, on one thread, from the frame opening to the send.
//   Packet              the frame's packet only: the draw lists, the painters
//                       and the packet, nothing sent
//   Frame/KicksCounted  the draw lists, the painters, the packet, its send
//                       and the VU1 routines; each kick is counted, not drawn,
//                       and what else reaches the GIF (the viewport clear)
//                       goes to a sink that only counts its register writes
//   Frame/ClearDrawn    the same with the GS drawing the viewport clear
//   Frame/ThroughGif    the same as KicksCounted with every kick read by the
//                       GIF too, its register writes counted
//   GsDrawing/N         the frame's GS stream (the register writes and image
//                       data the GIF delivered) replayed into the console's GS
//                       until drawn, on N worker bands (1: as each primitive
//                       comes; else the writes taken on the GS's own thread)
// The counters give batches per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "console/gif/GsSink.h"
#include "console/gs/Gs.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/sceneview/SceneView.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

constexpr int kBatches = scenebuild::kBenchSheets * scenebuild::kBenchStripsPerSheet;

uint64_t kicks = 0;
void countKick(uint32_t) { ++kicks; }

// Counts what the GIF delivers, or keeps it for a replay.
class Sink : public gif::GsSink {
 public:
  bool keep = false;
  uint64_t writes = 0;
  struct Write {
    bool image;
    uint8_t address;
    uint64_t value;
  };
  std::vector<Write> stream;
  std::vector<uint64_t> images;

  void writeRegister(uint8_t address, uint64_t value) override {
    ++writes;
    if (keep) stream.push_back({false, address, value});
  }
  void writeImage(const uint64_t* data, std::size_t doublewords) override {
    if (!keep) return;
    stream.push_back({true, 0, doublewords});
    images.insert(images.end(), data, data + doublewords);
  }
};

// The scene loaded once a process, and a runner whose frames draw it.
struct Bench {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  std::vector<uint8_t> file = scenebuild::buildScene(*scenebuild::findScene("bench"));
  std::unique_ptr<lumotest::FrameRunner> runner;
  Camera* camera = nullptr;
  Lumo::Viewport viewport;
  std::vector<sceneview::Placement> placements{sceneview::defaultPlacement()};

  Bench() {
    // One thread: the frame's few GS primitives (the clear) drawn as they come.
    gs::consoleGs().setThreads(1);
    Qz::addMemoryFile("bench.qz", file.data(), file.size());
    std::vector<std::string> faults = sceneview::loadFiles({"bench.qz"});
    if (!faults.empty()) std::abort();
    lumotest::Display display;
    display.attachWindow = true;
    runner = std::make_unique<lumotest::FrameRunner>(display);
    sceneview::startScene(runner->renderState());
    camera = Base<Camera>::find("wall");
    // The first frame's packet uploads the VU1 program.
    if (!frame()) std::abort();
  }
  void draw(Lumo::RenderState& rs) {
    Painter::loadMicroProgram(*rs.currentPacket);
    viewport.apply(rs, 1, 1, 1);
    camera->apply(rs);
    sceneview::drawScene(rs, placements);
  }
  bool frame() {
    return runner->frame([this](Lumo::RenderState& rs) { draw(rs); });
  }
};

Bench& bench() {
  static Bench* b = new Bench();
  return *b;
}

// Batches per second (a million over it: microseconds per batch).
void perBatch(benchmark::State& state) {
  state.counters["batches/s"] = benchmark::Counter(kBatches, benchmark::Counter::kIsIterationInvariantRate);
}

enum class Sent { KicksCounted, ClearDrawn, ThroughGif };

void Frame(benchmark::State& state, Sent sent) {
  Bench& b = bench();
  Sink sink;
  gif::GsSink* gs = gif::gsSink();
  if (sent != Sent::ClearDrawn) gif::setGsSink(&sink);
  if (sent != Sent::ThroughGif) Lumo::Vu1::setKickHook(countKick);
  kicks = 0;
  for (auto _ : state)
    if (!b.frame()) state.SkipWithError("the frame's send failed");
  Lumo::Vu1::setKickHook(nullptr);
  gif::setGsSink(gs);
  perBatch(state);
  state.counters["kicks/frame"] = double(kicks) / double(state.iterations());
  state.counters["writes/frame"] = double(sink.writes) / double(state.iterations());
}
// The frame's packet only: the draw lists and the painters, nothing sent.
void Packet(benchmark::State& state) {
  Bench& b = bench();
  Lumo::RenderState& rs = b.runner->renderState();
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    b.draw(rs);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  rs.currentPacket->reset();
  rs.beginFrame();
  perBatch(state);
}
BENCHMARK(Packet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, KicksCounted, Sent::KicksCounted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, ClearDrawn, Sent::ClearDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, ThroughGif, Sent::ThroughGif)->Unit(benchmark::kMillisecond);

void GsDrawing(benchmark::State& state) {
  Bench& b = bench();
  Sink sink;
  sink.keep = true;
  gif::GsSink* previous = gif::gsSink();
  gif::setGsSink(&sink);
  b.frame();
  gif::setGsSink(previous);
  gs::Gs& gs = gs::consoleGs();
  const int threads = gs.rasterizer().threads();
  gs.setThreads(int(state.range(0)));
  const uint64_t before = gs.primitivesDrawn();
  for (auto _ : state) {
    std::size_t image = 0;
    for (const Sink::Write& w : sink.stream) {
      if (!w.image) {
        gs.writeRegister(w.address, w.value);
      } else {
        gs.writeImage(&sink.images[image], w.value);
        image += w.value;
      }
    }
    gs.rasterizer().finish();
  }
  gs.setThreads(threads);
  perBatch(state);
  state.counters["primitives/frame"] = double(gs.primitivesDrawn() - before) / double(state.iterations());
}
BENCHMARK(GsDrawing)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
