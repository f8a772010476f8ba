// The game object's race flow over a fake host: the race states frame by
// frame, the countdown's sprites and buzzers, the fly-in's camera, the
// standings bytes, the quit path's labels and the race statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/CameraParams.h"
#include "game/DRAV.h"
#include "game/PackUtil.h"
#include "game/RaceHost.h"
#include "game/RaceText.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/Sprite.h"
#include "lib/carsim/SimData.h"

namespace {

// One player as the flow sees it and as the flow has treated it: car, select and exit are inputs a
// test sets before a frame, while the remaining members record what the flow asked the host to do.
// Only startPlayback writes to an input, by marking the car as replaying.
struct FakePlayer {
  PlayerCarState car;
  bool select = false;
  bool exit = false;
  bool waiting = false;
  int playbacks = 0;
  int resets = 0;
  bool hudHidden = false;
  std::vector<CameraPose> poses;
  int flyinEnds = 0;
};

// Stands between the flow and the program around it. Questions are answered from public members
// that a test changes between frames; commands are counted or stored in call order, so a test can
// check how often and with what argument they came. Commands with an empty body leave no trace
// here.
class FakeHost : public RaceHost {
 public:
  // The viewer's clock in seconds. The host never moves it: the fixture's frame() adds dt, so a
  // test that calls update() directly runs with the clock standing still.
  float clock = 0.0f, dt = 1.0f / 30.0f;
  int32_t frame = 0;
  bool paused = false, menu = false, transition = false, over = false;
  int32_t cars = 6;
  std::vector<FakePlayer> players;
  std::vector<StandingsEntry> table;
  std::vector<int32_t> tablePlayers;
  std::vector<Sound::Source*> played;
  std::vector<int> holds;
  // Its size is also the number of physics calls, which is how the tests see that a paused or
  // frozen game no longer steps.
  std::vector<bool> steps;  // the single-step flag of each physics call
  int resetsDone = 0, fadeIns = 0, quits = 0, closes = 0, musicStarts = 0, musicStops = 0, recordings = 0;
  std::vector<float> volumes;
  std::vector<int> demoEnds;
  std::vector<const SectionProperties*> reverbs;
  int freezes = 0;
  CameraParams params;

  float now() override { return clock; }
  float frameTime() override { return dt; }
  int32_t windowFrame() override { return frame; }
  bool viewerPaused() override { return paused; }
  // One flag answers both this and menuShown(), so opening the menu in a test also pauses the
  // rendering.
  bool renderPaused() override { return menu; }
  bool menuShown() override { return menu; }
  bool transitionRunning() override { return transition; }
  void startFadeIn() override { ++fadeIns; }
  void unlockMenu() override {}
  void quitViewer() override { ++quits; }
  void closeMenuLevel() override { ++closes; }
  void freezeToViewer() override { ++freezes; }
  void nextMusic() override { ++musicStarts; }
  void finishMusic() override {}
  void setMusicVolume(float f) override { volumes.push_back(f); }
  void stopMusic() override { ++musicStops; }
  void play(Sound::Source* s) override { played.push_back(s); }
  void setReverb(const SectionProperties* s) override { reverbs.push_back(s); }
  void updateListeners() override {}
  void stopSound() override {}
  void demoEnd(int reason) override { demoEnds.push_back(reason); }
  // Clears the simulation time but not the race time. The race time of a previous race therefore
  // runs on until the flow itself clears it at the start, and tests that restart a race have to
  // allow for that.
  void resetCars() override {
    ++resetsDone;
    SimData::simTime = 0.0f;
  }
  void holdCars(int n) override { holds.push_back(n); }
  // The only place where simulated time advances. It grows by one frame time per call whatever the
  // flag says, so simulated time stands still in frames that do not reach the physics.
  void stepPhysics(bool single) override {
    steps.push_back(single);
    SimData::simTime += dt;
    SimData::raceTime += dt;
  }
  bool raceOver() override { return over; }
  int32_t carCount() override { return cars; }
  void startRecording() override { ++recordings; }
  void sleepDistantBodies() override {}
  void forceFeedbackOff() override {}
  int32_t standingsCount() override { return static_cast<int32_t>(table.size()); }
  // The index must be below standingsCount(); the flow reads the table in order, and a place
  // follows from the position in it.
  StandingsEntry standing(int32_t i) override { return table[static_cast<std::size_t>(i)]; }
  void reportResults() override {}
  int32_t playerCount() override { return static_cast<int32_t>(players.size()); }
  PlayerCarState playerCar(int32_t i) override { return players[static_cast<std::size_t>(i)].car; }
  // A table longer than tablePlayers is allowed: the entries past its end count as cars without a
  // player, the same as an explicit -1.
  int32_t playerOfStanding(int32_t i) override {
    return static_cast<std::size_t>(i) < tablePlayers.size() ? tablePlayers[static_cast<std::size_t>(i)] : -1;
  }
  void resetPlayer(int32_t i, bool hidden) override {
    ++players[static_cast<std::size_t>(i)].resets;
    players[static_cast<std::size_t>(i)].hudHidden = hidden;
  }
  void setWaitingForOtherPlayer(int32_t i, bool w) override { players[static_cast<std::size_t>(i)].waiting = w; }
  bool pressedSelect(int32_t i) override { return players[static_cast<std::size_t>(i)].select; }
  bool holdsExit(int32_t i) override { return players[static_cast<std::size_t>(i)].exit; }
  // Sets replaying as well as counting, because the flow learns about a running playback from
  // playerCar(). A test that runs the standings again must clear it first.
  void startPlayback(int32_t i) override {
    ++players[static_cast<std::size_t>(i)].playbacks;
    players[static_cast<std::size_t>(i)].car.replaying = true;
  }
  void updatePlayers() override {}
  // All players share one set of parameters, so a difference between two players' cameras can come
  // only from their cars, such as the grid position.
  const CameraParams* cameraParams(int32_t) override { return &params; }
  void placeCamera(int32_t i, const CameraPose& pose) override {
    players[static_cast<std::size_t>(i)].poses.push_back(pose);
  }
  void endFlyin(int32_t i, float) override { ++players[static_cast<std::size_t>(i)].flyinEnds; }
  void updateView(bool) override {}
  void drawView() override {}
  void drawStats(uint64_t, uint64_t) override {}
};

// Stand-ins for the two buzzers: the flow only passes them on.
Sound::Source* const kBuzzer321 = reinterpret_cast<Sound::Source*>(0x10);
// The two addresses differ and are not null: count() tells the buzzers apart by address, and a
// null start buzzer is a case of its own in the countdown tests. Neither may be dereferenced.
Sound::Source* const kBuzzerStart = reinterpret_cast<Sound::Source*>(0x20);

// Finds the label's slot by its key, since labels and kLabelKeys share their indices. A key that
// is not in the table changes nothing.
void setLabel(DRAV& game, const char* key, const char* text) {
  for (int32_t i = 0; i < DRAV::kLabels; ++i)
    if (std::strcmp(DRAV::kLabelKeys[i], key) == 0) game.labels[i] = text;
}

// Drives a real game object against the fake host. One frame() is one pass of the main loop;
// until() repeats it to reach a state, and the tests then compare the game's fields with what the
// host recorded.
class RaceFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    // These clocks, the quit flag and the rank strings are static, so values from an earlier test
    // in the same process would carry over without a reset.
    SimData::simTime = SimData::raceTime = 0.0f;
    DRAV::quitFlag = 0;
    game.mode = DRAV::PHYSICS;
    game.doCountdown = true;
    game.flyinLength = 1.0f;
    // The lengths are chosen for easy sums: the fly-in covers simulation time 0 to 1 s, and the
    // countdown 1 to 4 s, which gives each of the three sprites a slot of one second.
    game.countdownLength = 3.0f;
    game.finishLength = 2.0f;
    game.statsLength = 10.0f;
    game.buzzer321Sound = kBuzzer321;
    game.buzzerStartSound = kBuzzerStart;
    game.setRaceHost(&host);
    host.players.resize(1);
    for (int i = 0; i < 3; ++i) {
      // The fixture owns the sprites; the game's list gets plain pointers to the same objects, so
      // a test can check through either.
      sprites.push_back(std::make_unique<Sprite>(nullptr, 0, 0, 0, 0, 1, 0));
      game.countdownSprites.push_back(sprites.back().get());
    }
    setLabel(game, "menuYesString", "Yes");
    setLabel(game, "menuNoString", "No");
    setLabel(game, "raceStandingsString", "RESULTS");
    setLabel(game, "playerLetterString", "P");
    RaceText::rankStringsBig() = {"1st", "2nd", "3rd", "4th"};
  }
  void TearDown() override {
    // The sprites are declared after the game and are destroyed before it, so the game's pointers
    // to them have to go first.
    game.countdownSprites.clear();
    // Takes the made-up addresses out of the game before its destructor runs.
    game.buzzer321Sound = game.buzzerStartSound = nullptr;
    RaceText::rankStringsBig().clear();
  }
  // One frame: the viewer's clock moves by the frame time, the window by one.
  int frame() {
    // Both clocks move before the update, so the flow sees consecutive window frames and no
    // skipped one.
    host.clock += host.dt;
    ++host.frame;
    return game.update();
  }
  // Frames until the state is `state` (at most `limit`); the frames taken.
  int until(int32_t state, int limit = 2000) {
    // At least one frame runs even if the state is already reached. The default limit is about 67
    // s of viewer time at 30 frames a second.
    for (int n = 1; n <= limit; ++n) {
      frame();
      if (game.raceState == state) return n;
    }
    // The state never came up; callers that need it check for a positive result.
    return -1;
  }
  int count(Sound::Source* s) const {
    int n = 0;
    for (Sound::Source* p : host.played) n += p == s;
    return n;
  }
  // Declared before the game, which keeps a pointer to it, so that the host is destroyed last.
  FakeHost host;
  DRAV game;
  std::vector<std::unique_ptr<Sprite>> sprites;
};

// The hold is counted in physics steps. With the countdown it is 1 s of fly-in plus 3 s of
// countdown, hence 4.0 times the step rate; without it the race goes straight to the start with
// half a second.
TEST_F(RaceFlowTest, RestartHoldsTheCarsForTheFlyInAndCountdownOrHalfASecond) {
  struct Row {
    bool countdown;
    int32_t state;
    int hold;
  } rows[] = {{true, DRAV::FLY_IN, static_cast<int>(4.0f * SimData::stepsPerSecond)},
              {false, DRAV::START, static_cast<int>(0.5f * SimData::stepsPerSecond)}};
  for (const Row& r : rows) {
    game.doCountdown = r.countdown;
    host.holds.clear();
    game.restartRace();
    EXPECT_EQ(game.raceState, r.state) << r.countdown;
    ASSERT_EQ(host.holds.size(), 1u);
    EXPECT_EQ(host.holds[0], r.hold);
    // The counter is not cleared between the rows, so 1 and then 2 means one player reset for each
    // restart.
    EXPECT_EQ(host.players[0].resets, r.countdown ? 1 : 2);
  }
}

// Records a state whenever it differs from the last one recorded, so the list shows the order and
// not the durations. Ten entries cover one full race and the next one up to racing; 3000 frames,
// 100 s, are the ceiling should the flow get stuck.
TEST_F(RaceFlowTest, AWholeRaceTakesEveryStateInOrderAndReplaysUntilLeft) {
  game.restartRace();
  std::vector<int32_t> states{game.raceState};
  for (int n = 0; n < 3000 && states.size() < 10; ++n) {
    // The player finishes 30 s into the race; the others a second later.
    host.players[0].car.done = SimData::raceTime > 30.0f && game.raceState >= DRAV::RACING;
    // Race time is past 31 s by the time the standings come up, because the finish display lasts 2
    // s after the player is done at 30 s. The select press below then ends the standings.
    host.over = SimData::raceTime > 31.0f;
    frame();
    if (game.raceState != states.back()) states.push_back(game.raceState);
    if (game.raceState == DRAV::STANDINGS && host.over) host.players[0].select = true;
    // Releases the button once the standings are left, so the press is not carried into the next
    // race.
    if (game.raceState != DRAV::STANDINGS) host.players[0].select = false;
  }
  // 9 restarts the race in the same frame: the next state seen is 2 again.
  const std::vector<int32_t> expected{2, 3, 5, 6, 7, 8, 2, 3, 5, 6};
  EXPECT_EQ(states, expected);
  EXPECT_EQ(host.players[0].playbacks, 1);
  EXPECT_EQ(DRAV::quitFlag, 0);
  EXPECT_GE(host.musicStarts, 2);
}

// With statsLength at 10 s, a finished race still shows the standings after 9 s and has left them
// after 10.5 s. While cars are racing, even 30 s is not enough, but a select press works in either
// case.
TEST_F(RaceFlowTest, StandingsMoveOnBySelectOrStatsLengthAfterTheRaceIsOver) {
  struct Row {
    bool over, select;
    float seconds;  // in the standings
    bool replay;
  } rows[] = {{false, false, 30.0f, false},  // AI cars still racing: the standings wait
              {false, true, 0.1f, true},     // a select press moves on at once
              {true, false, 9.0f, false},
              {true, false, 10.5f, true}};
  for (const Row& r : rows) {
    game.raceState = DRAV::STANDINGS;
    // Makes the standings begin now, so that each row measures its own time although the clock
    // runs on from row to row.
    game.standingsStart = host.clock;
    host.over = r.over;
    host.players[0].select = r.select;
    // The row before may have started a playback, which leaves the player marked as replaying.
    host.players[0].car.replaying = false;
    const float end = host.clock + r.seconds;
    bool replayed = false;
    while (host.clock < end && !replayed) {
      frame();
      replayed = game.raceState != DRAV::STANDINGS;
    }
    EXPECT_EQ(replayed, r.replay) << r.over << r.select << r.seconds;
  }
}

// update() returns 1 while the game goes on and 0 when it is to be left. A player who is done ends
// the racing at once, and the demo then quits from the finish display instead of showing
// standings.
TEST_F(RaceFlowTest, ADemoRaceIsLeftAfterTheFinishDisplay) {
  game.demoMode = true;
  game.raceState = DRAV::RACING;
  host.players[0].car.done = true;
  ASSERT_EQ(frame(), 1);
  EXPECT_EQ(game.raceState, DRAV::FINISH);
  // The clock limit of 10 s ends the loop if the demo is never left; the finish display itself
  // needs only 2 s.
  int result = 1;
  while (result == 1 && host.clock < 10.0f) result = frame();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(game.raceState, DRAV::QUIT);
  EXPECT_EQ(DRAV::quitFlag, 1);
  // The music faded over the first second and stopped once.
  ASSERT_FALSE(host.volumes.empty());
  EXPECT_LE(host.volumes.back(), 0.05f);
  EXPECT_EQ(host.musicStops, 1);
  EXPECT_TRUE(host.demoEnds.empty());
}

// Holding the exit ends the demo within the same frame, without a finish display: the first update
// already returns 0.
TEST_F(RaceFlowTest, TheDemoExitLeavesAtOnce) {
  game.demoMode = true;
  game.raceState = DRAV::RACING;
  host.players[0].exit = true;
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(game.raceState, DRAV::QUIT);
  EXPECT_EQ(DRAV::quitFlag, 1);
}

// The slot is the whole part of the time since the fly-in, and the alpha falls from 1 to 0 over
// the slot's first half second. At 2.25 s, 1.25 s have passed: sprite 1, a quarter into its slot,
// alpha 1 - 0.25 / 0.5 = 0.5. At 3.1 s sprite 2 has 1 - 0.1 / 0.5 = 0.8.
TEST_F(RaceFlowTest, CountdownShowsEachSpriteForItsSlotFadingOverItsFirstHalf) {
  game.restartRace();
  until(DRAV::COUNTDOWN);
  struct Sample {
    float t;  // seconds of simulation time
    int shown;
    float alpha;
  } samples[] = {{1.0f, 0, 1.0f}, {1.25f, 0, 0.5f}, {1.6f, 0, 0.0f}, {2.0f, 1, 1.0f},
                 {2.25f, 1, 0.5f}, {3.1f, 2, 0.8f}, {3.9f, 2, 0.0f}};
  for (const Sample& s : samples) {
    // The countdown reads this time before the frame's physics step adds to it; otherwise 1.25 s
    // would be seen as 1.283 s and the alpha would miss 0.5.
    SimData::simTime = s.t;
    frame();
    ASSERT_EQ(game.raceState, DRAV::COUNTDOWN) << s.t;
    EXPECT_EQ(game.countdownSpriteIndex, s.shown) << s.t;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(sprites[static_cast<std::size_t>(i)]->isHidden(), i == s.shown ? 0 : 1) << s.t << " sprite " << i;
    EXPECT_NEAR(sprites[static_cast<std::size_t>(s.shown)]->getColor().w, s.alpha, 1e-3f) << s.t;
  }
  // One buzz for each slot entered, although several samples fall into the same slot.
  EXPECT_EQ(count(kBuzzer321), 3);
  EXPECT_EQ(count(kBuzzerStart), 0);
  // The fly-in's 1 s plus the countdown's 3 s: the first moment past the last slot. The race time
  // is set to 7 s so that its restart shows.
  SimData::simTime = 4.0f;
  SimData::raceTime = 7.0f;
  frame();
  EXPECT_EQ(game.raceState, DRAV::START);
  EXPECT_EQ(count(kBuzzerStart), 1);
  for (const auto& s : sprites) EXPECT_EQ(s->isHidden(), 1);
  // The race clock restarted at the start, then ran one step.
  EXPECT_NEAR(SimData::raceTime, host.dt, 1e-5f);
}

// Without a start buzzer the countdown's buzzer sounds at the start in its place: no sprites give
// 0 + 1 = 1 buzz, three slots give 3 + 1 = 4.
TEST_F(RaceFlowTest, CountdownWithoutSpritesOrStartBuzzerStartsOnItsFirstFrame) {
  struct Row {
    int sprites;
    bool startBuzzer;
    int buzzes321, buzzesStart;
  } rows[] = {{0, true, 0, 1}, {0, false, 1, 0}, {3, false, 4, 0}};
  for (const Row& r : rows) {
    // Going from 0 back to 3 adds null entries, not the fixture's sprites. The last row thus shows
    // that the slots and their buzzes depend on the number of entries.
    game.countdownSprites.resize(static_cast<std::size_t>(r.sprites));
    game.buzzerStartSound = r.startBuzzer ? kBuzzerStart : nullptr;
    host.played.clear();
    game.restartRace();
    const int frames = until(DRAV::START);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(count(kBuzzer321), r.buzzes321) << r.sprites << r.startBuzzer;
    EXPECT_EQ(count(kBuzzerStart), r.buzzesStart) << r.sprites << r.startBuzzer;
    if (r.sprites == 0) {
      // With no slots to wait for, the start comes at about 1 s, right after the fly-in, and not
      // at 4 s. Two frames of tolerance cover the state changes.
      EXPECT_NEAR(SimData::simTime, game.flyinLength, 2 * host.dt);
    }
  }
}

// Up to 0 degrees the distance lies between the two settings: -45 is halfway from -90 to 0 and
// gives (8 + 20) / 2 = 14. Above 0 it is 20 / cos(angle), so 45 gives 28.28.
TEST_F(RaceFlowTest, FlyInDistanceStaysFiniteAroundNinetyDegrees) {
  CameraParams p;
  p.flyinDistance = 20.0f;
  p.initDistance = 8.0f;
  // The cosine reaches zero at 90 degrees and is negative beyond, so the angle is held at 80: 20 /
  // cos(80) is about 115.2, the result for all larger angles in the table.
  const float bound = 20.0f / std::cos(80.0f * 3.14159265f / 180.0f);
  struct Row {
    float degrees, low, high;
  } rows[] = {{-90.0f, 8.0f, 8.0f},  {-45.0f, 14.0f, 14.0f}, {0.0f, 20.0f, 20.0f}, {45.0f, 28.28f, 28.29f},
              {89.0f, bound, bound}, {89.999f, bound, bound}, {90.0f, bound, bound}, {135.0f, bound, bound},
              {180.0f, bound, bound}};
  for (const Row& r : rows) {
    const float d = DRAV::flyinDistance(p, Math::Angle::fromDegrees(r.degrees));
    EXPECT_TRUE(std::isfinite(d)) << r.degrees;
    EXPECT_GE(d, r.low - 0.01f) << r.degrees;
    EXPECT_LE(d, r.high + 0.01f) << r.degrees;
  }
}

TEST_F(RaceFlowTest, FlyInRunsFromTheFlyInSettingToTheInitialOneMirroredOnOddGridSlots) {
  host.params.flyinHeading = Math::Angle::fromDegrees(0.0f);
  host.params.initHeading = Math::Angle::fromDegrees(-90.0f);
  host.params.flyinDistance = 30.0f;
  host.params.initDistance = 6.0f;
  host.players.resize(2);
  // The even slot keeps the heading as set and the odd one gets pi minus it, a mirror image at the
  // same distance.
  host.players[0].car.gridPosition = 2;
  host.players[1].car.gridPosition = 1;
  game.restartRace();
  until(DRAV::COUNTDOWN);
  for (const FakePlayer& p : host.players) {
    ASSERT_GT(p.poses.size(), 10u);
    EXPECT_EQ(p.flyinEnds, 1);
  }
  // Just above the 30 the fly-in starts from, so the first pose passes the check that the distance
  // never grows.
  float lastDistance = 31.0f;
  for (std::size_t i = 0; i < host.players[0].poses.size(); ++i) {
    const CameraPose& even = host.players[0].poses[i];
    // Both players get a pose in each fly-in frame, so equal indices belong to the same moment.
    const CameraPose& odd = host.players[1].poses[i];
    EXPECT_LE(even.heading.degrees(), 0.0f);
    EXPECT_LE(even.distance, lastDistance);
    lastDistance = even.distance;
    EXPECT_NEAR(static_cast<float>(odd.heading), 3.14159265f - static_cast<float>(even.heading), 1e-5f);
    EXPECT_FLOAT_EQ(odd.distance, even.distance);
  }
}

// Negative arguments only ask for the text. Of the others, 1 and 3 quit, 2 closes a menu level,
// and an unknown one such as 7 does nothing; all but -1 and 1 are named "No".
TEST_F(RaceFlowTest, DoneQuitsClosesOrOnlyNamesItsLabel) {
  struct Row {
    int arg;
    const char* label;
    int quits, closes;
    bool quitFlag;
  } rows[] = {{-1, "Yes", 0, 0, false}, {-2, "No", 0, 0, false}, {2, "No", 0, 1, false},
              {1, "Yes", 1, 0, true},   {3, "No", 1, 0, true},   {7, "No", 0, 0, false}};
  for (const Row& r : rows) {
    host.quits = host.closes = 0;
    DRAV::quitFlag = 0;
    game.raceState = DRAV::RACING;
    EXPECT_STREQ(game.done(r.arg), r.label) << r.arg;
    EXPECT_EQ(host.quits, r.quits) << r.arg;
    EXPECT_EQ(host.closes, r.closes) << r.arg;
    EXPECT_EQ(DRAV::quitFlag == 1, r.quitFlag) << r.arg;
    EXPECT_EQ(game.raceState, r.quitFlag ? DRAV::QUIT : DRAV::RACING) << r.arg;
  }
}

// Ten units a byte of text; a scale prefix 14, 6, 15, n shrinks what follows
// to n/64.
int fakeWidth(const unsigned char* bytes, int length, void*) {
  // The width is summed in 64ths and divided once at the end, so rounding does not add up over the
  // characters.
  int scale = 64, width = 0;
  for (int i = 0; i < length; ++i) {
    // The length test keeps the read of the scale byte inside the text. The second byte of the
    // prefix is not compared, so the closing prefix with 5 also matches, and its '@', which is 64,
    // restores full size.
    if (bytes[i] == 14 && i + 3 < length && bytes[i + 2] == 15) {
      scale = bytes[i + 3];
      i += 3;
    } else if (bytes[i] >= 32) {
      // Bytes below 32, such as tabs, line ends and colour marks, take no width.
      width += 10 * scale;
    }
  }
  return width / 64;
}

// The second entry is left out although it has finished, but it keeps its place: the next car
// listed is 3rd, not 2nd. The car that is still racing is left out too.
TEST_F(RaceFlowTest, StandingsListFinishedCarsWithPlacesTimesAndScaledNames) {
  host.table = {{"Red", 61.5f, false, true, true},
                {"Ghost", 60.0f, true, true, false},
                {"A very long name for a car", 62.25f, false, true, false},
                {"Still racing", 0.0f, false, false, false}};
  host.tablePlayers = {0, -1, -1, -1};
  // One player: its line highlighted; 26 bytes of 10 units are too wide for
  // 190, and 47/64 is the first scale that fits.
  const std::string one(game.standingsBytes(&fakeWidth, nullptr).c_str());
  // At 47 the name measures 260 * 47 / 64 = 190 in whole units, which just fits; at 48 it would be
  // 195.
  const std::string expectedOne = std::string("RESULTS\n \n") + "\x02\t1st\t1:01.50\tRed\x01\n" + "\t3rd\t1:02.25\t" +
                                  std::string{'\x0e', '\x06', '\x0f', static_cast<char>(47)} +
                                  "A very long name for a car" + std::string{'\x0e', '\x05', '\x0f', '@'} + "\n";
  EXPECT_EQ(one, expectedOne);

  // Two players: no highlight, the letters after the names, the second
  // player's name behind byte 1; 240 units wide.
  host.players.resize(2);
  host.table = {{"Red", 61.5f, false, true, true}, {"Blue", 63.0f, false, true, true}};
  host.tablePlayers = {0, 1};
  const std::string two(game.standingsBytes(&fakeWidth, nullptr).c_str());
  // The literal is split after \x01 because the B of Blue is a hexadecimal digit and would become
  // part of the escape.
  EXPECT_EQ(two, std::string("RESULTS\n \n") + "\t1st\t1:01.50\tRed (P1)\n" + "\t2nd\t1:03.00\t\x01" + "Blue (P2)\n");
}

TEST_F(RaceFlowTest, RacingFramesFillThePlayersRaceStatistics) {
  RaceResult result;
  game.setRaceResult(&result);
  host.players.resize(2);
  host.players[0].car = {true, true, false, 45.678f, 140.019f, 2, 1, -1};
  host.players[1].car = {true, false, false, 47.5f, 0.0f, 0, 2, -1};
  game.raceState = DRAV::RACING;
  frame();
  // Times are stored as whole hundredths and cut off, not rounded: 45.678 s becomes 4567 and
  // 140.019 s becomes 14001.
  EXPECT_EQ(result.stats.bestLap1, 4567);
  EXPECT_EQ(result.stats.raceTime1, 14001);
  EXPECT_EQ(result.stats.place1, 2);
  EXPECT_EQ(result.stats.bestLap2, 4750);
  EXPECT_EQ(result.stats.place2, 0);
  // The first player waits for the second, who is still racing.
  EXPECT_TRUE(host.players[0].waiting);
  EXPECT_FALSE(host.players[1].waiting);
  EXPECT_EQ(game.raceState, DRAV::RACING);
  // The result is a local that ends before the fixture's game does, so the game must let go of it.
  game.setRaceResult(nullptr);
}

// Calls update() directly to choose the window frames: 9 to 10 is no gap, 10 to 14 is one and asks
// for a single step, 14 to 15 is none again.
TEST_F(RaceFlowTest, AfterSkippedFramesThePhysicsRunsOneStep) {
  game.raceState = DRAV::RACING;
  host.frame = 10;
  game.lastSteppedFrame = 9;
  game.update();  // the next frame: no skip
  host.frame = 14;
  game.update();  // three frames skipped
  host.frame = 15;
  game.update();
  EXPECT_EQ(host.steps, (std::vector<bool>{false, true, false}));
}

TEST_F(RaceFlowTest, WhilePausedOnlyThePlayersUpdate) {
  game.restartRace();
  host.paused = true;
  const float t = SimData::simTime;
  // The 50 frames move the viewer's clock by 1.67 s, longer than the 1 s fly-in, so the state
  // would have changed had the pause not held it.
  for (int i = 0; i < 50; ++i) frame();
  EXPECT_EQ(game.raceState, DRAV::FLY_IN);
  EXPECT_TRUE(host.steps.empty());
  EXPECT_EQ(SimData::simTime, t);
}

// The period is 1 + 2 + 1 + 4 = 8 s. The text is visible from 0.5 to 3.5 s, already gone at 4.0 s
// when the fade-out ends, still hidden at the wrap, and back at 0.5 s.
TEST_F(RaceFlowTest, InfoTextsFadeInStayFadeOutAndRest) {
  game.infoFadeInTime = 1.0f;
  game.infoOnTime = 2.0f;
  game.infoFadeOutTime = 1.0f;
  game.infoOffTime = 4.0f;
  host.dt = 0.5f;
  // The clock after each call: 0.5, 1.0, ... wrapping at the period of 8 s.
  const bool visible[] = {true,  true,  true,  true,  true,  true,  true,  false, false,
                          false, false, false, false, false, false, false, true,  true};
  game.infoClock = 0.0f;
  for (std::size_t i = 0; i < sizeof visible / sizeof visible[0]; ++i)
    EXPECT_EQ(game.updateInfoFade(), visible[i]) << "call " << i << " clock " << game.infoClock;
  // With the menu shown the clock is held, so the fade resumes from where it was.
  host.menu = true;
  const float held = game.infoClock;
  game.updateInfoFade();
  EXPECT_EQ(game.infoClock, held);
}

// One player at a time owns the cars' reverb: it takes it on entering a
// section with an effect while no one holds it, switches it on a change of
// section, and lets it go on leaving for one without.
TEST_F(RaceFlowTest, ReverbFollowsItsOwnersSection) {
  // Only seType matters to the ownership: 0 means a section without an effect.
  SectionProperties tunnel, bridge, open;
  tunnel.seType = 2;
  bridge.seType = 5;
  open.seType = 0;
  game.sectionTypes[1] = &tunnel;
  game.sectionTypes[2] = &bridge;
  game.sectionTypes[3] = &open;
  host.players.resize(2);
  game.raceState = DRAV::RACING;
  struct Row {
    int32_t first, second;  // the players' sections
    int32_t owner;
    const SectionProperties* effect;  // the last one set
    // The total number of reverb calls so far. In the fifth row the owner, player 1, leaves and
    // the reverb is cleared; player 0, already on the bridge, takes it over a frame later, in the
    // sixth row with the same sections.
    std::size_t changes;
  } rows[] = {{3, 3, -1, nullptr, 0},    {3, 1, 1, &tunnel, 1}, {1, 1, 1, &tunnel, 1},
              {2, 2, 1, &bridge, 2},     {2, 3, -1, nullptr, 3}, {2, 3, 0, &bridge, 4}};
  for (const Row& r : rows) {
    host.players[0].car.sectionType = r.first;
    host.players[1].car.sectionType = r.second;
    frame();
    EXPECT_EQ(game.reverbOwner, r.owner) << r.first << "," << r.second;
    ASSERT_EQ(host.reverbs.size(), r.changes) << r.first << "," << r.second;
    if (r.changes) {
      EXPECT_EQ(host.reverbs.back(), r.effect) << r.first << "," << r.second;
    }
  }
  // The sections are locals of this test, and the game outlives them.
  for (SectionProperties*& s : game.sectionTypes) s = nullptr;
}

// Frozen after the countdown: the game becomes a fly-through, its race and
// physics stopped.
TEST_F(RaceFlowTest, FreezeAfterCountdownStopsTheRace) {
  // The freeze takes two frames: the first goes from the start to racing with the physics still
  // on, the second switches to the viewer. The last sprite is left visible beforehand to show that
  // it gets hidden.
  game.freezeAfterCountdown = true;
  game.countdownSpriteIndex = 2;
  sprites[2]->setHidden(0);
  game.raceState = DRAV::START;
  frame();
  EXPECT_EQ(game.mode, DRAV::PHYSICS);
  EXPECT_EQ(game.raceState, DRAV::RACING);
  frame();
  EXPECT_EQ(game.mode, DRAV::VIEWER);
  EXPECT_EQ(host.freezes, 1);
  EXPECT_EQ(sprites[2]->isHidden(), 1);
  // From here on no physics call may be added, and a player who is done no longer moves the race
  // on to its finish.
  const std::size_t steps = host.steps.size();
  host.players[0].car.done = true;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(), 1);
  EXPECT_EQ(host.steps.size(), steps);
  EXPECT_EQ(game.raceState, DRAV::RACING);
  EXPECT_EQ(host.freezes, 1);
}

}  // namespace
