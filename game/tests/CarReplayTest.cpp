// The car's replay on the analytic plane: which events each step records and
// in what order, the position checks, a drive played back step for step with
// its resets, the end of a full buffer, and streams that cannot be a
// recording's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Replay.h"
#include "game/tests/CarFixture.h"
#include "game/tests/RaceWorldFixture.h"
#include "game/tests/StreetCircuitWorld.h"
#include "game/WorldGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/input/InputFunctions.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"

namespace {

using Math::Vector3;

struct Event {
  int32_t step;
  int32_t kind;
  float value;
  bool operator==(const Event& o) const {
    return step == o.step && kind == o.kind && std::memcmp(&value, &o.value, sizeof value) == 0;
  }
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.step << ", " << e.kind << ", " << e.value << "}";
}

// The stream's events (fillers left out), read from a copy.
std::vector<Event> eventsOf(const Replay& r) {
  Replay copy(r.getCapacity());
  copy.assign(r.bytes(), r.size());
  std::vector<Event> events;
  while (!copy.atEnd()) {
    Event e{0, 0, 0.0f};
    copy.read(e.step, e.kind, e.value);
    if (!Replay::hasPayload(e.kind)) e.value = 0.0f;
    if (e.kind != Replay::NOP) events.push_back(e);
  }
  return events;
}

std::vector<Event> ofKind(const std::vector<Event>& all, int32_t kind) {
  std::vector<Event> some;
  for (const Event& e : all)
    if (e.kind == kind) some.push_back(e);
  return some;
}

// A car whose resets other than the full one move it in a way of their own,
// so that a replay that skipped or misplaced one would leave the recording.
class ResettingCar : public Car {
 public:
  using Car::Car;
  void reset(int mode) override {
    Car::reset(mode);
    if (mode == 2 || !carSim) return;
    static const float kShift[5] = {0.0f, 0.0f, 0.0f, 15.0f, -15.0f};
    Vector3 at = getPosition() + Vector3(kShift[mode], 0.0f, mode == 0 ? 3.0f : 0.0f);
    Math::Matrix4 facing = Math::Matrix4::identity;
    facing.setRotationY(Math::Angle(mode == 1 ? 3.1415927f : 0.0f));
    carSim->setTransform(at, facing);
    carSim->reset();
    inputs = CarControls();
  }
};

class CarReplayTest : public cartest::CarFixture {
 protected:
  // The race's start again: the clock back, every car fully reset.
  void restart(std::initializer_list<Car*> cars) {
    SimData::stepCounter = -1;
    SimData::simTime = 0.0f;
    SimData::raceTime = 0.0f;
    for (Car* c : cars) c->reset(2);
  }
  template <class F>
  void frame(int steps, F afterStep) {
    cartest::runFrame(steps, pad, afterStep);
  }
  Car& recordingCar(const Vector3& at = Vector3(0.0f, 1.2f, 0.0f)) {
    Car& c = car(at, true, true, true);
    c.setActive(true);
    return c;
  }
};

// A controller function set to a value from a frame on.
struct Press {
  int frame;
  int32_t function;
  float value;
};

CarControls controls(float throttle, float brake, float steering) {
  CarControls c;
  c.throttle = throttle;
  c.brake = brake;
  c.steering = steering;
  return c;
}

TEST_F(CarReplayTest, EachStepRecordsItsChangesInOrder) {
  struct Step {
    int32_t step;
    CarControls in;
    int resetMode = -1;  // a reset performed in the step
  };
  auto with = [](CarControls c, const std::function<void(CarControls&)>& change) {
    change(c);
    return c;
  };
  const CarControls none;
  const float sync = std::numeric_limits<float>::quiet_NaN();  // stands for the car's position sum
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Event> expected;  // after START
  };
  const Case cases[] = {
      {"unchanged controls write nothing", {{3, none}, {4, none}}, {}},
      {"throttle, brake and steering in that order",
       {{5, controls(0.5f, 0.25f, -0.75f)}},
       {{5, Replay::THROTTLE, 0.5f}, {5, Replay::BRAKE, 0.25f}, {5, Replay::STEERING, -0.75f}}},
      {"only what differs from the step before, also back to 0",
       {{1, controls(0.5f, 0.0f, 0.0f)}, {2, controls(0.5f, 0.0f, 0.1f)}, {3, controls(0.0f, 0.0f, 0.1f)}},
       {{1, Replay::THROTTLE, 0.5f}, {2, Replay::STEERING, 0.1f}, {3, Replay::THROTTLE, 0.0f}}},
      {"the position check comes first on step 599",
       {{599, controls(1.0f, 0.0f, 0.0f)}},
       {{599, Replay::SYNC, sync}, {599, Replay::THROTTLE, 1.0f}}},
      {"handbrake before wheel input, each as 1 or 0",
       {{2, with(none, [](CarControls& c) { c.handbrake = c.wheelInput = 1; })},
        {3, with(none, [](CarControls& c) { c.wheelInput = 1; })}},
       {{2, Replay::HANDBRAKE, 1.0f}, {2, Replay::DIRECT_STEERING, 1.0f}, {3, Replay::HANDBRAKE, 0.0f}}},
      {"reverse on, then off",
       {{1, with(none, [](CarControls& c) { c.reverse = 1; })}, {2, with(none, [](CarControls& c) { c.reverse = 1; })},
        {4, none}},
       {{1, Replay::REVERSE_ON, 0.0f}, {4, Replay::REVERSE_OFF, 0.0f}}},
      {"a shift request on every step it is set",
       {{7, with(none, [](CarControls& c) { c.shift = 1; })},
        {8, with(none, [](CarControls& c) { c.shift = 1; })},
        {9, with(none, [](CarControls& c) { c.shift = -1; })}},
       {{7, Replay::SHIFT_UP, 0.0f}, {8, Replay::SHIFT_UP, 0.0f}, {9, Replay::SHIFT_DOWN, 0.0f}}},
      {"steering after reverse and shift in one step",
       {{6, with(controls(0.0f, 0.0f, 0.5f), [](CarControls& c) { c.reverse = 1, c.shift = -1; })}},
       {{6, Replay::STEERING, 0.5f}, {6, Replay::REVERSE_ON, 0.0f}, {6, Replay::SHIFT_DOWN, 0.0f}}},
      {"the driver's speed command and output are not recorded",
       {{2, with(none, [](CarControls& c) { c.speed = 0.7f, c.speedOutput = -0.2f; })}},
       {}},
      {"a performed reset comes first with its mode, before the check",
       {{599, controls(0.25f, 0.0f, 0.0f), 3}},
       {{599, Replay::RESET, 3.0f}, {599, Replay::SYNC, sync}, {599, Replay::THROTTLE, 0.25f}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car& c = recordingCar(Vector3(0.0f, 1.2f, 10.0f * static_cast<float>(&k - cases)));
    ASSERT_NE(c.replay, nullptr);
    c.startRecording();
    for (const Step& s : k.steps) {
      SimData::stepCounter = s.step;
      if (s.resetMode >= 0) c.manualReset(s.resetMode);
      c.inputs = s.in;
      c.recordReplayData();
    }
    std::vector<Event> expected{{0, Replay::START, 0.0f}};
    for (Event e : k.expected) {
      if (std::isnan(e.value)) {
        const Vector3 p = c.getRigidBody()->position;
        e.value = p.x + p.y + p.z;
      }
      expected.push_back(e);
    }
    EXPECT_EQ(eventsOf(*c.replay), expected);
  }
}

TEST_F(CarReplayTest, UntouchedControlsRecordOnlyTheStartAndAPositionCheckEvery600Steps) {
  Car& c = recordingCar();
  restart({&c});
  c.startRecording();
  std::vector<float> sums;  // after each step
  for (int f = 0; f < 450; ++f)
    frame(4, [&] {
      const Vector3 p = c.getRigidBody()->position;
      sums.push_back(p.x + p.y + p.z);
    });
  // Each check holds the place the car had when its step began.
  EXPECT_EQ(eventsOf(*c.replay), (std::vector<Event>{{0, Replay::START, 0.0f},
                                                      {599, Replay::SYNC, sums[598]},
                                                      {1199, Replay::SYNC, sums[1198]},
                                                      {1799, Replay::SYNC, sums[1798]}}));
}

TEST_F(CarReplayTest, AShiftHeldForOneFrameOfFourStepsIsOneEvent) {
  Car& c = recordingCar();
  restart({&c});
  c.startRecording();
  frame(4, [] {});
  pad.set(UI_CAR_SHIFT_UP, 1.0f);
  frame(4, [] {});
  pad.set(UI_CAR_SHIFT_UP, 0.0f);
  frame(4, [] {});
  EXPECT_EQ(ofKind(eventsOf(*c.replay), Replay::SHIFT_UP), (std::vector<Event>{{4, Replay::SHIFT_UP, 0.0f}}));
}

// A scripted drive with every control and every reset the player has,
// recorded from the race's start and played back from it: the car is where it
// was on every step, the position checks all pass, and its END finishes it.
TEST_F(CarReplayTest, APlayedBackDriveIsTheRecordedOneStepForStep) {
  ResettingCar& c = car<ResettingCar>(Vector3(0.0f, 1.2f, 0.0f), true, true, true);
  c.setActive(true);
  // A computer-driven car standing in the way.
  Car& other = car(Vector3(60.0f, 1.2f, 1.0f), true, false);
  other.setActive(true);
  // Frame f >= 3 begins at step 3 + 4 (f - 3): frame 152 on step 599.
  const Press script[] = {
      {5, UI_CAR_THROTTLE, 1.0f},
      {60, UI_CAR_STEERING_STICK_LEFT, 0.3f},
      {80, UI_CAR_STEERING_STICK_LEFT, 0.0f},
      {90, UI_CAR_SHIFT_UP, 1.0f},
      {91, UI_CAR_SHIFT_UP, 0.0f},
      {100, UI_CAR_HANDBRAKE, 1.0f},
      {110, UI_CAR_HANDBRAKE, 0.0f},
      {130, UI_CAR_RESET, 1.0f},
      {131, UI_CAR_RESET, 0.0f},
      {152, UI_CAR_NEXT_BOOKMARK_RESET, 1.0f},
      {153, UI_CAR_NEXT_BOOKMARK_RESET, 0.0f},
      {200, UI_CAR_BRAKES, 0.6f},
      {230, UI_CAR_BRAKES, 0.0f},
      {240, UI_CAR_REVERSE_RESET, 1.0f},
      {241, UI_CAR_REVERSE_RESET, 0.0f},
      {350, UI_CAR_STEERING_BUTTON_RIGHT, 1.0f},
      {352, UI_CAR_PREV_BOOKMARK_RESET, 1.0f},
      {353, UI_CAR_PREV_BOOKMARK_RESET, 0.0f},
      {400, UI_CAR_STEERING_BUTTON_RIGHT, 0.0f},
  };
  // Three one-step frames first, so that a later frame begins on a check's
  // step and the next-bookmark reset lands on it.
  auto run = [&](std::vector<Vector3>& trace) {
    for (int f = 0; f < 3; ++f) frame(1, [&] { trace.push_back(c.getRigidBody()->position); });
    for (int f = 3; f < 700; ++f) {
      for (const Press& p : script)
        if (p.frame == f) pad.set(p.function, p.value);
      frame(4, [&] {
        trace.push_back(c.getRigidBody()->position);
        trace.push_back(other.getRigidBody()->position);
      });
    }
  };
  std::vector<Vector3> race, replay;
  restart({&c, &other});
  c.startRecording();
  run(race);
  const int32_t endStep = SimData::stepCounter;
  c.recordEnd();

  const std::vector<Event> events = eventsOf(*c.replay);
  auto stepOfFrame = [](int f) { return 3 + 4 * (f - 3); };
  // The resets as performed: at the first step of the frame they were
  // pressed in; the one asked for through the request served in that step.
  EXPECT_EQ(ofKind(events, Replay::RESET), (std::vector<Event>{{stepOfFrame(130), Replay::RESET, 0.0f},
                                                               {stepOfFrame(152), Replay::RESET, 3.0f},
                                                               {stepOfFrame(240), Replay::RESET, 1.0f},
                                                               {stepOfFrame(352), Replay::RESET, 4.0f}}));
  ASSERT_EQ(stepOfFrame(152), 599);
  EXPECT_EQ(events.back(), (Event{endStep, Replay::END, 0.0f}));
  EXPECT_EQ(ofKind(events, Replay::SYNC).size(), 4u);
  EXPECT_GT((race[race.size() - 2] - race[0]).length(), 50.0f) << "the car drove";

  restart({&c, &other});
  ASSERT_EQ(c.startReplay(), 0);
  EXPECT_TRUE(c.isPlayingBack());
  pad.set(UI_CAR_THROTTLE, 0.0f);  // the controller is not read
  pad.set(UI_CAR_STEERING_STICK_RIGHT, 1.0f);
  run(replay);
  ASSERT_EQ(replay.size(), race.size());
  for (std::size_t i = 0; i < race.size(); ++i)
    ASSERT_EQ(std::memcmp(&replay[i], &race[i], sizeof(Vector3)), 0) << "entry " << i;
  EXPECT_EQ(c.replayCheckFailedStep, -1);
  // The END, read at its step, finished the car and holds it.
  frame(1, [] {});
  EXPECT_TRUE(c.finished);
  EXPECT_EQ(c.held, 2);
  EXPECT_EQ(c.inputs.brake, 1.0f);
}

// The race's time limit stops the car, but the player still steers and
// shifts while it brakes: the recording goes on, the playback follows it and
// the car stands where it stood in the race. An END ends both.
TEST_F(CarReplayTest, AfterTheTimeLimitTheReplayFollowsTheStoppingCar) {
  Car& c = recordingCar();
  SimData::raceExpirationTime = 3.0f;
  // The limit falls in frame 90 (step 360).
  const Press script[] = {
      {2, UI_CAR_THROTTLE, 1.0f},
      {92, UI_CAR_STEERING_STICK_LEFT, 1.0f},
      {110, UI_CAR_STEERING_STICK_LEFT, 0.0f},
      {112, UI_CAR_HANDBRAKE, 1.0f},
      {114, UI_CAR_STEERING_STICK_RIGHT, 0.7f},
      {130, UI_CAR_HANDBRAKE, 0.0f},
      {150, UI_CAR_STEERING_STICK_RIGHT, 0.0f},
  };
  auto run = [&](std::vector<Vector3>& trace) {
    for (int f = 0; f < 200; ++f) {
      for (const Press& p : script)
        if (p.frame == f) pad.set(p.function, p.value);
      frame(4, [&] { trace.push_back(c.getRigidBody()->position); });
    }
  };
  std::vector<Vector3> race, replay;
  restart({&c});
  c.startRecording();
  run(race);
  ASSERT_TRUE(c.finished);
  EXPECT_FALSE(c.finishRecorded);
  const std::vector<Event> events = eventsOf(*c.replay);
  ASSERT_FALSE(ofKind(events, Replay::STEERING).empty());
  EXPECT_GT(ofKind(events, Replay::STEERING).front().step, 360) << "steered only after the limit";
  EXPECT_TRUE(ofKind(events, Replay::END).empty()) << "a time-limit stop writes no END";
  // The steering after the limit moved the car off its straight line.
  EXPECT_GT(std::abs(race.back().z - race[359].z), 0.5f);

  restart({&c});
  ASSERT_EQ(c.startReplay(), 0);
  for (Press p : script) pad.set(p.function, 0.0f);
  run(replay);
  ASSERT_EQ(replay.size(), race.size());
  for (std::size_t i = 0; i < race.size(); ++i)
    ASSERT_EQ(std::memcmp(&replay[i], &race[i], sizeof(Vector3)), 0) << "step " << i;
  EXPECT_EQ(c.replayCheckFailedStep, -1);

  // Forced to its place, the recording car writes an END and nothing after
  // it, though the time limit stops it again at every step.
  restart({&c});
  c.startRecording();
  pad.set(UI_CAR_THROTTLE, 1.0f);
  frame(4, [] {});
  c.forceFinish(0);
  const int32_t endStep = SimData::stepCounter;
  for (int f = 0; f < 100; ++f) {
    pad.set(UI_CAR_STEERING_STICK_LEFT, static_cast<float>(f % 5) * 0.1f);
    frame(4, [] {});
  }
  const std::vector<Event> forced = eventsOf(*c.replay);
  EXPECT_EQ(forced.back(), (Event{endStep, Replay::END, 0.0f}));
}

// On the street circuit the recording car knocks a loose crate across the
// road and nudges a computer car standing on the grid; after the race
// world's full reset (bodies and clock) the replay meets every position
// check, and the crate and the other car move as they did.
TEST_F(CarReplayTest, ARaceWithPropCollisionsReplaysWithEveryCheckPassing) {
  const cartest::StreetCircuitWorld world;
  WorldGround ground;
  const float y = world.roadY() + 0.8f;
  Car& c = recordingCar(Vector3(-60.0f, y, -130.0f));
  Car& other = car(Vector3(10.0f, y, -131.0f), true, false);
  other.setActive(true);
  for (Car* k : {&c, &other}) k->carSim->ground = &ground;
  racetest::BoxBody crate(Vector3(0.4f, 0.4f, 0.4f), 20.0f, Vector3(-35.0f, world.roadY() + 0.45f, -130.5f), true);
  CollisionSystem::addBody(&crate);
  crate.updateBroadPhase();
  auto restart = [&] {
    CollisionSystem::reset(2);
    SimData::stepCounter = -1;
    SimData::simTime = SimData::raceTime = 0.0f;
  };
  auto run = [&](std::vector<Vector3>& trace) {
    for (int f = 0; f < 400; ++f) {
      pad.set(UI_CAR_THROTTLE, f < 5 ? 0.0f : 0.8f);
      pad.set(UI_CAR_STEERING_STICK_LEFT, f > 60 && f < 70 ? 0.2f : 0.0f);
      pad.set(UI_CAR_BRAKES, f > 250 ? 1.0f : 0.0f);
      frame(4, [&] {
        trace.push_back(c.getPosition());
        trace.push_back(crate.getPosition());
        trace.push_back(other.getPosition());
      });
    }
  };
  const Vector3 crateAt = crate.getPosition(), otherAt = other.getPosition();
  std::vector<Vector3> race, replay;
  restart();
  c.startRecording();
  run(race);
  EXPECT_GT((crate.getPosition() - crateAt).length(), 1.0f) << "the crate was hit";
  EXPECT_GT((other.getPosition() - otherAt).length(), 0.2f) << "the other car was hit";
  EXPECT_EQ(ofKind(eventsOf(*c.replay), Replay::SYNC).size(), 2u);

  restart();
  EXPECT_EQ(crate.getPosition(), crateAt);
  c.startReplay();
  run(replay);
  EXPECT_EQ(c.replayCheckFailedStep, -1);
  EXPECT_FALSE(c.finished);
  ASSERT_EQ(replay.size(), race.size());
  for (std::size_t i = 0; i < race.size(); ++i)
    ASSERT_EQ(std::memcmp(&replay[i], &race[i], sizeof(Vector3)), 0) << "entry " << i;
  CollisionSystem::removeBody(&crate);
}

TEST_F(CarReplayTest, AFullBufferIsReportedOnceAndThePlaybackEndsAtItsLastEvent) {
  Car& c = recordingCar();
  delete c.replay;
  c.replay = new Replay(80);
  restart({&c});
  c.startRecording();
  pad.set(UI_CAR_THROTTLE, 1.0f);
  std::vector<Vector3> race;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int f = 0; f < 200; ++f) {
    // A new steering value every frame: five bytes each.
    pad.set(UI_CAR_STEERING_STICK_LEFT, static_cast<float>(f % 7) * 0.05f);
    frame(4, [&] { race.push_back(c.getRigidBody()->position); });
  }
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_TRUE(c.replayOverflowed);
  const std::string::size_type at = log.find("replay buffer of 80 bytes");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("replay buffer of 80 bytes", at + 1), std::string::npos) << "reported once";
  const std::vector<Event> events = eventsOf(*c.replay);
  ASSERT_GE(events.size(), 2u);
  const int32_t lastStored = events[events.size() - 2].step;
  EXPECT_EQ(events.back(), (Event{lastStored, Replay::END, 0.0f}));

  restart({&c});
  c.startReplay();
  int32_t stoppedAt = -1;
  std::vector<Vector3> replay;
  for (int f = 0; f < 200; ++f)
    frame(4, [&] {
      replay.push_back(c.getRigidBody()->position);
      if (c.finished && stoppedAt < 0) stoppedAt = SimData::stepCounter;
    });
  EXPECT_EQ(stoppedAt, lastStored);
  for (std::size_t i = 0; i <= static_cast<std::size_t>(lastStored); ++i)
    ASSERT_EQ(std::memcmp(&replay[i], &race[i], sizeof(Vector3)), 0) << "step " << i;
}

TEST_F(CarReplayTest, AStreamNoRecordingWritesFinishesAndHoldsTheCar) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(Replay&)> write;
    int32_t cut;           // bytes taken off the end
    int32_t stopStep;      // where the car finishes
    int32_t failedStep;    // the reported step, -1 for none
    const char* message;   // in the log, or null
  };
  const Case cases[] = {
      {"a position check that differs", [](Replay& r) { r.addValue(1000, Replay::SYNC, 12345.0f); }, 0, 1000, 1000,
       "leaves the recorded race at step 1000"},
      {"its END", [](Replay& r) { r.add(900, Replay::END); }, 0, 900, -1, nullptr},
      {"a throttle beyond full", [](Replay& r) { r.addValue(800, Replay::THROTTLE, 2.0f); }, 0, 800, 800,
       "THROTTLE event at step 800 holds 2"},
      {"a steering that is no number", [nan](Replay& r) { r.addValue(700, Replay::STEERING, nan); }, 0, 700, 700,
       "STEERING event at step 700 holds nan"},
      {"a reset of a mode no recording writes", [](Replay& r) { r.addValue(600, Replay::RESET, 2.0f); }, 0, 600,
       600, "RESET event at step 600 holds 2"},
      {"an event cut by the end of the stream",
       [](Replay& r) {
         r.addValue(500, Replay::STEERING, 0.1f);
         r.addValue(1100, Replay::BRAKE, 0.5f);
       },
       2, 1100, -1, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Car& c = recordingCar(Vector3(0.0f, 1.2f, 30.0f * static_cast<float>(&k - cases)));
    Replay written(1000);
    written.add(0, Replay::START);
    written.addValue(0, Replay::THROTTLE, 1.0f);
    k.write(written);
    written.addValue(1500, Replay::THROTTLE, 0.5f);
    ASSERT_TRUE(c.replay->assign(written.bytes(), written.size() - k.cut));
    restart({&c});
    c.startReplay();
    int32_t stoppedAt = -1;
    float speed = 0.0f;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int f = 0; f < 500; ++f)
      frame(4, [&] {
        if (c.finished && stoppedAt < 0) stoppedAt = SimData::stepCounter;
        speed = c.getRigidBody()->velocity.value.length();
      });
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(stoppedAt, k.stopStep);
    EXPECT_EQ(c.replayCheckFailedStep, k.failedStep);
    EXPECT_EQ(c.held, 2);
    EXPECT_LT(speed, 0.1f) << "held stopped";
    if (k.cut == 0) {
      EXPECT_LT(c.replay->getReadPos(), c.replay->size()) << "nothing read after the stop";
    }
    if (k.message) {
      EXPECT_NE(log.find(k.message), std::string::npos) << log;
    }
  }
}

TEST_F(CarReplayTest, StartingARecordingOrAReplay) {
  // Without a buffer nothing changes.
  Car& plain = car(Vector3(0.0f, 1.2f, -20.0f));
  plain.setActive(true);
  plain.startRecording();
  EXPECT_EQ(plain.replayMode, 0);
  plain.inputs.throttle = 1.0f;
  const Vector3 was = plain.getPosition();
  EXPECT_EQ(plain.startReplay(), 1);
  EXPECT_EQ(plain.replayMode, 0);
  EXPECT_EQ(plain.inputs.throttle, 1.0f);
  EXPECT_EQ(plain.getPosition(), was);

  Car& c = recordingCar();
  Sceno::Movable* node = c.getMovable();
  EXPECT_TRUE(c.isRecording()) << "set-up starts recording at once";
  EXPECT_TRUE(node->getFlag(Geometry::kLodOn));
  restart({&c});
  c.startRecording();
  pad.set(UI_CAR_THROTTLE, 1.0f);
  for (int f = 0; f < 100; ++f) frame(4, [] {});
  const int32_t length = c.replay->size();
  c.inputs.steering = 0.5f;
  c.hold(2, -1);
  ASSERT_EQ(c.startReplay(), 0);
  EXPECT_TRUE(c.isPlayingBack());
  EXPECT_FALSE(node->getFlag(Geometry::kLodOn));
  EXPECT_EQ(c.replay->size(), length) << "the whole recording is played";
  EXPECT_EQ(c.replay->getReadPos(), 0);
  EXPECT_EQ(c.inputs.steering, 0.0f);
  EXPECT_EQ(c.held, 0) << "fully reset";
  EXPECT_FALSE(c.finished);

  // A race reset without a new recording starts the recording again rather
  // than writing steps that go back.
  c.startRecording();
  SimData::stepCounter = 700;
  c.inputs.throttle = 1.0f;
  c.recordReplayData();
  SimData::stepCounter = 3;
  c.inputs.brake = 1.0f;
  c.recordReplayData();
  EXPECT_EQ(eventsOf(*c.replay), (std::vector<Event>{{0, Replay::START, 0.0f},
                                                      {3, Replay::THROTTLE, 1.0f},
                                                      {3, Replay::BRAKE, 1.0f}}));

  c.startRecording();
  EXPECT_TRUE(node->getFlag(Geometry::kLodOn));
  EXPECT_EQ(eventsOf(*c.replay), (std::vector<Event>{{0, Replay::START, 0.0f}})) << "the old recording is gone";
  EXPECT_EQ(c.inputs.throttle, 0.0f);
  EXPECT_EQ(c.previousInputs.throttle, 0.0f);
}

}  // namespace
