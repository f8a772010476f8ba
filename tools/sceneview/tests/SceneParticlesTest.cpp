// The scene host's particle steps on the builder's effects scene: the static
// systems and the pool from the game object's keys, a fired particle trigger
// dressing a pooled system at the trigger (one per record of the trigger, as
// its tracking mode places it, a "Glass?" record breaking its pane), the
// choice of pool slots, and the player's rain made only when the script
// defines it.
#include "tools/sceneview/SceneParticles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lib/Lumo/Base.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/particles/Fountain.h"
#include "lib/particles/Hydrant.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/Rain.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/System.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/EffectsScene.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/sceneview/TriggerQuery.h"

namespace {

class SceneParticlesTest : public ConfigFileTest {
 protected:
  // A ray along the left lane through the impact trigger.
  static void crossImpact() {
    const scenebuild::EffectsLayout l = scenebuild::effectsLayout();
    const scenebuild::Vec3 a = l.along(l.impactAt - 1.0f, l.paneSide, 1.0f);
    sceneview::TriggerQuery(1)
        .ray(Math::Vector3(a.x, a.y, a.z), Math::Vector3(l.forward.x, 0.0f, l.forward.z), 2.0f)
        .throughTriggers("impact@*");
  }
  // The builder's effects scene and the script, through the host's set-up;
  // the script's first report, if any.
  std::string setUp(sceneview::SceneHost& host, const std::string& script) {
    host.beginSetUp();
    scenebuild::SceneFile file;
    scenebuild::effectsScene(file);
    const std::string fault = scenetest::loadScene("effects.qz", file.bytes());
    if (!fault.empty()) return fault;
    const std::vector<std::string> reports = runScript(script);
    if (!reports.empty()) return reports[0];
    host.finishSetUp();
    return "";
  }
};

TEST_F(SceneParticlesTest, TheGameAndPlayerSystemsOfTheScript) {
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  ASSERT_EQ(setUp(host,
      "DRAV drav; drav.staticParticleSystems = {\"hostRoadside\"}; drav.maxCollisionParticleSystems = 2;\n"
      // a record that is not a list stays empty; one whose pattern matches nothing binds nothing
      "drav.particleTriggers = {{\"impact@*\", \"hostBurst\", \"\", \"\", 1}, 5, {\"nothing@*\", \"hostBurst\"}};\n"
      "System hostRoadside; hostRoadside.spawnRate = 3;\n"
      "System hostBurst; hostBurst.spawners = {\"hostBoom\"}; hostBurst.manipulators = {\"hostBoom\"};\n"
      "hostBurst.initialSpawn = 10; hostBurst.spawnRate = 0; hostBurst.defaultLifetime = 1;\n"
      "Explosion hostBoom; hostBoom.velocity = {1, 2, 1};\n"
      "RainCommon hostShelter = \"*\"; hostShelter.noSpawnObjects = {\"coveredBridge*\"};\n"
      "System Rain_player1; Rain Rain_player1; Rain_player1.downVelocity = -5;\n"),
            "");
  sceneview::SceneParticles& particles = host.particles();

  const sceneview::ParticleTriggerList& records = particles.keys().particleTriggers;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].systemName, "hostBurst");
  EXPECT_EQ(records[0].inheritVelocity, 1);
  EXPECT_EQ(records[1].name, "");
  EXPECT_EQ(records[2].trackingName, "");
  EXPECT_EQ(records[2].inheritVelocity, 0);

  // The static system: VISIBLE unless its script says otherwise, enabled, on 50 slots.
  ASSERT_EQ(particles.staticSystems().size(), 1u);
  Particle::System* roadside = particles.staticSystems()[0];
  EXPECT_EQ(roadside->getName(), "hostRoadside");
  EXPECT_EQ(roadside->autoUpdate, Particle::System::VISIBLE);
  EXPECT_EQ(roadside->spawnRate, 3.0f);
  EXPECT_TRUE(roadside->movable.enabled);
  EXPECT_EQ(roadside->array->getMaxParticles(), 50);

  // The pool: two disabled systems without a name, each on an array of its own.
  ASSERT_EQ(particles.pool().size(), 2u);
  for (const auto& slot : particles.pool()) {
    EXPECT_FALSE(slot.system->movable.enabled);
    EXPECT_EQ(slot.system->getName(), "");
    EXPECT_EQ(slot.system->array->getMaxParticles(), 50);
  }
  EXPECT_NE(particles.pool()[0].system->array, particles.pool()[1].system->array);
  EXPECT_EQ(particles.boundTriggers(), 1);

  // The rain: its system runs ALWAYS with the effect in all three lists, a
  // splash system beside it as a player has.
  ASSERT_NE(particles.rainSystem(), nullptr);
  EXPECT_NE(particles.splashSystem(), nullptr);
  EXPECT_EQ(particles.rainSystem()->autoUpdate, Particle::System::ALWAYS);
  EXPECT_TRUE(particles.rainSystem()->movable.enabled);
  Rain* rain = particles.rain();
  EXPECT_EQ(rain->downVelocity, -5.0f);
  ASSERT_EQ(particles.rainSystem()->spawnerList.size(), 1u);
  EXPECT_EQ(particles.rainSystem()->spawnerList[0], static_cast<Particle::Spawner*>(rain));
  EXPECT_EQ(particles.rainSystem()->systemManipulatorList.size(), 1u);
  ASSERT_EQ(rain->rainCommon->rectangles.size(), 1u);
  const scenebuild::EffectsLayout l = scenebuild::effectsLayout();
  const scenebuild::Vec3 under = l.along(l.bridgeAt, 0.0f);
  EXPECT_TRUE(rain->rainCommon->isExcluded(under.x, under.z));

  // The trigger fires: the front slot takes the template's settings, enabled at the trigger's centre.
  crossImpact();
  Particle::System* burst = particles.pool()[0].system;
  EXPECT_TRUE(burst->movable.enabled);
  EXPECT_EQ(burst->getName(), "hostBurst");
  EXPECT_EQ(burst->initialSpawn, 10);
  ASSERT_EQ(burst->spawnerList.size(), 1u);
  EXPECT_STREQ(burst->spawnerList[0]->typeName(), "Explosion");
  const scenebuild::Vec3 at = l.along(l.impactAt, l.paneSide, (l.paneLow + l.paneHigh) / 2.0f);
  EXPECT_NEAR(burst->movable.worldMatrix.m[12], at.x, 1e-3);
  EXPECT_NEAR(burst->movable.worldMatrix.m[13], at.y, 1e-3);
  EXPECT_NEAR(burst->movable.worldMatrix.m[14], at.z, 1e-3);
  burst->update(0.1f);
  EXPECT_EQ(burst->liveCount, 10);
  // While its effect runs the trigger gets no second slot.
  Particle::System* other = particles.pool()[1].system;
  crossImpact();
  EXPECT_EQ(particles.pool()[0].system, burst);
  EXPECT_FALSE(other->movable.enabled);

  // Choosing slots: a finished one first; with none finished, the least recently used.
  int owners[3];
  EXPECT_EQ(particles.acquire(&owners[0], nullptr), other);
  EXPECT_EQ(particles.pool()[0].system, other);
  other->movable.enabled = true;
  other->liveCount = 1;
  EXPECT_EQ(particles.acquire(&owners[1], nullptr), burst);
  EXPECT_EQ(particles.acquire(&owners[1], nullptr), nullptr);
  for (const auto& slot : particles.pool()) slot.system->movable.enabled = false;
  BaseDescriptor::clearAll(true);
}

TEST_F(SceneParticlesTest, APoolLargerThanItsCapacityIsAFatalError) {
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  EXPECT_EXIT(setUp(host, "DRAV drav; drav.maxCollisionParticleSystems = 2147483647;\n"),
              testing::ExitedWithCode(ee::kHaltStatus),
              "drav.maxCollisionParticleSystems is 2147483647, more than the 256 systems the pool holds");
}

TEST_F(SceneParticlesTest, EachRecordOfATriggerRunsItsOwnEffectWhereItsModeSays) {
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  ASSERT_EQ(setUp(host,
      "DRAV drav; drav.maxCollisionParticleSystems = 4;\n"
      "drav.particleTriggers = {{\"impact@*\", \"fire\", \"MoveToCollision\"},\n"
      "  {\"impact@*\", \"shards\", \"None\", \"Glass?glassPane\"},\n"
      "  {\"impact@*\", \"smoke\", \"SpawnAtObject\"}, {\"impact@*\", \"dust\", \"SpawnAtObjectInitial\"}};\n"
      "System fire; fire.initialSpawn = 5; fire.spawnRate = 0;\n"
      "System shards; shards.initialSpawn = 5; shards.spawnRate = 0; shards.defaultPosition = {1, 2, 3};\n"
      "System smoke; smoke.initialSpawn = 5; smoke.spawnRate = 0;\n"
      "System dust; dust.initialSpawn = 5; dust.spawnRate = 0; dust.defaultPosition = {4, 5, 6};\n"),
            "");
  sceneview::SceneParticles& particles = host.particles();
  ASSERT_EQ(particles.boundTriggers(), 4);
  Sceno::Static* pane = Base<Sceno::StaticNoClipGeo>::find("glassPane");
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(particles.glassGroup(1), nullptr);
  EXPECT_EQ(particles.glassGroup(1)->statics, rt::vector<Sceno::Static*>{pane});
  EXPECT_EQ(particles.glassGroup(0), nullptr);
  EXPECT_FALSE(pane->isHidden());

  crossImpact();
  const scenebuild::EffectsLayout l = scenebuild::effectsLayout();
  const scenebuild::Vec3 c = l.along(l.impactAt, l.paneSide, (l.paneLow + l.paneHigh) / 2.0f);
  struct Row {
    const char* system;
    bool moved;           // the transform carries the system to the trigger's centre
    bool spawnsAtCentre;  // its spawn position is the centre
  };
  const Row rows[] = {{"fire", true, false}, {"shards", false, false}, {"smoke", false, true}, {"dust", false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.system);
    const sceneview::SceneParticles::Slot* slot = nullptr;
    for (const auto& s : particles.pool())
      if (s.system->getName() == r.system) slot = &s;
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->system->movable.enabled);
    const float* m = slot->system->movable.worldMatrix.m;
    EXPECT_NEAR(m[12], r.moved ? c.x : 0.0f, 1e-3);
    EXPECT_NEAR(m[14], r.moved ? c.z : 0.0f, 1e-3);
    // The others spawn where their script puts them.
    const Math::Vector3 own = r.system == std::string("shards")  ? Math::Vector3(1, 2, 3)
                              : r.system == std::string("dust") ? Math::Vector3(4, 5, 6)
                                                                : Math::Vector3(0, 0, 0);
    const Math::Vector3 spawn = r.spawnsAtCentre ? Math::Vector3(c.x, c.y, c.z) : own;
    EXPECT_NEAR(slot->system->defaultPosition.x, spawn.x, 1e-3);
    EXPECT_NEAR(slot->system->defaultPosition.z, spawn.z, 1e-3);
  }
  EXPECT_TRUE(pane->isHidden());
  // Entered again while every effect runs: nothing new.
  std::vector<Particle::System*> before;
  for (const auto& s : particles.pool()) before.push_back(s.system);
  crossImpact();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(particles.pool()[i].system, before[i]);
  for (const auto& slot : particles.pool()) slot.system->movable.enabled = false;
  BaseDescriptor::clearAll(true);
}

// The example script's water jets stay the water's colours all their flight:
// each live drop's colour lies between its jet's start and end colours, its
// system's own colour until the change begins, a blend of the two after.
TEST_F(SceneParticlesTest, TheExampleJetsKeepTheirDropsBetweenTheStartAndEndColours) {
  std::ifstream in(SCENEVIEW_EXAMPLES "/effects.drv");
  std::stringstream script;
  script << in.rdbuf();
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  ASSERT_EQ(setUp(host, script.str()), "");
  const auto* fountain = dynamic_cast<Fountain*>(Particle::Spawner::find("fountainJet"));
  const auto* hydrant = dynamic_cast<Hydrant*>(Particle::Spawner::find("hydrantJet"));
  ASSERT_NE(fountain, nullptr);
  ASSERT_NE(hydrant, nullptr);
  const struct {
    const char* system;
    ColorRGBA8 start, end;
  } jets[] = {{"roadsideFountain", fountain->startColor, fountain->endColor},
              {"roadsideHydrant", hydrant->startColor, hydrant->endColor}};
  for (const auto& jet : jets) {
    SCOPED_TRACE(jet.system);
    Particle::System* system = nullptr;
    for (Particle::System* s : host.particles().staticSystems())
      if (s->getName() == jet.system) system = s;
    ASSERT_NE(system, nullptr);
    auto inside = [](uint8_t v, uint8_t a, uint8_t b) {
      // A blend truncates each term: one below the lower end.
      return v + 1 >= std::min(a, b) && v <= std::max(a, b);
    };
    int drops = 0;
    // Three seconds: drops rising, turning and falling.
    for (int frame = 0; frame < 90; ++frame) {
      system->update(1.0f / 30.0f);
      for (int32_t i = 0; i < system->array->getMaxParticles(); ++i) {
        const Particle& p = (*system->array)[i];
        if (!p.isAlive()) continue;
        ++drops;
        const ColorRGBA8 c = p.colour;
        if (!inside(c.r, jet.start.r, jet.end.r) || !inside(c.g, jet.start.g, jet.end.g) ||
            !inside(c.b, jet.start.b, jet.end.b) || !inside(c.a, jet.start.a, jet.end.a)) {
          ADD_FAILURE() << "frame " << frame << ": a drop at height " << p.position[1] << " has colour " << int(c.r)
                        << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a);
          frame = 90;
          break;
        }
      }
    }
    EXPECT_GT(drops, 0);
  }
  BaseDescriptor::clearAll(true);
}

TEST(SceneParticlesKeys, TheTrackingModesByName) {
  const struct {
    const char* name;
    TrackingMode mode;
  } rows[] = {{"MoveToCollision", MOVE_TO_COLLISION},  {"", MOVE_TO_COLLISION},
              {"moveToObject", MOVE_TO_COLLISION},     {"SpawnAtObject", SPAWN_AT_OBJECT},
              {"SpawnAtObjectInitial", SPAWN_AT_OBJECT_INITIAL},
              {"MoveWithObject", MOVE_WITH_OBJECT},    {"MoveToObject", MOVE_TO_OBJECT},
              {"None", TRACK_NONE}};
  for (const auto& r : rows) EXPECT_EQ(trackingMode(r.name), r.mode) << r.name;
}

TEST(SceneParticlesKeys, TheTriggerListTakesItsRecordsFromArraysOnly) {
  sceneview::ParticleTriggerList list(1);
  list[0].name = "kept";
  Value* notArray = makeIntValue(5);
  notArray->AddRef(1);
  EXPECT_EQ(ValueConverter<sceneview::ParticleTriggerList>::instance()->convertValue(notArray, &list), 0);
  EXPECT_EQ(list[0].name, "kept");
  notArray->Release(1);
}

}  // namespace
