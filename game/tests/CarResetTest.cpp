// Car resets on the builder's street circuit, whose first racing line is
// the reset line: the grid slots of a full reset, each mode's pose, the
// bookmarks, the hold, the race-line progress with its wrap, and the
// automatic test for a lost car at its boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/RacingLine.h"
#include "lib/driving/RacingLineData.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/SampleCar.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "game/tests/CarParts.h"
#include "game/tests/SampleRace.h"

namespace {

using Math::Vector3;

// A car whose contact count a test sets.
class ProbeCar : public Car {
 public:
  using Car::Car;
  void setContactCount(int n) { contactCount = static_cast<int8_t>(n); }
};

Math::Matrix4 turnedBy(float radians) {
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setRotationY(Math::Angle(radians));
  return m;
}

class CarResetTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    clearShared();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    savedResetLineName_ = CarConfig::resetLineName;
  }
  void TearDown() override {
    cars.clear();
    records.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    clearShared();
    RacingLine::lineNames.clear();
    CarConfig::resetLineName = savedResetLineName_;
    Car::setTrackInfo(-1, false, Vector3());
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    snapshot_->restore();
    ConfigFileTest::TearDown();
  }
  static void clearShared() {
    Car::resetLines.clear();
    Car::raceLine = nullptr;
    Car::bookmarks.clear();
    Car::bookmarkNames.clear();
  }
  // The sample cars on the circuit, car i on grid slot slots[i], placed on
  // the start line heading along +x and fully reset.
  void build(const std::vector<int>& slots) {
    scenebuild::SceneFile file;
    scenebuild::carsScene(file);
    scenetest::loadScene("cars.qz", file.bytes());
    Sceno::World::combineWorlds();
    DRAV::registerLinesInGrid();
    std::string script = "CarConfig::resetLineName = \"RacingLine0\";\nRacingLine::lineNames = { \"RacingLine0\" };\n";
    for (std::size_t i = 0; i < slots.size(); ++i)
      script += cartest::car("car" + std::to_string(i),
                             cartest::sampleCarKeys() + "gridPosition = " + std::to_string(slots[i]) + ";\n");
    const std::vector<std::string> reports = runScript(script);
    ASSERT_TRUE(reports.empty()) << reports[0];
    for (std::size_t i = 0; i < slots.size(); ++i) {
      records.emplace_back(new CarConfig);
      records.back()->configure(("car" + std::to_string(i)).c_str());
      cars.emplace_back(new ProbeCar(records.back().get()));
    }
    for (std::size_t i = 0; i < cars.size(); ++i) cars[i]->init(static_cast<int>(i), false);
    SimData::activeCarCount = static_cast<int32_t>(cars.size());
    Car::setTrackInfo(11, false, Vector3());
    ASSERT_FALSE(Car::resetLines.empty());
    ASSERT_NE(Car::raceLine, nullptr);
    for (auto& c : cars) {
      c->placeAt(Vector3(0.0f, start.y, start.z), 0.0f);
      c->reset(2);
    }
  }

  const scenebuild::StreetCircuit circuit{};
  const scenebuild::Vec3 start = circuit.centre()[0];
  std::vector<std::unique_ptr<CarConfig>> records;
  std::vector<std::unique_ptr<ProbeCar>> cars;

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
  rt::string savedResetLineName_;
};

TEST_F(CarResetTest, AFullResetPutsEachCarOnItsStaggeredGridSlotFacingTheRace) {
  const struct {
    int slot;
    float behind, side;  // side: + to the car's left
  } slots[] = {{0, 0.0f, 0.0f},        {1, 15.0f, 3.0f},        {2, 19.999996f, -3.0f},
               {3, 30.0f, 3.0f},       {4, 34.999996f, -3.0f}, {-1, 0.0f, 0.0f}};
  std::vector<int> grid;
  for (const auto& s : slots) grid.push_back(s.slot);
  build(grid);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const auto& s = slots[i];
    SCOPED_TRACE(s.slot);
    const Car& c = *cars[i];
    // The line point the search found; the first straight runs along +x,
    // its left is -z.
    const Vector3 line = c.linePosition.point;
    EXPECT_NEAR(line.x, 0.0f, 0.01f);
    const Vector3 p = c.getPosition();
    EXPECT_NEAR(p.x - line.x, -s.behind, 0.05f);
    EXPECT_NEAR(p.z - line.z, -s.side, 0.05f);
    EXPECT_GT(c.carSim->forward.x, 0.999f);
    // Settled on the ground, at rest.
    EXPECT_GT(c.carSim->groundNormal.y, 0.9f);
    EXPECT_LT(c.carSim->body->velocity.value.length(), 0.05f);
    const float behind = s.slot > 0 ? s.behind : 0.0f;
    EXPECT_FLOAT_EQ(c.startRaceDistance, -behind);
    EXPECT_FLOAT_EQ(c.raceDistance, -behind);
    EXPECT_FLOAT_EQ(c.startLapDistance, s.slot > 0 ? Car::lapLength - behind : 0.0f);
    EXPECT_TRUE(c.facesLineDirection);
    EXPECT_TRUE(c.progressLost);
  }
}

TEST_F(CarResetTest, EachModeTakesItsPoseOntoTheLine) {
  build({1});
  ProbeCar& c = *cars[0];
  struct Case {
    const char* what;
    int mode;
    std::vector<Vector3> bookmarks;
    Vector3 from;  // placed there, turned across the road
    int bookmarkIndex;
    float x, z;  // where it ends (the racing line, 1.5 m to the left of the centre)
    float forwardX;
  };
  const Case cases[] = {
      {"in place", 0, {}, {60.0f, 3.0f, -128.0f}, 0, 60.0f, -131.5f, 1.0f},
      {"facing the other way", 1, {}, {60.0f, 3.0f, -128.0f}, 0, 60.0f, -131.5f, -1.0f},
      {"the next bookmark", 3, {{100, 0, -130}, {-100, 0, 130}}, {60.0f, 3.0f, -128.0f}, 1, -100.0f, 131.5f, -1.0f},
      {"the previous bookmark", 4, {{100, 0, -130}, {-100, 0, 130}}, {60.0f, 3.0f, -128.0f}, 0, 100.0f, -131.5f,
       1.0f},
      {"the previous from the first wraps to the last", 4, {{100, 0, -130}, {-100, 0, 130}}, {60.0f, 3.0f, -128.0f},
       1, -100.0f, 131.5f, -1.0f},
      {"no bookmarks: in place", 3, {}, {-40.0f, 3.0f, -127.0f}, 1, -40.0f, -131.5f, 1.0f},
  };
  c.lap = 3;
  c.held = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car::bookmarks.clear();
    for (const Vector3& b : k.bookmarks) Car::bookmarks.push_back(Bookmark{b, 0.0f});
    c.setPose(k.from, turnedBy(1.3f));
    c.reset(k.mode);
    const Vector3 p = c.getPosition();
    EXPECT_NEAR(p.x, k.x, 0.3f);
    EXPECT_NEAR(p.z, k.z, 0.3f);
    EXPECT_NEAR(c.carSim->forward.x, k.forwardX, 0.01f);
    EXPECT_EQ(c.bookmarkIndex, k.bookmarkIndex);
    // The lap state and the hold stay.
    EXPECT_EQ(c.lap, 3);
    EXPECT_EQ(c.held, 1);
  }
  // A full reset frees the car and clears its lap state; its best results
  // stay.
  c.bestLap = 42.0f;
  c.finished = true;
  c.reset(2);
  EXPECT_EQ(c.held, 0);
  EXPECT_EQ(c.lap, -1);
  EXPECT_FALSE(c.finished);
  EXPECT_FLOAT_EQ(c.bestLap, 42.0f);
  EXPECT_NEAR(c.getPosition().x, -15.0f, 0.05f);
}

TEST_F(CarResetTest, ProgressAlongTheRaceLineGrowsRoundTheLapAndTheOffsetIsPositiveToTheLeft) {
  build({0});
  ProbeCar& c = *cars[0];
  const Driving::RacingLineData& line = *Car::raceLine;
  // Round the lap in the driving direction (the line's distance falls), 2 m
  // to the left of the line, from its fifth vertex past its start (the line
  // closes on a last vertex at its first) and on to the fifth again.
  const int n = line.getNumVertices();
  ASSERT_EQ(line.getVertex(n - 1), line.getVertex(0));
  auto nextOf = [n](int i) { return i == 0 ? n - 2 : i - 1; };
  // From the grid slot on the start line, which the reset found on the line.
  EXPECT_NEAR(c.racePosition.point.x, 0.0f, 0.01f);
  c.setPose(line.getVertex(5), Math::Matrix4::identity);
  c.updateRaceProgress();
  // Back along the straight before the start line: progress lost.
  ASSERT_LT(line.getVertex(5).x, -20.0f);
  EXPECT_NEAR(c.raceDistance, line.getVertex(5).x, 0.05f);
  c.lapDistance = c.raceDistance = 0.0f;
  float expected = 0.0f;
  int steps = 0;
  Vector3 previous;
  for (int i = 5, visited = 0; visited < n; i = nextOf(i), ++visited) {
    const int next = nextOf(i);
    const Vector3 a = line.getVertex(i);
    Vector3 d = line.getVertex(next) - a;
    d.y = 0.0f;
    // Left of the driving direction d: up x d.
    Vector3 left = Math::cross(Vector3(0.0f, 1.0f, 0.0f), d);
    left.normalize();
    c.setPose(a + left * 2.0f, Math::Matrix4::identity);
    c.updateRaceProgress();
    if (steps++ > 0) expected += std::hypot(a.x - previous.x, a.z - previous.z);
    previous = a;
    ASSERT_FALSE(c.progressLost) << i;
    EXPECT_NEAR(c.lateralOffset, 2.0f, 0.05f) << i;
  }
  EXPECT_NEAR(c.raceDistance, expected, 1.0f);
  EXPECT_NEAR(c.raceDistance, Car::lapLength, 1.0f);
  EXPECT_NEAR(c.lapDistance, c.raceDistance, 1e-3f);
  // To the right, negative; on a shortcut, no progress.
  const Vector3 a = line.getVertex(5);
  Vector3 right = Math::cross(line.getVertex(4) - a, Vector3(0.0f, 1.0f, 0.0f));
  right.y = 0.0f;
  right.normalize();
  c.setPose(a + right * 3.0f, Math::Matrix4::identity);
  c.updateRaceProgress();
  EXPECT_NEAR(c.lateralOffset, -3.0f, 0.05f);
  c.onShortcut = true;
  c.updateRaceProgress();
  EXPECT_TRUE(c.progressLost);
}

TEST_F(CarResetTest, ALostCarIsResetAtTheBoundaries) {
  build({0});
  ProbeCar& c = *cars[0];
  const Vector3 road(0.0f, start.y + 0.5f, start.z);
  const float cellFloor = Sceno::World::getWorld()->getCell(road)->getBBox().min.y;
  const float dt = SimData::stepTime;
  struct Case {
    const char* what;
    Vector3 at;
    float upY;
    int contacts;
    bool noWheel;
    float speed, before;
    bool reset;
    float after;
  };
  const Case cases[] = {
      {"beyond x", {10000.5f, 0, 0}, 1, 0, false, 0, 0, true, 0},
      {"beyond z", {0, 0, -10000.5f}, 1, 0, false, 0, 0, true, 0},
      {"off the grid", {9000.0f, 0, 0}, 1, 0, false, 0, 0, true, 0},
      {"below the cell", {0, cellFloor - 5.05f, start.z}, 1, 0, false, 0, 0, true, 0},
      {"just above that", {0, cellFloor - 4.95f, start.z}, 1, 0, false, 0, 0, false, 0},
      {"upright clears the time", road, 0.4f, 1, false, 0, 2.9f, false, 0},
      {"tilted, touching nothing", road, 0.39f, 0, false, 0, 2.99f, false, 2.99f},
      {"on its roof, not yet 3 s", road, -1.0f, 1, false, 10, 2.99f, false, 2.99f + dt},
      {"on its roof for 3 s", road, -1.0f, 1, false, 10, 2.995f, true, 2.995f + dt},
      {"no wheel down, slow, 1 s", road, 0.2f, 1, true, 2.2f, 1.0f, true, 1.0f + dt},
      {"no wheel down, but 8 km/h", road, 0.2f, 1, true, 2.23f, 1.0f, false, 1.0f + dt},
      {"a wheel down, slow", road, 0.2f, 1, false, 0.0f, 1.0f, false, 1.0f + dt},
      {"no wheel down, slow, under 1 s", road, 0.2f, 1, true, 0.0f, 0.99f, false, 0.99f + dt},
  };
  for (const Case& k : cases) {
    c.setPose(k.at, Math::Matrix4::identity);
    c.carSim->up = Vector3(0.0f, k.upY, 0.0f);
    c.carSim->noWheelOnGround = k.noWheel ? 1 : 0;
    c.carSim->forwardSpeed = k.speed;
    c.setContactCount(k.contacts);
    c.upsideDownTime = k.before;
    EXPECT_EQ(c.needsReset(), k.reset) << k.what;
    if (!k.reset) {
      EXPECT_NEAR(c.upsideDownTime, k.after, 1e-5f) << k.what;
    }
  }
}


// The sample script's race on the sample track: its direction and
// checkpoints, the cars set up and reset by the physics manager; car 0's
// body driven round the centre line by rays that fire the triggers, as its
// queries in the race world do.
TEST_F(CarResetTest, OnTheSampleTheCheckpointsComeInTheScriptsOrderAndLapsCount) {
  for (const auto& [name, text] : cartest::sampleIncludes()) write(name, text);
  const std::vector<std::string> reports = runScript(cartest::sampleScript(), "sample.drv");
  EXPECT_TRUE(reports.empty()) << reports[0];
  auto physics = cartest::startSampleRace();
  DRAV& game = *DRAV::instance();
  EXPECT_EQ(Car::numCheckpoints, 11);
  EXPECT_FALSE(Car::reverseTrack);
  ASSERT_EQ(physics->carCount(), 6);
  Car& red = *physics->getCar(0);
  // On the grid behind the start line, facing the race.
  EXPECT_LT(red.getPosition().x, start.x - 10.0f);
  EXPECT_GT(red.carSim->forward.x, 0.999f);

  const std::vector<scenebuild::Vec3> centre = circuit.centre();
  std::vector<int> order;
  int lastSeen = red.lastCheckpoint;
  auto driveTo = [&](const scenebuild::Vec3& from, const scenebuild::Vec3& to) {
    GroupCollisionData q;
    q.maxCollisionType = 1;
    q.notifyTriggers = 1;
    q.setBodyMovable(red.getMovable());
    q.reset();
    q.resize(1);
    Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float length = d.length();
    q.update(Vector3(from.x, from.y + 0.5f, from.z), d / length, length);
    Sceno::World::getWorld()->collide(q);
    q.collisionDataList.release();
    if (red.lastCheckpoint != lastSeen) order.push_back(lastSeen = red.lastCheckpoint);
  };
  // From 30 m before the start line round two laps and over the line (its
  // trigger lies just past the centre line's first vertex).
  driveTo({start.x - 30.0f, start.y, start.z}, centre[0]);
  for (int lap = 0; lap < 2; ++lap)
    for (std::size_t i = 0; i < centre.size(); ++i) driveTo(centre[i], centre[(i + 1) % centre.size()]);
  driveTo(centre[0], centre[1]);
  const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
  EXPECT_EQ(order, expected);
  // A trigger across two segments fires twice: the second is out of turn.
  EXPECT_TRUE(red.wrongCheckpoint == -1 || std::count(order.begin(), order.end(), red.wrongCheckpoint) > 0);
  EXPECT_EQ(red.lap, 1);
  EXPECT_TRUE(red.finished);
  EXPECT_GT(red.lapTimes.size(), 0u);
  game.physics = nullptr;
  physics.reset();
  DRAV::destroy();
}

// Round the sample's lap: a car facing the way the race runs never shows
// wrong way, nor one standing square across the road (nosed into a wall);
// turned round, it shows it once it has faced back for more
// than half a second, and facing the race again clears it.
TEST_F(CarResetTest, OnTheSampleOnlyACarFacingAgainstTheRaceShowsWrongWay) {
  for (const auto& [name, text] : cartest::sampleIncludes()) write(name, text);
  const std::vector<std::string> reports = runScript(cartest::sampleScript(), "sample.drv");
  EXPECT_TRUE(reports.empty()) << reports[0];
  auto physics = cartest::startSampleRace();
  ASSERT_NE(physics, nullptr);
  Car& red = *physics->getCar(0);
  EXPECT_TRUE(red.facesLineDirection);
  const float saved = SimData::simTime;
  const std::vector<scenebuild::Vec3> centre = circuit.centre();
  // Forward along the row, the ground's normal up, the side from both.
  auto facing = [](const Vector3& d) {
    Math::Matrix4 m = Math::Matrix4::identity;
    const Vector3 side(-d.z, 0.0f, d.x);
    const float rows[3][3] = {{d.x, d.y, d.z}, {0.0f, 1.0f, 0.0f}, {side.x, side.y, side.z}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r * 4 + c] = rows[r][c];
    return m;
  };
  auto turned = [](const Vector3& d, float degrees) {
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return Vector3(d.x * c - d.z * s, 0.0f, d.x * s + d.z * c);
  };
  struct Frame {
    float time;
    float turn;  // degrees from the race's direction
    bool wrongWay;
  };
  const Frame frames[] = {
      {1.0f, 0.0f, false},   {2.0f, 0.0f, false},    // with the race
      {2.1f, 180.0f, false}, {2.5f, 180.0f, false},  // turned round, under 0.5 s
      {2.7f, 180.0f, true},  {3.5f, 180.0f, true},   // held
      {3.6f, 0.0f, false},                           // facing the race again
      {4.0f, 90.0f, false},  {4.8f, 90.0f, false},   // across the road, to either wall
      {5.0f, -90.0f, false}, {5.8f, -90.0f, false},
      {6.0f, 120.0f, false}, {6.7f, 120.0f, true},   // well back: the rule's cone
  };
  for (std::size_t i = 0; i < centre.size(); i += 4) {
    const scenebuild::Vec3 &a = centre[i], &b = centre[(i + 1) % centre.size()];
    Vector3 d(b.x - a.x, 0.0f, b.z - a.z);
    d.normalize();
    for (const Frame& f : frames) {
      SimData::simTime = f.time;
      red.setPose(Vector3(a.x, a.y + 0.5f, a.z), facing(turned(d, f.turn)));
      red.postStep();
      red.updateGeometry();
      ASSERT_GE(red.nearestLineDistance, 0.0f) << "vertex " << i;
      EXPECT_EQ(red.wrongWay, f.wrongWay) << "vertex " << i << " at " << f.time << " s";
    }
  }
  SimData::simTime = saved;
  DRAV::instance()->physics = nullptr;
  physics.reset();
  DRAV::destroy();
}

}  // namespace
