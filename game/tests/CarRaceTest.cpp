// A car's race: checkpoint crossings and laps, race time in hundredths,
// checkpoint times and gaps, the standings order, forced finishes, best
// results over races, and the ghost lap with its file: the header, a tie,
// a failed write and a damaged file at the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/PackUtil.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/driving/Driver.h"
#include "lib/platform/tests/KilledWriter.h"
#include "lib/platform/tests/PlatformFixture.h"

extern char** environ;

namespace {

using Math::Vector3;

// A computer driver that keeps its car on the lap when told so.
class LapDriver : public Driver {
 public:
  explicit LapDriver(bool accept) : Driver(nullptr, nullptr), accept_(accept) {}
  int finishedLap(int) override { return accept_ ? 1 : 0; }
  int finishedRace(int) override { return 1; }

 private:
  bool accept_;
};

class CarRaceTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    SimData::raceTime = SimData::simTime = 0.0f;
    savedLaps_ = CarConfig::numLaps;
    savedBuffer_ = CarConfig::ghostBufferSize;
  }
  void TearDown() override {
    for (auto& car : cars_) car->driver = nullptr;
    cars_.clear();
    drivers_.clear();
    configs_.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    Car::setTrackInfo(-1, false, Vector3());
    CarConfig::numLaps = savedLaps_;
    CarConfig::ghostBufferSize = savedBuffer_;
    DRAV::destroy();
    snapshot_->restore();
    PlatformTest::TearDown();
  }

  // A plain car (no simulation), human-driven unless `human` is off, on the
  // start of its race.
  Car& car(const char* name, bool human = true) {
    configs_.push_back(std::make_unique<CarConfig>());
    CarConfig& config = *configs_.back();
    config.setName(name);
    config.autoDriver = !human;
    cars_.push_back(std::unique_ptr<Car>(new Car(&config)));
    Car& c = *cars_.back();
    c.init(static_cast<int>(cars_.size()) - 1, false);
    // The set-up configures the class-wide keys again: the test's after it.
    CarConfig::numLaps = laps;
    CarConfig::ghostBufferSize = 4096;
    c.isHuman = c.humanAtStart = human;
    c.resetLapState();
    return c;
  }
  void standings() {
    rt::vector<Car*> all;
    for (auto& c : cars_) all.push_back(c.get());
    Car::initStandings(all);
  }
  void drivenBy(Car& c, bool accept) {
    drivers_.push_back(std::make_unique<LapDriver>(accept));
    c.driver = drivers_.back().get();
  }
  // The race clock at t, then the car's race time and one crossing.
  static void crossAt(Car& c, float t, int checkpoint) {
    SimData::raceTime = t;
    c.updateRaceTime();
    c.crossCheckpoint(checkpoint);
  }
  std::string ghostFile() const { return tree.read("state/iop/ghost.gst"); }

  std::vector<std::unique_ptr<Car>> cars_;
  int laps = 2;

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
  std::vector<std::unique_ptr<CarConfig>> configs_;
  std::vector<std::unique_ptr<LapDriver>> drivers_;
  int32_t savedLaps_ = 0;
  int32_t savedBuffer_ = 0;
};

TEST_F(CarRaceTest, CrossingsCountOnlyInTurnAndTheFinishEndsTheRace) {
  enum Driven { kHuman, kAccepts, kRefuses };
  struct Case {
    const char* what;
    int checkpoints;
    bool reverse;
    Driven driven;
    std::vector<int> crossings;
    int lap, next, wrong, last;
    bool finished, lapCompleted;
    int lapsDone;
  };
  const Case cases[] = {
      {"two forward laps finish", 3, false, kHuman, {0, 1, 2, 0, 1, 2, 0}, 1, 0, -1, 0, true, true, 2},
      {"out of turn is ignored", 3, false, kHuman, {0, 2, 0}, 0, 1, 0, 0, false, false, 0},
      {"the first lap", 3, false, kHuman, {0, 1, 2, 0}, 1, 1, -1, 0, false, true, 1},
      {"reverse: after 0 comes the last", 3, true, kHuman, {0, 2, 1, 0}, 1, 2, -1, 0, false, true, 1},
      {"reverse: 1 after 0 is out of turn", 3, true, kHuman, {0, 1}, 0, 2, 1, 0, false, false, 0},
      {"a finished car ignores crossings", 3, false, kHuman, {0, 1, 2, 0, 1, 2, 0, 1}, 1, 0, -1, 0, true, true, 2},
      {"a driver that takes the lap", 3, false, kAccepts, {0, 1, 2, 0}, 1, 1, -1, 0, false, true, 1},
      // The lap and the next checkpoint stay: the start line is due again.
      {"a driver that refuses the lap", 3, false, kRefuses, {0, 1, 0}, -1, 0, 1, 0, false, false, 0},
      {"no checkpoints", -1, false, kHuman, {0, 0}, -1, 0, -1, -1, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car::setTrackInfo(k.checkpoints, k.reverse, Vector3());
    Car& c = car(k.what, k.driven == kHuman);
    c.place = 0;
    if (k.driven != kHuman) drivenBy(c, k.driven == kAccepts);
    standings();
    float t = 0.0f;
    for (int cp : k.crossings) crossAt(c, t += 10.0f, cp);
    EXPECT_EQ(c.lap, k.lap);
    EXPECT_EQ(c.nextCheckpoint, k.next);
    EXPECT_EQ(c.wrongCheckpoint, k.wrong);
    EXPECT_EQ(c.lastCheckpoint, k.last);
    EXPECT_EQ(c.finished, k.finished);
    EXPECT_EQ(c.lapCompleted, k.lapCompleted);
    // Only crossed ends count: the lap in progress is not done.
    EXPECT_EQ(c.lapsDone, k.lapsDone);
    if (k.finished) {
      // Handed to its driver, stopped times, a first finish at its place.
      EXPECT_FALSE(c.isHuman);
      EXPECT_EQ(c.finishPlace, c.place + 1);
      EXPECT_FLOAT_EQ(c.finishTime, 70.0f);
      // The first lap's time runs from the release.
      EXPECT_FLOAT_EQ(c.lapTime(0), 40.0f);
      EXPECT_FLOAT_EQ(c.lapTime(1), 30.0f);
      // Its own finish does not end the race of the cars still running.
      EXPECT_FALSE(c.raceOver);
    }
  }
}

TEST_F(CarRaceTest, TheRaceTimeRunsInWholeHundredthsUnlessHeldWaitingOrFinished) {
  struct Case {
    const char* what;
    float clock;
    int held;
    bool waitUntilFirstLap;
    int lap;
    bool finished;
    float raceTime, raceStart;
  };
  const Case cases[] = {
      {"cut, not rounded", 1.23999f, 0, false, -1, false, 1.23f, 0.0f},
      {"just below a second", 0.999f, 0, false, 0, false, 0.99f, 0.0f},
      {"held", 5.0f, 1, false, 0, false, 0.0f, 0.0f},
      {"waiting for the first lap", 2.345f, 0, true, -1, false, 0.0f, 2.34f},
      {"waiting, but on its lap", 2.345f, 0, true, 0, false, 2.34f, 0.0f},
      {"finished", 5.0f, 0, false, 0, true, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car& c = car(k.what);
    c.config->waitUntilFirstLap = k.waitUntilFirstLap;
    c.held = k.held;
    c.lap = k.lap;
    c.finished = k.finished;
    SimData::raceTime = k.clock;
    c.updateRaceTime();
    EXPECT_FLOAT_EQ(c.raceTime, k.raceTime);
    EXPECT_FLOAT_EQ(c.raceStart, k.raceStart);
    EXPECT_FLOAT_EQ(c.lapTimes[0], k.raceTime);
  }
}

TEST_F(CarRaceTest, CheckpointTimesGiveTheGapsToTheLeaderAndOfTheLeader) {
  laps = 3;
  Car::setTrackInfo(3, false, Vector3());
  Car& leader = car("leader");
  Car& second = car("second", false);
  standings();
  crossAt(leader, 0.0f, 0);
  crossAt(second, 0.0f, 0);
  crossAt(leader, 12.5f, 1);
  EXPECT_FLOAT_EQ(leader.checkpointTime(0, 1), 12.5f);
  // The leader itself has no gap until the second car crosses.
  EXPECT_FALSE(leader.gapValid);
  crossAt(second, 14.0f, 1);
  EXPECT_TRUE(second.gapValid);
  EXPECT_FLOAT_EQ(second.gap, -1.5f);
  EXPECT_FLOAT_EQ(second.gapTime, 14.0f);
  // The second car is computer-driven from the start: the leader sees its lead.
  EXPECT_TRUE(leader.gapValid);
  EXPECT_FLOAT_EQ(leader.gap, 1.5f);
  EXPECT_FLOAT_EQ(leader.gapTime, 14.0f);
  // A human second car gives the leader nothing.
  second.humanAtStart = true;
  leader.gapValid = false;
  crossAt(leader, 20.0f, 2);
  crossAt(second, 21.0f, 2);
  EXPECT_FALSE(leader.gapValid);
  EXPECT_FLOAT_EQ(second.gap, -1.0f);
}

TEST_F(CarRaceTest, BestLapAndFinishPlaceAreTheBestOverRaces) {
  Car::setTrackInfo(1, false, Vector3());
  Car& c = car("red");
  standings();
  c.place = 0;
  // A first lap ended at race time 0 is no best lap: 0 means none.
  crossAt(c, 0.0f, 0);
  crossAt(c, 0.0f, 0);
  EXPECT_FLOAT_EQ(c.bestLap, 0.0f);
  crossAt(c, 50.0f, 0);
  EXPECT_TRUE(c.finished);
  EXPECT_FLOAT_EQ(c.bestLap, 50.0f);
  EXPECT_EQ(c.finishPlace, 1);
  EXPECT_FLOAT_EQ(c.finishTime, 50.0f);
  // A second race, second at the line but faster: the best of each stays.
  c.resetLapState();
  c.isHuman = true;
  c.place = 1;
  crossAt(c, 0.0f, 0);
  crossAt(c, 20.0f, 0);
  crossAt(c, 45.0f, 0);
  EXPECT_EQ(c.finishPlace, 1);
  EXPECT_FLOAT_EQ(c.finishTime, 45.0f);
  EXPECT_FLOAT_EQ(c.bestLap, 20.0f);
}

TEST_F(CarRaceTest, TheStandingsOrder) {
  struct Side {
    bool ghost, finished;
    int place, lap, lastCheckpoint;
    float raceDistance;
  };
  struct Case {
    const char* what;
    bool reverse;
    Side a, b;
    bool aFirst;
  };
  const Case cases[] = {
      {"a ghost never before a real car", false, {true, false, 0, 3, 2, 900}, {false, false, 1, 0, 0, 0}, false},
      {"a real car before a ghost on its own merit", false, {false, false, 0, 1, 0, 0}, {true, false, 0, 0, 0, 0},
       true},
      {"finished before running", false, {false, true, 3, 0, 0, 0}, {false, false, 0, 2, 1, 500}, true},
      {"two finished by place", false, {false, true, 3, 1, 0, 0}, {false, true, 2, 1, 0, 0}, false},
      {"running behind finished", false, {false, false, 0, 5, 2, 900}, {false, true, 5, 0, 0, 0}, false},
      {"the higher lap", false, {false, false, 0, 2, 0, 0}, {false, false, 0, 1, 2, 800}, true},
      {"forward: the later checkpoint", false, {false, false, 0, 1, 2, 0}, {false, false, 0, 1, 1, 800}, true},
      // Reverse with 3 checkpoints: 0, then 2 (progress 1), then 1 (progress 2).
      {"reverse: 1 is further than 2", true, {false, false, 0, 1, 1, 0}, {false, false, 0, 1, 2, 800}, true},
      {"reverse: 0 is the least", true, {false, false, 0, 1, 0, 900}, {false, false, 0, 1, 2, 0}, false},
      {"same checkpoint: the distance", false, {false, false, 0, 1, 1, 310}, {false, false, 0, 1, 1, 300}, true},
      {"equal: not before", false, {false, false, 0, 1, 1, 300}, {false, false, 0, 1, 1, 300}, false},
  };
  Car& a = car("a");
  Car& b = car("b");
  auto set = [](Car& c, const Side& s) {
    c.config->enableGhost = s.ghost;
    c.finished = s.finished;
    c.place = s.place;
    c.lap = s.lap;
    c.lastCheckpoint = s.lastCheckpoint;
    c.raceDistance = s.raceDistance;
  };
  for (const Case& k : cases) {
    Car::setTrackInfo(3, k.reverse, Vector3());
    set(a, k.a);
    set(b, k.b);
    EXPECT_EQ(Car::aheadOf(&a, &b), k.aFirst) << k.what;
  }
}

TEST_F(CarRaceTest, ForcedFinishesOfEveryCarLeaveEachOnceInTheStandings) {
  Car::setTrackInfo(3, false, Vector3());
  for (const char* name : {"red", "blue", "green", "white"}) car(name);
  standings();
  // The menu's places, in another order than the standings'.
  const int places[] = {2, 0, 3, 1};
  for (std::size_t i = 0; i < cars_.size(); ++i) {
    Car& c = *cars_[i];
    c.lapTimes[0] = 30.0f + static_cast<float>(i);
    c.raceTime = 45.0f;
    c.forceFinish(places[i]);
    EXPECT_EQ(c.finishPlace, places[i] + 1);
    EXPECT_FLOAT_EQ(c.raceTime, 45.0f + static_cast<float>(places[i]));
    EXPECT_FLOAT_EQ(c.finishTime, c.raceTime);
    EXPECT_FLOAT_EQ(c.bestLap, 30.0f + static_cast<float>(i));
    EXPECT_TRUE(c.finished);
    EXPECT_TRUE(c.finishRecorded);
    EXPECT_EQ(c.held, 2);
  }
  const rt::vector<Car*>& order = Car::standings();
  ASSERT_EQ(order.size(), cars_.size());
  for (std::size_t i = 0; i < cars_.size(); ++i) EXPECT_EQ(order[static_cast<std::size_t>(places[i])], cars_[i].get());
}

// The ghost side: a recording car and its ghost car, a race result with
// the three option words.
class CarGhostTest : public CarRaceTest {
 protected:
  void SetUp() override {
    CarRaceTest::SetUp();
    laps = 5;
    Car::setTrackInfo(1, false, Vector3());
    result_.options.word[GameOptions::GHOST_WORD_1] = 7;
    result_.options.word[GameOptions::GHOST_WORD_2] = -2;
    result_.options.word[GameOptions::GHOST_WORD_3] = 300;
    DRAV::instance()->setRaceResult(&result_);
  }
  // The recording car "red" and its ghost car, the file loaded.
  Car& racer() {
    Car& ghost = car("ghost", false);
    ghost.config->enableGhost = true;
    Car& red = car("red");
    CarConfig& config = *red.config;
    config.ghostOldName = "ghost";
    config.carTypeName = "Sample Supercar";
    config.qzFile = std::string(70, 'q').c_str();
    config.colorQzFile = "colors.qz";
    config.colorTexture = "red";
    standings();
    rt::vector<Car*> all;
    for (auto& c : cars_) all.push_back(c.get());
    red.loadGhost(all);
    return red;
  }
  // n samples of a car moving along x into the recorder.
  static void record(Car& c, int n) {
    for (int i = 1; i <= n; ++i) {
      GhostPose pose;
      pose.position = Vector3(static_cast<float>(i), 0.0f, 0.0f);
      Ghost::record(*c.ghostRecorder, pose, -1, i, 0.0f);
    }
  }

  RaceResult result_;
};

uint32_t wordAt(const std::string& s, std::size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, s.data() + at, 4);
  return w;
}

TEST_F(CarGhostTest, ABestLapIsWrittenWithItsHeaderAndAnEqualLapReplacesIt) {
  Car& red = racer();
  Car& ghost = *red.ghostCar;
  EXPECT_EQ(ghost.config->getName(), "ghost");
  EXPECT_FALSE(ghost.ghostShowing);
  crossAt(red, 0.0f, 0);
  EXPECT_TRUE(red.ghostRecording);
  EXPECT_FALSE(ghost.ghostShowing) << "nothing to show yet";
  record(red, 5);
  const int32_t used = red.ghostBuffers[0].used;
  ASSERT_GT(used, 0);
  crossAt(red, 61.25f, 0);
  const std::string file = ghostFile();
  ASSERT_EQ(file.size(), static_cast<std::size_t>(280 + used));
  const struct {
    std::size_t offset;
    uint32_t word;
  } words[] = {{0, 0x4B465347}, {4, static_cast<uint32_t>(used)}, {8, 7}, {12, static_cast<uint32_t>(-2)}, {16, 300}};
  for (const auto& w : words) EXPECT_EQ(wordAt(file, w.offset), w.word) << w.offset;
  float lap;
  std::memcpy(&lap, file.data() + 20, 4);
  EXPECT_FLOAT_EQ(lap, 61.25f);
  const struct {
    std::size_t offset;
    std::string text;
  } texts[] = {{24, "Sample Supercar"}, {88, std::string(63, 'q')}, {152, "colors.qz"}, {216, "red"}};
  for (const auto& t : texts) {
    EXPECT_EQ(file.substr(t.offset, t.text.size()), t.text) << t.offset;
    // Zero after the text, to the field's end.
    EXPECT_EQ(file.substr(t.offset + t.text.size(), 64 - t.text.size()), std::string(64 - t.text.size(), '\0'))
        << t.offset;
  }
  EXPECT_EQ(file.substr(280), std::string(reinterpret_cast<const char*>(red.ghostBuffers[0].data), used));
  // The buffers swap; the ghost car shows the best lap.
  EXPECT_EQ(red.lastGhostBuffer, 0);
  EXPECT_EQ(red.currentGhostBuffer, 1);
  EXPECT_TRUE(ghost.ghostShowing);
  EXPECT_EQ(ghost.ghostPlayer->buffer, &red.ghostBuffers[0]);
  // The ghost's HUD takes the car's laps as they were at the line.
  EXPECT_EQ(ghost.lapTimes, red.lapTimes);
  EXPECT_EQ(ghost.lap, red.lap - 1);
  // A lap exactly as fast replaces it; a slower one does not.
  record(red, 9);
  crossAt(red, 122.5f, 0);
  EXPECT_EQ(red.lastGhostBuffer, 1);
  EXPECT_FLOAT_EQ(red.bestGhostLap, 61.25f);
  EXPECT_EQ(wordAt(ghostFile(), 4), static_cast<uint32_t>(red.ghostBuffers[1].used));
  const std::string tie = ghostFile();
  record(red, 3);
  crossAt(red, 190.0f, 0);
  EXPECT_EQ(red.lastGhostBuffer, 1);
  EXPECT_EQ(ghostFile(), tie);
  // The finish ends the recording and hides the ghost.
  crossAt(red, 260.0f, 0);
  crossAt(red, 330.0f, 0);
  EXPECT_TRUE(red.finished);
  EXPECT_FALSE(red.ghostRecording);
  EXPECT_FALSE(ghost.ghostShowing);

  // The next run finds the lap and shows it from the first crossing on.
  cars_.clear();
  Car& again = racer();
  EXPECT_EQ(again.lastGhostBuffer, 0);
  EXPECT_EQ(again.currentGhostBuffer, 1);
  EXPECT_FLOAT_EQ(again.bestGhostLap, 61.25f);
  EXPECT_EQ(again.ghostBuffers[0].used, static_cast<int32_t>(tie.size()) - 280);
  crossAt(again, 0.0f, 0);
  EXPECT_TRUE(again.ghostCar->ghostShowing);
}

TEST_F(CarGhostTest, AFailedWriteIsReportedOnceAndTheLapIsStillTakenOver) {
  // A directory where the file would go: the file cannot be created.
  tree.write("state/iop/ghost.gst/keep", "");
  Car& red = racer();
  ee::ConsoleCapture capture;
  for (int lap = 0; lap <= 3; ++lap) {
    record(red, 4);
    crossAt(red, 60.0f * static_cast<float>(lap), 0);
  }
  const std::string out = capture.out() + capture.err();
  const std::string message = "iop$ghost.gst cannot be created";
  ASSERT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(out.find(message), out.rfind(message)) << "reported once: " << out;
  EXPECT_GE(red.lastGhostBuffer, 0);
  EXPECT_TRUE(red.ghostCar->ghostShowing);
  EXPECT_FLOAT_EQ(red.bestGhostLap, 60.0f);
}

TEST_F(CarGhostTest, ADamagedGhostFileIsReportedAndShowsNoGhost) {
  std::string good(280 + 40, '\0');
  const uint32_t magic = 0x4B465347, count = 40;
  std::memcpy(good.data(), &magic, 4);
  std::memcpy(good.data() + 4, &count, 4);
  const float lapSeconds = 50.0f;
  std::memcpy(good.data() + 20, &lapSeconds, 4);
  auto withCount = [&](int32_t n) {
    std::string s = good;
    std::memcpy(s.data() + 4, &n, 4);
    return s;
  };
  auto withLap = [&](float seconds) {
    std::string s = good;
    std::memcpy(s.data() + 20, &seconds, 4);
    return s;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"shorter than the header", good.substr(0, 100), "shorter than its 280-byte header"},
      {"another magic", "XXXX" + good.substr(4), "magic"},
      {"more samples claimed than follow", withCount(41), "claims 41 sample bytes, but 40 follow"},
      {"a negative count", withCount(-3), "claims -3 sample bytes"},
      {"more samples than the buffer holds", withCount(5000), "more than the ghost buffer's 4096"},
      // A lap no lap could beat would keep the damaged ghost for good.
      {"a lap time that is not a number", withLap(std::nanf("")), "not a positive number of seconds"},
      {"a negative lap time", withLap(-2.5f), "lap time of -2.5 s"},
      {"a lap time of zero", withLap(0.0f), "lap time of 0 s"},
      {"an endless lap time", withLap(INFINITY), "not a positive number of seconds"},
  };
  int copies = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case's file beside the copies of the ones before it.
    const std::string kept = "ghost.gst.damaged" + (copies ? "." + std::to_string(copies + 1) : "");
    ++copies;
    tree.write("state/iop/ghost.gst", k.bytes);
    cars_.clear();
    ee::ConsoleCapture capture;
    Car& red = racer();
    const std::string out = capture.out() + capture.err();
    EXPECT_NE(out.find("iop$ghost.gst"), std::string::npos) << out;
    EXPECT_NE(out.find(k.fault), std::string::npos) << out;
    // Kept aside before a lap replaces it.
    EXPECT_NE(out.find("kept as iop$" + kept + ")"), std::string::npos) << out;
    EXPECT_EQ(tree.read("state/iop/" + kept), k.bytes);
    EXPECT_EQ(red.lastGhostBuffer, -1);
    EXPECT_FLOAT_EQ(red.bestGhostLap, -1.0f);
    crossAt(red, 0.0f, 0);
    EXPECT_FALSE(red.ghostCar->ghostShowing);
  }
  // No file at all is the first run: nothing to say.
  std::filesystem::remove(tree.path("state/iop/ghost.gst"));
  cars_.clear();
  ee::ConsoleCapture capture;
  racer();
  EXPECT_EQ((capture.out() + capture.err()).find("ghost"), std::string::npos);
}

}  // namespace

namespace {

constexpr const char* kGhostWriterVariable = "DRAV_GHOST_WRITER";

// DRAV_GHOST_WRITER="STATE-ROOT FD": laps of the same time, 5 and 9 samples
// in turn, each a new best that rewrites the ghost file; a byte to FD after
// the first; on until killed.
TEST_F(CarGhostTest, DISABLED_WritesGhostLapsUntilKilled) {
  const char* job = std::getenv(kGhostWriterVariable);
  if (!job) GTEST_SKIP() << "run by AProcessKilledWhileWritingLeavesTheOldOrTheNewFile";
  char root[1024];
  int fd = -1;
  ASSERT_EQ(std::sscanf(job, "%1023s %d", root, &fd), 2);
  ee::setLaunchOption("state", root);
  PlatformTest::startPlatform();
  Car& red = racer();
  crossAt(red, 0.0f, 0);
  for (int lap = 1;; ++lap) {
    if (red.finished) {
      red.resetLapState();
      red.isHuman = true;
      crossAt(red, 0.0f, 0);
    }
    record(red, lap % 2 ? 5 : 9);
    crossAt(red, red.raceTime + 60.0f, 0);
    char done = 1;
    if (lap == 1 && write(fd, &done, 1) != 1) std::_Exit(1);
  }
}

TEST_F(CarGhostTest, AProcessKilledWhileWritingLeavesTheOldOrTheNewFile) {
  // The two sample counts the writer's laps leave.
  std::vector<int32_t> counts;
  for (int n : {5, 9}) {
    GhostBuffer buffer;
    buffer.allocate(4096);
    GhostRecorder recorder;
    Ghost::initRecorder(recorder, &buffer, 1, 60);
    Ghost::attach(recorder, &buffer);
    for (int i = 1; i <= n; ++i) {
      GhostPose pose;
      pose.position = Vector3(static_cast<float>(i), 0.0f, 0.0f);
      Ghost::record(recorder, pose, -1, i, 0.0f);
    }
    counts.push_back(buffer.used);
  }
  for (int delay : {0, 500, 3000}) {
    SCOPED_TRACE(delay);
    ASSERT_TRUE(testsupport::runAndKillWriter(kGhostWriterVariable, tree.path("state"),
                                              "CarGhostTest.DISABLED_WritesGhostLapsUntilKilled", delay)
                    .killed);

    startPlatform();
    cars_.clear();
    ee::ConsoleCapture capture;
    Car& red = racer();
    // Loaded, not reported as damaged.
    EXPECT_EQ((capture.out() + capture.err()).find("ignored"), std::string::npos) << capture.out();
    EXPECT_EQ(red.lastGhostBuffer, 0);
    EXPECT_FLOAT_EQ(red.bestGhostLap, 60.0f);
    EXPECT_TRUE(red.ghostBuffers[0].used == counts[0] || red.ghostBuffers[0].used == counts[1])
        << red.ghostBuffers[0].used;
  }
}

}  // namespace
