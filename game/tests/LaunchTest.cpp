/*
 * Feeds the launcher command lines and checks what each leaves behind: fields of the launch
 * object, constants and variables in the global scope, the option map and the race result. A test
 * builds its arguments, at times with a race set-up packed into one of them, and walks them first.
 * Steps such as reading the switches, probing for a ghost or handing over to the game come after
 * the walk, as they build on what it stored. Scope, option map and PAL flags are shared by the
 * whole process, so a test that walks repeatedly has to clear what its next walk must not see.
 */
#include "game/Launch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/HighScores.h"
#include "game/OutBuffer.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/config/Constant.h"
#include "lib/config/OptionFunctions.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

// Resets the process-wide state on both sides of a test, so neither an earlier test nor a later
// one is affected. It does this only once per test: walk() itself clears nothing.
class LaunchTest : public PlatformTest {
 protected:
  ScopedVerbosity verbosity_{2};
  void SetUp() override {
    PlatformTest::SetUp();
    destroyGlobalScope();
    optionMap.clear();
    palMode = 0;
    frameGlobals.palMode = 0;
  }
  void TearDown() override {
    // Mirrors SetUp: this class's own state goes first, while the platform set up by the base
    // class is still there.
    destroyGlobalScope();
    optionMap.clear();
    palMode = 0;
    frameGlobals.palMode = 0;
    PlatformTest::TearDown();
  }
  // Walks "drav" and the arguments with a launch of its own.
  Launch& walk(std::vector<std::string> args) {
    // Stands in the program name's place, so the real arguments start at index 1, as in main().
    args.insert(args.begin(), "drav");
    std::vector<char*> argv;
    // The pointers are taken after the insert, which moves the strings. They are valid only until
    // walk() returns, so a test can read afterwards only text that the launch has copied.
    for (std::string& a : args) argv.push_back(a.data());
    // Replaces the launch of an earlier walk and destroys it; a reference returned by that walk
    // must not be used any more.
    launch = std::make_unique<Launch>(result);
    launch->walk(static_cast<int>(argv.size()), argv.data());
    return *launch;
  }
  // "constant TEXT", "variable TEXT" or "none".
  static std::string global(const char* name) {
    // The kind is part of the returned text, so one comparison checks both the value and whether
    // scripts see a constant or a variable. CAR_CLASS, for one, is a variable without a set-up and
    // a constant with one.
    Symbol* s = getGlobalScope()->find(name);
    if (!s) return "none";
    if (s->isConstant()) return std::string("constant ") + static_cast<Constant*>(s)->getValue()->ToString();
    if (s->isVariable()) return std::string("variable ") + static_cast<Variable*>(s)->getValue()->ToString();
    return "other";
  }
  // Gives a set-up in the text form that the walk accepts as a single argument. The buffer has to
  // be finalized before its text is taken.
  static std::string packedSetup(const RaceSetup& setup) {
    OutBuffer out;
    setup.write(out);
    out.finalize();
    return out.getText();
  }
  // Three cars of which only the last has ai set, hence two human players. Fields left alone are
  // deliberate inputs too: cars 1 and 2 name no data file and are expected to get their model's
  // name with .qz, and cars 0 and 2 set no line position and are expected at 1.
  static RaceSetup twoHumans() {
    RaceSetup s;
    s.carCount = 3;
    s.cars[0].model = "arrow";
    s.cars[0].dataFile = "iop$conceptcar1.qz";
    s.cars[0].colorTexture = "livery02.*";
    s.cars[0].colorFile = "livery02.qz";
    // Power-up words count in twentieths: 10 comes out as 0.5 and the 31 below as 1.55 in
    // CARPOWERUPS.
    s.cars[0].powerups.word[1] = 10;
    s.cars[0].powerups.word[3] = 31;
    s.cars[1].model = "bolt";
    s.cars[1].manual = 1;
    s.cars[1].linePosition = 4;
    s.cars[2].model = "comet";
    s.cars[2].ai = 1;
    s.track = "rome";
    s.layout = "riverCCW";
    s.laps = 5;
    s.highScoreGroup = 12;
    s.raceKind = 2;
    // An exact binary fraction, so its printed form 0.125000 carries no rounding.
    s.drag = 0.125f;
    s.carClass = 3;
    s.conceptName = "concept";
    s.loadingDuration = 9;
    s.options.word[GameOptions::MUSIC_VOLUME] = 9;
    s.mode.modeName = "QuickRace";
    s.mode.setLanguage("IT");
    return s;
  }
  // Every launch of a test writes to this one object, so values from one walk are still there at
  // the next unless the test resets it. Declared before launch, it is also destroyed after it.
  RaceResult result;
  std::unique_ptr<Launch> launch;
};

TEST_F(LaunchTest, NoArgumentsGiveTheDevelopmentDefaults) {
  Launch& l = walk({});
  EXPECT_EQ(l.verbosity, 2);
  EXPECT_FALSE(l.host);
  EXPECT_TRUE(l.trackName.empty());
  EXPECT_TRUE(l.scriptName.empty());
  EXPECT_FALSE(l.launchedWithSetup);
  EXPECT_EQ(l.highScoreGroup, -1);
  EXPECT_EQ(l.loadingDuration, 20);
  EXPECT_EQ(global("LAUNCHDRAV_CONFIGURED"), "constant 1");
  EXPECT_EQ(global("CAR_CLASS"), "variable 0");
  EXPECT_EQ(global("LANGUAGE"), "constant US");
  EXPECT_EQ(global("PAL_MODE"), "constant 0");
  for (const char* absent : {"TRACK_NAME", "CAR_DETAIL_HIGH", "CARS", "TOTAL_CARS", "LAPS"})
    EXPECT_EQ(global(absent), "none") << absent;
  // DEBUG_MODE is checked only now because it comes from this step, not from the walk.
  l.readSwitches();
  EXPECT_EQ(global("DEBUG_MODE"), "constant 1");
}

TEST_F(LaunchTest, ArgumentWalk) {
  const struct {
    std::vector<std::string> args;
    // The letters v are counted from zero up to the first other letter and capped at 4: -vvxv
    // gives 2 and -vvvvvv gives 4. The last of several -v and -w options wins, and 2 stays when
    // there is none.
    int verbosity;
    // The last plain argument becomes the script, unless -t names a track: paris gives paris.drv
    // even with later.drv after it. Arguments ending in .qz, in either case, go to the data files
    // instead; a.qz/script and x.qzz do not end so.
    const char* script;
    std::vector<std::string> dataFiles;
  } cases[] = {
      {{"-vvvvvv"}, 4, "", {}},
      {{"-vx"}, 1, "", {}},
      {{"-vvxv"}, 2, "", {}},
      {{"-vvv", "-w"}, 0, "", {}},
      {{"-w", "-vvvv"}, 4, "", {}},
      {{"-d", "-", "--", "-x"}, 2, "", {}},
      {{"a.drv", "b.drv"}, 2, "b.drv", {}},
      {{"car.QZ", "dir/x.qz", "a.qz/script", "a\\b.Qz", "noext", "x.qzz"},
       2,
       "x.qzz",
       {"car.QZ", "dir/x.qz", "a\\b.Qz"}},
      {{"first.drv", "-t", "paris", "later.drv"}, 2, "paris.drv", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    destroyGlobalScope();
    Launch& l = walk(c.args);
    EXPECT_EQ(l.verbosity, c.verbosity);
    EXPECT_EQ(l.scriptName, c.script);
    std::vector<std::string> files(l.dataFiles.begin(), l.dataFiles.end());
    EXPECT_EQ(files, c.dataFiles);
  }
  // Looks at the scope left by the last row, the one with -t paris, since the scope is destroyed
  // at the start of a turn and not after the loop. A row added at the end would have to keep these
  // two true.
  EXPECT_EQ(global("TRACK_NAME"), "constant paris");
  EXPECT_EQ(global("CAR_DETAIL_HIGH"), "constant 1");
}

TEST_F(LaunchTest, SingleLetterOptions) {
  // Has to exist before the walk, which prints the messages checked below.
  ee::ConsoleCapture capture;
  Launch& l = walk({"-h", "-3", "-p", "-c", "fig8CW", "-l", "fra", "-t"});
  EXPECT_TRUE(l.host);
  EXPECT_TRUE(l.largePool);
  EXPECT_EQ(palMode, 1);
  EXPECT_EQ(frameGlobals.palMode, 1) << "the window opens for PAL";
  EXPECT_EQ(global("PAL_MODE"), "constant 1");
  EXPECT_EQ(global("RACE_CONFIG"), "constant fig8CW");
  EXPECT_EQ(global("LANGUAGE"), "constant fr");
  EXPECT_TRUE(l.trackName.empty()) << "a last -t has no value";
  std::string log = capture.out();
  EXPECT_NE(log.find("language 'fra' is longer than two characters: kept as 'fr'"), std::string::npos) << log;
  EXPECT_NE(log.find("Option -t is the last argument"), std::string::npos) << log;
  destroyGlobalScope();
  // A later -C takes back the -h before it. From here on l refers to a destroyed launch.
  EXPECT_FALSE(walk({"-h", "-C"}).host);
}

TEST_F(LaunchTest, DoubleDashOptionsFillTheOptionMap) {
  walk({"--VIB", "--A=b=c", "--K=1", "--K=2", "--", "--E="});
  using Map = rt::map<rt::string, rt::string>;
  // Comparing the whole map also shows that a bare -- adds no entry. A text is split at its first
  // equals sign, so A keeps b=c, and a repeated name keeps its last value.
  EXPECT_EQ(optionMap, (Map{{"A", "b=c"}, {"E", ""}, {"K", "2"}, {"VIB", ""}}));
}

TEST_F(LaunchTest, PackedSetupBecomesLaunchGlobals) {
  ee::ConsoleCapture capture;
  // The set-up itself says IT; the DE given here has to win.
  Launch& l = walk({"-l", "DE", packedSetup(twoHumans())});
  EXPECT_TRUE(l.launchedWithSetup);
  EXPECT_EQ(l.trackName, "rome");
  EXPECT_EQ(l.scriptName, "rome.drv");
  EXPECT_EQ(l.loadingDuration, 9);
  EXPECT_EQ(l.highScoreGroup, 12);
  EXPECT_EQ(l.raceKind, 2);
  EXPECT_EQ(l.humanPlayers, 2);
  const std::pair<const char*, const char*> globals[] = {
      {"TRACK_NAME", "constant rome"},
      {"RACE_CONFIG", "constant riverCCW"},
      {"ENABLE_GHOST", "constant 0"},
      {"DEMO_MODE", "constant 0"},
      {"LAPS", "constant 5"},
      {"FULLSCREEN", "constant 0"},
      {"DRAG", "constant 0.125000"},
      {"CONCEPTNAME", "constant concept"},
      {"CONCEPTNAME2", "constant "},
      {"CAR_CLASS", "constant 3"},
      {"DISABLE_DAMAGE", "constant 1"},
      {"CLONE_CARS", "constant 1"},
      {"CARS", "constant {\"arrow\",\"bolt\",\"comet\"}"},
      {"CARAI", "constant {0,0,1}"},
      {"CARMANUAL", "constant {0,1,0}"},
      {"CARPOS", "constant {1,4,1}"},
      {"CARQZ", "constant {\"iop$conceptcar1.qz\",\"bolt.qz\",\"comet.qz\"}"},
      {"CARCOLORTEXTURE", "constant {\"livery02.*\",\"\",\"\"}"},
      {"CARCOLORQZ", "constant {\"livery02.qz\",\"\",\"\"}"},
      {"CARPOWERUPS",
       "constant {{0.000000,0.500000,0.000000,1.550000},{0.000000,0.000000,0.000000,0.000000},"
       "{0.000000,0.000000,0.000000,0.000000}}"},
      {"TOTAL_CARS", "constant 3"},
      {"TOTAL_PLAYERS", "constant 2"},
      {"LAUNCHDRAV_CONFIGURED", "constant 0"},
      {"LANGUAGE", "constant DE"},
      {"CAR_DETAIL_HIGH", "constant 1"},
  };
  for (auto [name, value] : globals) EXPECT_EQ(global(name), value) << name;
  // The walk also fills the race result: two cars without ai make it a two-player race, and the
  // options and mode are taken over from the set-up.
  EXPECT_EQ(result.stats.twoPlayers, 1);
  EXPECT_EQ(result.options.word[GameOptions::MUSIC_VOLUME], 9);
  EXPECT_EQ(result.mode.modeName, "QuickRace");
  EXPECT_NE(capture.out().find("1 linePos=4 bolt 0\n"), std::string::npos) << capture.out();
}

TEST_F(LaunchTest, LanguageOfTheSetupUnlessGivenAnywhere) {
  std::string setup = packedSetup(twoHumans());
  walk({setup});
  EXPECT_EQ(global("LANGUAGE"), "constant IT");
  destroyGlobalScope();
  // Here -l follows the set-up, in the test above it comes before it; it wins in both orders.
  walk({setup, "-l", "ES"});
  EXPECT_EQ(global("LANGUAGE"), "constant ES");
  destroyGlobalScope();
  RaceSetup none = twoHumans();
  none.mode.setLanguage("");
  walk({packedSetup(none)});
  EXPECT_EQ(global("LANGUAGE"), "constant US");
}

TEST_F(LaunchTest, DemoRaceHandsNoTablesUnlessHsdebug) {
  RaceSetup demo = twoHumans();
  demo.demo = 1;
  // PAL can come from the set-up as well as from an option, and both flags have to follow.
  demo.mode.pal = 1;
  Launch& l = walk({packedSetup(demo)});
  // The set-up asks for group 12, but a demo drops it.
  EXPECT_EQ(l.highScoreGroup, -1);
  EXPECT_EQ(result.stats.demo, 1);
  EXPECT_EQ(palMode, 1);
  EXPECT_EQ(frameGlobals.palMode, 1) << "the window opens for PAL";
  l.readSwitches();
  EXPECT_EQ(l.highScoreGroup, -1);
  destroyGlobalScope();
  // Put straight into the map, where a --HSDEBUG argument would also land. Reading the switches
  // then picks group 0 and race kind 1, whatever the set-up's 12 and 2 say.
  optionMap["HSDEBUG"] = "";
  Launch& again = walk({packedSetup(demo)});
  again.readSwitches();
  EXPECT_EQ(again.highScoreGroup, 0);
  EXPECT_EQ(again.raceKind, 1);
}

TEST_F(LaunchTest, Switches) {
  const struct {
    std::vector<std::string> options;
    bool setup;
    // A set-up turns debug mode off and its absence turns it on; DEBUGMENU turns it on even with a
    // set-up, and NODEBUG beats both.
    const char* debugMode;
    // One vib value stands for both vibration words and one debugMenu value for both menu entries.
    // The memory debug level is 1 without the option, and MEMDEBUG without a number gives 0.
    int vib, muteSfx, muteMusic, debugMenu, group, memdebug;
  } cases[] = {
      {{}, false, "constant 1", 0, 0, 0, 0, -1, 1},
      {{}, true, "constant 0", 0, 0, 0, 0, 12, 1},
      {{"NODEBUG"}, false, "constant 0", 0, 0, 0, 0, -1, 1},
      {{"DEBUGMENU"}, true, "constant 1", 0, 0, 0, 1, 12, 1},
      {{"DEBUGMENU", "NODEBUG"}, true, "constant 0", 0, 0, 0, 1, 12, 1},
      {{"VIB", "MUTESFX", "MUTEMUSIC"}, false, "constant 1", 1, 1, 1, 0, -1, 1},
      {{"HSDEBUG"}, false, "constant 1", 0, 0, 0, 0, 0, 1},
      {{"MEMDEBUG=3"}, false, "constant 1", 0, 0, 0, 0, -1, 3},
      {{"MEMDEBUG"}, false, "constant 1", 0, 0, 0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("none") : c.options.front());
    destroyGlobalScope();
    optionMap.clear();
    // The result outlives each launch, so mute or vibration flags of one row would otherwise show
    // up in the next.
    result = RaceResult();
    std::vector<std::string> args;
    for (const std::string& o : c.options) args.push_back("--" + o);
    if (c.setup) args.push_back(packedSetup(twoHumans()));
    Launch& l = walk(args);
    l.readSwitches();
    EXPECT_EQ(global("DEBUG_MODE"), c.debugMode);
    EXPECT_EQ(result.options.word[GameOptions::VIBRATION_1], c.vib);
    EXPECT_EQ(result.options.word[GameOptions::VIBRATION_2], c.vib);
    EXPECT_EQ(result.options.word[GameOptions::MUTE_SFX], c.muteSfx);
    EXPECT_EQ(result.options.word[GameOptions::MUTE_MUSIC], c.muteMusic);
    EXPECT_EQ(result.mode.debugMenu[0], c.debugMenu);
    EXPECT_EQ(result.mode.debugMenu[1], c.debugMenu);
    EXPECT_EQ(l.highScoreGroup, c.group);
    EXPECT_EQ(l.memoryDebugLevel, c.memdebug);
  }
}

// EXISTING_GHOST and the texts only for a ghost the race takes.
TEST_F(LaunchTest, GhostProbe) {
  // Describes a ghost file that is valid by default, so a row changes only what it is about. Size
  // is the length the file is cut to: a header of 280 bytes plus 7 sample bytes make 287.
  // Designated initialisers must keep the order of these fields.
  struct Header {
    uint32_t magic = 0x4B465347;
    int32_t samples = 7;
    float lap = 61.5f;
    size_t size = 287;
  };
  auto file = [](Header k) {
    // Four text fields of 64 bytes follow from offset 24, and 24 + 4 * 64 = 280. The zero fill
    // ends the shorter names, which are copied without their NUL.
    std::string h(280, '\0');
    std::memcpy(h.data(), &k.magic, 4);
    std::memcpy(h.data() + 4, &k.samples, 4);
    std::memcpy(h.data() + 20, &k.lap, 4);
    std::memcpy(h.data() + 24, "ghostName", 9);
    std::memcpy(h.data() + 88, "ghost.qz", 8);
    std::memcpy(h.data() + 152, "paint.qz", 8);
    std::memset(h.data() + 216, 'T', 64);  // no NUL in the field: 63 characters
    // Seven bytes, matching the default sample count; a count of 8 therefore claims one byte more
    // than the file holds.
    h += "samples";
    return h.substr(0, k.size);
  };
  const int32_t buffer = CarConfig::ghostBufferSize;
  const struct {
    const char* what;
    std::string file;
    bool exists;
  } cases[] = {
      {"valid", file({}), true},
      {"header only", file({.samples = 0, .size = 280}), true},
      {"short", file({.size = 279}), false},
      {"other magic", file({.magic = 0x4B465348}), false},
      {"missing", "", false},
      // The right magic, but the race would refuse the file.
      {"samples cut", file({.samples = 8}), false},
      {"negative sample count", file({.samples = -1}), false},
      {"more samples than the buffer", file({.samples = buffer + 1}), false},
      {"a lap time of zero", file({.lap = 0.0f}), false},
      {"a lap time that is not a number", file({.lap = std::nanf("")}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    destroyGlobalScope();
    // Clears the previous row's file, so the row with no content really finds none. Removing a
    // file that is not there is no error.
    std::filesystem::remove(tree.path("state/iop/ghost.gst"));
    if (!c.file.empty()) tree.write("state/iop/ghost.gst", c.file);
    Launch& l = walk({});
    l.probeGhost();
    EXPECT_EQ(l.existingGhost, c.exists);
    // A refused file still defines these names, with 0 and empty texts, rather than leaving them
    // out of the scope.
    EXPECT_EQ(global("EXISTING_GHOST"), c.exists ? "constant 1" : "constant 0");
    EXPECT_EQ(global("EG_NAME"), c.exists ? "constant ghostName" : "constant ");
    EXPECT_EQ(global("EG_QZ"), c.exists ? "constant ghost.qz" : "constant ");
    EXPECT_EQ(global("EG_TEXTURE_QZ"), c.exists ? "constant paint.qz" : "constant ");
    EXPECT_EQ(global("EG_TEXTURE"), c.exists ? "constant " + std::string(63, 'T') : "constant ");
  }
}

// What the game object is handed: the group's lap records and the race
// records of the race kind.
TEST_F(LaunchTest, HighScoreTablesOfTheGroupAndKind) {
  HighScores scores;
  scores.clear();
  const struct {
    const char* what;
    std::vector<std::string> options;
    int group, kind;
    bool demo;
    // Lap records come from table 2 for any race kind, race records from table kind - 1 for kinds
    // 1 and 2 only. Groups run from 0 to 49, so 50 gets neither.
    int lapTable, raceTable;  // -1: none
  } cases[] = {
      {"kind 1", {}, 12, 1, false, 2, 0},
      {"kind 2", {}, 49, 2, false, 2, 1},
      {"kind 0", {}, 7, 0, false, 2, -1},
      {"kind 3", {}, 7, 3, false, 2, -1},
      {"demo", {}, 7, 1, true, -1, -1},
      {"demo with HSDEBUG", {"HSDEBUG"}, 7, 2, true, 2, 0},
      {"group past the tables", {}, 50, 1, false, -1, -1},
      {"no set-up with HSDEBUG", {"HSDEBUG"}, -1, 0, false, 2, 0},
      {"no set-up", {}, -1, 0, false, -1, -1},
  };
  ee::ConsoleCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    destroyGlobalScope();
    optionMap.clear();
    for (const std::string& o : c.options) optionMap[rt::string(o.c_str())] = "";
    std::vector<std::string> args = {"extra.qz"};
    if (c.group >= 0) {
      RaceSetup setup = twoHumans();
      setup.highScoreGroup = c.group;
      setup.raceKind = c.kind;
      setup.demo = c.demo;
      args.push_back(packedSetup(setup));
    }
    Launch& l = walk(args);
    // Must come before the hand-over, because HSDEBUG changes the group and kind that select the
    // tables.
    l.readSwitches();
    DRAV game;
    l.handTo(game, scores);
    // HSDEBUG is the only option used in the rows, so a row with options expects group 0. Where a
    // row expects no table, this number is not used.
    int group = c.group < 0 || c.options.size() ? 0 : c.group;
    EXPECT_EQ(game.lapRecords, c.lapTable < 0 ? nullptr : scores.table(c.lapTable, group));
    EXPECT_EQ(game.lapRecordCount, c.lapTable < 0 ? 0 : 10);
    EXPECT_EQ(game.raceRecords, c.raceTable < 0 ? nullptr : scores.table(c.raceTable, group));
    EXPECT_EQ(game.raceRecordCount, c.raceTable < 0 ? 0 : 10);
    EXPECT_EQ(game.raceResult, &result);
    ASSERT_EQ(game.extraDataFiles.size(), 1u);
    EXPECT_EQ(game.extraDataFiles[0], "extra.qz");
  }
  // The capture spans all rows; this message comes from the one with group 50.
  EXPECT_NE(capture.out().find("High-score table 2 of group 50 does not exist"), std::string::npos);
}

TEST_F(LaunchTest, TargetIsDefinedOnce) {
  Launch& l = walk({"-h"});
  l.defineTarget();
  EXPECT_EQ(global("TARGET"), "constant PSX2");
  EXPECT_EQ(global("USE_HOST"), "constant 1");
  // Changing host between the calls shows that the second one leaves the first definition in
  // place.
  l.host = false;
  l.defineTarget();
  EXPECT_EQ(global("USE_HOST"), "constant 1");
}

TEST(LaunchVerbosityTest, HandOverOption) {
  // The index is the level, and each text is one the argument walk reads back as that level: -w as
  // 0, up to -vvvv as 4.
  const char* const expected[] = {"-w", "-v", "-vv", "-vvv", "-vvvv"};
  for (int v = 0; v <= 4; ++v) EXPECT_STREQ(Launch::verbosityOption(v), expected[v]);
}

}  // namespace
