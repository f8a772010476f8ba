// One frame on the CPU side with 20,000 live particles: the update (ageing and
// a tyre spray's motion) and the drawing into the quad buffers, up to the
// immediate-mode submission, which a sink that only takes the arrays stands for.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/SineTable.h"
#include "lib/platform/Packet.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpray.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

constexpr int32_t kLive = 20000;
// The buffers hold 0.7 of all slots: room for every live particle's corners.
constexpr int32_t kSlots = 30000;

struct Submitted : Particle::System::DrawSink {
  void triangles(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4*,
                 const uint32_t*) override {
    vertices += n;
    benchmark::DoNotOptimize(p);
  }
  void quads(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4*, const uint32_t*) override {
    vertices += n;
    benchmark::DoNotOptimize(p);
  }
  int64_t vertices = 0;
};

// The spray moves the particles; they never die. Arg: the system's type, 0 triangles, 1 quads.
void ParticleFrame(benchmark::State& state) {
  auto quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::FrameRunner runner;
  Lumo::RenderState& rs = runner.renderState();
  Math::initSineTable();
  Array<int> capacities;
  for (int i = 0; i < 5; ++i) capacities.append(16);
  rs.createTransparentDrawLists(capacities);

  static ParticleArray* array = nullptr;
  if (!array) {
    array = new ParticleArray;
    array->init("benchmarkArray", kSlots);
  }
  Particle::System::allocateQuadBuffers(nullptr, -1);
  auto* spray = new TireSpray;
  spray->gravity = Math::Vector3(-1.0f, -9.81f, -1.0f);
  auto* system = new Particle::System;
  system->init("", array);
  system->clear();
  system->type = static_cast<int32_t>(state.range(0));
  system->maxParticles = kLive;
  system->spawnRate = 0.0f;
  system->initialSpawn = kLive;
  system->defaultLifetime = -1.0f;
  system->defaultRotation = 0.5f;
  system->defaultVelocity = Math::Vector3(1.0f, 2.0f, 3.0f);
  system->autoUpdate = Particle::System::ALWAYS;
  system->movable.enabled = true;
  system->addManipulator(spray);
  Submitted sink;
  Particle::System::drawSink = &sink;
  system->update(0.0f);
  system->update(1.0f / 60.0f);
  for (auto _ : state) {
    rs.transformStack->reset();
    system->update(1.0f / 60.0f);
    ++frameGlobals.passCounter;
    system->draw(rs);
    rs.transparentLists[system->layer]->draw(rs);
    rs.transparentLists[system->layer]->reset();
    Particle::System::swapQuadBuffers();
    rs.currentPacket->reset();
  }
  if (system->liveCount != kLive || sink.vertices != int64_t(state.iterations()) * kLive * (3 + state.range(0)))
    state.SkipWithError("not every particle was drawn");
  Particle::System::drawSink = nullptr;
  system->movable.enabled = false;
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(ParticleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
