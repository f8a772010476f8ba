// A system's configuration, spawn accumulator, caps, finishing, copy, clear,
// clip box and who updates it.
#include "lib/Lumo/FrameGlobals.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

class SystemTest : public ParticleTest {};

TEST_F(SystemTest, KeysAndConstantsComeFromTheScript) {
  script(
      "System keyed; keyed.type = System::TYPE_QUADS; keyed.defaultAxis = System::AXIS_FREE; keyed.autoUpdate = System::VISIBLE;\n"
      "keyed.defaultEffectMode = System::EFFECT_LEFT_TO_RIGHT; keyed.defaultColor = {255, 0, 0};\n"
      "keyed.freeAxisP = {1, 2, 3}; keyed.layer = 2; keyed.enableBillboarding = false;\n"
      "keyed.textureSubX = 0; keyed.textureSubY = -3;\n");
  Particle::System* s = makeSystem("keyed", makeArray("keyed", 10));
  EXPECT_EQ(s->type, Particle::System::TYPE_QUADS);
  EXPECT_EQ(s->defaultAxis, int32_t(Particle::AXIS_FREE));
  EXPECT_EQ(s->autoUpdate, Particle::System::VISIBLE);
  EXPECT_EQ(s->defaultEffectMode, int32_t(Particle::EFFECT_LEFT_TO_RIGHT));
  EXPECT_EQ(s->defaultColor.r, 255);
  EXPECT_EQ(s->defaultColor.a, 128);
  EXPECT_EQ(s->freeAxisP.z, 3.0f);
  EXPECT_EQ(s->layer, 2);
  EXPECT_FALSE(s->enableBillboarding);
  // cell counts below 1 are reported and taken as 1
  EXPECT_EQ(s->textureSubX, 1);
  EXPECT_EQ(s->textureSubY, 1);
  EXPECT_NE(logged().find("textureSubX 0 and textureSubY -3 must be 1 or more"), std::string::npos);
  // the constructor's defaults stand where the script is silent
  EXPECT_EQ(s->maxParticles, 100);
  EXPECT_EQ(s->spawnRate, 10.0f);
  EXPECT_EQ(s->defaultLifetime, 100.0f);
  EXPECT_EQ(s->defaultEffectColor.a, 255);
  EXPECT_TRUE(s->enableDepthTest);
}

struct Step {
  float dt;
  int32_t live;
  int32_t spawned;
};

TEST_F(SystemTest, SpawnCountsCapsAndFinishing) {
  script(
      "System rate8; rate8.spawnRate = 8;\n"
      "System burst; burst.spawnRate = 0; burst.initialSpawn = 20;\n"
      "System negative; negative.spawnRate = -1; negative.initialSpawn = 20;\n"
      "System capped; capped.spawnRate = 0; capped.initialSpawn = 80;\n"
      "System limited; limited.spawnRate = 64; limited.spawnLimit = 30; limited.defaultLifetime = 0.375;\n"
      "System brief; brief.spawnRate = 10; brief.lifetime = 2; brief.defaultLifetime = -1;\n"
      "System exact; exact.spawnRate = 0; exact.initialSpawn = 3; exact.defaultLifetime = 0.5;\n");
  struct Case {
    const char* name;
    int32_t slots;
    std::vector<Step> steps;
    bool finished;
  } const cases[] = {
      // 8 per second in steps of 0.1875 s: 1 (0.0625 s left over), then 2
      {"rate8", 50, {{0.1875f, 1, 1}, {0.1875f, 3, 3}}, false},
      // a one-shot burst
      {"burst", 50, {{0.1f, 20, 20}, {0.1f, 20, 20}, {5.0f, 20, 20}}, false},
      // a negative rate spawns nothing, not even the initial count
      {"negative", 50, {{0.1f, 0, 0}, {10.0f, 0, 0}}, false},
      // the array's 50 slots bound maxParticles 100
      {"capped", 50, {{0.1f, 50, 50}}, false},
      // 30 over the life, then finished once they are dead
      {"limited", 100, {{0.25f, 16, 16}, {0.25f, 30, 30}, {0.25f, 14, 30}, {0.25f, 0, 30}}, true},
      // ageing stops in the step in which the system's age passes its lifetime
      {"brief", 100, {{1.0f, 10, 10}, {1.0f, 20, 20}, {0.5f, 20, 20}}, true},
      // a particle is aged from the step after its birth and dies when its age reaches its lifetime exactly
      {"exact", 50, {{0.25f, 3, 3}, {0.25f, 3, 3}, {0.25f, 0, 3}}, false},
  };
  for (const Case& c : cases) {
    Particle::System* s = makeSystem(c.name, makeArray(c.name, c.slots));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      s->update(c.steps[i].dt);
      EXPECT_EQ(s->liveCount, c.steps[i].live) << c.name << " step " << i;
      EXPECT_EQ(s->spawnedCount, c.steps[i].spawned) << c.name << " step " << i;
    }
    EXPECT_EQ(s->isFinished(), c.finished) << c.name;
  }
}

TEST_F(SystemTest, NewParticlesCarryTheDefaultsAndFillFromTheTop) {
  script(
      "System defaults; defaults.spawnRate = 0; defaults.initialSpawn = 2; defaults.defaultPosition = {1, 2, 3};\n"
      "defaults.defaultAxis = System::AXIS_YZ; defaults.defaultSizeP = 0.5; defaults.defaultSizeS = 0.25;\n"
      "defaults.defaultLifetime = 7; defaults.defaultColor = {10, 20, 30, 40};\n"
      "defaults.defaultEffectColor = {1.0, 0.0, 0.0}; defaults.defaultEffectMode = System::EFFECT_TOP_TO_BOTTOM;\n"
      "defaults.defaultRotation = 1.5; defaults.defaultVelocity = {4, 5, 6}; defaults.defaultSubtexture = 258;\n");
  ParticleArray* a = makeArray("defaults", 5);
  (*a)[4].rotationSpeed = 9.0f;
  Particle::System* s = makeSystem("defaults", a);
  s->update(0.1f);
  EXPECT_FALSE((*a)[2].isAlive());
  const Particle& p = (*a)[4];
  ASSERT_TRUE(p.isAlive() && (*a)[3].isAlive());
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.axis(), Particle::AXIS_YZ);
  EXPECT_EQ(p.effect(), Particle::EFFECT_TOP_TO_BOTTOM);
  EXPECT_EQ(p.subtexture(), 2u);
  EXPECT_EQ((std::vector<float>{p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1],
                                p.velocity[2], p.sizeP, p.sizeS, p.lifetime, p.rotation}),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 0.5f, 0.25f, 7, 1.5f}));
  EXPECT_EQ((std::vector<int>{p.colour.r, p.colour.g, p.colour.b, p.colour.a, p.effectColour.r, p.effectColour.a}),
            (std::vector<int>{10, 20, 30, 20, 255, 128}));
  // the slot's previous rotation speed stays
  EXPECT_EQ(p.rotationSpeed, 9.0f);
}

TEST_F(SystemTest, ASpawnCutIsLoggedWhenAsked) {
  script("System warned; warned.spawnRate = 0; warned.initialSpawn = 12; warned.debugWarnOnSpawnFail = true;\n");
  Particle::System* s = makeSystem("warned", makeArray("warned", 10));
  logged();
  s->update(0.1f);
  const std::string log = logged();
  EXPECT_NE(log.find("Particle System [warned]: cannot spawn 2 particle(s); current: 0/10"), std::string::npos)
      << log;
}

TEST_F(SystemTest, ClearAndCopySettingsStartAfresh) {
  script(
      "System source; source.spawnRate = 0; source.initialSpawn = 4; source.enableDepthTest = false;\n"
      "source.clipCenter = {0, 1, 0}; source.clipRadius = 4; source.layer = 3;\n"
      "System target; target.spawnRate = 4;\n");
  ParticleArray* a = makeArray("source", 10);
  Particle::System* s = makeSystem("source", a);
  s->update(0.1f);
  s->update(0.1f);
  EXPECT_EQ(alive(*a), 4);
  s->clear();
  EXPECT_EQ(alive(*a), 0);
  EXPECT_EQ(s->age, 0.0f);
  // the next update is a first step again
  s->update(0.1f);
  EXPECT_EQ(s->liveCount, 4);

  // clip box: centre (0, 1, 0), edge 4
  const Math::Box& box = *s->movable.getBBox();
  EXPECT_TRUE(box.isValid());
  EXPECT_EQ((std::vector<float>{box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}),
            (std::vector<float>{-2, -1, -2, 2, 3, 2}));

  ParticleArray* other = makeArray("target", 20);
  Particle::System* t = makeSystem("target", other);
  t->update(1.0f);
  t->copySettings(*s);
  EXPECT_EQ(t->getName(), "source");
  EXPECT_EQ(t->array, other);
  EXPECT_EQ(t->layer, 3);
  EXPECT_EQ(t->spawnRate, 0.0f);
  EXPECT_TRUE(t->enableDepthTest);
  EXPECT_EQ(t->spawnedCount, 0);
  EXPECT_EQ(t->movable.getBBox()->max.y, 3.0f);
  t->update(0.1f);
  // a first step: the burst again, into the target's own array (which still holds its 4)
  EXPECT_EQ(t->liveCount, 8);
}

TEST_F(SystemTest, WhoUpdatesASystem) {
  script(
      "System neverUpdated; neverUpdated.spawnRate = 10;\n"
      "System alwaysUpdated; alwaysUpdated.spawnRate = 8; alwaysUpdated.autoUpdate = System::ALWAYS;\n");
  Particle::System* n = makeSystem("neverUpdated", makeArray("never", 10));
  Particle::System* a = makeSystem("alwaysUpdated", makeArray("always", 10));
  Particle::System* off = makeSystem("alwaysUpdated", makeArray("alwaysOff", 10));
  off->movable.enabled = false;
  Particle::System::updateAll(0.5f);
  EXPECT_EQ(n->liveCount, 0);
  EXPECT_EQ(a->liveCount, 4);
  EXPECT_EQ(off->liveCount, 0);
  // updateAll walks from the last system to the first
  EXPECT_EQ(Particle::System::systems().back(), off);
  // a system that dies leaves the list: the next update never reaches it
  {
    Particle::System gone;
    EXPECT_EQ(Particle::System::systems().back(), &gone);
  }
  EXPECT_EQ(Particle::System::systems().back(), off);
  Particle::System::updateAll(0.5f);
  // no array: disabled for good
  Particle::System* none = makeSystem("alwaysUpdated", nullptr);
  none->init("alwaysUpdated", nullptr);
  EXPECT_FALSE(none->movable.enabled);
  EXPECT_TRUE(none->isFinished());
}

TEST_F(SystemTest, SharedArraysAgeOncePerUpdatingSystem) {
  script("System shareA; shareA.spawnRate = 0; shareA.initialSpawn = 1; shareA.defaultLifetime = 1;\n"
         "System shareB; shareB.spawnRate = 0;\n");
  ParticleArray* a = makeArray("shared", 10);
  Particle::System* first = makeSystem("shareA", a);
  Particle::System* second = makeSystem("shareB", a);
  first->update(0.25f);
  second->update(0.25f);
  EXPECT_EQ((*a)[9].age, 0.25f);
  EXPECT_EQ(second->liveCount, 1);
  first->update(0.25f);
  second->update(0.25f);
  EXPECT_EQ((*a)[9].age, 0.75f);
}

}  // namespace
