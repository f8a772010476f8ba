// The computer drivers in the game's cars: a race of the sample's six cars,
// every one driven by its driver round the sample circuit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CarDriverLink.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/MovableBody.h"
#include "game/Physics.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/CalibrationSynth.h"
#include "lib/driving/Driver.h"
#include "lib/driving/RacingLine.h"
#include "lib/math/Matrix4.h"
#include "game/tests/SampleRace.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

// What a race leaves each second: every car's position, lap and race
// distance.
struct Second {
  std::vector<float> numbers;
};
// A reset seen in a race: a car that moved more than 10 m in one step, where
// it stood the step before and what its driver held against it then.
struct SeenReset {
  int car;
  float time;
  Math::Vector3 from;
  std::string reason;
};
// A race: a record a second, each car's finishing place (0: none) and time
// at the end, and the resets.
struct Race {
  std::vector<Second> seconds;
  std::vector<int> places;
  std::vector<float> times;
  std::vector<SeenReset> resets;
};

// The driver's held conditions, the one that fires a recovery first.
std::string heldAgainst(const Driver* d) {
  if (!d) return "no driver";
  if (d->upsideDown) return "upside down";
  if (d->stuck) return "stuck";
  if (d->pointedAway) return "pointed away";
  return "none held";
}

class CarDriverTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    clearRace();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
  }
  void TearDown() override {
    clearRace();
    snapshot_->restore();
    ConfigFileTest::TearDown();
  }
  static void clearRace() { cartest::clearSampleRace(); }

  // The sample race as `race` runs it, released.
  std::unique_ptr<Physics> start(uint32_t seed, bool humanRed) {
    for (const auto& [name, text] : cartest::sampleIncludes()) write(name, text);
    const std::vector<std::string> reports =
        runScript(cartest::sampleScript(humanRed ? std::vector<std::pair<std::string, std::string>>{}
                                                 : cartest::allComputerDriven()),
                  "sample.drv");
    EXPECT_TRUE(reports.empty()) << reports[0];
    setDriverSeed(seed);
    std::unique_ptr<Physics> physics = cartest::startSampleRace();
    if (!physics) return nullptr;
    EXPECT_EQ(physics->carCount(), 6);
    for (Car* car : physics->cars)
      EXPECT_EQ(car->driver != nullptr && !car->isHuman, !humanRed || car != physics->cars[0])
          << car->config->getName().c_str();
    physics->holdCars(0, -1);
    return physics;
  }
  void finish(std::unique_ptr<Physics>& physics) {
    DRAV::instance()->physics = nullptr;
    physics.reset();
    clearRace();
  }

  // The sample race with every car the computer's, `seconds` of race from
  // the release, the generator seeded with `seed`; one record a second.
  // With `humanRed` the red car keeps the player's unplugged pad: it stands.
  Race race(float seconds, uint32_t seed, bool humanRed = false) {
    std::unique_ptr<Physics> physics = start(seed, humanRed);
    if (!physics) return {};
    Race result;
    const int steps = static_cast<int>(seconds * SimData::stepsPerSecond);
    std::vector<Math::Vector3> was;
    std::vector<std::string> held;
    for (Car* car : physics->cars) {
      was.push_back(car->getPosition());
      held.push_back(heldAgainst(car->driver));
    }
    for (int i = 1; i <= steps; ++i) {
      physics->step(true);
      for (std::size_t c = 0; c < physics->cars.size(); ++c) {
        const Math::Vector3 p = physics->cars[c]->getPosition();
        if ((p - was[c]).length() > 10.0f)
          result.resets.push_back(
              {static_cast<int>(c), static_cast<float>(i) / static_cast<float>(SimData::stepsPerSecond), was[c], held[c]});
        was[c] = p;
        held[c] = heldAgainst(physics->cars[c]->driver);
      }
      if (i % static_cast<int>(SimData::stepsPerSecond) != 0) continue;
      Second s;
      for (Car* car : physics->cars) {
        const Math::Vector3 p = car->getPosition();
        s.numbers.insert(s.numbers.end(), {p.x, p.y, p.z, static_cast<float>(car->lap), car->raceDistance});
      }
      result.seconds.push_back(s);
    }
    for (Car* car : physics->cars) {
      result.places.push_back(car->finished ? car->finishPlace : 0);
      result.times.push_back(car->finishTime);
    }
    finish(physics);
    return result;
  }

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
};

// No car leaves the world: none is reset from under the circuit's ground
// (which lies half a metre under the road's lowest point).
void expectNoFalls(const Race& race) {
  for (const SeenReset& r : race.resets) {
    std::printf("car %d reset at %.2f s from (%.1f, %.1f, %.1f), held: %s\n", r.car, static_cast<double>(r.time),
                static_cast<double>(r.from.x), static_cast<double>(r.from.y), static_cast<double>(r.from.z),
                r.reason.c_str());
    EXPECT_GT(r.from.y, -2.0f) << "car " << r.car << " fell at " << r.time << " s";
  }
}

constexpr int kCars = 6;
constexpr int kPerCar = 5;

// Six driven cars race the sample's laps: every car's laps rise, each keeps
// going forward along the race line and finishes, in the order of its race
// time, none falls out of the world; the same seed drives the same race
// again (in the same process, as a race and its replay do).
TEST_F(CarDriverTest, SixComputerDriversFinishTheSampleRaceAndTwoRacesAreTheSame) {
  const float seconds = 130.0f;
  const Race firstRace = race(seconds, 4);
  const std::vector<Second>& first = firstRace.seconds;
  ASSERT_EQ(first.size(), static_cast<std::size_t>(seconds));
  std::vector<int> byTime(kCars);
  for (int c = 0; c < kCars; ++c) byTime[static_cast<std::size_t>(c)] = c;
  std::sort(byTime.begin(), byTime.end(), [&](int a, int b) { return firstRace.times[a] < firstRace.times[b]; });
  for (int k = 0; k < kCars; ++k)
    EXPECT_EQ(firstRace.places[static_cast<std::size_t>(byTime[static_cast<std::size_t>(k)])], k + 1)
        << "the car with the " << k + 1 << ". race time";
  for (int c = 0; c < kCars; ++c) {
    std::vector<int> lapRises;
    float lastDistance = -1.0e9f;
    int backwards = 0;
    for (std::size_t s = 1; s < first.size(); ++s) {
      const auto& was = first[s - 1].numbers;
      const auto& now = first[s].numbers;
      if (now[c * kPerCar + 3] > was[c * kPerCar + 3]) lapRises.push_back(static_cast<int>(s));
      if (now[c * kPerCar + 4] < lastDistance) ++backwards;
      lastDistance = now[c * kPerCar + 4];
    }
    const auto& end = first.back().numbers;
    EXPECT_GE(end[c * kPerCar + 3], 1.0f) << "car " << c << " laps";
    EXPECT_GE(lapRises.size(), 2u) << "car " << c << " laps rising";
    EXPECT_LE(backwards, 5) << "car " << c << " seconds driven backwards";
    EXPECT_GT(end[c * kPerCar + 4], 1000.0f) << "car " << c << " race distance";
  }
  expectNoFalls(firstRace);
  const Race secondRace = race(seconds, 4);
  const std::vector<Second>& second = secondRace.seconds;
  EXPECT_EQ(secondRace.places, firstRace.places);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t s = 0; s < first.size(); ++s) {
    ASSERT_EQ(first[s].numbers, second[s].numbers) << "second " << s;
  }
}

// Five computer-driven cars beside a player's car that stands: the five
// finish in the order of their race times, the player's car not at all.
TEST_F(CarDriverTest, BesideAStandingPlayerTheComputerDriversFinishInTheOrderOfTheirTimes) {
  const Race r = race(130.0f, 7, true);
  ASSERT_EQ(r.places.size(), static_cast<std::size_t>(kCars));
  expectNoFalls(r);
  EXPECT_EQ(r.places[0], 0) << "the player's car";
  std::vector<int> byTime;
  for (int c = 1; c < kCars; ++c) byTime.push_back(c);
  std::sort(byTime.begin(), byTime.end(), [&](int a, int b) { return r.times[a] < r.times[b]; });
  for (std::size_t k = 0; k < byTime.size(); ++k)
    EXPECT_EQ(r.places[static_cast<std::size_t>(byTime[k])], static_cast<int>(k) + 1) << "car " << byTime[k];
}

// The synthesised calibration is the car's alone: the same file whatever
// the simulation clock stood at when it was made.
TEST_F(CarDriverTest, ACalibrationIsTheSameWhateverTheClockStartsAt) {
  std::string files[2];
  const float clocks[2] = {0.0f, 150.0f};
  for (int i = 0; i < 2; ++i) {
    SimData::simTime = clocks[i];
    SimData::stepCounter = static_cast<int32_t>(clocks[i] * SimData::stepsPerSecond);
    Driving::CalibrationSummary summary;
    std::string error;
    const std::string name = "clock" + std::to_string(i) + ".cal";
    ASSERT_TRUE(Driving::synthesiseCalibration("car", ("host0:" + name).c_str(), 1.0f, summary, error)) << error;
    EXPECT_EQ(SimData::simTime, clocks[i]) << "the caller's clock put back";
    std::ifstream in(ee::launchOption("data", ".") + "/" + name);
    files[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_NE(files[i].find("TURNING"), std::string::npos);
  }
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace

// The player's car, standing in the sample race, sent off at speed with no
// one at the controls: past the barrier in the right lane, into the
// infield's wall on the start straight and at the top of the hill, and over
// the infield's paving. It stays on the ground (never reset, never below
// the paving) and the walls keep it on the road; the barrier's arm leaves the
// lane free.
TEST_F(CarDriverTest, ACarSentOffTheRoadStaysOnTheGround) {
  const std::vector<scenebuild::Vec3> centre = scenebuild::StreetCircuit().centre();
  std::size_t top = 0;
  for (std::size_t i = 0; i < centre.size(); ++i)
    if (centre[i].y > centre[top].y) top = i;
  const scenebuild::Vec3 hill = centre[top];
  const float wall = scenebuild::StreetCircuit().roadHalfWidth + scenebuild::StreetCircuit().kerbWidth;
  struct Case {
    const char* name;
    Math::Vector3 at, direction;
    float speed, seconds;
    // Checks the car's position and speed at the end.
    std::function<void(const Math::Vector3&, float)> check;
  };
  const std::vector<Case> cases = {
      {"right lane past the barrier", {-66, 1, -127}, {1, 0, 0}, 30, 2,
       [](const Math::Vector3& p, float v) {
         // Coasting; it meets the barrier (at x = -60) while the arm is down,
         // then the back of the grid.
         EXPECT_GT(p.x, -50.0f);
         EXPECT_GT(v, 5.0f);
       }},
      // The start straight runs along +x; its infield lies towards +z.
      {"into the wall on the start straight", {-90, 1, -128}, {0, 0, 1}, 25, 2,
       [&](const Math::Vector3& p, float) { EXPECT_LT(p.z, -130.0f + wall); }},
      // The top of the hill is on the far straight, run along -x, its infield
      // towards -z.
      {"into the wall at the top of the hill", {hill.x, hill.y + 1, hill.z - 3}, {0, 0, -1}, 25, 2,
       [&](const Math::Vector3& p, float) {
         EXPECT_GT(p.z, hill.z - wall);
         EXPECT_GT(p.y, hill.y - 1.0f);
       }},
      {"over the infield", {-60, 0.5f, -100}, {1, 0, 0}, 30, 2,
       [](const Math::Vector3& p, float) { EXPECT_NEAR(p.y, scenebuild::StreetCircuit::kGroundLevel, 1.0f); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<Physics> physics = start(1, true);
    ASSERT_TRUE(physics);
    Car& car = *physics->cars[0];
    const float heading = std::atan2(-k.direction.z, k.direction.x);
    Math::Matrix4 turn = Math::Matrix4::identity;
    turn.setRotationY(Math::Angle(heading));
    Math::Vector3 forward;
    Math::Matrix4::transformVector(forward, turn, Math::Vector3(1, 0, 0));
    ASSERT_NEAR((forward - k.direction).length(), 0.0f, 1e-4f);
    car.placeAt(k.at, heading);
    car.carSim->setTransform(k.at, turn);
    car.carSim->reset();
    RigidBody& body = *car.getRigidBody();
    body.velocity.set(k.direction * k.speed);
    body.momentum = k.direction * (k.speed * body.mass);
    car.setSleeping(false);
    Math::Vector3 was = car.getPosition();
    float lowest = was.y;
    for (int i = 0; i < static_cast<int>(k.seconds * SimData::stepsPerSecond); ++i) {
      physics->step(true);
      const Math::Vector3 p = car.getPosition();
      ASSERT_LT((p - was).length(), 2.0f) << "reset at step " << i << " from " << was.x << ", " << was.y << ", " << was.z;
      lowest = std::min(lowest, p.y);
      was = p;
    }
    EXPECT_GT(lowest, scenebuild::StreetCircuit::kGroundLevel - 0.5f);
    k.check(was, car.getRigidBody()->velocity.value.length());
    std::printf("%s: at (%.1f, %.2f, %.1f), %.1f m/s, lowest %.2f m\n", k.name, static_cast<double>(was.x),
                static_cast<double>(was.y), static_cast<double>(was.z),
                static_cast<double>(car.getRigidBody()->velocity.value.length()), static_cast<double>(lowest));
    finish(physics);
  }
}
