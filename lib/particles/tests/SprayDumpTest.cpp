// A script's tyre spray stepped at a fixed rate from a reset seed with a fixed
// wheel speed: at chosen frames the live count, the first live particle and the
// vertices written, compared with a golden dump (DRAV_UPDATE_GOLDEN=1 rewrites it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/particles/TireSpray.h"
#include "lib/particles/tests/ParticleFixture.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

// Draws a spray for 40 frames and turns the vertices it hands out into text, so that a change in
// spawning, motion or drawing shows up as a differing line. Drawing the system updates it and
// queues it in its layer's list; drawing that list passes the vertices to the sink, which appends
// them to its text. The sink has to be installed before the first draw and removed before the
// object it points to goes out of scope.
struct Written : Particle::System::DrawSink {
  void triangles(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4*,
                 const uint32_t* c) override {
    take(n, p, c);
  }
  void quads(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4*, const uint32_t* c) override {
    take(n, p, c);
  }
  void take(int32_t n, const Math::Vector4* p, const uint32_t* c) {
    for (int32_t i = 0; i < n; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "  v %.6g %.6g %.6g %08x\n", p[i].x, p[i].y, p[i].z, c[i]);
      text += line;
    }
  }
  std::string text;
};

// A file that can't be opened gives an empty string, so without a golden file the comparison fails
// against empty text.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SprayDumpTest : public ParticleTest {};

TEST_F(SprayDumpTest, MatchesTheGoldenDump) {
  const std::string dir = PARTICLES_TEST_DATA;
  script(readFile(dir + "/spray.drv"));
  TireSpray::createAll();
  auto* spray = dynamic_cast<TireSpray*>(Particle::Spawner::find("goldenSpray"));
  ASSERT_NE(spray, nullptr);
  spray->setWheelSpeed(12.0f);
  spray->setCarVelocity(Math::Vector3(0, 0, 0));

  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState(5, 8);
  ParticleArray* array = makeArray("goldenSprayArray", 100);
  Particle::System* system = makeSystem("goldenSpray", array);
  system->autoUpdate = Particle::System::VISIBLE;
  const int32_t saved = Particle::totalParticles;
  // The total is changed just for the allocation, which sizes the vertex buffers from it, and is
  // then put back.
  Particle::totalParticles = 100;
  Particle::System::allocateQuadBuffers(nullptr, -1);
  Particle::totalParticles = saved;
  Written written;
  Particle::System::drawSink = &written;
  // Reset after the set-up, so that draws taken while making the objects can't shift the sequence.
  Particle::resetRandomSeed();

  std::string dump;
  const int chosen[] = {1, 2, 15, 40};
  for (int frame = 1; frame <= 40; ++frame) {
    frameGlobals.advanceFrame(1.0f / 60.0f);
    ++frameGlobals.passCounter;
    // Cleared each frame, so a chosen frame's dump holds its own vertices alone.
    written.text.clear();
    rs->transformStack->reset();
    system->draw(*rs);
    rs->transparentLists[system->layer]->draw(*rs);
    rs->transparentLists[system->layer]->reset();
    Particle::System::swapQuadBuffers();
    // The skip comes after the draw: frames that are not dumped still advance the simulation.
    if (std::find(std::begin(chosen), std::end(chosen), frame) == std::end(chosen)) continue;
    char line[512];
    std::snprintf(line, sizeof line, "frame %d live %d spawned %d rate %.6g\n", frame, system->liveCount,
                  system->spawnedCount, system->spawnRate);
    dump += line;
    for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
      const Particle& p = (*array)[i];
      if (!p.isAlive()) continue;
      std::snprintf(line, sizeof line,
                    "  first %d age %.6g life %.6g pos %.6g %.6g %.6g vel %.6g %.6g %.6g size %.6g %.6g "
                    "colour %d %d %d %d flags %x\n",
                    i, p.age, p.lifetime, p.position[0], p.position[1], p.position[2], p.velocity[0],
                    p.velocity[1], p.velocity[2], p.sizeP, p.sizeS, p.colour.r, p.colour.g, p.colour.b, p.colour.a,
                    p.flags);
      dump += line;
      break;
    }
    dump += written.text;
  }
  // The sink is a local object, so the global pointer to it is cleared before the test returns.
  Particle::System::drawSink = nullptr;
  system->movable.enabled = false;
  lumotest::dropRenderState(rs);

  const std::string golden = dir + "/spray.golden";
  // The temporary stream is closed at the end of this statement, so the read below sees the
  // complete new file. Setting the variable to any value, even 0, triggers the rewrite.
  if (std::getenv("DRAV_UPDATE_GOLDEN")) std::ofstream(golden) << dump;
  EXPECT_EQ(dump, readFile(golden));
}

}  // namespace
