// A script of every scripted effect class through Particle::createEffects:
// what the registries hold under each name, then one system per effect stepped
// 30 frames at 1/30 s from a reset seed, the oldest live particle of each frame
// compared with a golden dump (DRAV_UPDATE_GOLDEN=1 rewrites it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/particles/Behaviours.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class T>
const char* kind(T* found) {
  return found ? found->typeName() : "-";
}

class EffectsDumpTest : public ParticleTest {};

TEST_F(EffectsDumpTest, MatchesTheGoldenDump) {
  const std::string dir = PARTICLES_TEST_DATA;
  script(readFile(dir + "/effects.drv"));
  Particle::createEffects();
  std::string dump;
  char line[512];
  const char* names[] = {"burst", "rubble", "pane", "hydrant", "fountain", "leaves", "autumn"};
  for (const char* n : names) {
    std::snprintf(line, sizeof line, "%s: spawner %s manipulator %s system manipulator %s\n", n,
                  kind(Particle::Spawner::find(n)), kind(Particle::Manipulator::find(n)),
                  kind(Particle::SystemManipulator::find(n)));
    dump += line;
  }
  Particle::resetRandomSeed();
  const char* systems[] = {"burst", "rubble", "pane", "hydrant", "fountain", "leaves"};
  for (const char* n : systems) {
    ParticleArray* array = makeArray((std::string(n) + "DumpArray").c_str(), 50);
    Particle::System* system = makeSystem(n, array);
    for (int frame = 1; frame <= 30; ++frame) {
      system->update(1.0f / 30.0f);
      std::snprintf(line, sizeof line, "%s frame %d live %d spawned %d\n", n, frame, system->liveCount,
                    system->spawnedCount);
      dump += line;
      // The first spawned still alive: systems fill their slots from the last down.
      for (int32_t i = array->getMaxParticles() - 1; i >= 0; --i) {
        const Particle& p = (*array)[i];
        if (!p.isAlive()) continue;
        std::snprintf(line, sizeof line,
                      "  first %d age %.6g pos %.6g %.6g %.6g vel %.6g %.6g %.6g size %.6g %.6g rot %.6g %.6g "
                      "colour %d %d %d %d flags %x\n",
                      i, p.age, p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1],
                      p.velocity[2], p.sizeP, p.sizeS, p.rotation, p.rotationSpeed, p.colour.r, p.colour.g,
                      p.colour.b, p.colour.a, p.flags);
        dump += line;
        break;
      }
    }
    system->movable.enabled = false;
  }
  const std::string golden = dir + "/effects.golden";
  if (std::getenv("DRAV_UPDATE_GOLDEN")) std::ofstream(golden) << dump;
  EXPECT_EQ(dump, readFile(golden));
}

}  // namespace
