// The heads-up display: its keys from a script, the layout in both display
// standards and split screen, the per-frame texts (captured from the text
// objects) over a fake race state, the opponent markers and the blink.
#include "game/Hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/CarConfig.h"
#include "game/RaceText.h"
#include "lib/Lumo/Im.h"
#include "lib/platform/Packet.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/Lumo/tests/RenderStateFixture.h"

namespace {

// A script class holding the HUD keys, as the player's does.
class KeyHolder : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();
  HudKeys keys;
};

ClassDescription holderDescription;
// Has the class described at startup, so a script can declare a HudKeyHolder before any C++ object
// of it exists.
const bool holderDescribed = describeAtStartup<&KeyHolder::describe>();

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The class is described once and then taken from the cache; without the early return a second
// call would begin it again. The offset tells addKeys where the keys sit inside this holder. A
// class with virtual methods is not standard layout, which is why the offsetof warning is silenced
// around this function.
Class* KeyHolder::describe() {
  (void)holderDescribed;
  if (Class* cls = holderDescription.cached()) return cls;
  Class* cls = holderDescription.begin("HudKeyHolder");
  HudKeys::addKeys(cls, offsetof(KeyHolder, keys));
  return cls;
}
#pragma GCC diagnostic pop

std::string textOf(Text2D& t) { return std::string(t.collectText().c_str()); }

// One car shared by the tests of this file. The fields below are set anew at each call, but the
// sprite names are not, so a test that sets them must empty them again.
CarConfig& tachCar() {
  static CarConfig car;
  car.tachPosX = 20;
  car.tachPosY = 300;
  car.tachScale = 0.5f;
  car.needlePosX = 65;
  car.needlePosY = 63;
  car.unitsPosX = 40;
  car.unitsPosY = 100;
  car.gearPosX = 64;
  car.gearPosY = 90;
  car.speedPosX = 64;
  car.speedPosY = 110;
  car.gearTextScale = 2.0f;
  car.speedTextScale = 1.5f;
  car.maxRPMs = 8000.0f;
  car.minNeedle = -120.0f;
  car.maxNeedle = 120.0f;
  return car;
}

class HudTest : public ConfigFileTest {
 protected:
  // The instance list holds bare pointers to images owned by images_, so it is emptied before the
  // fixture and its images are destroyed.
  void TearDown() override {
    Base<ImageTexture>::instances.clear();
    ConfigFileTest::TearDown();
  }
  void image(const char* name) {
    images_.push_back(std::make_unique<ImageTexture>());
    images_.back()->setName(name);
    Base<ImageTexture>::instances.append(images_.back().get());
  }
  std::vector<std::unique_ptr<ImageTexture>> images_;
};

TEST_F(HudTest, KeysComeFromTheScriptAndKeepTheirDefaultsOtherwise) {
  std::vector<std::string> reports = runScript(R"(
HudKeyHolder p;
p.lapString = "LAP %d/%d";
p.useMetric = true;
p.generalColor = {255, 200, 0, 255};
p.hudMarkerGap = 0.1;
p.lapTextY = 12;
)");
  ASSERT_TRUE(reports.empty()) << reports[0];
  KeyHolder h;
  // Takes the keys of the script object p; those the script left out keep the values HudKeys
  // starts with.
  h.configure("p");
  EXPECT_EQ(h.keys.lapString, "LAP %d/%d");
  EXPECT_TRUE(h.keys.useMetric);
  EXPECT_EQ(h.keys.lapTextY, 12);
  EXPECT_FLOAT_EQ(h.keys.hudMarkerGap, 0.1f);
  // Script colours run from 0 to 255 and are divided by 255, so 200 becomes about 0.784.
  const Math::Vector4 c = hudTextColor(h.keys.generalColor);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
  // Left out: the documented place-text default and the other defaults.
  EXPECT_EQ(h.keys.rankTextX, HudKeys::kDefaultRankTextX);
  EXPECT_EQ(h.keys.rankTextY, HudKeys::kDefaultRankTextY);
  EXPECT_EQ(h.keys.mainFontSize, 17);
  EXPECT_EQ(h.keys.hudMarkerTextureName, "HUD_marker.png");
}

TEST(HudTexts, SpeedDigitsInBothUnitsAndGearLetters) {
  struct Case {
    float speed;
    bool metric;
    const char* shown;
  };
  // Speeds are in metres per second: 12.5 * 3.6 = 45 km/h, padded to three digits. The sign is
  // dropped, a huge speed stops at 999 so that the field keeps its width, and 0.4, about 0.9 mph,
  // still reads 000.
  for (const Case& c : std::vector<Case>{{0.0f, true, "000"},
                                         {12.5f, true, "045"},
                                         {12.5f, false, "028"},
                                         {-12.5f, true, "045"},
                                         {100.0f, true, "360"},
                                         {0.4f, false, "000"},
                                         {1.0e12f, true, "999"}}) {
    std::ostringstream out;
    writeHudSpeed(out, c.speed, c.metric);
    EXPECT_EQ(out.str(), c.shown) << c.speed << (c.metric ? " km/h" : " mph");
  }
  struct Gear {
    int gear;
    char shown;
  };
  // The gear is one character, so forward gears above 9 and numbers below -1 have no symbol and
  // become a question mark.
  for (const Gear& g : std::vector<Gear>{{-1, 'R'}, {0, 'N'}, {1, '1'}, {9, '9'}, {10, '?'}, {13, '?'}, {14, '?'},
                                         {-2, '?'}, {1000, '?'}}) {
    EXPECT_EQ(hudGearChar(g.gear), g.shown) << g.gear;
  }
}

TEST(HudTexts, TheLapFormatTakesOnlyItsTwoIntegers) {
  struct Case {
    const char* format;
    const char* shown;
  };
  // The format is script text. The first %d or %i takes the lap, the second the number of laps,
  // and %% gives one percent sign. Other conversions, a third integer and a trailing percent sign
  // come out as written, so a wrong string cannot ask for arguments that do not exist.
  for (const Case& c : std::vector<Case>{{"LAP %d/%d", "LAP 2/3"},
                                         {"%i of %i", "2 of 3"},
                                         {"100%% %d", "100% 2"},
                                         {"%s%n%d%x", "%s%n2%x"},
                                         {"%d %d %d", "2 3 %d"},
                                         {"trailing %", "trailing %"},
                                         {"", ""}}) {
    std::ostringstream out;
    writeLapCount(out, c.format, 2, 3);
    EXPECT_EQ(out.str(), c.shown) << c.format;
  }
}

TEST(HudLayoutTest, MarginsInBothStandardsAndSplitScreen) {
  HudKeys keys;
  keys.rankTextY = 40;
  struct Case {
    const char* name;
    HudView view;
    int margin, viewHeight;
  };
  // View y counts from the bottom: the view at y 0 is the lower one.
  for (const Case& c : std::vector<Case>{
           {"NTSC full", {448, 448, 0, 640, false}, 0, 448},
           {"NTSC lower", {448, 224, 0, 640, false}, 224, 224},
           {"NTSC upper", {448, 224, 224, 640, false}, 0, 224},
           {"PAL full", {512, 512, 0, 640, true}, 0, 447},
           {"PAL lower", {512, 256, 0, 640, true}, 224, 223},
           {"PAL upper", {512, 256, 256, 640, true}, 1, 223},
       }) {
    const HudLayout l = computeHudLayout(keys, tachCar(), c.view);
    EXPECT_EQ(l.margin, c.margin) << c.name;
    EXPECT_EQ(l.viewHeight, c.viewHeight) << c.name;
    const int m = c.margin;
    EXPECT_EQ(l.tachX, 20) << c.name;
    EXPECT_EQ(l.tachY, m + 300) << c.name;
    EXPECT_EQ(l.needleX, int(20 + 0.5f * 65)) << c.name;  // 52
    // Offsets on the dial are scaled by tachScale and the sum is cut to a whole number: with
    // margin 0, 300 + 0.5 * 63 = 331.5 gives 331.
    EXPECT_EQ(l.needleY, int(float(m + 300) + 0.5f * 63)) << c.name;
    EXPECT_EQ(l.unitsY, m + 350) << c.name;
    EXPECT_FLOAT_EQ(l.gearX, 52.0f) << c.name;
    EXPECT_FLOAT_EQ(l.gearY, float(m + 345)) << c.name;
    EXPECT_FLOAT_EQ(l.gearScale, 1.0f) << c.name;
    EXPECT_FLOAT_EQ(l.speedScale, 0.75f) << c.name;
    EXPECT_FLOAT_EQ(l.lapY, float(m + 10)) << c.name;
    EXPECT_FLOAT_EQ(l.rankY, float(m + 40)) << c.name;
    EXPECT_FLOAT_EQ(l.splitY, float(m + 50)) << c.name;
    // The view height is divided as an integer here and for the preview: in the lower PAL view 223
    // / 4 = 55 and 223 / 3 - 10 = 64, both added to the margin of 224.
    EXPECT_FLOAT_EQ(l.wrongWayY, float(m + c.viewHeight / 4)) << c.name;
    EXPECT_FLOAT_EQ(l.previewY, float(m + c.viewHeight / 3 - 10)) << c.name;
    EXPECT_FLOAT_EQ(l.messageY, float(m + 10)) << c.name;
  }
}

TEST_F(HudTest, TheTachometerSpritesFollowTheLayoutAndTheMask) {
  image("HUD_tach");
  image("HUD_needle");
  image("HUD_redline");
  image("HUD_kmh");
  image("HUD_marker.png");
  CarConfig& car = tachCar();
  car.tachSpriteName = "HUD_tach";
  car.needleSpriteName = "HUD_needle";
  car.redlineSpriteName = "HUD_redline";
  car.needleHotX = 4;
  car.needleHotY = 50;
  HudKeys keys;
  keys.unitsSpriteName = "HUD_kmh";
  Hud hud(keys, car, 6000.0f);
  // The Hud looked its images up while it was built, so the names can go. They must, because the
  // car is shared and other tests expect no sprites.
  car.tachSpriteName = car.needleSpriteName = car.redlineSpriteName = "";
  ASSERT_TRUE(hud.tachometer && hud.needle && hud.redline && hud.units);
  EXPECT_NE(hud.markerTexture(), nullptr);
  const HudView pal{512, 256, 0, 640, true};
  hud.layoutHud(pal);
  int x = 0, y = 0;
  hud.needle->getPosition(x, y);
  EXPECT_EQ(x, 52);
  EXPECT_EQ(y, int(524.0f + 31.5f));
  EXPECT_EQ(hud.needle->hotX, 4);
  EXPECT_EQ(hud.redline->getDepth(), Hud::kRedlineDepth);
  // 6000 of 8000 rpm on a 240-degree dial.
  EXPECT_FLOAT_EQ(hud.redline->getRotation(), 60.0f * Hud::kDegreesToRadians);
  HudFrame frame;
  frame.rpm = 2000.0f;
  hud.update(frame, 0);
  // The dial runs from -120 to 120 degrees, so 2000 of 8000 rpm gives -120 + 0.25 * 240 = -60, and
  // the redline at 6000 gives -120 + 0.75 * 240 = 60.
  EXPECT_FLOAT_EQ(hud.needle->getRotation(), -60.0f * Hud::kDegreesToRadians);

  struct Case {
    int mask;
    bool hidden;
    int spritesHidden;
  };
  // The four sprites hide together, when the tachometer bit is off or the whole display is hidden;
  // the other bits have no say. Each row sets both values, so no row depends on the one before.
  for (const Case& c : std::vector<Case>{{HUD_ALL, false, 0},
                                         {HUD_ALL & ~HUD_TACHOMETER, false, 1},
                                         {HUD_TACHOMETER, false, 0},
                                         {HUD_ALL, true, 1},
                                         {0, false, 1}}) {
    hud.setHudMask(c.mask, pal);
    hud.setHudHidden(c.hidden, pal);
    for (Sprite* s : {hud.tachometer, hud.needle, hud.redline, hud.units}) {
      EXPECT_EQ(s->isHidden(), c.spritesHidden) << c.mask << " " << c.hidden;
    }
  }
}

TEST_F(HudTest, AMissingImageOrMarkerTextureLeavesThoseOut) {
  CarConfig& car = tachCar();
  car.tachSpriteName = "NO_SUCH_*";
  HudKeys keys;
  // The tachometer's name matches no registered image and the redline has no name. Both stay null,
  // and layoutHud() and update() have to step over them.
  Hud hud(keys, car, 6000.0f);
  car.tachSpriteName = "";
  EXPECT_EQ(hud.tachometer, nullptr);
  EXPECT_EQ(hud.redline, nullptr);  // none asked for
  EXPECT_EQ(hud.markerTexture(), nullptr);
  hud.layoutHud(HudView{});
  hud.update(HudFrame{}, 0);  // no sprite, no crash
}

// Gives the strings short, distinct values, so a text tells which key it came from. The general
// colour has full green and the effect colour none, so the green channel alone shows the state of
// a blink.
class HudFrameTest : public ::testing::Test {
 protected:
  HudFrameTest() {
    keys.lapString = "LAP %d/%d";
    keys.lapCurrentString = "Cur";
    keys.lapLastString = "Last";
    keys.lapBestString = "Best";
    keys.lapGhostString = "Ghost";
    keys.wrongWayString = "WRONG WAY";
    keys.topLapTopRaceRecString = "TLTR";
    keys.topLapRaceRecString = "TLR";
    keys.lapTopRaceRecString = "LTR";
    keys.lapRaceRecString = "LR";
    keys.topLapRecString = "TL";
    keys.lapRecString = "L";
    keys.topRaceRecString = "TR";
    keys.raceRecString = "R";
    keys.waitingForOtherPlayerString = "WAIT";
    keys.ghostFullString = "GHOST FULL";
    keys.generalColor = {255, 255, 255, 255};
    keys.effectColor = {255, 0, 0, 255};
    RaceText::rankStrings() = {"1st", "2nd", "3rd"};
  }
  // The rank strings are global and would otherwise carry over into later tests.
  ~HudFrameTest() override { RaceText::rankStrings().clear(); }
  HudKeys keys;
};

TEST_F(HudFrameTest, TextsOfARunningRace) {
  Hud hud(keys, tachCar(), 6000.0f);
  hud.layoutHud(HudView{});
  HudFrame f;
  f.forwardSpeed = 12.5f;
  f.gear = 3;
  // Lap index and place count from 0, so these show as lap 2 and 2nd.
  f.lapIndex = 1;
  f.numLaps = 3;
  f.place = 1;
  f.raceTime = 72.5f;
  // Race times at the end of each lap, the running one included: the first lap took 62.5 seconds
  // and the current one is at 72.5 - 62.5 = 10.
  f.cumulativeTimes = {62.5f, 72.5f};
  f.hasLapTable = true;
  f.tableBestLapTime = 61.0f;
  f.wrongWay = true;
  f.cameraPreview = true;
  hud.update(f, 0);
  EXPECT_EQ(textOf(hud.speedText), "028");
  EXPECT_EQ(textOf(hud.gearText), "3");
  EXPECT_EQ(textOf(hud.totalTimeText), "1:12.50");
  EXPECT_EQ(textOf(hud.lapsTimeText), "Cur\t 0:10.00\nLast\t 1:02.50\nBest\t 1:01.00\n");
  EXPECT_EQ(textOf(hud.lapText), "LAP 2/3");
  EXPECT_EQ(textOf(hud.rankText), "2nd");
  EXPECT_EQ(textOf(hud.wrongWayText), "WRONG WAY");
  EXPECT_EQ(textOf(hud.previewText), "CAMERA PREVIEW");
  EXPECT_EQ(textOf(hud.messageText), "");

  // A new lap record blinks the last lap and the race record the race time.
  f.lapRecord = true;
  f.topLapRecord = true;
  f.raceRecord = true;
  f.tableBestLapTime = 62.5f;
  f.wrongWay = false;
  hud.update(f, 15);
  // The literal is split because a hex escape takes in the hex digits that follow, and the 1 of
  // the time would become part of it. Code 2 switches to the blinking colour; in the lap times
  // code 1 switches back after each time.
  EXPECT_EQ(textOf(hud.totalTimeText), "\x02" "1:12.50");
  EXPECT_EQ(textOf(hud.lapsTimeText), "Cur\t 0:10.00\nLast\t\x02 1:02.50\x01\nBest\t\x02 1:02.50\x01\n");
  EXPECT_FLOAT_EQ(hud.lapsTimeText.getColor(1).y, 0.5f);
  EXPECT_EQ(textOf(hud.wrongWayText), "");

  // Before the start line the counter shows lap 1; a ghost lap replaces the
  // table's best; a finished car has no running lap.
  HudFrame g;
  g.lapIndex = -1;
  g.numLaps = 2;
  g.ghostLapTime = 65.0f;
  g.finished = true;
  g.cumulativeTimes = {3.0f};
  hud.update(g, 0);
  EXPECT_EQ(textOf(hud.lapText), "LAP 1/2");
  EXPECT_EQ(textOf(hud.lapsTimeText), "Ghost\t 1:05.00\n");
  EXPECT_EQ(textOf(hud.rankText), "");
}

TEST_F(HudFrameTest, MessagesByPriority) {
  Hud hud(keys, tachCar(), 6000.0f);
  struct Case {
    bool lap, topLap, race, topRace, waiting, recordingGhost, ghostFull, replay;
    const char* shown;
  };
  // A lap and a race record join in one message, and a top flag counts only beside its own record:
  // topRace without race still gives TL, topLap without lap gives TR. Records come before waiting,
  // and waiting before the full ghost buffer, which also needs a ghost being recorded and no
  // replay.
  for (const Case& c : std::vector<Case>{
           {true, true, true, true, true, true, true, false, "TLTR"},
           {true, true, true, false, false, false, false, false, "TLR"},
           {true, false, true, true, false, false, false, false, "LTR"},
           {true, false, true, false, false, false, false, false, "LR"},
           {true, true, false, true, true, false, false, false, "TL"},
           {true, false, false, false, false, false, false, false, "L"},
           {false, true, true, true, false, false, false, false, "TR"},
           {false, false, true, false, true, false, false, false, "R"},
           {false, false, false, false, true, true, true, false, "WAIT"},
           {false, false, false, false, false, true, true, false, "GHOST FULL"},
           {false, false, false, false, false, true, true, true, ""},
           {false, false, false, false, false, false, true, false, ""},
       }) {
    HudFrame f;
    f.lapRecord = c.lap;
    f.topLapRecord = c.topLap;
    f.raceRecord = c.race;
    f.topRaceRecord = c.topRace;
    f.waitingForOtherPlayer = c.waiting;
    f.recordingGhost = c.recordingGhost;
    f.ghostBufferFull = c.ghostFull;
    f.playingReplay = c.replay;
    // One Hud serves the rows, so the empty rows also check that the message before them is
    // cleared.
    hud.update(f, 0);
    EXPECT_EQ(textOf(hud.messageText), c.shown);
    // A message blinks: on frame 0 it has the second blink colour.
    const float green = hud.messageText.getColor(0).y;
    EXPECT_FLOAT_EQ(green, *c.shown ? 0.0f : 1.0f) << c.shown;
  }
}

TEST_F(HudFrameTest, TheSplitShowsForSevenSecondsOutsideReplays) {
  Hud hud(keys, tachCar(), 6000.0f);
  struct Case {
    float clock;
    bool replay, demo;
    const char* shown;
    bool ended;
  };
  // The split ends at 30.01 + 7 = 37.01. At 37.0 it still runs; at 37.03 the text is written once
  // more while the result reports the end to the caller. A replay or demo writes nothing and
  // reports the end at once.
  for (const Case& c : std::vector<Case>{{31.0f, false, false, "-0:01.25", false},
                                         {37.0f, false, false, "-0:01.25", false},
                                         {37.03f, false, false, "-0:01.25", true},
                                         {31.0f, true, false, "", true},
                                         {31.0f, false, true, "", true}}) {
    HudFrame f;
    f.splitDisplay = true;
    f.splitDifference = -1.25f;
    f.splitTime = 30.01f;
    f.raceClock = c.clock;
    f.playingReplay = c.replay;
    f.demoMode = c.demo;
    const Hud::Result r = hud.update(f, 0);
    EXPECT_EQ(textOf(hud.splitText), c.shown) << c.clock;
    EXPECT_EQ(r.splitDisplayEnded, c.ended) << c.clock;
  }
}

TEST_F(HudFrameTest, AMaskOfNothingOrAHiddenHudWritesNoText) {
  Hud hud(keys, tachCar(), 6000.0f);
  HudFrame f;
  f.lapIndex = 0;
  f.place = 0;
  f.wrongWay = true;
  f.lapRecord = true;
  f.cameraPreview = true;
  f.splitDisplay = true;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 empties the mask with the display shown and pass 1 hides it with a full mask, so each
    // is shown to be enough by itself.
    hud.hudMask = pass == 0 ? 0 : HUD_ALL;
    hud.hudHidden = pass == 1;
    hud.update(f, 0);
    for (Text2D* t : {&hud.speedText, &hud.gearText, &hud.totalTimeText, &hud.lapsTimeText, &hud.lapText,
                      &hud.rankText, &hud.splitText, &hud.wrongWayText, &hud.messageText, &hud.previewText}) {
      EXPECT_EQ(textOf(*t), "") << pass;
    }
  }
  // Each bit brings its own texts.
  hud.hudHidden = false;
  hud.hudMask = HUD_LAP_AND_PLACE;
  hud.update(f, 0);
  EXPECT_EQ(textOf(hud.lapText), "LAP 1/1");
  EXPECT_EQ(textOf(hud.rankText), "1st");
  EXPECT_EQ(textOf(hud.speedText), "");
  EXPECT_EQ(textOf(hud.totalTimeText), "");
}

TEST_F(HudFrameTest, ThePauseMenusHelpLineTakesTheLapCounterAndPlacesRoom) {
  Hud hud(keys, tachCar(), 6000.0f);
  HudFrame f;
  f.lapIndex = 0;
  f.place = 2;
  f.raceTime = 5.0f;
  f.forwardSpeed = 10.0f;
  // The same Hud goes from no help line to a help line, so the second pass also proves that texts
  // already written are taken away.
  for (bool help : {false, true}) {
    f.menuHelp = help;
    hud.update(f, 0);
    EXPECT_EQ(textOf(hud.lapText), help ? "" : "LAP 1/1") << help;
    EXPECT_EQ(textOf(hud.rankText), help ? "" : "3rd") << help;
    // The rest of the display stays under the menu.
    EXPECT_EQ(textOf(hud.totalTimeText), "0:05.00") << help;
    EXPECT_EQ(textOf(hud.speedText), "022") << help;
  }
}

TEST(HudBlink, ATriangleBetweenTheTwoColours) {
  const Math::Vector4 general(1, 1, 1, 1), effect(1, 0, 0, 0.5f);
  struct Case {
    int64_t frame;
    float green;
  };
  // The cycle is 60 frames, with the effect colour at 0 and the general one at 30. Green is the
  // general colour's share: 15 / 30 = 0.5 going up and (60 - 45) / 30 = 0.5 coming down.
  for (const Case& c : std::vector<Case>{{0, 0.0f}, {60, 0.0f}, {30, 1.0f}, {90, 1.0f}, {15, 0.5f}, {45, 0.5f}}) {
    const Math::Vector4 b = hudBlinkColor(general, effect, c.frame);
    EXPECT_FLOAT_EQ(b.y, c.green) << c.frame;
    EXPECT_FLOAT_EQ(b.x, 1.0f) << c.frame;
  }
}

TEST(HudMarkers, PlacementFadeAndColour) {
  HudKeys keys;
  // Half the view's height where half its width is 1, so the bottom edge lies at y = -0.7.
  const float a = 448.0f / 640.0f;
  const float halfPi = 1.5707963f;
  struct Case {
    const char* name;
    float behind, own, other;
    bool drawn;
    float x, y, rotation, green, alpha;
  };
  // Green starts 5 m behind: (10 - 5) / 70, then (47.5 - 5) / 70, and 0 closer in. The gap of
  // 0.075 puts a car behind at y = 0.075 - 0.7 and one alongside at x = 1 - 0.075 = 0.925. An own
  // offset above the other's puts the marker on the right. With no distance at all it must still
  // get a direction, straight down.
  for (const Case& c : std::vector<Case>{
           {"10 m straight behind", 10, 0, 0, true, 0.0f, 0.075f - a, 0.0f, 5.0f / 70.0f, 1.0f},
           {"right behind", 0, 0, 0, true, 0.0f, 0.075f - a, 0.0f, 0.0f, 1.0f},
           {"ahead", -1, 0, 0, false, 0, 0, 0, 0, 0},
           {"fading", 47.5f, 0, 0, true, 0.0f, 0.075f - a, 0.0f, 42.5f / 70.0f, 0.5f},
           {"past the fade", 75.5f, 0, 0, false, 0, 0, 0, 0, 0},
           {"alongside to the right", 0.001f, 2, 0, true, 0.925f, 0.0f, halfPi, 0.0f, 1.0f},
           {"alongside to the left", 0.001f, 0, 2, true, -0.925f, 0.0f, -halfPi, 0.0f, 1.0f},
       }) {
    const std::optional<HudMarker> m = placeHudMarker(keys, c.behind, c.own, c.other, a);
    ASSERT_EQ(m.has_value(), c.drawn) << c.name;
    if (!m) continue;
    EXPECT_NEAR(m->x, c.x, 1e-3f) << c.name;
    EXPECT_NEAR(m->y, c.y, 1e-3f) << c.name;
    EXPECT_NEAR(m->rotation, c.rotation, 1e-3f) << c.name;
    EXPECT_NEAR(m->green, c.green, 1e-5f) << c.name;
    EXPECT_NEAR(m->alpha, c.alpha, 1e-5f) << c.name;
    // Always inside the view, inset by the gap.
    EXPECT_LE(std::fabs(m->x), 1.0f - keys.hudMarkerGap + 1e-5f) << c.name;
    EXPECT_GE(m->y, keys.hudMarkerGap - a - 1e-5f) << c.name;
  }
}

}  // namespace

namespace {

class HudMarkerDrawing : public WithRenderState {
 protected:
  // The instance list is global, so the marker texture is taken out before the next test looks
  // names up.
  void TearDown() override {
    Base<ImageTexture>::instances.clear();
    WithRenderState::TearDown();
  }
};

TEST_F(HudMarkerDrawing, MarkersDrawOnlyWithTheirBitAndLeaveTheStacksAsTheyWere) {
  auto marker = std::make_unique<ImageTexture>();
  marker->setName("HUD_marker.png");
  Base<ImageTexture>::instances.append(marker.get());
  HudKeys keys;
  Hud hud(keys, tachCar(), 6000.0f);
  ASSERT_EQ(hud.markerTexture(), marker.get());
  const rt::vector<HudOpponent> behind = {{10.0f, 0.0f}, {30.0f, 1.0f}};
  const rt::vector<HudOpponent> aheadOrFar = {{-3.0f, 0.0f}, {90.0f, 0.0f}};
  // Returns how far the packet's cursor moved, a measure of how much was drawn. The reset comes
  // first, so that each call measures from the start of the packet. The stack checks catch a
  // matrix pushed and not popped.
  auto written = [&](const rt::vector<HudOpponent>& cars) {
    rs->currentPacket->reset();
    const auto* before = rs->currentPacket->cursor();
    hud.drawMarkers(*rs, 0.0f, cars, 0.7f);
    EXPECT_EQ(ts().projection->topIndex, 0);
    EXPECT_EQ(ts().view->topIndex, 0);
    EXPECT_EQ(ts().model->topIndex, 0);
    return rs->currentPacket->cursor() - before;
  };
  // The state switches alone, with no car to point at.
  const auto stateOnly = written({});
  enum Drawn { NOTHING, STATE_ONLY, MARKERS };
  struct Case {
    int mask;
    bool hidden;
    const rt::vector<HudOpponent>* cars;
    Drawn drawn;
  };
  // With the bit off or the display hidden not even the state switches are written; with the cars
  // ahead or 90 m back they are, but no marker follows.
  for (const Case& c : std::vector<Case>{{HUD_ALL, false, &behind, MARKERS},
                                         {HUD_ALL & ~HUD_MARKERS, false, &behind, NOTHING},
                                         {HUD_ALL, true, &behind, NOTHING},
                                         {HUD_ALL, false, &aheadOrFar, STATE_ONLY}}) {
    hud.hudMask = c.mask;
    hud.hudHidden = c.hidden;
    const auto n = written(*c.cars);
    switch (c.drawn) {
      case NOTHING: EXPECT_EQ(n, 0) << c.mask << " " << c.hidden; break;
      case STATE_ONLY: EXPECT_EQ(n, stateOnly) << c.mask; break;
      case MARKERS: EXPECT_GT(n, stateOnly) << c.mask; break;
    }
  }
}

}  // namespace
