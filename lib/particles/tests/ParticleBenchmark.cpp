// One frame on the CPU side with 20,000 live particles: the update (ageing and
// a tyre spray's motion, or a mix of spray, rain, explosion and fountain) and
// the drawing into the quad buffers, up to the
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
#include "lib/particles/Explosion.h"
#include "lib/particles/Fountain.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Rain.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpray.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

// Must divide evenly by 4, as ParticleMixFrame gives each of its systems kLive / 4 and then
// compares their summed live counts with kLive: 4 x 5,000 = 20,000.
constexpr int32_t kLive = 20000;
// The buffers hold 0.7 of all slots: room for every live particle's corners.
constexpr int32_t kSlots = 30000;

// Adds up the corners that both kinds of submission hand over, so that a benchmark can check at
// the end that its frames really drew the live particles.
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

// The sine table and the render state's five transparent lists.
void prepare(Lumo::RenderState& rs) {
  Math::initSineTable();
  Array<int> capacities;
  // Indices 0 to 4: ParticleMixFrame draws list 4, so a fifth list has to exist.
  for (int i = 0; i < 5; ++i) capacities.append(16);
  rs.createTransparentDrawLists(capacities);
}

// The spray moves the particles; they never die. Arg: the system's type, 0 triangles, 1 quads.
void ParticleFrame(benchmark::State& state) {
  auto quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::FrameRunner runner;
  Lumo::RenderState& rs = runner.renderState();
  prepare(rs);

  // The library may call this function several times while it settles the iteration count, and
  // again for the second Arg; the static pointer keeps that to one array of 30,000 slots.
  static ParticleArray* array = nullptr;
  if (!array) {
    array = new ParticleArray;
    array->init("benchmarkArray", kSlots);
  }
  // Comes after the array's init, since the buffers are sized from the slots: 0.7 x 30,000 =
  // 21,000, enough for 20,000 live particles.
  Particle::System::allocateQuadBuffers(nullptr, -1);
  auto* spray = new TireSpray;
  spray->gravity = Math::Vector3(-1.0f, -9.81f, -1.0f);
  auto* system = new Particle::System;
  system->init("", array);
  system->clear();
  system->type = static_cast<int32_t>(state.range(0));
  system->maxParticles = kLive;
  // The particles all come from the initial spawn and none follow; with the negative lifetime
  // below none expire, so the live count stays at kLive and the iterations do equal work.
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
  // These two steps take the initial spawn out of the timed loop, which then measures only steady
  // frames.
  system->update(0.0f);
  system->update(1.0f / 60.0f);
  for (auto _ : state) {
    rs.transformStack->reset();
    system->update(1.0f / 60.0f);
    ++frameGlobals.passCounter;
    system->draw(rs);
    rs.transparentLists[system->layer]->draw(rs);
    // The list was made for 16 entries, so it is emptied in each iteration rather than left to
    // collect one more per frame.
    rs.transparentLists[system->layer]->reset();
    Particle::System::swapQuadBuffers();
    rs.currentPacket->reset();
  }
  // A particle gives 3 corners as a triangle (type 0) or 4 as a quad (type 1), so one iteration
  // submits 60,000 or 80,000. The product is 64-bit because 80,000 per iteration leaves the
  // int32_t range after 26,843 iterations.
  if (system->liveCount != kLive || sink.vertices != int64_t(state.iterations()) * kLive * (3 + state.range(0)))
    state.SkipWithError("not every particle was drawn");
  // The sink is a local, so the static pointer to it has to be dropped before the function
  // returns.
  Particle::System::drawSink = nullptr;
  system->movable.enabled = false;
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(ParticleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Four systems of 5,000 live particles each: tyre spray, rain (free-axis
// streaks), explosion and fountain, tuned so that nothing dies; their arrays
// have room to spare, as above, so the buffers hold every corner. Arg: the type.
void ParticleMixFrame(benchmark::State& state) {
  constexpr int32_t kEach = kLive / 4;
  auto quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::FrameRunner runner;
  Lumo::RenderState& rs = runner.renderState();
  prepare(rs);

  static ParticleArray* arrays[4] = {};
  if (!arrays[0]) {
    for (ParticleArray*& a : arrays) {
      a = new ParticleArray;
      a->init("benchmarkMixArray", kSlots / 4);
    }
  }
  Particle::System::allocateQuadBuffers(nullptr, -1);
  auto* spray = new TireSpray;
  spray->gravity = Math::Vector3(-1.0f, -9.81f, -1.0f);
  auto* rain = new Rain;
  rain->cameraDirection = Math::Vector3(0.0f, 0.0f, 1.0f);
  // Rain's manipulate kills a drop below minY, so the floor is put out of reach to keep the live
  // count constant.
  rain->minY = -1.0e9f;
  rain->carSpeed = 20.0f;
  rain->setVerticalFov(0.8f);
  auto* explosion = new Explosion;
  explosion->originRandom = Math::Vector3(1.0f, 1.0f, 1.0f);
  explosion->velocityVariance = 0.5f;
  explosion->acceleration = Math::Vector3(0.0f, -9.8f, 0.0f);
  auto* fountain = new Fountain;
  fountain->minY = -1.0e9f;
  fountain->launchVelocity = 6.0f;
  fountain->changePoint = 1.0f;
  // One row per system. The same object can fill several roles, as the rain does in all three, and
  // a null role is not added.
  struct {
    Particle::Manipulator* manipulator;
    Particle::Spawner* spawner;
    Particle::SystemManipulator* systemManipulator;
    int32_t axis;
  } const kinds[4] = {{spray, nullptr, nullptr, Particle::AXIS_XY},
                      {rain, rain, rain, Particle::AXIS_FREE},
                      {explosion, explosion, nullptr, Particle::AXIS_XY},
                      {fountain, fountain, nullptr, Particle::AXIS_XY}};
  Particle::System* systems[4];
  Submitted sink;
  Particle::System::drawSink = &sink;
  // Makes the spawners draw the same random sequence on each call, so both types and repeated runs
  // start alike.
  Particle::resetRandomSeed();
  for (int k = 0; k < 4; ++k) {
    auto* system = new Particle::System;
    system->init("", arrays[k]);
    system->clear();
    system->type = static_cast<int32_t>(state.range(0));
    system->maxParticles = kEach;
    system->spawnRate = 0.0f;
    system->initialSpawn = kEach;
    system->defaultLifetime = -1.0f;
    system->defaultRotation = 0.5f;
    system->defaultAxis = kinds[k].axis;
    system->defaultVelocity = Math::Vector3(1.0f, 2.0f, 3.0f);
    system->autoUpdate = Particle::System::ALWAYS;
    system->movable.enabled = true;
    system->addManipulator(kinds[k].manipulator);
    if (kinds[k].spawner) system->addSpawner(kinds[k].spawner);
    if (kinds[k].systemManipulator) system->addSystemManipulator(kinds[k].systemManipulator);
    system->update(0.0f);
    system->update(1.0f / 60.0f);
    systems[k] = system;
  }
  for (auto _ : state) {
    rs.transformStack->reset();
    ++frameGlobals.passCounter;
    for (Particle::System* system : systems) {
      system->update(1.0f / 60.0f);
      system->draw(rs);
    }
    // The four systems queue into list 4, which is drawn once after the last of them; a system on
    // another layer would be missing from the vertex check below.
    rs.transparentLists[4]->draw(rs);
    rs.transparentLists[4]->reset();
    Particle::System::swapQuadBuffers();
    rs.currentPacket->reset();
  }
  int32_t live = 0;
  for (Particle::System* system : systems) live += system->liveCount;
  if (live != kLive || sink.vertices != int64_t(state.iterations()) * kLive * (3 + state.range(0)))
    state.SkipWithError("not every particle was drawn");
  Particle::System::drawSink = nullptr;
  for (Particle::System* system : systems) system->movable.enabled = false;
  state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(ParticleMixFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
