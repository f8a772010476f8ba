// The game object: its script class, the QZ names it loads, the players'
// script function and list, the sound volume, the shadow caster, the
// checkpoints, the shared queries and the viewer's set-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/DRAV.h"

#include "game/Car.h"
#include "game/Physics.h"
#include "game/PackUtil.h"
#include "game/Player.h"
#include "game/tests/FakePlayerCar.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/input/PSXPad.h"
#include "lib/menu/SubMenu.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/sound/Sound.h"
#include "lib/viewer/tests/ViewerFixture.h"

namespace {

// Checks the game object, from its script settings to the viewer it sets up. The common path is to
// run a script, fetch the single instance, fill in the defaults and then read the script's values
// over them. Tests of one isolated rule use a local object or the bare instance instead. Lights,
// triggers and textures are found through static instance lists, and the single game object is
// static too, so these are emptied after each test and nothing is left for the next one.
class DRAVTest : public ConfigFileTest {
 protected:
  // The instance lists hold plain pointers to objects owned by the tests, so they are emptied here
  // and not left to point at objects that no longer exist.
  void TearDown() override {
    DRAV::destroy();
    Base<DirectionalLight>::instances.clear();
    Base<Sceno::Trigger>::instances.clear();
    Base<ImageTexture>::instances.clear();
    ConfigFileTest::TearDown();
  }
  // The script run, then a game object configured from "drav".
  DRAV& configured(const std::string& text) {
    // Script errors are returned as a list of reports. The message reads the first report, but a
    // streamed message is evaluated just when the check fails, so an empty list is not indexed.
    const std::vector<std::string> reports = runScript(text, "game.drv");
    EXPECT_TRUE(reports.empty()) << reports[0];
    DRAV& game = *DRAV::instance();
    // The defaults must come first; setting them after the script's values would overwrite those.
    game.setDefaults();
    game.configureFromScript();
    return game;
  }
  // The light is owned by lights_ and also entered in the static list, where the game looks for
  // it. Tests compare by index, so the order of the calls matters.
  DirectionalLight* light(const char* name, const Math::Vector4& diffuse) {
    lights_.push_back(std::make_unique<DirectionalLight>());
    lights_.back()->setName(name);
    lights_.back()->diffuseColor = diffuse;
    Base<DirectionalLight>::instances.append(lights_.back().get());
    return lights_.back().get();
  }
  std::vector<std::unique_ptr<DirectionalLight>> lights_;
  ee::ConsoleCapture log;
};

// The platform folder goes between the directory and the file name, and a name without a directory
// gets "./" in front. Names starting with "iop$" are returned unchanged, even when they contain a
// separator.
TEST(DRAVFileNames, EachNameIsLoadedFromItsPlatformFolder) {
  const struct {
    const char* name;
    const char* loaded;
  } rows[] = {
      {"Track.qz", "./PSX2/Track.qz"},
      {"data/Track.qz", "data/PSX2/Track.qz"},
      // The later of the two separators splits the name.
      {"data\\City\\Track.qz", "data\\City/PSX2/Track.qz"},
      {"data\\City/Track.qz", "data\\City/PSX2/Track.qz"},
      // A separator at the very start is no directory.
      {"/Track.qz", "./PSX2//Track.qz"},
      {"host0:data/Tracks/sample.qz", "host0:data/Tracks/PSX2/sample.qz"},
      {"iop$conceptcar.qz", "iop$conceptcar.qz"},
      {"iop$cars/concept.qz", "iop$cars/concept.qz"},
  };
  for (const auto& r : rows) EXPECT_EQ(DRAV::platformFileName(r.name), r.loaded) << r.name;
}

TEST_F(DRAVTest, StartUpsExtraFilesFollowTheScriptsList) {
  // The extra file is added before the script is read. It has to survive setDefaults and
  // configureFromScript, which work on the same instance, and it comes after the script's own
  // files.
  DRAV::instance()->addDataFile("data/extra.qz");
  DRAV& game = configured("DRAV drav; drav.qzFiles = {\"host0:data/Tracks/track.qz\", \"iop$car.qz\"};");
  game.rewriteFileNames();
  EXPECT_EQ(game.platformFiles,
            (rt::vector<rt::string>{"host0:data/Tracks/PSX2/track.qz", "iop$car.qz", "data/PSX2/extra.qz"}));
}

// The script creates the object but assigns nothing, so each value checked here comes from
// setDefaults or from reading an untouched key.
TEST_F(DRAVTest, TheKeysHoldTheirDefaultsUntilTheScriptSetsThem) {
  DRAV& game = configured("DRAV drav;");
  EXPECT_EQ(game.mode, DRAV::VIEWER);
  EXPECT_EQ(game.memoryInitSize, 512000);
  EXPECT_EQ(game.vif1PacketBufferSize, -1);
  EXPECT_TRUE(game.showDebugMenu);
  EXPECT_FALSE(game.doCountdown);
  EXPECT_FLOAT_EQ(game.gridCellTopHeight, 10.0f);
  EXPECT_EQ(game.skidNumPoints, 60);
  EXPECT_FLOAT_EQ(game.waterFadeCutoff, 0.15f);
  EXPECT_FLOAT_EQ(game.fadeTime, 0.25f);
  EXPECT_FLOAT_EQ(game.statsLength, 30.0f);
  EXPECT_FLOAT_EQ(game.globalShadowSpecularColor.w, 0.25f);
  EXPECT_TRUE(game.showDotDotDot);
  EXPECT_EQ(game.countdownSpriteIndex, -1);
  EXPECT_EQ(game.lastSteppedFrame, -1);
  EXPECT_EQ(game.defaultLightGroupName, nullptr);
  // The reverse flag reads "raceDirection is CLOCKWISE": the default is that.
  EXPECT_EQ(game.raceDirection, DRAV::CLOCKWISE);
}

// One script covers the kinds of value a key can take: class constants, angles in degrees,
// vectors, colours, lists, strings and a member of a nested definition. The heading of 90 degrees
// is stored as pi / 2 radians.
TEST_F(DRAVTest, TheScriptSetsKeysConstantsAnglesColoursAndLabels) {
  DRAV& game = configured(
      "DRAV drav; drav.mode = DRAV::PHYSICS; drav.raceDirection = DRAV::COUNTER_CLOCKWISE;\n"
      "drav.startHeading = 90; drav.startPosition = {1, 2, 3};\n"
      "drav.generalColor = {255, 128, 0}; drav.effectColor = {10, 20, 30, 100};\n"
      "drav.qzFiles = {\"a.qz\", \"b.qz\"}; drav.menuYesString = \"Oui\"; drav.hudMapOffString = \"Carte\";\n"
      "drav.finishSpriteDef.posX = 320; drav.sparkFrequency = 0.5;\n"
      "drav.menuMusicVolumeDecreaseMutedString = \"read by nothing\";\n"
      "viewer = DRAV::VIEWER; clockwise = DRAV::CLOCKWISE;\n");
  EXPECT_EQ(game.mode, DRAV::PHYSICS);
  EXPECT_EQ(game.raceDirection, DRAV::COUNTER_CLOCKWISE);
  // The constants can also be read by the script itself. global returns the value as text, hence
  // the quotes.
  EXPECT_EQ(global("viewer"), "0");
  EXPECT_EQ(global("clockwise"), "1");
  EXPECT_NEAR(game.startHeading.radians, 1.5707964f, 1e-6f);
  EXPECT_FLOAT_EQ(game.startPosition.z, 3.0f);
  // Integer colours: an alpha of 255 or none is 128, any other halved.
  EXPECT_EQ(game.generalColor.r, 255);
  // The script gave this colour three components and no alpha.
  EXPECT_EQ(game.generalColor.a, 128);
  EXPECT_EQ(game.effectColor.a, 50);
  EXPECT_EQ(game.qzFiles, (rt::vector<rt::string>{"a.qz", "b.qz"}));
  EXPECT_EQ(game.label("menuYesString"), "Oui");
  EXPECT_EQ(game.label("hudMapOffString"), "Carte");
  EXPECT_EQ(game.label("menuMusicVolumeDecreaseMutedString"), "read by nothing");
  EXPECT_EQ(game.finishSpriteDef.posX, 320);
  // done returns the label for yes when given 1, and follows the script's text.
  EXPECT_EQ(game.done(1), rt::string("Oui"));
}

TEST_F(DRAVTest, AddPlayerFindsOrMakesTheNamedPlayerAndReportsBadLists) {
  const struct {
    const char* script;
    const char* result;
  } rows[] = {
      {"p = drav.addPlayer();", "addPlayer(): Wrong number of args"},
      {"p = drav.addPlayer(\"a\", \"b\");", "addPlayer(): Wrong number of args"},
      {"drav.players = 5; p = drav.addPlayer(\"one\");", "players not an array"},
      {"drav.players = {3}; p = drav.addPlayer(\"one\");", "players element 0 illegal"},
  };
  // An error value is reported where the script keeps it, naming file and line.
  for (const auto& r : rows) {
    const std::string prefix = "class Player { variable car; } DRAV drav;\n";
    const std::vector<std::string> reports = runScript(prefix + r.script, "players.drv");
    ASSERT_FALSE(reports.empty()) << r.script;
    EXPECT_EQ(reports[0], std::string("players.drv(2): ") + r.result);
  }
  // The car is set through a and read through b, which shows that both names refer to one
  // instance. With the second player the list has two entries after three calls.
  const std::vector<std::string> reports = runScript(
      "class Player { variable car; } DRAV drav;\n"
      "a = drav.addPlayer(\"one\"); a.car = \"red\"; b = drav.addPlayer(\"one\"); c = drav.addPlayer(\"two\");\n"
      "same = b.car; count = length(drav.players);\n",
      "players.drv");
  ASSERT_TRUE(reports.empty()) << reports[0];
  // The same name twice is the same instance, listed once.
  EXPECT_EQ(global("same"), "red");
  EXPECT_EQ(global("count"), "2");
}

// The number 7 is not an instance and is left out, so four list elements give three entries. A
// repeated instance is not merged: the first and third entries are separate players sharing one
// script object.
TEST_F(DRAVTest, ThePlayerListMakesOneEntryPerListedInstance) {
  DRAV& game = configured(
      "class Player { variable car; } Player one; Player two;\n"
      "DRAV drav; drav.players = {one, 7, two, one};\n");
  ASSERT_EQ(game.players.size(), 3u);
  EXPECT_EQ(game.players[0]->getName(), "one");
  EXPECT_EQ(game.players[1]->getName(), "two");
  EXPECT_EQ(game.players[2]->getName(), "one");
  EXPECT_EQ(game.players[0]->scriptObject, game.players[2]->scriptObject);
  // Three entries give the compact standings as well, here without any physics set by the test.
  EXPECT_TRUE(game.isCompactStandings());
  EXPECT_FALSE(game.isReplaying());
  // Replaying: the first player's car plays its recording back.
  gametest::FakeCar car;
  game.players[0]->car = &car;
  // Having a car is not enough; the car itself must be replaying.
  EXPECT_FALSE(game.isReplaying());
  car.replaying = true;
  EXPECT_TRUE(game.isReplaying());
  // The fake car is a local and is gone before TearDown destroys the game, so the pointer is
  // cleared first.
  game.players[0]->car = nullptr;
  EXPECT_FALSE(game.anyPlayerCameraCut());
  // The cut is set on the second player, to show that the query looks past the first.
  game.players[1]->cameraCut = 1;
  EXPECT_TRUE(game.anyPlayerCameraCut());
}

TEST_F(DRAVTest, TheStandingsAreCompactForTwoPlayersOrOneCar) {
  DRAV& game = *DRAV::instance();
  EXPECT_FALSE(game.isReplaying());
  Physics physics;
  game.physics = &physics;
  const struct {
    int players, cars;
    bool compact;
  } rows[] = {{1, 1, true}, {2, 6, true}, {1, 6, false}, {0, 0, false}};
  for (const auto& r : rows) {
    // The test made these players with new and deletes them before each row, since clearing the
    // list would just drop the pointers.
    for (Player* p : game.players) delete p;
    game.players.clear();
    for (int i = 0; i < r.players; ++i) game.players.push_back(new Player);
    // The cars are null pointers, because the rule needs their number and not the cars.
    game.physics->cars.assign(static_cast<std::size_t>(r.cars), nullptr);
    EXPECT_EQ(game.isCompactStandings(), r.compact) << r.players << " players, " << r.cars << " cars";
  }
  physics.cars.clear();
  // The physics object is a local, so the game must let go of it before the test ends.
  game.physics = nullptr;
}

// The volume is sfx / 10, reduced by up to a quarter as the music gets louder: sfx 8 with music 10
// gives 0.8 * 0.75 = 0.6, and sfx 10 with music 4 gives 1 - 0.25 * 0.4 = 0.9. Muting the music
// removes the reduction, and muting the effects gives 0.
TEST_F(DRAVTest, TheEffectsVolumeFollowsTheOptionsAndTheMenu) {
  RaceResult result;
  DRAV& game = *DRAV::instance();
  game.setRaceResult(&result);
  const struct {
    int muteSfx, muteMusic, sfx, music;
    float volume;
  } rows[] = {
      {1, 0, 10, 10, 0.0f},
      {0, 1, 8, 10, 0.8f},            // music muted: no ducking
      {0, 0, 8, 10, 0.8f * 0.75f},    // full music takes a quarter off
      {0, 0, 10, 4, 1.0f * 0.9f},
      {0, 0, 0, 10, 0.0f},
  };
  for (const auto& r : rows) {
    GameOptions& o = result.options;
    o.word[GameOptions::MUTE_SFX] = r.muteSfx;
    o.word[GameOptions::MUTE_MUSIC] = r.muteMusic;
    o.word[GameOptions::SFX_VOLUME] = r.sfx;
    o.word[GameOptions::MUSIC_VOLUME] = r.music;
    EXPECT_FLOAT_EQ(game.updateSoundVolume(), r.volume) << r.muteSfx << r.muteMusic << " " << r.sfx << " " << r.music;
    // The value is both returned and handed on to the sound system.
    EXPECT_FLOAT_EQ(Sound::effectsVolume(), r.volume);
  }
  game.setRaceResult(nullptr);
}

// The squared colours add up to 0.12 for dim, 0.75 for fill and 3 for both key and twin, so key
// wins as the first of the equals. A list whose names match no light falls back to the same
// choice. When several named lights exist, all of them cast shadows.
TEST_F(DRAVTest, OneLightCastsShadowsTheNamedOnesOrElseTheBrightest) {
  const struct {
    std::vector<std::string> named;
    std::vector<bool> casting;
  } rows[] = {
      // None named: the largest squared colour, the first of equals.
      {{}, {false, true, false, false}},
      {{"fill"}, {false, false, false, true}},
      {{"missing"}, {false, true, false, false}},
      {{"key", "fill"}, {false, true, false, true}},
  };
  for (const auto& r : rows) {
    lights_.clear();
    Base<DirectionalLight>::instances.clear();
    light("dim", Math::Vector4(0.2f, 0.2f, 0.2f, 1));
    light("key", Math::Vector4(1, 1, 1, 1));
    light("twin", Math::Vector4(1, 1, 1, 1));
    light("fill", Math::Vector4(0.5f, 0.5f, 0.5f, 1));
    // A fresh object for each row, so that names from the row before do not add up.
    DRAV game;
    for (const std::string& n : r.named) game.castShadowsLights.emplace_back(n.c_str());
    game.chooseShadowCasters();
    for (std::size_t i = 0; i < r.casting.size(); ++i)
      EXPECT_EQ(lights_[i]->getCastsShadows() != 0, r.casting[i]) << lights_[i]->getName();
  }
}

// Six lights are made, two more than the group's first four places, so the order and the cut-off
// are both exercised.
TEST_F(DRAVTest, WithoutADefinitionTheDefaultLightGroupHoldsTheFirstFourLights) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) light(name, Math::Vector4(1, 1, 1, 1));
  DRAV game;
  game.setUpLightGroups();
  ASSERT_NE(game.defaultLightGroup, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(game.defaultLightGroup->getLight(i), lights_[static_cast<std::size_t>(i)].get());
  // The test deletes the group that the set-up made.
  delete game.defaultLightGroup;
}

TEST_F(DRAVTest, SpecularColoursStayOnTheListedLightsOnly) {
  DirectionalLight* sun = light("sun", Math::Vector4(1, 1, 1, 1));
  DirectionalLight* lamp = light("lamp", Math::Vector4(1, 1, 1, 1));
  DRAV game;
  // With an empty list the limit does nothing, so the lamp keeps its colour until a name is given.
  game.limitSpecularLights();
  EXPECT_FLOAT_EQ(lamp->specularColor.x, 1.0f);
  game.specularLights = {"sun"};
  game.limitSpecularLights();
  EXPECT_FLOAT_EQ(sun->specularColor.x, 1.0f);
  EXPECT_FLOAT_EQ(lamp->specularColor.x, 0.0f);
  EXPECT_FLOAT_EQ(lamp->specularColor.w, 0.0f);
}

// A trigger belongs to a checkpoint when the part of its name before the "@" equals the
// checkpoint's name. "cp10@0" also begins with "cp1" but must get index 2, and "cpx" matches none
// and stays at -1. Arming sets the checkpoint's index as the user value, sets the ignore-collision
// flag and hides the trigger's geometry.
TEST_F(DRAVTest, CheckpointsArmTheTriggersOfTheirPrefixInLapOrder) {
  struct Made {
    const char* name;
    Math::Vector3 lo, hi;
  } made[] = {{"cp0@0", {0, 0, 0}, {2, 2, 2}},  {"cp0@1", {4, 0, 0}, {6, 2, 2}}, {"cp1@0", {10, 0, 0}, {12, 2, 2}},
              {"cp10@0", {20, 0, 0}, {22, 2, 2}}, {"cpx", {30, 0, 0}, {32, 2, 2}}};
  std::vector<std::unique_ptr<Sceno::Trigger>> triggers;
  std::vector<std::unique_ptr<TriMesh>> meshes;
  std::vector<std::unique_ptr<Geometry>> shown;
  for (const Made& m : made) {
    triggers.push_back(std::make_unique<Sceno::Trigger>());
    meshes.push_back(std::make_unique<TriMesh>());
    shown.push_back(std::make_unique<Geometry>());
    meshes.back()->bbox = Math::Box(m.lo, m.hi);
    triggers.back()->setName(m.name);
    triggers.back()->collisionMesh = meshes.back().get();
    triggers.back()->origGeo = shown.back().get();
    Base<Sceno::Trigger>::instances.append(triggers.back().get());
  }
  DRAV game;
  game.checkpointNames = {"cp0", "cp1", "cp10"};
  game.armCheckpoints();
  // Counts triggers, not checkpoints: cp0 has two, and cp1 and cp10 one each.
  EXPECT_EQ(game.armedCheckpointTriggers, 4);
  const struct {
    int value;
    bool armed;
  } expected[] = {{0, true}, {0, true}, {1, true}, {2, true}, {-1, false}};
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    const Sceno::Trigger& t = *triggers[i];
    EXPECT_EQ(t.getUserValue(), expected[i].value) << made[i].name;
    EXPECT_EQ(t.getIgnoreCollision(), expected[i].armed) << made[i].name;
    EXPECT_EQ(shown[i]->isHidden(), expected[i].armed) << made[i].name;
  }
  // The start point: the mean of checkpoint 0's box centres.
  EXPECT_FLOAT_EQ(game.startPoint.x, 3.0f);
  EXPECT_FLOAT_EQ(game.startPoint.y, 1.0f);
  // The cars' lap reference: the checkpoint count and the direction.
  EXPECT_EQ(Car::numCheckpoints, 3);
  // The direction was left at its default, clockwise, which counts as reverse; arming again with
  // the other direction must clear the flag.
  EXPECT_TRUE(Car::reverseTrack);
  game.raceDirection = DRAV::COUNTER_CLOCKWISE;
  game.armCheckpoints();
  EXPECT_FALSE(Car::reverseTrack);
  // The lap reference is static in Car and would otherwise carry over into later tests.
  Car::setTrackInfo(-1, false, Math::Vector3(0, 0, 0));
  Base<Sceno::Trigger>::instances.clear();
}

// Four names give two textures. "missing" leaves no gap, and "skid*" is taken literally and not as
// a pattern. The indices 2 and -1 lie outside the found list and give null.
TEST_F(DRAVTest, SkidTexturesAreFoundByExactNameAndMissingOnesMoveTheRestUp) {
  std::vector<std::unique_ptr<ImageTexture>> images;
  for (const char* name : {"skidRubber", "skidWater"}) {
    images.push_back(std::make_unique<ImageTexture>());
    images.back()->setName(name);
    Base<ImageTexture>::instances.append(images.back().get());
  }
  DRAV game;
  game.skidTextureNames = {"skidRubber", "missing", "skid*", "skidWater"};
  game.findSkidTextures();
  EXPECT_EQ(game.getSkidTexture(0), images[0].get());
  EXPECT_EQ(game.getSkidTexture(1), images[1].get());
  for (int i : {2, -1}) EXPECT_EQ(game.getSkidTexture(i), nullptr) << i;
}

// current returns the instance without making one, while instance makes it on the first call. The
// soft reset handler gets the game as its argument, marks the race result and returns 1.
TEST_F(DRAVTest, TheInstanceIsMadeOnceAndASoftResetMarksTheResult) {
  EXPECT_EQ(DRAV::current(), nullptr);
  DRAV* first = DRAV::instance();
  EXPECT_EQ(DRAV::instance(), first);
  EXPECT_EQ(DRAV::current(), first);
  RaceResult result;
  first->setRaceResult(&result);
  EXPECT_EQ(DRAV::onSoftReset(first), 1);
  EXPECT_EQ(result.softReset, 1);
  DRAV::destroy();
  EXPECT_EQ(DRAV::current(), nullptr);
}

TEST_F(DRAVTest, ALineIsNamedOnceKnownAndEmptyBefore) {
  DRAV game;
  // Any address will do as a key; the test does not read a line through it.
  Line* line = reinterpret_cast<Line*>(&game);
  EXPECT_STREQ(game.getLineName(line), "");
  // Asking for an unknown line adds an entry with an empty name, which is filled in afterwards.
  EXPECT_EQ(game.lineNames.size(), 1u);
  game.lineNames[line] = "RacingLine0";
  EXPECT_STREQ(game.getLineName(line), "RacingLine0");
}

}  // namespace

namespace {

// The viewer as the game's set-up makes it: Viewer::init, the hooks, the menu.
class DRAVViewerTest : public ViewerTest {
 protected:
  // Sound is switched off before a test creates its viewer.
  void SetUp() override {
    ViewerTest::SetUp();
    Sound::resetForTests();
    Viewer::enableSound = 0;
  }
  // The tests clean up at the end of each round, so there is usually nothing left here. A failed
  // ASSERT leaves a test early, and then the viewer is still present. The sprite is reached
  // through the viewer and has to be deleted before it.
  void TearDown() override {
    if (DRAV* game = DRAV::current()) {
      if (game->viewer) delete game->viewer->pauseSprite;
      delete game->viewer;
      game->viewer = nullptr;
    }
    DRAV::destroy();
    Base<ImageTexture>::instances.clear();
    SubMenu::showDotDotDot = 1;
    Viewer::enableSound = 1;
    Sound::resetForTests();
    ViewerTest::TearDown();
  }
};

}  // namespace

// Each row builds a complete game, viewer and menu from a script, and takes them down again so
// that the next row starts without an instance. The border texture is registered by name because
// the script refers to it that way.
TEST_F(DRAVViewerTest, TheViewersSetUpFollowsThePlayersTheOptionsAndTheDebugSwitch) {
  ImageTexture border;
  border.setName("menuBorder");
  Base<ImageTexture>::instances.append(&border);
  const struct {
    int players, vibration1, vibration2, showDebugMenu, showDotDotDot;
  } rows[] = {
      {1, 1, 1, 1, 1},  // one player: no second pad, whatever word 6 says
      {2, 1, 0, 1, 0},
      {2, 0, 1, 0, 1},  // no debug menu: the border sprite, hidden until the menu opens
  };
  for (const auto& r : rows) {
    // The trace number combines both values: 11, 21 and 20 for the three rows.
    SCOPED_TRACE(r.players * 10 + r.showDebugMenu);
    runScript("Viewer viewer;\nDRAV drav;\ndrav.showDebugMenu = " + std::to_string(r.showDebugMenu) +
                  ";\ndrav.showDotDotDot = " + std::to_string(r.showDotDotDot) +
                  ";\ndrav.menuBorderSpriteDef.name = \"menuBorder\";\n",
              "game.drv");
    DRAV& game = *DRAV::instance();
    RaceResult result;
    GameOptions& o = result.options;
    o.word[GameOptions::VIBRATION_1] = r.vibration1;
    o.word[GameOptions::VIBRATION_2] = r.vibration2;
    o.word[GameOptions::SFX_VOLUME] = 8;
    o.word[GameOptions::MUSIC_VOLUME] = 10;
    // The options and the players must be in place before the viewer is created, since the pads
    // and their vibration depend on them.
    game.setRaceResult(&result);
    for (int i = 0; i < r.players; ++i) game.players.push_back(new Player);
    game.setDefaults();
    game.configureFromScript();
    {
      // The capture ends with this block, so that output from the checks is not swallowed.
      ee::ConsoleCapture quiet;
      game.createViewer();
      game.installViewerHooks();
      game.buildMenus();
    }
    Viewer& v = *game.viewer;
    auto* pad1 = dynamic_cast<PSXPad*>(v.controller1);
    ASSERT_NE(pad1, nullptr);
    EXPECT_EQ(pad1->vibrationEnabled(), r.vibration1 != 0);
    auto* pad2 = dynamic_cast<PSXPad*>(v.controller2);
    EXPECT_EQ(pad2 != nullptr, r.players >= 2);
    if (pad2) {
      EXPECT_EQ(pad2->vibrationEnabled(), r.vibration2 != 0);
    }

    ASSERT_NE(v.menu, nullptr);
    EXPECT_NE(v.statsText, nullptr);
    EXPECT_EQ(v.debugMenu, r.showDebugMenu);
    EXPECT_EQ(SubMenu::showDotDotDot, r.showDotDotDot);
    EXPECT_EQ(v.pauseSprite != nullptr, r.showDebugMenu == 0);
    if (v.pauseSprite) {
      EXPECT_TRUE(v.pauseSprite->isHidden());
    }

    // The effects are not ducked under the music while the menu is shown.
    ASSERT_NE(v.menuOpenedCallback, nullptr);
    ASSERT_NE(v.menuClosedCallback, nullptr);
    // The callback takes the menu's state from this flag, so the flag is set before the call, as
    // opening the menu would do. With sfx 8 and music 10 the volume is 0.8 while the menu is shown
    // and 0.6 once it is closed.
    v.menuShown = 1;
    v.menuOpenedCallback();
    EXPECT_FLOAT_EQ(Sound::effectsVolume(), 0.8f);
    v.menuShown = 0;
    v.menuClosedCallback();
    EXPECT_FLOAT_EQ(Sound::effectsVolume(), 0.8f * 0.75f);

    // The sprite is deleted separately, before the viewer that points to it. Deleting a null
    // pointer has no effect, so rows without a sprite need no test.
    delete v.pauseSprite;
    delete game.viewer;
    game.viewer = nullptr;
    DRAV::destroy();
  }
}

// Split screen scales the distances by the viewer's multiplier and leaves out
// the reflective painters' extra passes and the point lights on movables; one
// player draws everything at scale 1.
TEST_F(DRAVViewerTest, SplitScreenScalesTheDistancesAndLeavesOutTheCostlyPasses) {
  for (int players : {1, 2}) {
    SCOPED_TRACE(players);
    // These switches are static, so each round begins from the single-player state and cannot pass
    // on values left by an earlier one.
    RawPainter::reflectionPassHidden = RawPainter::buildingReflectionPassHidden = RawPainter::specularPassHidden = 0;
    ReflectLitPainter::reflectionPassHidden = ReflectLitPainter::buildingReflectionPassHidden = 0;
    Sceno::Movable::movablePointLights = true;
    // The multiplier of 0.5 is set in both rounds, so the scale of 1 for one player shows that it
    // is ignored there.
    runScript("Viewer viewer;\nviewer.splitScreenMultiplier = 0.5;\nDRAV drav;\n", "game.drv");
    DRAV& game = *DRAV::instance();
    RaceResult result;
    game.setRaceResult(&result);
    for (int i = 0; i < players; ++i) game.players.push_back(new Player);
    game.setDefaults();
    game.configureFromScript();
    {
      ee::ConsoleCapture quiet;
      game.createViewer();
    }
    // The scale is written to the viewer's render state, so the viewer must exist by now. For two
    // players 0.5 gives a square of 0.25 and an inverse square of 4.
    game.setSplitScreenScale();
    const Lumo::RenderState& rs = *game.viewer->renderState;
    const bool split = players == 2;
    EXPECT_FLOAT_EQ(rs.zoom, split ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(rs.zoomSquared, split ? 0.25f : 1.0f);
    EXPECT_FLOAT_EQ(rs.inverseZoomSquared, split ? 4.0f : 1.0f);
    const int32_t hidden = split ? 1 : 0;
    EXPECT_EQ(RawPainter::reflectionPassHidden, hidden);
    EXPECT_EQ(RawPainter::buildingReflectionPassHidden, hidden);
    EXPECT_EQ(RawPainter::specularPassHidden, hidden);
    EXPECT_EQ(ReflectLitPainter::reflectionPassHidden, hidden);
    EXPECT_EQ(ReflectLitPainter::buildingReflectionPassHidden, hidden);
    EXPECT_EQ(Sceno::Movable::movablePointLights, !split);
    delete game.viewer;
    game.viewer = nullptr;
    DRAV::destroy();
  }
  // The last round leaves the split-screen values behind, so they are put back for the tests that
  // follow.
  RawPainter::reflectionPassHidden = RawPainter::buildingReflectionPassHidden = RawPainter::specularPassHidden = 0;
  ReflectLitPainter::reflectionPassHidden = ReflectLitPainter::buildingReflectionPassHidden = 0;
  Sceno::Movable::movablePointLights = true;
}
