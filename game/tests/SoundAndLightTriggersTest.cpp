// The sound triggers and the light-group definitions on the set pieces'
// scene: their records from the scripts, the sources and groups they build,
// the triggers they bind.
#include <gtest/gtest.h>

#include "game/LightGroupDef.h"
#include "game/SoundTriggerManager.h"
#include "game/tests/SetPieceFixture.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"

namespace setpiecetest {
namespace {

// A record holds a trigger name, a sound, and then optionally volume, pitch and priority. Five
// entries go in and two are dropped, so the indices below count only the records kept: 0 is the
// first bell, 1 the gate, 2 the last bell.
TEST_F(SetPieceTest, SoundTriggerRecordsKeepTheirDefaultsAndEveryMatchingTriggerPlaysTheSource) {
  script(R"(
SoundTriggerManager SoundTriggerManager;
SoundTriggerManager.triggers = {{"bell", "sfx/bell"}, {"lone"}, {"gate01", "sfx/crash", 0.5, 2.0, 4}, 3, {"bell", "sfx/crash"}};
)");
  SoundTriggerManager manager;
  SoundTriggerManager::load(manager, &context_);
  // Fatal, because the code below indexes the three records directly.
  ASSERT_EQ(manager.triggers.size(), 3u) << "the one-value record and the number are skipped";
  const SoundTrigger& bell = manager.triggers[0];
  EXPECT_EQ(bell.soundName, "sfx/bell");
  EXPECT_FLOAT_EQ(bell.volume, 1.0f);
  EXPECT_FLOAT_EQ(bell.pitch, 1.0f);
  EXPECT_EQ(bell.priority, 0);
  const SoundTrigger& gate = manager.triggers[1];
  EXPECT_FLOAT_EQ(gate.volume, 0.5f);
  EXPECT_FLOAT_EQ(gate.pitch, 2.0f);
  EXPECT_EQ(gate.priority, 4);
  // A handle of 0 or more shows that the source was given its sound.
  for (const SoundTrigger& t : manager.triggers) {
    ASSERT_NE(t.source, nullptr);
    EXPECT_GE(t.source->handle(), 0) << t.soundName;
  }
  // Each of the three bells plays the bell record's source; the same
  // triggers play the last record's too.
  for (const char* t : {"bell@1", "bell@2", "bell@3"}) {
    // Two records name "bell", so each bell trigger carries two callbacks, the earlier record
    // first.
    EXPECT_EQ(named<Sceno::Trigger>(t)->callbacks.size(), 2) << t;
    // The callback data is the address of the record inside manager.triggers. The records must
    // therefore stay where they are once the triggers are bound; growing the list afterwards could
    // leave these pointers dangling.
    EXPECT_EQ(named<Sceno::Trigger>(t)->callbackData[0], &manager.triggers[0]) << t;
  }
  // The name in a record matches as a prefix: "gate01" binds gate01@b, while gate02@a gets
  // nothing.
  EXPECT_EQ(named<Sceno::Trigger>("gate01@b")->callbackData[0], &manager.triggers[1]);
  EXPECT_TRUE(named<Sceno::Trigger>("gate02@a")->callbacks.empty());
  // One touch starts the sources of both bell records; the gate's source stays silent.
  touch("bell@3", nullptr);
  EXPECT_GT(manager.triggers[0].source->remaining(), 0);
  EXPECT_GT(manager.triggers[2].source->remaining(), 0);
  EXPECT_EQ(manager.triggers[1].source->remaining(), 0);
  // Never placed: at the origin, out of the car's listener's hearing.
  EXPECT_EQ(manager.triggers[0].source->lastVolume1(), 0);
}

TEST_F(SetPieceTest, LightGroupDefinitionsTakeLightsByExactNameUpToTheirSlots) {
  // In the third row the missing name uses up a slot, so three lights come from the three "sun"
  // entries, and the repeats count. In the last row "tunnel*" is compared literally and finds no
  // light, although tunnelLight exists.
  const struct {
    const char* script;
    int lights;
    int pointLights;
    float tunnelSpecular;
    float sunSpecular;
  } cases[] = {
      // The sun's colour on the first light only.
      {"lightNames = {\"tunnelLight\", \"sun\"}; tunnel.sunSpecularColor = {0.25, 0.5, 0.75, 1};", 2, 0, 0.25f, 1.0f},
      // Left at its default: nothing changes.
      {"lightNames = {\"sun\", \"tunnelLight\"};", 2, 0, 0.5f, 1.0f},
      // A missing first name takes the colour with it, and still counts
      // towards the four: the fifth name is never looked up.
      {"lightNames = {\"nothing\", \"sun\", \"sun\", \"sun\", \"tunnelLight\"}; tunnel.sunSpecularColor = 0.1;", 3, 0, 0.5f,
       1.0f},
      {"lightNames = \"tunnel*\"; tunnel.pointLightNames = {\"none\", \"tunnelLamp\", \"tunnelLamp\"};", 0, 1, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    // Each pass defines `tunnel` anew, and the expectations need it to start from its defaults: a
    // colour left over from the first row would change the sun in the second.
    script(std::string("LightGroupDef tunnel;\ntunnel.") + c.script + "\n");
    // The lights belong to the scene and outlast a pass, so their colours are put back before
    // init() can change them.
    named<DirectionalLight>("tunnelLight")->setSpecularColor({0.5f, 0.5f, 0.5f, 1.0f});
    named<DirectionalLight>("sun")->setSpecularColor({1.0f, 1.0f, 1.0f, 1.0f});
    LightGroupDef def;
    // configure() reads the names and the colour from the script, and init() then looks up the
    // lights and applies the colour, so the order matters.
    def.configure("tunnel");
    def.init();
    EXPECT_EQ(def.group()->getNumLights(), c.lights) << c.script;
    EXPECT_EQ(def.group()->getNumPointLights(), c.pointLights) << c.script;
    EXPECT_FLOAT_EQ(named<DirectionalLight>("tunnelLight")->getSpecularColor().x, c.tunnelSpecular) << c.script;
    EXPECT_FLOAT_EQ(named<DirectionalLight>("sun")->getSpecularColor().x, c.sunSpecular) << c.script;
  }
}

TEST_F(SetPieceTest, ALightGroupDefinitionBindsItsTriggersByPrefixAndMarksItsLamp) {
  script(R"(
LightGroupDef tunnel;
tunnel.lightNames = "tunnelLight";
tunnel.pointLightNames = "tunnelLamp";
tunnel.triggerNames = "tunnel";
tunnel.entryPoints = {{0, 0, 0}, {50, 0, 0}};
tunnel.defaultLineName = "tunnelLine";
tunnel.flicker = 1;
tunnel.flickerOnDist = 8;
LightGroupDef plain;
plain.pointLightNames = "tunnelLamp";
plain.defaultLineName = "noLine";
)");
  // Puts the lamp into a known state, so that the two checks of its flag show what each definition
  // did.
  named<PointLight>("tunnelLamp")->setTriggered(0);
  // `plain` goes first because both definitions name the same lamp: after `tunnel` has marked it,
  // the check that `plain` leaves it alone could not hold.
  LightGroupDef plain;
  plain.configure("plain");
  plain.init();
  EXPECT_EQ(plain.initTriggers(), 0);
  EXPECT_EQ(plain.group()->getDefaultLine(), nullptr);
  EXPECT_FALSE(named<PointLight>("tunnelLamp")->triggered) << "no trigger: the lamp stays in the cells";

  LightGroupDef tunnel;
  tunnel.configure("tunnel");
  tunnel.init();
  LightGroup* g = tunnel.group();
  EXPECT_EQ(g->getDefaultLine(), named<Line>("tunnelLine"));
  EXPECT_EQ(g->getEntryPoints().size(), 2);
  EXPECT_EQ(g->flicker, 1);
  EXPECT_FLOAT_EQ(g->flickerOnDist, 8.0f);
  // The script sets only `flicker` and `flickerOnDist`; this distance and the intensity below are
  // defaults.
  EXPECT_FLOAT_EQ(g->flickerOffDist, 10.0f);
  EXPECT_FLOAT_EQ(g->flickerIntensity, 0.75f);
  EXPECT_EQ(tunnel.initTriggers(), 2) << "tunnel@1 and tunnelEntry";
  for (const char* t : {"tunnel@1", "tunnelEntry"}) {
    ASSERT_EQ(named<Sceno::Trigger>(t)->listeners.size(), 1) << t;
    // The group itself is the listener data, so it has to live as long as the triggers can call
    // it.
    EXPECT_EQ(named<Sceno::Trigger>(t)->listenerData[0], g) << t;
  }
  EXPECT_TRUE(named<PointLight>("tunnelLamp")->triggered);

  named<DirectionalLight>("tunnelLight")->setSpecularColor({0.5f, 0.5f, 0.5f, 1.0f});
  // The scale works on each component separately: 0.5 * (0.5, 1, 2) gives (0.25, 0.5, 1).
  tunnel.scaleSpecularColors({0.5f, 1.0f, 2.0f, 1.0f});
  const Math::Vector4 c = named<DirectionalLight>("tunnelLight")->getSpecularColor();
  EXPECT_FLOAT_EQ(c.x, 0.25f);
  EXPECT_FLOAT_EQ(c.y, 0.5f);
  EXPECT_FLOAT_EQ(c.z, 1.0f);
}

}  // namespace
}  // namespace setpiecetest
