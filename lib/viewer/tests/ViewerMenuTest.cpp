// The viewer's set-up and menus: the debug menu's labels and the switches they
// flip, the menu step of the frame loop driven by scripted pads (opening,
// closing with the music, the soft reset, the help line), the end screens,
// and Viewer::init over a world grid.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/input/HostInput.h"
#include "console/sound/SoundDriver.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/input/tests/PadFixture.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"
#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/ViewerMenu.h"
#include "lib/viewer/tests/ViewerFixture.h"

namespace {

// The menus' functions on the pad, as the game's controls script has them.
const char* const kControls =
    "mapControl(UI_PSXPADMAP, UI_MAIN_START, UI_MAP_OR, UI_BUTTONMAP, 11);\n"
    "mapControl(UI_PSXPADMAP, UI_MAIN_SELECT, UI_MAP_OR, UI_BUTTONMAP, 6);\n"
    "mapControl(UI_PSXPADMAP, UI_SOFT_RESET, UI_MAP_AND, UI_BUTTONMAP, 8, UI_BUTTONMAP, 11);\n"
    "mapControl(UI_PSXPADMAP, UI_GAME_MENU_DOWN, UI_MAP_OR, UI_BUTTONMAP, 14);\n"
    "mapControl(UI_PSXPADMAP, UI_GAME_MENU_SELECT, UI_MAP_OR, UI_BUTTONMAP, 6);\n"
    "mapControl(UI_PSXPADMAP, UI_GAME_MENU_RETURN, UI_MAP_OR, UI_BUTTONMAP, 4);\n"
    "mapControl(UI_PSXPADMAP, UI_DEBUG_PAUSE, UI_MAP_AND, UI_BUTTONMAP, 8, UI_BUTTONMAP, 9);\n";

// Tests with pad input use the helpers in a fixed order: setUp() builds the viewer, pads() makes
// the current vertical blank frame 0 of its script, and until() runs the menu step up to a frame
// of that script. settle() belongs between the last two when the menu has to open.
class ViewerMenuTest : public ViewerTest {
 protected:
  // Sound starts switched off, so setUp() builds a viewer without a music channel. A test about
  // the music has to set enableSound back to 1 before it calls setUp().
  void SetUp() override {
    ViewerTest::SetUp();
    PadFixture::resetDevices();
    Sound::resetForTests();
    Viewer::enableSound = 0;
  }
  // The viewer goes first, while the sound library it uses is still up. The rest puts back state
  // that outlives a test: the driver, the static switches, the texture list and the scripted
  // input.
  void TearDown() override {
    viewer.reset();
    Sound::resetForTests();
    // Nothing left to mix at the exit.
    sounddriver::SoundDriver::instance().reset();
    Viewer::enableSound = 1;
    restoreSwitches();
    // Cuts the list back to its length before the test, which drops what the test appended at the
    // end; a test may therefore append textures but not remove or reorder the earlier ones.
    Base<ImageTexture>::instances.setSize(texturesBefore_);
    hostinput::reset();
    ViewerTest::TearDown();
  }
  // The class-wide switches the entries flip, back to their start values.
  static void restoreSwitches() {
    // These are static members, so a value left flipped would carry into the next test, where
    // building a new viewer does not promise to reset it.
    Sceno::GridCell::hideMovables = 0;
    Sceno::GridCell::staticInstancesHidden = 0;
    CoplanarSimplePainter::hidden = 0;
    ReflectLitPainter::hidden = 0;
    ReflectLitPainter::reflectionPassHidden = 0;
    RawPainter::reflectionPassHidden = 0;
    ReflectPainter::reflectPainterHidden = 0;
    Sceno::DistanceSwitch::superLODDisabled = 0;
    // The value is part of the entries' labels: the stepping test looks up "decreaseK(-75)" and
    // would find nothing if an earlier test had left -76 here.
    Texture::globalLodK = -75;
    Texture::globalLodL = 0;
  }
  // A viewer of the script with the controls, set up with one or two
  // controllers, its menu built (debug entries as asked).
  Viewer& setUp(const std::string& script = "", int twoControllers = 0, int showDebugMenu = 1) {
    // The declaration and the controls come before the test's own script, so that script can set
    // keys on an object named viewer that already exists.
    Viewer& v = make(std::string("Viewer viewer;\n") + kControls + script);
    // Swallows the console text of the set-up. It ends when setUp() returns, so a test can open a
    // capture of its own afterwards and see only what follows.
    ee::ConsoleCapture quiet;
    v.init(nullptr, twoControllers, 0, 0);
    // The 1 gathers the debug entries under a single "Viewer Options" item, which is the path
    // entry() starts from.
    v.initMenu(1, showDebugMenu);
    // until() reads this flag: with 0 it also writes the pause menu's help line on each frame the
    // menu is shown.
    v.debugMenu = showDebugMenu;
    return v;
  }
  // The pads plugged at the script's start read busy for a few frames: the
  // menu may open from frame 20, as the game's set-up ends.
  void settle() {
    until(20);
    viewer->menuDisabled = 0;
  }
  // The pads' script, its stamps from now.
  void pads(const std::string& text) {
    // The clock keeps running through the cases of one test, so the stamps are relative. With 500
    // blanks already counted, a script line stamped 30 acts at blank 530.
    origin_ = gs::vblankCount();
    hostinput::useScript("input.txt", text, origin_);
  }
  // Frames of the loop's menu step up to the script's frame n (a sixtieth of
  // a second each).
  void until(uint64_t n) {
    // The blank count decides, not a number of turns, because the menu step can itself let blanks
    // pass while it holds a freeze. until(31) can therefore end at frame 50, and a call for a
    // frame already reached does nothing.
    while (gs::vblankCount() < origin_ + n) {
      gs::waitVblank();
      // No frame loop measures time here, so it is given by hand. The soft reset's hold time
      // builds on it: 30 turns make half a second.
      frameGlobals.frameTime = 1.0f / 60.0f;
      // The pads are read after the blank and before the menu step, so that handleMenuToggle()
      // acts on this frame's buttons.
      UI::updateAll();
      viewer->handleMenuToggle();
      if (viewer->menuShown && !viewer->debugMenu) viewer->writeMenuHelp();
    }
  }

  // The entry at the end of the path of sub-menu titles, by its first label.
  static MenuEntry* find(Menu* menu, std::vector<std::string> path) {
    // Each level of the recursion uses up one title, and the last element is compared with entry
    // labels instead. For {"Viewer Options", "Switches", "Hide Sky"} that is two steps down and
    // then a label match. The path must hold at least one element.
    for (int32_t i = 0; i < menu->getItemCount(); ++i) {
      MenuItem* item = menu->getItem(i);
      if (path.size() == 1) {
        auto* e = dynamic_cast<MenuEntry*>(item);
        // The comparison is with the label as it reads now, so an entry that has been pressed is
        // no longer found under its former label.
        if (e && path[0] == e->getLabel()) return e;
      } else if (auto* s = dynamic_cast<SubMenu*>(item); s && path[0] == s->getTitle()) {
        // The first sub-menu with the title decides the result, even when it is null; a second one
        // of the same title further down is not tried.
        return find(s, std::vector<std::string>(path.begin() + 1, path.end()));
      }
    }
    return nullptr;
  }
  // Works only on a menu built with the viewer options, as setUp() builds it. The result is null
  // when a title or the label does not match, so callers check it before pressing.
  MenuEntry* entry(std::vector<std::string> path) {
    path.insert(path.begin(), "Viewer Options");
    return find(viewer->menu->root, path);
  }

  // The vertical blank that counts as frame 0 of the current pad script, set by pads() and read by
  // until().
  uint64_t origin_ = 0;
  // Taken when the fixture is constructed, before SetUp() and the test body can append textures.
  int texturesBefore_ = Base<ImageTexture>::instances.size();
};

// Presses go straight to the entries, without pads. The rows share one viewer and build on each
// other: the particle entry goes from 0 to 1 with one press, and the next row's two presses bring
// it back to 0.
TEST_F(ViewerMenuTest, EachSelectionActsAndRelabelsItsEntry) {
  Viewer& v = setUp();
  struct Case {
    std::vector<std::string> path;
    int presses;
    const char* label;
    // A function rather than a value, because it has to be read after the presses. The reflection
    // pass row adds two switches, so its 2 shows that one entry set both.
    std::function<int()> value;
    int expected;
  } cases[] = {
      {{"Switches", "Hide Sky"}, 1, "Show Sky", [&] { return v.hideSky; }, 1},
      {{"Switches", "Show Sky"}, 1, "Hide Sky", [&] { return v.hideSky; }, 0},
      {{"Switches", "Hide Movables"}, 1, "Show Movables", [] { return Sceno::GridCell::hideMovables; }, 1},
      {{"Switches", "Hide Static Instances"}, 1, "Show Static Instances",
       [] { return Sceno::GridCell::staticInstancesHidden; }, 1},
      {{"Switches", "Hide Coplanars"}, 1, "Show Coplanars", [] { return CoplanarSimplePainter::hidden; }, 1},
      {{"Switches", "Draw All"}, 1, "Enable Culling", [&] { return v.drawAll; }, 1},
      {{"Switches", "Reflection Switches", "Hide ReflectLitPainter"}, 1, "Show ReflectLitPainter",
       [] { return ReflectLitPainter::hidden; }, 1},
      {{"Switches", "Reflection Switches", "Hide Reflection Pass (RLP & RawP)"}, 1,
       "Show Reflection Pass (RLP & RawP)",
       [] { return ReflectLitPainter::reflectionPassHidden + RawPainter::reflectionPassHidden; }, 2},
      {{"Switches", "Reflection Switches", "Hide ReflectPainter"}, 1, "Show ReflectPainter",
       [] { return ReflectPainter::reflectPainterHidden; }, 1},
      {{"Switches", "Reflection Switches", "Disable Dynamic Reflection Draw"}, 1, "Enable Dynamic Reflection Draw",
       [&] { return v.dynamicReflectionDraw; }, 0},
      {{"Layers", "Hide Layer 0 Solids"}, 1, "Show Layer 0 Solids", [&] { return v.layerSwitches[0]; }, 0},
      {{"Layers", "Hide Layer 4 Transparents"}, 1, "Show Layer 4 Transparents", [&] { return v.layerSwitches[9]; }, 0},
      {{"Draw Mode", "Drivable Geometry"}, 1, "Drivable Geometry", [&] { return v.drawMode; }, 51},
      {{"Disable Super LOD"}, 1, "enable Super LOD", [] { return Sceno::DistanceSwitch::superLODDisabled; }, 1},
      {{"More", "Show Particle Statistics"}, 1, "Show All Particle Statistics", [&] { return v.drawParticleStats; }, 1},
      {{"More", "Show All Particle Statistics"}, 2, "Show Particle Statistics", [&] { return v.drawParticleStats; },
       0},
      {{"More", "Time VU1"}, 1, "Time VU1", [&] { return v.timeVU1Request; }, 1},
  };
  // Entries are found by their labels as the rows before left them.
  for (const Case& c : cases) {
    std::string where;
    for (const std::string& p : c.path) where += "/" + p;
    SCOPED_TRACE(where);
    MenuEntry* e = entry(c.path);
    // A missing entry ends the whole test, since the later rows depend on the labels this one
    // would have left.
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < c.presses; ++i) e->select();
    EXPECT_STREQ(e->getLabel(), c.label);
    EXPECT_EQ(c.value(), c.expected);
  }
}

TEST_F(ViewerMenuTest, SteppingPairsShareTheirLabelsAndWrapAtSixteenBits) {
  setUp();
  // Both entries are looked up before the press, as their labels change with it. Only the
  // decreasing one is pressed below, yet both have to show the new value.
  MenuEntry* down = entry({"LOD Calibration", "decreaseK(-75)"});
  MenuEntry* up = entry({"LOD Calibration", "increaseK(-75)"});
  ASSERT_TRUE(down && up);
  down->select();
  EXPECT_STREQ(down->getLabel(), "decreaseK(-76)");
  EXPECT_STREQ(up->getLabel(), "increaseK(-76)");
  EXPECT_EQ(Texture::globalLodK, -76);

  // K is signed and L unsigned, both 16 bits wide. One below -32768 is 32767 and one below 0 is
  // 65535; upwards, 32767 becomes -32768 and 65535 becomes 0.
  struct Case {
    const char* what;
    int16_t k;
    uint16_t l;
    int press;  // 1 decreases, 2 increases
    const char* kLabel;
    const char* lLabel;
  } cases[] = {
      {"down from the lowest", -32768, 0, 1, "decreaseK(32767)", "decreaseL(65535)"},
      {"up from the highest", 32767, 65535, 2, "increaseK(-32768)", "increaseL(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture::globalLodK = c.k;
    Texture::globalLodL = c.l;
    // The label function also makes the step: it changes the value by the press and returns the
    // text for the new one. Calling it twice would step twice.
    EXPECT_STREQ(viewer->lodKLabel(c.press), c.kLabel);
    EXPECT_STREQ(viewer->lodLLabel(c.press), c.lLabel);
  }
}

TEST_F(ViewerMenuTest, TheTopViewKeepsTheFirstFogRangeItSaved) {
  Viewer& v = setUp("viewer.fogNear = 400; viewer.fogFar = 800;\n");
  // Argument 1 switches between the top and the normal view, 2 centres the current one. The top
  // view replaces the fog range with 10000 for both ends, and leaving it has to bring 400 and 800
  // back.
  struct Step {
    const char* what;
    int arg;  // the view entry selected
    float nearAfter, farAfter;
    int topView;
  } steps[] = {
      {"centring in the normal view saves nothing", 2, 400, 800, 0},
      {"the top view", 1, 10000, 10000, 1},
      {"the normal view again", 1, 400, 800, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Cleared before each step, so the 1 found afterwards was set by this call and not left from
    // the last.
    v.clearFrameBuffer = 0;
    v.viewLabel(s.arg);
    EXPECT_EQ(v.clearFrameBuffer, 1);
    EXPECT_EQ(v.topView, s.topView);
    EXPECT_EQ(v.fogNear, s.nearAfter);
    EXPECT_EQ(v.fogFar, s.farAfter);
  }
  // A range changed meanwhile is not saved again.
  v.fogNear = 1;
  v.fogFar = 2;
  // Goes into the top view with the range 1 to 2 and out again. What returns is 400 to 800, the
  // range saved on the first visit.
  v.viewLabel(1);
  v.viewLabel(1);
  EXPECT_EQ(v.fogNear, 400);
  EXPECT_EQ(v.fogFar, 800);
}

TEST_F(ViewerMenuTest, TheDebugEntriesHangUnderViewerOptionsOnlyWithTheDebugMenu) {
  // The debug entries are either gathered under one root item or, without the viewer options, hung
  // on the root directly as 12 items. Without the debug menu the root stays empty in both cases.
  struct Case {
    int viewerOptions, showDebugMenu;
    int rootItems;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 12}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewerOptions) + "," + std::to_string(c.showDebugMenu));
    Viewer& v = make("Viewer viewer;\n");
    v.initMenu(c.viewerOptions, c.showDebugMenu);
    EXPECT_EQ(v.menu->root->getItemCount(), c.rootItems);
    // Building the menu must not act like a press: the switches and the LOD value still have their
    // start values.
    EXPECT_EQ(v.hideSky, 0);
    EXPECT_EQ(Texture::globalLodK, -75);
  }
}

// A pad on port 0 from frame 0 (and on port 1 when asked), settled by frame 20.
const char* const kPlugged = "0 0 axis lx 0\n";
// A line gives the frame, the port and the change. The axis change makes the pad present on its
// port without pressing a button that could open the menu.
const char* const kBothPlugged = "0 0 axis lx 0\n0 1 axis lx 0\n";

TEST_F(ViewerMenuTest, StartOpensTheMenuAndClosesItAgainWithTheMusic) {
  // An empty file will do, as the test needs a track name that is found on the disc, not something
  // to hear.
  tree.write("disc/MUSIC/LOOP.WAV", "");
  // Has to come before setUp(), which is where the music channel is made.
  Viewer::enableSound = 1;
  Viewer& v = setUp("viewer.BGMFilenames = {\"cdrom0:\\\\MUSIC\\\\LOOP.WAV;1\"}; viewer.BGMPlaylist = {0};\n");
  ASSERT_NE(v.bgmChannel, nullptr);
  int opened = 0, closed = 0;
  // The callbacks are lambdas without captures, so they reach the test's local counters through
  // this static array.
  static int* counts[2];
  counts[0] = &opened;
  counts[1] = &closed;
  v.menuOpenedCallback = [] { ++*counts[0]; };
  v.menuClosedCallback = [] { ++*counts[1]; };
  // Starts the playlist, so that opening the menu has music to pause and closing it has music to
  // resume.
  v.nextBGMTrack();
  // START is released between the two presses because the menu reacts to the button going down;
  // one long hold would not be a second press.
  pads(std::string(kPlugged) + "30 0 press start\n32 0 release start\n50 0 press start\n52 0 release start\n");
  settle();
  // The last frame before the press: this shows that the menu was still closed and that settling
  // did not open it.
  until(29);
  EXPECT_EQ(v.menuShown, 0);
  // Frame 40 lies between the two presses, so the menu is looked at while open; frame 60 below
  // lies after the second.
  until(40);
  EXPECT_EQ(v.menuShown, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(v.bgmChannel->isPaused());
  EXPECT_EQ(Sound::currentContext(), v.menuSoundContext);
  until(60);
  EXPECT_EQ(v.menuShown, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(v.bgmChannel->isPaused());
  EXPECT_NE(Sound::currentContext(), v.menuSoundContext);
}

TEST_F(ViewerMenuTest, TheControllersOpenTheMenuInTheirOrder) {
  // Controller 1 wins when both ask for the menu, and the help line names the pad that is missing.
  // In demo mode an unplugged pad opens nothing, so there the menu stays closed and the help text
  // empty.
  struct Case {
    const char* what;
    const char* script;
    int twoControllers, demoMode;
    int shown, controller;
    const char* help;  // the pause menu's help line
  } cases[] = {
      {"START on both: controller 1", "30 0 press start\n30 1 press start\n", 1, 0, 1, 0, "top help"},
      {"START on controller 2", "30 1 press start\n", 1, 0, 1, 1, "top help"},
      {"controller 1 unplugged", "30 0 unplug\n", 1, 0, 1, 0, "where is 1"},
      {"controller 2 unplugged", "30 1 unplug\n", 1, 0, 1, 1, "where is 2"},
      {"both unplugged", "30 0 unplug\n30 1 unplug\n", 1, 0, 1, 0, "where are both"},
      {"controller 2 unplugged in demo mode", "30 1 unplug\n", 1, 1, 0, 0, ""},
      {"one controller unplugged in demo mode", "30 0 unplug\n", 0, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An unplugged pad or a held button of the previous case would otherwise still be in effect in
    // this one.
    PadFixture::resetDevices();
    Viewer& v = setUp(std::string("viewer.menuTopHelpString = \"top help\"; viewer.menuHelpString = \"help\";\n"
                                  "viewer.controller1String = \"where is 1\"; viewer.controller2String = "
                                  "\"where is 2\";\nviewer.controller12String = \"where are both\";\n"
                                  "viewer.demoMode = ") +
                          std::to_string(c.demoMode) + ";\n",
                      c.twoControllers, 0);
    // Both pads are plugged even in the case with one controller, so a case differs only by its
    // script and its viewer settings.
    pads(std::string(kBothPlugged) + c.script);
    settle();
    until(29);
    // If the menu were already open here, finding it open at frame 40 would say nothing about the
    // scripted change.
    ASSERT_EQ(v.menuShown, 0);
    until(40);
    EXPECT_EQ(v.menuShown, c.shown);
    if (c.shown) {
      EXPECT_EQ(v.menuController, c.controller);
      EXPECT_NE(v.helpText->str().find(c.help), std::string::npos) << v.helpText->str();
    } else {
      EXPECT_EQ(v.helpText->str(), "");
    }
  }
}

// A help line wider than the screen is broken at spaces into lines that fit
// inside the box's margins; one that fits is left as it is.
TEST_F(ViewerMenuTest, TheHelpLineIsWrappedToTheScreen) {
  // Letters of advance 10 text units.
  Font font;
  font.letters.reserve(Font::kLetters);
  font.letters.setSize(Font::kLetters);
  // The same record for each letter, so a text's width depends on its number of letters alone. The
  // long word below measures 60 x 10 = 600 text units before the scale.
  for (LetterRecord& r : font.letters) r = {8, 14, 1, 2, 10, 0, 0, 0};
  {
    ee::ConsoleCapture quiet;
    font.init();
  }
  const std::string wide = std::string(60, 'W');
  const struct {
    const char* what;
    std::string help;
    bool wraps;
  } cases[] = {
      {"fits", "UP/DOWN choose   CROSS select", false},
      {"many words", "UP/DOWN choose   CROSS select   TRIANGLE back   START resume   SELECT map   L1 R1 look", true},
      {"a word wider than the screen", "back " + wide + " resume", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PadFixture::resetDevices();
    // Built without the debug menu, since the help line belongs to the pause menu.
    Viewer& v = setUp("viewer.menuTopHelpString = \"" + c.help + "\"; viewer.menuHelpScale = 1.5;\n", 0, 0);
    pads(std::string(kBothPlugged) + "30 0 press start\n");
    settle();
    until(40);
    ASSERT_EQ(v.menuShown, 1);
    // The frames up to here wrote the line without this font. It is set now, the text emptied and
    // the line written once more, so that only the wrapping with known letter widths is examined.
    v.helpText->setFont(&font);
    v.helpText->clear();
    v.writeMenuHelp();
    auto width = [&](const std::string& s) {
      return v.helpText->measureWidth(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
    };
    // The width left for text: the window less a margin on each side.
    const int room = Lumo::Window::instance().getWidth() - 2 * v.helpText->marginX;
    // Checks the case itself: a text meant to wrap has to be too wide in this font and scale, or
    // the test would pass without any wrapping.
    EXPECT_EQ(width(c.help) > room, c.wraps) << width(c.help) << " of " << room;
    const std::string shown(v.helpText->str().c_str());
    if (!c.wraps) {
      EXPECT_EQ(shown, c.help);
      continue;
    }
    // Every word, in order, each line within the room unless it is one word.
    std::string words, line;
    std::istringstream lines(shown);
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      // A line without a space is a single word. Breaks are made at spaces only, so such a line
      // may be wider than the room.
      if (line.find(' ') != std::string::npos) {
        EXPECT_LE(width(line), room) << line;
      }
      words += (words.empty() ? "" : " ") + line;
    }
    EXPECT_GE(count, 2) << shown;
    // Reduces runs of spaces to one. The help strings have three spaces between their groups and a
    // break can fall among them, so only the words and their order are compared.
    auto squeezed = [](std::string s) {
      std::istringstream in(s);
      std::string w, out;
      while (in >> w) out += (out.empty() ? "" : " ") + w;
      return out;
    };
    EXPECT_EQ(squeezed(words), squeezed(c.help));
    if (c.help.find(wide) != std::string::npos) {
      // The long word sits between "back" and "resume", so standing alone means a line break
      // directly before and after it.
      EXPECT_NE(shown.find("\n" + wide + "\n"), std::string::npos) << shown;
    }
  }
}

TEST_F(ViewerMenuTest, TheSoftResetFiresEachTimeItsHoldTimeIsReached) {
  // The time is text because it goes into the script. At a sixtieth of a second a frame, 29 frames
  // are 0.483 s and stay below 0.5 s, while 61 frames pass that limit twice.
  struct Case {
    const char* softResetTime;
    int heldFrames;
    int fired;
  } cases[] = {
      {"0", 10, 10},     // every frame while held
      {"0.5", 29, 0},    // not yet
      {"0.5", 61, 2},    // after 30 frames, then 30 more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.softResetTime) + " s, held " + std::to_string(c.heldFrames));
    PadFixture::resetDevices();
    Viewer& v = setUp(std::string("viewer.softResetTime = ") + c.softResetTime + ";\n");
    int fired = 0;
    std::function<int()> count = [&fired] { return ++fired; };
    v.softResetHook = hook(count);
    // Only START is released. The reset needs both buttons together, so this ends the hold
    // although SELECT stays down.
    pads(std::string(kPlugged) + "30 0 press select\n30 0 press start\n" + std::to_string(30 + c.heldFrames) +
         " 0 release start\n");
    until(29);
    // Runs ten frames past the release, so a reset that went on firing would be counted too.
    until(30 + c.heldFrames + 10);
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(v.softResetHold[0], 0.0f);
  }
}

// The freeze holds the frame, a vertical blank a turn, while SELECT and L3
// are held; a hold the script never releases ends when its changes do.
TEST_F(ViewerMenuTest, TheFreezeWaitsForTheReleaseOrTheScriptsEnd) {
  struct Case {
    const char* what;
    const char* script;
    // until(31) below asks for one frame more than the press, but the freeze lets blanks pass
    // inside that frame. Letting go of L3 at 50 is enough to resume, although SELECT is held to
    // 60.
    uint64_t resumesAt;  // the script's frame after the freezing frame
    bool reported;
  } cases[] = {
      {"released", "30 0 press select\n30 0 press l3\n50 0 release l3\n60 0 release select\n", 50, false},
      {"held to the script's end", "30 0 press select\n30 0 press l3\n45 0 axis lx 0\n", 45, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PadFixture::resetDevices();
    setUp();
    pads(std::string(kPlugged) + c.script);
    until(29);
    // Opened just before the freezing frame, so the log holds the freeze's message and nothing
    // from the set-up.
    ee::ConsoleCapture log;
    until(31);
    EXPECT_EQ(gs::vblankCount() - origin_, c.resumesAt);
    EXPECT_EQ(log.out().find("the freeze is still held") != std::string::npos, c.reported) << log.out();
  }
}

TEST_F(ViewerMenuTest, EndScreensStayTenSecondsUnlessSelectGoesDown) {
  // Two screens of 10 s take 20 s. In the second case cross goes down at frame 100, 80 frames or
  // about 1.3 s after the start at frame 20; the second screen then runs its full 10 s, which
  // makes about 11.3 s.
  struct Case {
    const char* what;
    const char* script;
    double atLeastMs, atMostMs;
  } cases[] = {
      {"no button", "", 2 * 10000.0, 2 * 10000.0 + 100.0},
      {"SELECT on the first", "100 0 press cross\n110 0 release cross\n", 10000.0, 10000.0 + 2000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PadFixture::resetDevices();
    // Made at run time, as the GS keeps naming them after a test.
    for (const char* name : {"endA", "endB"}) {
      auto* t = new ImageTexture();
      t->format = ImageTexture::RGBA_8888;
      // A size and a format without pixels: the viewer only has to find the texture by name and
      // make a sprite of it.
      t->setImage(0, 64, 64, nullptr, 0);
      t->setName(name);
      Base<ImageTexture>::instances.append(t);
    }
    Viewer& v = setUp("viewer.endScreens = {\"endA\", \"endB\", \"missing\"};\n");
    openWindow();
    // Three names were given, but "missing" matches no texture and gets no sprite.
    ASSERT_EQ(v.endScreenSprites.size(), 2);
    pads(std::string(kPlugged) + c.script);
    until(20);
    const uint64_t start = TimeBase::now();
    v.showEndScreens();
    const double ms = static_cast<double>(TimeBase::now() - start) * Viewer::kMsPerCycle;
    EXPECT_GE(ms, c.atLeastMs);
    EXPECT_LE(ms, c.atMostMs);
    // Without this the next case would append a second pair of textures with the same names.
    Base<ImageTexture>::instances.setSize(texturesBefore_);
  }
}

// Adds a world to the fixture, which owns it and its cells. noWorld() can be called at any time,
// also twice in a row, as each step leaves its container empty.
class ViewerInitTest : public ViewerMenuTest {
 protected:
  void TearDown() override {
    // The viewer is destroyed before the world it was set up over; the base class's own reset then
    // finds nothing to do.
    viewer.reset();
    noWorld();
    ViewerMenuTest::TearDown();
  }
  void noWorld() {
    for (Sceno::GridCell* c : cells_) delete c;
    cells_.clear();
    // The list is cut before the world is destroyed, so it does not keep a pointer to a dead
    // object.
    Base<Sceno::World>::instances.setSize(worldsBefore_);
    world_.reset();
  }
  // A world of 10 m cells, those given occupied.
  void world(const std::vector<std::pair<int, int>>& cells) {
    world_ = std::make_unique<Sceno::World>();
    Base<Sceno::World>::instances.append(world_.get());
    // A grid of 40 columns and 10 rows from the origin, 400 m by 100 m. Column 3 thus covers x
    // from 30 to 40, and row 2 covers z from 20 to 30.
    world_->setGrid(40, 10, 10.0f, 0.0f, 0.0f);
    for (auto [col, row] : cells) {
      cells_.push_back(new Sceno::GridCell());
      world_->setGridCell(col, row, cells_.back());
    }
  }
  std::unique_ptr<Sceno::World> world_;
  std::vector<Sceno::GridCell*> cells_;
  int worldsBefore_ = Base<Sceno::World>::instances.size();
};

TEST_F(ViewerInitTest, TheOrbitCameraLooksAtTheOccupiedCells) {
  struct Case {
    const char* what;
    bool world;
    std::vector<std::pair<int, int>> cells;
    const char* script;
    // The middle of the occupied cells: columns 0 to 30 cover 0 to 310 m, hence x = 155, and rows
    // 0 to 4 cover 0 to 50 m, hence z = 25. The distances 300 and 390 match 30 and 39 columns of
    // 10 m, while a single cell gives 50.
    Math::Vector3 target;
    float distance;
  } cases[] = {
      {"columns 0 to 30", true, {{0, 0}, {30, 4}}, "", {155, 0, 25}, 300},
      {"one cell", true, {{3, 2}}, "", {35, 0, 25}, 50},
      {"a span beyond 500 m", true, {{0, 0}, {39, 0}, {0, 9}}, "", {200, 0, 50}, 390},
      {"a distance of its own", true, {{0, 0}, {30, 4}}, "viewer.cameraInitDist = 25;", {155, 0, 25}, 25},
      {"a place of its own", true, {{0, 0}}, "viewer.cameraInitAt = {5, 1, 5};", {5, 1, 5}, 10},
      {"an empty world", true, {}, "", {0, 0, 0}, 10},
      {"no world", false, {}, "", {-1000, -1000, -1000}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's world first, so that the last case really runs without one.
    noWorld();
    if (c.world) world(c.cells);
    Viewer& v = setUp(c.script);
    const Math::Vector3& t = v.orbitCamera.getTarget();
    EXPECT_EQ(t.x, c.target.x);
    EXPECT_EQ(t.y, c.target.y);
    EXPECT_EQ(t.z, c.target.z);
    EXPECT_EQ(v.orbitCamera.getDistance(), c.distance);
  }
}

TEST_F(ViewerInitTest, SplitScreenClipsNearerAndTheKeysAreClampedWithAWarning) {
  world({{0, 0}});
  struct Case {
    int twoControllers;
    float far;
  } cases[] = {{1, 1200}, {0, 2000}};
  // Both cases use the same world, so the second init has to replace the 1200 that the first one
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twoControllers);
    PadFixture::resetDevices();
    Viewer& v = make(std::string("Viewer viewer;\nviewer.farClippingDistance = 2000;\n"
                                 "viewer.splitScreenFarClippingDistance = 1200;\nviewer.maxDrawPolys = 777;\n"));
    ee::ConsoleCapture quiet;
    v.init(nullptr, c.twoControllers, 0, 0);
    EXPECT_EQ(world_->viewDistance, c.far);
    EXPECT_EQ(v.orbitCamera.getFarClipping(), c.far);
    EXPECT_EQ(world_->maxDrawPolys, 777);
    EXPECT_EQ(v.controller2 != nullptr, c.twoControllers != 0);
  }

  // This part needs only the texture's name, as the priority is given by pattern: "sky*" matches
  // it and "nothing*" matches no texture.
  auto* t = new ImageTexture();
  t->setName("sky1");
  Base<ImageTexture>::instances.append(t);
  Viewer& v = make(std::string("Viewer viewer;\nviewer.highPriorityTextures = {\"sky*\", \"nothing*\"};\n"
                               "viewer.highPriorityTexturesLength = 3;\nviewer.endScreens = {\"nothing\"};\n"));
  ee::ConsoleCapture log;
  v.init(nullptr, 0, 0, 0);
  EXPECT_EQ(t->memoryPriority, 7);
  EXPECT_NE(log.out().find("Texture(PRIORITY_VERY_HIGH) 'sky1'"), std::string::npos) << log.out();
  // Both console streams are joined, so the checks hold whichever of them a warning is written to.
  const std::string warnings = log.out() + log.err();
  EXPECT_NE(warnings.find("highPriorityTexturesLength 3 is more than the 2 names"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("highPriorityTextures: no image texture matches 'nothing*'"), std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("endScreens: no image texture 'nothing'"), std::string::npos) << warnings;
}

}  // namespace
