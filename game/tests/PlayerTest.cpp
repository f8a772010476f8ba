// The player over a fake car and a scripted controller: init's faults, the
// camera and look-back buttons, the replay car buttons, the camera placement
// tool and its console text, the records it enters into the high-score
// tables and their expiry, the fields insertHighScore writes, and the HUD
// texts it fills from the car.
#include "game/Player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/CarConfig.h"
#include "game/HighScores.h"
#include "game/Physics.h"
#include "game/tests/FakePlayerCar.h"
#include "game/SectionProperties.h"
#include "game/Shot.h"
#include "lib/particles/Rain.h"
#include "lib/particles/System.h"
#include "game/tests/ScriptedUI.h"
#include "lib/Lumo/Texture.h"
#include "lib/carsim/SimData.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/input/InputFunctions.h"
#include "lib/sound/Listener.h"
#include "lib/viewer/CrossDissolve.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"

namespace {

using gametest::FakeCar;

const char* const kPlayerScript = R"(
CameraParams near; near.initDistance = 6; near.initHeading = -90;
CameraParams far; far.initDistance = 14; far.volumeScale = 0.5;
CameraParams roof; roof.follow = false; roof.hideCar = true; roof.volumeScale = 0.7;
Player p1;
p1.carName = "red";
p1.viewName = "p1view";
p1.paramsList = { near, far, roof };
p1.lapString = "LAP %d/%d";
p1.useMetric = true;
)";

class PlayerTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    Player::describe();
    savedLaps_ = CarConfig::numLaps;
    CarConfig::numLaps = 3;
    SimData::simTime = 0.0f;
  }
  void TearDown() override {
    players_.clear();
    viewer_.reset();
    CarConfig::numLaps = savedLaps_;
    ConfigFileTest::TearDown();
  }
  Viewer& viewer() {
    if (!viewer_) viewer_ = std::make_unique<Viewer>(nullptr, 3);
    return *viewer_;
  }
  // Player p1 of the script (more scripting after it) on the fake car, its
  // buttons on the pad.
  Player& make(const std::string& more = "", int index = 0, bool listeners = false) {
    if (players_.empty()) {
      const std::vector<std::string> reports = runScript(std::string(kPlayerScript) + more);
      EXPECT_TRUE(reports.empty()) << reports[0];
    }
    // A script run puts the class-wide keys back to their defaults.
    CarConfig::numLaps = 3;
    players_.push_back(std::make_unique<Player>());
    Player& p = *players_.back();
    p.setName("p1");
    p.configure("p1");
    p.input = &pad;
    p.initWith(index, viewer(), &car, listeners, true);
    p.race.cars = {&car, &other, &third};
    return p;
  }
  // One frame with the function held down from its start (pressed once).
  void frame(Player& p, std::initializer_list<int32_t> held = {}) {
    pad.releaseAll();
    for (int32_t f : held) pad.set(f, 1.0f);
    p.update(viewer(), frames_++);
    pad.nextFrame();
  }

  FakeCar car, other, third;
  cartest::ScriptedUI pad;
  std::unique_ptr<Viewer> viewer_;
  std::vector<std::unique_ptr<Player>> players_;
  int32_t savedLaps_ = 0;
  int32_t frames_ = 0;
};

TEST_F(PlayerTest, InitWithoutItsCarOrWithoutCamerasIsFatalNamingThePlayer) {
  ASSERT_TRUE(runScript("Player lone; lone.carName = \"ghost\";\nPlayer bare; bare.carName = \"red\";\n").empty());
  EXPECT_DEATH(
      {
        Physics physics;
        Player p;
        p.setName("lone");
        p.init(0, viewer(), physics, false, true, 0);
      },
      "Player\\('lone'\\)::init\\(\\) - Car 'ghost' not found");
  EXPECT_DEATH(
      {
        Player p;
        p.setName("bare");
        p.configure("bare");
        p.initWith(0, viewer(), &car, false, true);
      },
      "Player\\('bare'\\)::init\\(\\) - NO CAMERAS");
}

// Init: the first setting is in use and applied to the car; the view is the
// viewer's and shows that setting's camera.
TEST_F(PlayerTest, InitAppliesTheFirstSettingAndAddsItsView) {
  Player& p = make("p1.dissolveTime = 0.4; p1.useDirector = false;\n"
                   "Player q; with q { camera(\"near\").initDistance = 3; camera(\"extra\"); camera(\"near\"); }\n");
  // The script method camera() of the class: one setting per name, in order.
  Player q;
  q.configure("q");
  ASSERT_EQ(q.paramsList.size(), 2u);
  EXPECT_EQ(q.paramsList[0]->getName(), "near");
  EXPECT_EQ(q.paramsList[1]->getName(), "extra");
  EXPECT_FLOAT_EQ(q.paramsList[0]->initDistance, 3.0f);
  EXPECT_EQ(p.currentCamera, 0);
  EXPECT_EQ(p.requestedCamera, 0);
  EXPECT_EQ(car.inCarCalls, (std::vector<std::string>{"shown"}));
  EXPECT_FLOAT_EQ(car.volume, 1.0f);
  ASSERT_NE(p.view, nullptr);
  EXPECT_EQ(p.view->getName(), "p1view");
  EXPECT_EQ(viewer().views[viewer().views.size() - 1], p.view);
  EXPECT_EQ(p.view->getCamera(), p.getCurrentCamera());
  EXPECT_NE(p.currentFollowCamera(), nullptr);
  ASSERT_NE(p.dissolve, nullptr);
  EXPECT_FLOAT_EQ(p.dissolve->duration, 0.4f);
  EXPECT_EQ(p.director, nullptr);
  EXPECT_TRUE(p.cutPending);
}

// The camera button steps through the settings and wraps; each switch is a
// cut and applies the setting (in-car view, volume); in the fly-in the
// button does nothing.
TEST_F(PlayerTest, TheCameraButtonStepsThroughTheSettingsButNotDuringTheFlyIn) {
  Player& p = make();
  frame(p);  // the reset's cut
  struct Step {
    int32_t raceState;
    int32_t expected;
    bool cut;
    const char* inCar;
    float volume;
  } steps[] = {
      {6, 1, true, "shown", 0.5f},  {6, 2, true, "hidden", 0.7f}, {PlayerRace::kFlyIn, 2, false, "hidden", 0.7f},
      {6, 0, true, "shown", 1.0f},  {3, 1, true, "shown", 0.5f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.expected);
    p.race.raceState = s.raceState;
    frame(p, {UI_CHANGE_CAMERA});
    EXPECT_EQ(p.currentCamera, s.expected);
    EXPECT_EQ(p.requestedCamera, s.expected);
    EXPECT_EQ(p.cameraCut, s.cut);
    EXPECT_EQ(car.inCarCalls.back(), s.inCar);
    EXPECT_FLOAT_EQ(car.volume, s.volume);
    EXPECT_EQ(p.view->getCamera(), p.getCurrentCamera());
    frame(p);
    EXPECT_FALSE(p.cameraCut) << "held, the button is pressed once";
  }
  EXPECT_EQ(p.requestedFollowCamera(), p.currentFollowCamera());
}

// Look-back: held, the camera turns to minus initHeading with a snap;
// released, back to initHeading; both frames are cuts, which start the
// dissolve and give the listener no velocity.
TEST_F(PlayerTest, LookBackTurnsTheCameraRoundAndBackWithACutEachWay) {
  Player& p = make("p1.dissolveTime = 0.5;\n");
  p.race.raceState = 6;
  frame(p);
  viewer().activeTransition = nullptr;
  const float initHeading = static_cast<float>(p.currentCameraParams()->initHeading);
  struct Step {
    bool held;
    bool lookingBack;
    bool cut;
  } steps[] = {{true, true, true}, {true, true, false}, {false, false, true}, {false, false, false}};
  for (const Step& s : steps) {
    viewer().activeTransition = nullptr;
    if (s.held)
      frame(p, {UI_PLAYER_LOOKBACK});
    else
      frame(p);
    EXPECT_EQ(p.lookingBack, s.lookingBack);
    EXPECT_EQ(p.cameraCut, s.cut);
    EXPECT_EQ(viewer().activeTransition != nullptr, s.cut);
    EXPECT_FLOAT_EQ(static_cast<float>(p.getCurrentCamera()->getHeading()),
                    s.lookingBack ? -initHeading : initHeading);
    if (s.cut) {
      EXPECT_TRUE(car.lastSnap);
    }
  }
  // Pressed during the fly-in, nothing turns.
  p.race.raceState = PlayerRace::kFlyIn;
  frame(p, {UI_PLAYER_LOOKBACK});
  EXPECT_FALSE(p.lookingBack);
}

// The listener moves with the camera, (p - last p) / (simTime - last time),
// on every frame but a cut.
TEST_F(PlayerTest, TheListenerTakesTheCamerasVelocityExceptOnACut) {
  Player& p = make("", 0, true);
  p.race.raceState = 6;
  Sound::Listener* listener = p.getCurrentCamera()->getListener();
  ASSERT_NE(listener, nullptr);
  Math::Vector3 at(10.0f, 1.0f, 0.0f);
  car.cameraAt = &at;
  struct Step {
    float x, time;
    bool cut;
    float velocity;
  } steps[] = {{10.0f, 0.1f, true, 0.0f}, {12.0f, 0.2f, false, 20.0f}, {13.0f, 0.4f, false, 5.0f},
               {20.0f, 0.5f, true, 5.0f}, {21.0f, 0.6f, false, 10.0f}};
  for (const Step& s : steps) {
    at.x = s.x;
    p.race.simTime = s.time;
    if (s.cut) p.cutPending = true;
    frame(p);
    EXPECT_EQ(p.cameraCut, s.cut);
    EXPECT_NEAR(listener->velocity[0], s.velocity, 1e-3f) << s.x;
  }
  car.cameraAt = nullptr;
}

// The director films demo races; when it stops, the player's own setting
// comes back snapped and the camera follows the own car again.
TEST_F(PlayerTest, AfterTheDirectorTheOwnCameraComesBackOnTheOwnCar) {
  Player& p = make("p1.useDirector = true;\n");
  ASSERT_NE(p.director, nullptr);
  p.race.raceState = 6;
  p.demoMode = true;
  frame(p);
  frame(p, {UI_REPLAY_NEXT_CAR});
  EXPECT_TRUE(p.directorWasActive);
  EXPECT_EQ(p.targetCar, &other);
  const int attached = car.attached;
  p.demoMode = false;
  frame(p);
  EXPECT_FALSE(p.directorWasActive);
  EXPECT_EQ(p.targetCar, &car);
  EXPECT_EQ(p.targetCarIndex, 0);
  EXPECT_GT(car.attached, attached);
  EXPECT_EQ(p.view->getCamera(), p.getCurrentCamera());
}

// A hideCar setting hides the car only while its own player's view is drawn;
// the ghost fade follows the camera before every view.
TEST_F(PlayerTest, TheHiddenCarIsHiddenOnlyInItsOwnView) {
  Player& p = make();
  p.race.raceState = 6;
  p.currentCamera = p.requestedCamera = 2;
  Viewer& v = viewer();
  const int own = v.views.size() - 1;
  struct Case {
    int view;
    int32_t raceState;
    const char* expected;
  } cases[] = {{own, 6, "hidden"}, {0, 6, "shown"}, {own, PlayerRace::kFlyIn, nullptr}};
  for (const Case& c : cases) {
    car.inCarCalls.clear();
    p.race.raceState = c.raceState;
    v.currentViewIndex = c.view;
    const int fades = car.ghostFades;
    p.preDrawView(v);
    EXPECT_EQ(car.inCarCalls, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    EXPECT_EQ(car.ghostFades, fades + 1);
  }
}

// With the script's "Rain_p1" system the player has rain and splashes, drawn
// in its view only; the followed car's section switches them, the drops
// take the car's motion under the own camera and the camera's on a director
// frame; without the system there is no rain.
TEST_F(PlayerTest, RainFollowsTheCameraWhereTheSectionLetsItFall) {
  Player& noRain = make();
  EXPECT_EQ(noRain.rainSystem, nullptr);
  players_.clear();
  Player& p = make("System Rain_p1;\nRain Rain_p1;\nRain_p1.baseSpawnRate = 40;\nSystem RainSplash_p1;\n"
                   "p1.useDirector = true;\n");
  ASSERT_NE(p.rainSystem, nullptr);
  ASSERT_NE(p.splashSystem, nullptr);
  ASSERT_NE(p.rain, nullptr);
  EXPECT_EQ(p.rainSystem->getMaxParticles(), 50);
  EXPECT_EQ(p.rainSystem->movable.onlyInView, p.view);
  EXPECT_EQ(p.splashSystem->movable.onlyInView, p.view);
  EXPECT_FLOAT_EQ(p.rain->baseSpawnRate, 40.0f);
  EXPECT_EQ(p.rainSystem->autoUpdate, Particle::System::ALWAYS);

  SectionProperties wet, dry;
  wet.emitRain = true;
  wet.emitRainSplash = true;
  car.simVelocity = Math::Vector3(20.0f, 0.0f, 0.0f);
  car.speed = 20.0f;
  Math::Vector3 at(0.0f, 2.0f, 0.0f);
  car.cameraAt = &at;
  p.race.raceState = 6;
  struct Step {
    const char* name;
    const SectionProperties* section;
    bool onGround, demo;
    bool rain, splash;
    float carSpeed;
  } steps[] = {{"wet, on the ground", &wet, true, false, true, true, 20.0f},
               {"wet, off the ground", &wet, false, false, true, false, 20.0f},
               {"dry section", &dry, true, false, false, false, 20.0f},
               {"no section", nullptr, true, false, false, false, 20.0f},
               {"director frame", &wet, true, true, true, true, 0.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    car.sectionProperties = s.section;
    car.onGround = s.onGround;
    car.ground = 0.5f;
    p.demoMode = s.demo;
    frame(p);
    EXPECT_EQ(p.rainSystem->enableSpawning, s.rain);
    EXPECT_EQ(p.splashSystem->enableSpawning, s.splash);
    EXPECT_FLOAT_EQ(p.rain->carSpeed, s.carSpeed);
    const Math::Vector3 eye = p.getCurrentCamera()->getPosition();
    EXPECT_FLOAT_EQ(p.rainSystem->defaultPosition.x, eye.x);
    EXPECT_FLOAT_EQ(p.rainSystem->defaultPosition.z, eye.z);
    if (s.onGround) {
      EXPECT_FLOAT_EQ(p.splashSystem->defaultPosition.y, 0.55f);
    }
  }
  car.cameraAt = nullptr;
}

// The replay car buttons walk through all cars and wrap, with a cut, only
// with one player, no ghost car and the render state not paused.
TEST_F(PlayerTest, TheReplayCarButtonsWalkTheCarsOnlyForOnePlayerWithoutGhosts) {
  struct Case {
    const char* name;
    int32_t players;
    bool ghost;
    std::vector<int32_t> buttons;
    std::vector<int32_t> expected;
  } cases[] = {
      {"forward and wrap", 1, false, {UI_REPLAY_NEXT_CAR, UI_REPLAY_NEXT_CAR, UI_REPLAY_NEXT_CAR}, {1, 2, 0}},
      {"back and wrap", 1, false, {UI_REPLAY_PREV_CAR, UI_REPLAY_PREV_CAR}, {2, 1}},
      {"two players", 2, false, {UI_REPLAY_NEXT_CAR}, {0}},
      {"ghost car", 1, true, {UI_REPLAY_NEXT_CAR}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player& p = make();
    p.race.raceState = 6;
    p.race.numPlayers = c.players;
    p.race.anyGhostCar = c.ghost;
    frame(p);
    FakeCar* cars[] = {&car, &other, &third};
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      frame(p, {c.buttons[i]});
      EXPECT_EQ(p.targetCarIndex, c.expected[i]);
      EXPECT_EQ(p.targetCar, cars[c.expected[i]]);
      EXPECT_EQ(p.cameraCut, c.expected[i] != (i == 0 ? 0 : c.expected[i - 1]));
      frame(p);
    }
    p.reset();
    EXPECT_EQ(p.targetCar, &car);
    EXPECT_EQ(p.targetCarIndex, 0);
  }
}

// From idle, NEXT_SHOT prints the line and distance, makes NewCamera1 and
// previews it; pressed at the last shot it prints the shot's definition and
// puts the camera back behind the car; a third press makes NewCamera2.
TEST_F(PlayerTest, ThePlacementToolMakesPreviewsAndPrintsShots) {
  Player& p = make();
  p.race.raceState = 6;
  frame(p);
  {
    ee::ConsoleCapture capture;
    frame(p, {UI_DP_NEXT_SHOT});
    EXPECT_EQ(capture.out(), "\n\nline=, dist=12.5\n");
  }
  ASSERT_EQ(p.shots.size(), 1u);
  EXPECT_EQ(p.shots[0]->getName(), "NewCamera1");
  EXPECT_FLOAT_EQ(p.shots[0]->startDistance, 12.5f);
  EXPECT_TRUE(p.shotPreview);
  EXPECT_EQ(p.currentShot, 0);
  EXPECT_TRUE(p.hud->previewText.collectText().size() > 0);
  frame(p);
  {
    ee::ConsoleCapture capture;
    frame(p, {UI_DP_NEXT_SHOT});
    const std::string out = capture.out();
    EXPECT_EQ(out.rfind("\nNewCamera1 =    { ", 0), 0u) << out;
    EXPECT_NE(out.find(", \"NewCamera1\" };\nfollow( seq, 12, NewCamera1, "), std::string::npos) << out;
  }
  EXPECT_FALSE(p.shotPreview);
  frame(p);
  frame(p, {UI_DP_NEXT_SHOT});
  ASSERT_EQ(p.shots.size(), 2u);
  EXPECT_EQ(p.shots[1]->getName(), "NewCamera2");
  EXPECT_EQ(p.currentShot, 1);
  // PREV_SHOT while previewing steps back and wraps.
  frame(p);
  frame(p, {UI_DP_PREV_SHOT});
  EXPECT_EQ(p.currentShot, 0);
  frame(p);
  frame(p, {UI_DP_PREV_SHOT});
  EXPECT_EQ(p.currentShot, 1);
}

std::vector<HighScoreRecord> table(std::initializer_list<float> times) {
  std::vector<HighScoreRecord> t;
  for (float time : times) {
    HighScoreRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", "old");
    r.time = time;
    t.push_back(r);
  }
  return t;
}

// The position of a time in a sorted table: after an equal one, the table's
// size when it is no better than any; the fields of the new record.
TEST_F(PlayerTest, InsertHighScoreFindsThePlaceMovesTheRestDownAndFillsTheRecord) {
  struct Case {
    const char* name;
    int index;
    bool finished;
    float time;
    int32_t position;
    std::vector<float> after;
  } cases[] = {
      {"first", 0, false, 50.0f, 0, {50, 60, 70, 80}},   {"equal goes after", 1, true, 70.0f, 2, {60, 70, 70, 80}},
      {"middle", 0, true, 65.0f, 1, {60, 65, 70, 80}},   {"worse than all", 0, false, 95.0f, 4, {60, 70, 80, 90}},
      {"at the last", 1, false, 85.0f, 3, {60, 70, 80, 85}},
  };
  car.carConfig.description = "Supercar Turbo Special Edition";
  car.rank = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player& p = make("", c.index);
    car.finished = c.finished;
    std::vector<HighScoreRecord> t = table({60, 70, 80, 90});
    EXPECT_EQ(p.insertHighScore(t.data(), 4, c.time), c.position);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t[std::size_t(i)].time, c.after[std::size_t(i)]) << i;
    if (c.position == 4) continue;
    const HighScoreRecord& r = t[std::size_t(c.position)];
    EXPECT_STREQ(r.name, c.index == 0 ? "*play1" : "*play2");
    EXPECT_STREQ(r.carName, "Supercar Turbo ");
    EXPECT_EQ(r.laps, 3);
    EXPECT_EQ(r.place, c.finished ? 3 : 0);
  }
}

// A completed lap enters the lap table, the finished race the race table;
// the flags clear five seconds into the next lap (or after the finish); a
// replay or a computer-driven car enters nothing.
TEST_F(PlayerTest, CompletedLapsAndRacesEnterTheTablesAndTheFlagsExpire) {
  struct Case {
    const char* name;
    bool replaying, human;
    bool lapRecord, topLapRecord, raceRecord;
    float secondLapEntry;
  } cases[] = {
      {"player's car", false, true, true, false, true, 61.0f},
      {"replay", true, true, false, false, false, 70.0f},
      {"computer driver", false, false, false, false, false, 70.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    car = FakeCar();
    car.replaying = c.replaying;
    car.human = c.human;
    std::vector<HighScoreRecord> laps = table({55, 70, 80});
    std::vector<HighScoreRecord> races = table({150, 200});
    Player& p = make();
    p.lapTable = laps.data();
    p.lapTableSize = 3;
    p.raceTable = races.data();
    p.raceTableSize = 2;
    p.race.raceState = 6;
    // Lap 1 done at 63 s, lap 2 (61 s) done at 124 s.
    car.lap = 1;
    car.times = {63.0f, 63.5f};
    car.lapDone = true;
    frame(p);
    car.lap = 2;
    car.times = {63.0f, 124.0f, 124.2f};
    car.lapDone = true;
    frame(p);
    EXPECT_EQ(p.lapRecord, c.lapRecord);
    EXPECT_EQ(p.topLapRecord, c.topLapRecord);
    EXPECT_FLOAT_EQ(laps[1].time, c.secondLapEntry);
    // 5 s into lap 3 the lap flag clears.
    car.times = {63.0f, 124.0f, 129.0f};
    frame(p);
    EXPECT_FALSE(p.lapRecord);
    // The finish: the third lap and the race (186 s) go in.
    car.finished = true;
    car.total = 186.0f;
    car.times = {63.0f, 124.0f, 186.0f};
    car.lapDone = true;
    p.race.raceClock = 186.0f;
    frame(p);
    EXPECT_EQ(p.raceRecord, c.raceRecord);
    EXPECT_EQ(p.topRaceRecord, false);
    EXPECT_EQ(p.completedLaps, 3);
    EXPECT_FLOAT_EQ(races[1].time, c.raceRecord ? 186.0f : 200.0f);
    p.race.raceClock = 190.99f;
    frame(p);
    EXPECT_EQ(p.raceRecord, c.raceRecord) << "4.99 s after the finish";
    p.race.raceClock = 191.0f;
    frame(p);
    EXPECT_FALSE(p.raceRecord);
    EXPECT_FALSE(p.lapRecord);
    players_.clear();
  }
}

// The HUD texts come from the car through the player, in km/h for this
// player's script and mph for the default.
TEST_F(PlayerTest, TheHudShowsTheCarsSpeedGearAndLap) {
  Player& p = make();
  car.speed = 25.0f;
  car.gear = 3;
  car.lap = 1;
  p.race.raceState = 6;
  frame(p);
  EXPECT_EQ(std::string(p.hud->speedText.collectText().c_str()), "090");
  EXPECT_EQ(std::string(p.hud->gearText.collectText().c_str()), "3");
  EXPECT_EQ(std::string(p.hud->lapText.collectText().c_str()), "LAP 2/3");
  // A split time shown for seven seconds is handed back to the car as ended.
  car.split = true;
  p.race.raceClock = 6.0f;
  frame(p);
  EXPECT_TRUE(car.split);
  p.race.raceClock = 7.5f;
  frame(p);
  EXPECT_FALSE(car.split);
  players_.clear();
  Player& q = make("p1.useMetric = false;\n");
  q.race.raceState = 6;
  frame(q);
  EXPECT_EQ(std::string(q.hud->speedText.collectText().c_str()), "056");
}

}  // namespace
