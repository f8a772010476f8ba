// The in-game menu: the pause and debug trees, the label operations for
// both signs, the finish places, the HUD bits and the vibration switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/FollowCamera.h"
#include "game/InGameMenu.h"
#include "game/MovableBody.h"
#include "game/PackUtil.h"
#include "game/Player.h"
#include "game/RaceCarLink.h"
#include "game/Physics.h"
#include "game/RaceText.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Sprite.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/sound/Sound.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/ViewerMenu.h"
#include "lib/viewer/tests/ViewerFixture.h"

namespace {

// Script lines that give the drav object its menu strings, so they must run after the object is
// declared. Two of the five HUD entries have no string here and therefore show up as empty labels
// in the expected lists.
const char* const kStrings =
    "drav.menuContinueString = \"Continue\";\n"
    "drav.menuRestartRaceString = \"Restart Race\";\n"
    "drav.menuRestartRaceTitleString = \"Restart the race?\";\n"
    "drav.menuYesString = \"Yes\";\n"
    "drav.menuNoString = \"No\";\n"
    "drav.menuVibrationOnString = \"Vibration On\";\n"
    "drav.menuVibrationOffString = \"Vibration Off\";\n"
    "drav.hudOptionsString = \"HUD\";\n"
    "drav.hudMapOnString = \"Map On\";\n"
    "drav.hudMapOffString = \"Map Off\";\n"
    "drav.hudTimesOnString = \"Times On\";\n"
    "drav.hudTimesOffString = \"Times Off\";\n"
    "drav.hudArrowsOnString = \"Arrows On\";\n"
    "drav.hudArrowsOffString = \"Arrows Off\";\n"
    "drav.menuSoundString = \"Sound\";\n"
    "drav.menuMuteSFXString = \"Mute Effects\";\n"
    "drav.menuUnmuteSFXString = \"Unmute Effects\";\n"
    "drav.menuMuteMusicString = \"Mute Music\";\n"
    "drav.menuUnmuteMusicString = \"Unmute Music\";\n"
    "drav.menuSwitchToMonoString = \"Mono\";\n"
    "drav.menuSwitchToStereoString = \"Stereo\";\n"
    "drav.menuExitRaceString = \"Exit Race\";\n"
    "drav.menuExitReplayString = \"Exit Replay\";\n"
    "drav.menuExitRaceTitleString = \"Leave?\";\n";

// What a menu line shows: an entry's label or a submenu's title.
std::string lineOf(MenuItem* item) {
  // The slash tells a submenu from an entry, and a submenu without a title reads as a lone slash.
  if (auto* entry = dynamic_cast<MenuEntry*>(item)) return entry->getLabel();
  if (auto* sub = dynamic_cast<SubMenu*>(item)) return std::string(sub->getTitle()) + "/";
  return "?";
}

std::vector<std::string> linesOf(const Menu& menu) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < menu.getItemCount(); ++i) lines.push_back(lineOf(menu.getItem(i)));
  return lines;
}

// The game object with its viewer and menus as step 27 makes them.
class InGameMenuTest : public ViewerTest {
 protected:
  // Menu entries can change the two collision settings saved here, and these outlive the game
  // object, so TearDown puts them back.
  void SetUp() override {
    ViewerTest::SetUp();
    Sound::resetForTests();
    Viewer::enableSound = 0;
    savedFlags_ = CollisionGeometry::ignoreCollisionFlags;
    savedCameraCollisions_ = FollowCamera::getCollisionsEnabled();
  }
  void TearDown() override {
    // current() is null when a test has already destroyed its game. The pause sprite is reached
    // through the viewer and so goes first, and the viewer pointer is cleared before destroy() so
    // that the game does not hold a deleted viewer.
    if (DRAV* game = DRAV::current()) {
      if (game->viewer) delete game->viewer->pauseSprite;
      delete game->viewer;
      game->viewer = nullptr;
    }
    DRAV::destroy();
    CollisionGeometry::ignoreCollisionFlags = savedFlags_;
    FollowCamera::setCollisionsEnabled(savedCameraCollisions_);
    for (Car*& c : Car::carsByController) c = nullptr;
    Viewer::enableSound = 1;
    Sound::resetForTests();
    ViewerTest::TearDown();
  }
  // Builds a game up to its menus, in an order that matters. The script runs before
  // configureFromScript() reads it, setDefaults() comes earlier so that script values win, and the
  // players are added before buildMenus() because the map submenu's title depends on their number.
  // The two flags go into the fixture's result, which the game uses by address: menu operations
  // write their options there and the tests read them back.
  DRAV& game(int showDebugMenu, int flag1 = 0, int flag2 = 0, int players = 1) {
    runScript(std::string("Viewer viewer;\nDRAV drav;\n") + kStrings +
                  "drav.showDebugMenu = " + std::to_string(showDebugMenu) + ";\n",
              "game.drv");
    DRAV& g = *DRAV::instance();
    result.mode.debugMenu[0] = flag1;
    result.mode.debugMenu[1] = flag2;
    g.setRaceResult(&result);
    for (int i = 0; i < players; ++i) g.players.push_back(new Player);
    g.setDefaults();
    g.configureFromScript();
    ee::ConsoleCapture quiet;
    g.createViewer();
    g.installViewerHooks();
    g.buildMenus();
    return g;
  }
  Menu& root(DRAV& g) { return *g.viewer->menu->root; }

  RaceResult result;

 private:
  bool savedFlags_ = false;
  int32_t savedCameraCollisions_ = 1;
};

TEST_F(InGameMenuTest, ThePauseOrDebugTreeThenTheCommonTail) {
  // The last line is the exit submenu, which gets its title when the menu is opened.
  const std::vector<std::string> tail = {"Vibration Off", "HUD/", "Sound/", "/"};
  const std::vector<std::string> debugTail = {"Car Configurations/", "Car Upgrades/", "Ignore Collision Flags",
                                              "Disable Camera Collisions", "Continue", "Restart", "Save Stats",
                                              "Show AI Debugging", "Short Circuit Race/"};
  auto debugHead = [&](const char* maps) {
    std::vector<std::string> head = {"Switch to VIEWER", maps};
    head.insert(head.end(), debugTail.begin(), debugTail.end());
    return head;
  };
  const struct {
    int debug, flag1, flag2, players;
    std::vector<std::string> head;
    bool carMenus, shortRace, replayCameras;
  } rows[] = {
      {0, 0, 0, 1, {"Continue", "Restart Race/"}, false, false, false},
      {0, 0, 1, 1, {"Continue", "Restart Race/", "Short Circuit Race/", "Replay Cameras/"}, false, true, true},
      {0,
       1,
       0,
       1,
       {"Continue", "Restart Race/", "Short Circuit Race/", "Replay Cameras/", "Programmer Menu/"},
       false,
       true,
       true},
      // The debug tree whatever the flags: no restart submenu, no replay cameras.
      {1, 1, 1, 1, debugHead("Map Options/"), true, true, false},
      {1, 0, 0, 2, debugHead("Player 1 Map Options/"), true, true, false},
  };
  for (const auto& r : rows) {
    // The number packs the row: 1002 is the debug tree, both flags 0 and two players.
    SCOPED_TRACE(r.debug * 1000 + r.flag1 * 100 + r.flag2 * 10 + r.players);
    FollowCamera::setCollisionsEnabled(1);
    DRAV& g = game(r.debug, r.flag1, r.flag2, r.players);
    g.mode = DRAV::PHYSICS;
    // Showing an item refreshes its label, so the lines read below match the present settings.
    for (int32_t i = 0; i < root(g).getItemCount(); ++i) root(g).getItem(i)->show();
    std::vector<std::string> expected = r.head;
    // The viewer's own options come first in the debug tree.
    std::vector<std::string> lines = linesOf(root(g));
    if (r.debug && !lines.empty() && lines[0] == "Viewer Options/") lines.erase(lines.begin());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(lines, expected);
    if (r.debug) {
      // Adds back the line erased above: with 16 items and 15 lines left, 1 + 16 - 15 = 2 is the
      // index of the map submenu in the real menu.
      auto* maps = dynamic_cast<SubMenu*>(root(g).getItem(1 + root(g).getItemCount() - static_cast<int32_t>(lines.size())));
      ASSERT_NE(maps, nullptr);
      EXPECT_EQ(linesOf(*maps),
                (std::vector<std::string>{"Scroll Map", "Zoom Out", "Zoom In", "Show algorithmic line"}));
    }
    const InGameMenu& m = g.inGameMenu;
    EXPECT_EQ(m.carConfigurations != nullptr, r.carMenus);
    EXPECT_EQ(m.carUpgrades != nullptr, r.carMenus);
    EXPECT_EQ(m.shortCircuitRace != nullptr, r.shortRace);
    EXPECT_EQ(m.replayCameras != nullptr, r.replayCameras);
    ASSERT_NE(m.hudOptions, nullptr);
    EXPECT_EQ(linesOf(*m.hudOptions), (std::vector<std::string>{"Map On", "Times On", "", "", "Arrows On"}));
    ASSERT_NE(m.sound, nullptr);
    EXPECT_EQ(linesOf(*m.sound), (std::vector<std::string>{"Mute Effects", "Mute Music", "Mono"}));
    ASSERT_NE(m.exitRace, nullptr);
    EXPECT_EQ(linesOf(*m.exitRace), (std::vector<std::string>{"Yes", "No"}));
    // The cursor starts on No, so leaving the race takes a deliberate move; the restart submenu
    // does the same.
    EXPECT_EQ(m.exitRace->getCurrentItem(), 1);
    if (!r.debug) {
      auto* restart = dynamic_cast<SubMenu*>(root(g).getItem(1));
      ASSERT_NE(restart, nullptr);
      EXPECT_STREQ(restart->getText(), "Restart the race?");
      EXPECT_EQ(linesOf(*restart), (std::vector<std::string>{"Yes", "No"}));
      EXPECT_EQ(restart->getCurrentItem(), 1);
    }
    // The finish entries go only where there is a short-race submenu.
    g.inGameMenu.addFinishEntries(&g, 3);
    if (m.shortCircuitRace) {
      EXPECT_EQ(linesOf(*m.shortCircuitRace),
                (std::vector<std::string>{"Finish 1st", "Finish 2nd", "Finish 3rd"}));
    }
    // The next row builds its own game, so this one is taken down as in TearDown. The reference m
    // points into it and must not be used past here.
    delete g.viewer->pauseSprite;
    delete g.viewer;
    g.viewer = nullptr;
    DRAV::destroy();
  }
}

// Each operation's label before, after one selection, and after a second;
// asking for a label (a < 0) changes nothing.
TEST_F(InGameMenuTest, LabelOperationsActOnlyForAPositiveArgument) {
  DRAV& g = game(1);
  g.mode = DRAV::PHYSICS;
  FollowCamera::setCollisionsEnabled(1);
  CollisionGeometry::ignoreCollisionFlags = false;
  using Op = const char* (DRAV::*)(int);
  // The switch and mute labels name what a selection would do, such as Mute Effects while they
  // sound. The HUD labels name the present state, such as Map On while its bit is set. Save Stats
  // has no state to show and keeps its label.
  const struct {
    Op op;
    int arg;
    const char *before, *after;
  } rows[] = {
      {&DRAV::menuSwitchView, 1, "Switch to VIEWER", "Switch to PHYSICS"},
      {&DRAV::menuCollisionFlags, 1, "Ignore Collision Flags", "Obey Collision Flags"},
      {&DRAV::menuCameraCollisions, 1, "Disable Camera Collisions", "Enable Camera Collisions"},
      {&DRAV::menuAIDebug, 1, "Show AI Debugging", "Hide AI Debugging"},
      {&DRAV::menuSaveStats, 1, "Save Stats", "Save Stats"},
      {&DRAV::menuMuteSfx, 1, "Mute Effects", "Unmute Effects"},
      {&DRAV::menuMuteMusic, 1, "Mute Music", "Unmute Music"},
      {&DRAV::menuStereo, 1, "Mono", "Stereo"},
      {&DRAV::menuHudOption, 1, "Map On", "Map Off"},
      {&DRAV::menuHudOption, 5, "Arrows On", "Arrows Off"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.before);
    // The second question proves that the first changed nothing. The final selection puts the
    // setting back, so the rows do not affect each other.
    EXPECT_STREQ((g.*r.op)(-r.arg), r.before);
    EXPECT_STREQ((g.*r.op)(-r.arg), r.before);
    EXPECT_STREQ((g.*r.op)(r.arg), r.after);
    EXPECT_STREQ((g.*r.op)(-r.arg), r.after);
    EXPECT_STREQ((g.*r.op)(r.arg), r.before);
  }
  // The stereo entry acts for its argument 1 only.
  EXPECT_STREQ(g.menuStereo(2), "Mono");
  EXPECT_EQ(result.options.word[GameOptions::STEREO], 1);
}

TEST_F(InGameMenuTest, TheMusicVolumeFollowsTheMuteEntry) {
  DRAV& g = game(0);
  // The option counts tenths, so 7 becomes 0.7. Unmuting takes the volume from this word, since
  // the viewer's own value was set to 0 by muting.
  result.options.word[GameOptions::MUSIC_VOLUME] = 7;
  g.menuMuteMusic(1);
  EXPECT_FLOAT_EQ(g.viewer->musicVolume, 0.0f);
  g.menuMuteMusic(1);
  EXPECT_FLOAT_EQ(g.viewer->musicVolume, 0.7f);
}

TEST_F(InGameMenuTest, SelectingAnEntryRelabelsItAndShowingRefreshesIt) {
  DRAV& g = game(0);
  auto* entry = dynamic_cast<MenuEntry*>(g.inGameMenu.sound->getItem(0));
  ASSERT_NE(entry, nullptr);
  entry->select();
  EXPECT_STREQ(entry->getLabel(), "Unmute Effects");
  EXPECT_EQ(result.options.word[GameOptions::MUTE_SFX], 1);
  // A change made elsewhere shows at the next showing.
  result.options.word[GameOptions::MUTE_SFX] = 0;
  g.inGameMenu.sound->show();
  EXPECT_STREQ(entry->getLabel(), "Mute Effects");
}

TEST_F(InGameMenuTest, RestartFadesOutAndNoClosesOneLevel) {
  DRAV& g = game(0);
  // game() does not make the transitions, and the rows that restart are checked against fadeOut.
  g.makeTransitions();
  // Arguments 1 and 3 restart alike and differ in their label: Yes in the restart submenu, Restart
  // in the debug tree. Argument 2 returns its label and leaves the race state, the transition and
  // the close request alone.
  const struct {
    int arg;
    const char* label;
    int raceState;
    bool fades;
  } rows[] = {{2, "No", 6, false}, {1, "Yes", 1, true}, {3, "Restart", 1, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arg);
    g.raceState = 6;
    g.viewer->closeMenuRequest = 0;
    g.viewer->activeTransition = nullptr;
    ee::ConsoleCapture console;
    EXPECT_STREQ(g.menuRestart(r.arg), r.label);
    EXPECT_EQ(g.raceState, r.raceState);
    EXPECT_EQ(g.viewer->activeTransition == static_cast<Transition*>(g.fadeOut), r.fades);
    EXPECT_EQ(g.viewer->closeMenuRequest, r.fades ? 1 : 0);
    EXPECT_EQ(console.out(), r.fades ? "Restart...\n" : "");
  }
}

// Each controller's HUD bits live in its own options word.
TEST_F(InGameMenuTest, HudEntriesFlipTheBitsOfTheMenuControllersMask) {
  DRAV& g = game(0, 0, 0, 2);
  // Entry n flips bit n - 1, so entry 4 takes 27 to 27 - 8 = 19. Both masks start at 31 and the
  // changes add up from row to row; the last row selects entry 1 a second time and gets its bit
  // back, 28 + 1 = 29.
  const struct {
    int controller, entry;
    int32_t mask1, mask2;
  } rows[] = {
      {1, 1, 31, 30},  // the mini-map off for player 2 leaves word 41 alone
      {0, 3, 27, 30},
      {0, 4, 19, 30},
      {1, 2, 19, 28},
      {1, 1, 19, 29},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.controller * 10 + r.entry);
    g.viewer->menuController = r.controller;
    g.menuHudOption(r.entry);
    EXPECT_EQ(result.options.hudMask1, r.mask1);
    EXPECT_EQ(result.options.hudMask2, r.mask2);
  }
}

class MenuCarsTest : public InGameMenuTest {
 protected:
  // Keeps a copy of the simulation data to restore later, and clears the collision system and the
  // body serials so that cars start alike whatever ran before.
  void SetUp() override {
    InGameMenuTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
  }
  // Things go before what they refer to: the players' pointers before the links, the links before
  // the cars, the cars before their configurations. The base TearDown comes last because it
  // destroys the game, whose players are still needed at the top.
  void TearDown() override {
    if (DRAV* g = DRAV::current())
      for (Player* p : g->players) p->car = nullptr;
    links_.clear();
    cars_.clear();
    configs_.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    Car::setTrackInfo(-1, false, Math::Vector3());
    snapshot_->restore();
    InGameMenuTest::TearDown();
  }
  // n plain cars in the game's physics manager, in the standings.
  void cars(DRAV& g, int n) {
    g.physics = new Physics();
    Car::setTrackInfo(3, false, Math::Vector3());
    for (int i = 0; i < n; ++i) {
      configs_.push_back(std::make_unique<CarConfig>());
      configs_.back()->setName(("car" + std::to_string(i)).c_str());
      configs_.back()->autoDriver = true;
      cars_.push_back(std::unique_ptr<Car>(new Car(configs_.back().get())));
      cars_.back()->init(i, false);
      cars_.back()->resetLapState();
      g.physics->cars.push_back(cars_.back().get());
    }
    Car::initStandings(g.physics->cars);
    for (Car*& c : Car::carsByController) c = nullptr;
  }
  // Player i drives car k.
  void drives(DRAV& g, int i, int k) {
    links_.push_back(std::make_unique<RaceCarLink>(*cars_[static_cast<std::size_t>(k)]));
    g.players[static_cast<std::size_t>(i)]->car = links_.back().get();
  }
  std::vector<std::unique_ptr<Car>> cars_;

 private:
  std::vector<std::unique_ptr<RaceCarLink>> links_;
  std::unique_ptr<SimDataSnapshot> snapshot_;
  std::vector<std::unique_ptr<CarConfig>> configs_;
};

TEST_F(MenuCarsTest, OpeningTheMenuTitlesTheExitAndLocksTheHudInAReplay) {
  DRAV& g = game(0);
  cars(g, 1);
  drives(g, 0, 0);
  // Both passes use one menu, so the exit title and the HUD lock must follow the car's replayMode
  // at each opening, without the menu being rebuilt.
  for (int replay : {0, 1}) {
    SCOPED_TRACE(replay);
    cars_[0]->replayMode = replay;
    g.viewer->menuOpenedCallback();
    EXPECT_STREQ(g.inGameMenu.exitRace->getTitle(), replay ? "Exit Replay" : "Exit Race");
    EXPECT_EQ(g.inGameMenu.hudOptions->isEnabled(), replay == 0);
    EXPECT_EQ(notReplaying(), replay == 0);
  }
  g.physics->cars.clear();
  delete g.physics;
  g.physics = nullptr;
}

TEST_F(MenuCarsTest, FinishGivesThePlayerThePlaceAndItsHolderThePlayersOld) {
  DRAV& g = game(1);
  cars(g, 8);
  drives(g, 0, 5);
  EXPECT_STREQ(g.menuFinish(3), "Finish 3rd");
  // Places counted from 0. The player's car 5 was sixth and takes third; car 2 held third and gets
  // sixth. The others stay, so no place is held twice.
  const int places[] = {0, 1, 5, 3, 4, 2, 6, 7};
  for (std::size_t k = 0; k < cars_.size(); ++k) EXPECT_EQ(cars_[k]->finishPlace, places[k] + 1) << k;
  EXPECT_EQ(g.viewer->closeMenuRequest, 1);
  g.physics->cars.clear();
  delete g.physics;
  g.physics = nullptr;
}

// Places past the fixed ten take the script's rank strings, or the ordinal
// when the list is shorter; nothing reads past either table.
TEST_F(MenuCarsTest, FinishLabelsPastTheTenthComeFromTheRankStrings) {
  DRAV& g = game(1);
  rt::vector<rt::string>& ranks = RaceText::rankStrings();
  // The rank strings are global, so the list is copied here and put back at the end.
  const rt::vector<rt::string> saved = ranks;
  // The eleventh string differs from the ordinal 11th, so the label shows that it came from this
  // list. The list ends there, and 12 falls back on the ordinal; 13 and 21 check the suffix, 13th
  // but 21st.
  ranks = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th", "11e"};
  const struct {
    int arg;
    const char* label;
  } rows[] = {{-1, "Finish 1st"}, {-10, "Finish 10th"}, {-11, "Finish 11e"}, {-12, "Finish 12th"},
              {-21, "Finish 21st"}, {-13, "Finish 13th"}};
  for (const auto& r : rows) EXPECT_STREQ(g.menuFinish(r.arg), r.label);
  cars(g, 12);
  g.inGameMenu.addFinishEntries(&g, 12);
  std::vector<std::string> lines = linesOf(*g.inGameMenu.shortCircuitRace);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[10], "Finish 11e");
  EXPECT_EQ(lines[11], "Finish 12th");
  ranks = saved;
  g.physics->cars.clear();
  delete g.physics;
  g.physics = nullptr;
}

TEST_F(MenuCarsTest, VibrationFollowsTheCarOfTheMenuController) {
  DRAV& g = game(0, 0, 0, 2);
  cars(g, 2);
  // menuVibration() finds the car in this table, so the test needs no links between players and
  // cars.
  Car::carsByController[0] = cars_[0].get();
  // Two different values show which word reaches a car: both cars end up with the 3.
  result.options.word[GameOptions::FORCE_FEEDBACK_1] = 3;
  result.options.word[GameOptions::FORCE_FEEDBACK_2] = 5;
  // The words carry over from row to row. The second row has no car, so it reports Off and leaves
  // both words alone, and the third switches the first controller off again.
  const struct {
    int controller;
    const char* label;
    int32_t word5, word6;
  } rows[] = {
      {0, "Vibration On", 1, 0},
      {1, "Vibration Off", 1, 0},  // no car on the second controller
      {0, "Vibration Off", 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.controller);
    g.viewer->menuController = r.controller;
    EXPECT_STREQ(g.menuVibration(1), r.label);
    EXPECT_EQ(result.options.word[GameOptions::VIBRATION_1], r.word5);
    EXPECT_EQ(result.options.word[GameOptions::VIBRATION_2], r.word6);
  }
  // Word 7 for either controller.
  EXPECT_EQ(cars_[0]->forceFeedbackOption, 3);
  Car::carsByController[1] = cars_[1].get();
  g.viewer->menuController = 1;
  EXPECT_STREQ(g.menuVibration(1), "Vibration On");
  EXPECT_EQ(cars_[1]->forceFeedbackOption, 3);
  g.physics->cars.clear();
  delete g.physics;
  g.physics = nullptr;
}

}  // namespace
