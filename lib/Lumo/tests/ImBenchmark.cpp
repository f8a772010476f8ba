// Immediate mode on the CPU side, per vertex: strips given vertex by vertex
// and sent to VU1 in batches (copied, or by reference into the vertex buffer),
// and quads from arrays by reference.
//
// Beside it, the same triangles as mesh batches: 20 strips of 100 vertices
// in front of a camera, drawn through `Im` and as a DrawTriMesh of batches
// made by the batch builder, drawn by a SimplePainter. `Packet` measures the
// frame's packet alone (the CPU side); `Frame` also sends it, so that VU1
// transforms every batch and emits its GIF packets (the kicks are dropped:
// the GS is left out).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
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

uint64_t kicks = 0;
void countKick(uint32_t) { ++kicks; }

// Strips of a wave in the plane z = 0, 400 units wide, seen from z = 1000.
struct Wave {
  static int x(int i) { return -200 + 4 * (i / 2); }
  static int y(int strip, int i) { return -200 + 20 * strip + (i % 2 ? 15 : 0); }

  Wave() {
    PainterVU1Data builder(PainterVU1Data::kColours, 0);
    for (int k = 0; k < kStrips; ++k) {
      std::vector<int16_t> positions;
      std::vector<uint8_t> colours;
      for (int i = 0; i < kStripVertices; ++i) {
        positions.insert(positions.end(), {int16_t(x(i)), int16_t(y(k, i)), 0});
        colours.insert(colours.end(), {128, 128, 128, 128});
        points.push_back(Math::Vector4(float(x(i)), float(y(k, i)), 0, 1));
      }
      PainterVU1Data::Strip strip;
      strip.count = kStripVertices;
      strip.positions = positions.data();
      strip.colours = colours.data();
      builder.addStrip(strip);
    }
    builder.closeBatch();
    for (const DrawDataEntry& e : builder.entries()) mesh.drawDataList.append(e);
    builder.entries().drop();
    camera.setPosition({0.0f, 0.0f, 1000.0f});
    camera.setFarClipping(5000.0f);
  }
  ~Wave() { mesh.drawDataList.release(); }

  // The viewport and the camera, as a view sets them up.
  void view(Lumo::RenderState& rs) {
    Lumo::Viewport viewport;
    viewport.apply(rs, 0, 0, 0);
    camera.apply(rs);
  }
  void drawImmediate(Lumo::RenderState& rs) {
    Im::beginFrame();
    rs.setTexturing(0);
    for (int k = 0; k < kStrips; ++k) {
      Im::begin(rs, Im::TRIANGLE_STRIP);
      Im::color4f(rs, 1, 1, 1, 1);
      for (int i = 0; i < kStripVertices; ++i) Im::vertex(rs, points[std::size_t(k * kStripVertices + i)]);
      Im::end(rs);
    }
  }
  void drawMesh(Lumo::RenderState& rs) {
    rs.appendVu1(Lumo::Vu1::kMatrix, rs.transformStack->getModelViewProjection().m, 4);
    painter.draw(&mesh, all, rs);
  }

  std::vector<Math::Vector4> points;
  DrawTriMesh mesh;
  SimplePainter painter;
  Array<int> all;
  Camera camera;
};

// Arg: 0 immediate mode, 1 mesh batches.
void SameTrianglesPacket(benchmark::State& state) {
  Setup s;
  Wave wave;
  Lumo::RenderState& rs = s.rs();
  const bool mesh = state.range(0) != 0;
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    wave.view(rs);
    mesh ? wave.drawMesh(rs) : wave.drawImmediate(rs);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  state.SetItemsProcessed(state.iterations() * kStrips * kStripVertices);
  state.SetLabel(mesh ? "mesh batches" : "immediate");
}
BENCHMARK(SameTrianglesPacket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void SameTrianglesFrame(benchmark::State& state) {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::Display display;
  display.attachWindow = true;
  lumotest::FrameRunner runner(display);
  Wave wave;
  const bool mesh = state.range(0) != 0;
  runner.frame([](Lumo::RenderState& rs) { Painter::loadMicroProgram(*rs.currentPacket); });
  Lumo::Vu1::setKickHook(countKick);
  kicks = 0;
  bool sent = true;
  for (auto _ : state) {
    sent = runner.frame([&](Lumo::RenderState& rs) {
      wave.view(rs);
      mesh ? wave.drawMesh(rs) : wave.drawImmediate(rs);
    }) && sent;
  }
  Lumo::Vu1::setKickHook(nullptr);
  if (!sent) state.SkipWithError(runner.fault().c_str());
  state.SetItemsProcessed(state.iterations() * kStrips * kStripVertices);
  state.counters["kicks/frame"] = double(kicks) / double(state.iterations());
  state.SetLabel(mesh ? "mesh batches" : "immediate");
}
BENCHMARK(SameTrianglesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
