// A test car records its driver's controls and replays them into a reset
// simulation: the same path step for step; a failed check or an END stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "console/ee/Console.h"
#include "game/TestCar.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/SimData.h"

namespace racetest {
namespace {

class TestCarReplayTest : public RaceWorldTest {
 protected:
  void SetUp() override {
    RaceWorldTest::SetUp();
    SimData::activeCarCount = 1;
    node_ = new Sceno::Movable();
    node_->enabled = 1;
    car_.reset(new TestCar(0, true));
    ee::ConsoleCapture quiet;
    car_->init("testCar", node_, {2, 0.6f, 1}, {-10, 1.25f, 0}, Math::Matrix4::identity);
    // The wheels on a plane; no world.
    car_->sim().ground = &plane_;
    // Pedals and steering that change now and then, shift requests, a
    // reset and a reverse request on the way; taken as a pad's.
    car_->setDriver(
        [](CarControls& c, CarSim&, float) {
          const int32_t s = SimData::stepCounter;
          c.throttle = s < 500 ? 0.9f : 0.6f;
          c.brake = s >= 900 && s < 960 ? 0.5f : 0.0f;
          c.steering = s < 100 ? 0.0f : s < 800 ? 0.5f : -0.4f + static_cast<float>(s % 7) * 0.01f;
          c.handbrake = s >= 1000 && s < 1010 ? 1 : 0;
          c.shift = s == 60 || s == 1160 ? 1 : 0;
          c.reset = s == 650;
          c.reverse = s >= 1100 && s < 1150;
        },
        true);
  }
  void TearDown() override {
    CollisionSystem::clearAll();
    car_.reset();
    delete node_;
    RaceWorldTest::TearDown();
  }

  // From the full reset, steps 0 to steps - 1: the car's place after each.
  std::vector<Vector3> drive(int steps, const std::function<void()>& start) {
    CollisionSystem::reset(2);
    SimData::stepCounter = -1;
    start();
    std::vector<Vector3> path;
    for (int i = 0; i < steps; ++i) {
      run(1);
      path.push_back(car_->getPosition());
    }
    return path;
  }

  AnalyticGround plane_{AnalyticGround::kPlane};
  std::unique_ptr<TestCar> car_;
  Sceno::Movable* node_ = nullptr;
};

TEST_F(TestCarReplayTest, APlaybackDrivesTheRecordedPath) {
  const std::vector<Vector3> recorded = drive(1300, [&] { car_->startRecording(); });
  float farthest = 0.0f;
  for (const Vector3& p : recorded) farthest = std::max(farthest, (p - recorded.front()).length());
  ASSERT_GT(farthest, 5.0f) << "the car drove";
  const Replay& r = car_->replay();
  ASSERT_GT(r.size(), 0);
  EXPECT_EQ(r.bytes()[0], Replay::START);

  ee::ConsoleCapture console;
  const std::vector<Vector3> played = drive(1300, [&] { car_->startPlayback(true); });
  ASSERT_EQ(played.size(), recorded.size());
  for (std::size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(std::memcmp(&played[i], &recorded[i], sizeof(Vector3)), 0) << "step " << i;
  EXPECT_FALSE(car_->isStopped());
  EXPECT_EQ(console.out(), "");
}

// Where the recorded stream is changed, and at which step the replayed car
// then stops, with which console text.
struct Stop {
  const char* what;
  int32_t syncToDamage;  // the n-th SYNC's value changed; -1: none
  int32_t endAt;         // the recording stopped with an END at this step; -1: none
  int32_t stopsAt;
  const char* console;
};

TEST_F(TestCarReplayTest, AFailedCheckOrAnEndStopsTheCar) {
  const Stop cases[] = {
      {"the second check damaged", 1, -1, 1199, "replay: car 0 fails its check at step 1199"},
      {"an END", -1, 700, 700, ""},
  };
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.what);
    drive(c.endAt >= 0 ? c.endAt : 1300, [&] { car_->startRecording(); });
    if (c.endAt >= 0) car_->stop(true, c.endAt);
    std::vector<uint8_t> stream(car_->replay().bytes(), car_->replay().bytes() + car_->replay().size());
    if (c.syncToDamage >= 0) {
      // Find the SYNC's payload through a reader over the same bytes.
      Replay reader(static_cast<int32_t>(stream.size()));
      reader.assign(stream.data(), static_cast<int32_t>(stream.size()));
      int32_t step, kind, seen = 0;
      float value;
      while (!reader.atEnd()) {
        reader.read(step, kind, value);
        if (kind == Replay::SYNC && seen++ == c.syncToDamage) break;
      }
      ASSERT_EQ(kind, Replay::SYNC);
      const float changed = value + 0.001f;
      std::memcpy(stream.data() + reader.getReadPos() - 4, &changed, 4);
    }
    car_->replay().assign(stream.data(), static_cast<int32_t>(stream.size()));

    ee::ConsoleCapture console;
    int32_t stoppedAt = -1;
    CollisionSystem::reset(2);
    SimData::stepCounter = -1;
    car_->startPlayback(true);
    for (int i = 0; i < 1300 && stoppedAt < 0; ++i) {
      run(1);
      if (car_->isStopped()) stoppedAt = SimData::stepCounter;
    }
    EXPECT_EQ(stoppedAt, c.stopsAt);
    EXPECT_EQ(car_->controls().brake, 1.0f);
    EXPECT_EQ(car_->controls().throttle, 0.0f);
    EXPECT_EQ(car_->controls().steering, 0.0f);
    if (*c.console) {
      EXPECT_NE(console.out().find(c.console), std::string::npos) << console.out();
    } else {
      EXPECT_EQ(console.out(), "");
    }
    // A stopped car reads nothing more and stays braked.
    const int32_t readPos = car_->replay().getReadPos();
    run(30);
    EXPECT_EQ(car_->replay().getReadPos(), readPos);
    EXPECT_EQ(car_->controls().brake, 1.0f);
  }
}

}  // namespace
}  // namespace racetest
