// The driver among other cars: the entries it builds of them, the passing
// candidate and its choice of side, the lateral target beside neighbours and
// inside the road, the recovery checks' timing and the shortcut back-up.
// The cars are fakes placed by hand on a straight 1000 m line along +x,
// driven toward -x.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/driving/tests/DriverFixture.h"

namespace {

using Driving::RacingLineData;

struct FakeCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  float lap = 0.0f, speed = 0.0f, lateral = 0.0f, lateralRate = 0.0f;
  bool shortcut = false;
  std::vector<FakeCar*> others;
  Driver* driver = nullptr;
  int resets = 0;

  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "fakeCar"; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return lateral; }
  bool onShortcut() const override { return shortcut; }
  float lapDistance() const override { return lap; }
  float forwardSpeed() override { return speed; }
  float lateralSpeed() const override { return lateralRate; }
  int otherCarCount() const override { return static_cast<int>(others.size()); }
  DriverCar* otherCar(int i) const override { return others[static_cast<std::size_t>(i)]; }
  void resetCar(int mode) override {
    ++resets;
    if (driver) driver->reset(mode);
  }
};

// The driver with the step's inputs open to the tests.
struct Probe : Driver {
  using Driver::Driver;
  using Driver::flags;
  using Driver::v;
  using Driver::y;
};

// Another car: metres ahead along the lap, forward speed, lateral offset.
struct Other {
  float ahead, speed, lateral;
  float rate = 0.0f;
};

class DriverPassing : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    self.sim = sim.get();
    line = new RacingLineData();
    line->setName("line");
    for (int i = 0; i < 101; ++i) {
      line->addVertex({static_cast<float>(i) * 10.0f, 0, 0});
      line->curvatureArray.append(0.001f);
      line->leftDistArray.append(12.0f);
      line->rightDistArray.append(12.0f);
    }
    line->Line::init();
    Base<RacingLineData>::instances.append(line);
    RacingLine::lineNames = {"line"};
    write("drv.cal", "ACCEL 10 4\nBRAKING 60 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.001\n");
    d = std::make_unique<Probe>(sim.get(), &self);
    d->calibrationFileName = "drv.cal";
    d->init();
    d->reset(2);
    self.driver = d.get();
    self.pos.point = line->getVertex(0);
    line->advance(self.pos, 500.0f);
    self.lap = 500.0f;
    sim->forward = Math::Vector3(-1.0f, 0.0f, 0.0f);
    sim->up = Math::Vector3(0.0f, 1.0f, 0.0f);
  }
  void TearDown() override {
    d.reset();
    DriverFixture::TearDown();
  }
  // This car at speed v and offset y among the others; the entries built.
  void place(float v, float y, const std::vector<Other>& list) {
    cars.clear();
    self.others.clear();
    for (const Other& o : list) {
      auto c = std::make_unique<FakeCar>();
      c->lap = self.lap + o.ahead;
      if (c->lap >= 1000.0f) c->lap -= 1000.0f;
      c->speed = o.speed;
      c->lateral = o.lateral;
      c->lateralRate = o.rate;
      self.others.push_back(c.get());
      cars.push_back(std::move(c));
    }
    self.speed = sim->forwardSpeed = d->v = v;
    self.lateral = d->y = y;
    d->linePos = self.pos;
  }
  int indexOf(int entry) const {
    if (entry < 0) return -1;
    for (std::size_t i = 0; i < cars.size(); ++i)
      if (cars[i].get() == d->others[entry].car) return static_cast<int>(i);
    return -2;
  }

  FakeCar self;
  RacingLineData* line = nullptr;
  std::unique_ptr<Probe> d;
  std::vector<std::unique_ptr<FakeCar>> cars;
};

TEST_F(DriverPassing, EntryFlagsByGapAndSpeed) {
  constexpr int near = Driver::kNear, left = Driver::kOnLeft, closing = Driver::kClosing, slower = Driver::kSlower,
                behind = Driver::kBehind;
  struct Case {
    const char* what;
    Other other;
    int flags;
  } cases[] = {
      {"20 m ahead at 25: the gap in 3 s is 5", {20, 25, -1}, closing | slower},
      {"30 m ahead at 25: the gap in 3 s is 15", {30, 25, -1}, 0},
      {"3 m ahead, faster but still close", {3, 31, -1}, near | closing},
      {"5 m behind", {995, 30, -1}, near | behind},
      {"much slower, 8 m behind", {992, 5, 2}, behind | left},
      {"exactly half a lap away counts as ahead", {500, 40, 1}, left},
      {"just past half a lap is behind", {501, 10, 1}, behind | left},
      {"alongside, on the left", {0, 30, 3}, near | left | closing},
  };
  for (const Case& c : cases) {
    place(30.0f, 0.0f, {c.other});
    d->buildOtherCars();
    ASSERT_EQ(d->otherCount, 1) << c.what;
    EXPECT_EQ(d->others[0].flags, c.flags) << c.what;
    EXPECT_EQ(d->others[0].behind, d->others[0].ahead - 1000.0f) << c.what;
  }
}

TEST_F(DriverPassing, TheCandidateIsTheFarthestSlowerCarAndTheNearCarTheNearest) {
  struct Case {
    const char* what;
    std::vector<Other> others;
    int candidate, nearCar;  // indices into the list; -1 none
  } cases[] = {
      {"two slower cars: the farther", {{5, 28, 0}, {20, 25, 0}, {60, 29, 0}}, 1, 0},
      {"the faster car close ahead is near, not a candidate", {{3, 35, 0}, {40, 20, 0}}, -1, 0},
      {"nobody ahead within 6 m: the farthest one behind within 6 m", {{997, 30, 0}, {995, 30, 0}, {50, 30, 0}},
       -1, 1},
      {"nobody near, nobody closing", {{100, 30, 0}, {800, 30, 0}}, -1, -1},
  };
  for (const Case& c : cases) {
    place(30.0f, 0.0f, c.others);
    d->buildOtherCars();
    for (int k = 1; k < d->otherCount; ++k) EXPECT_LE(d->others[k - 1].ahead, d->others[k].ahead) << c.what;
    EXPECT_EQ(indexOf(d->candidate), c.candidate) << c.what;
    EXPECT_EQ(indexOf(d->nearCar), c.nearCar) << c.what;
  }
}

// The candidate 20 m ahead at 25 m/s against this car's 30 (so T is
// edgeAvoidanceTime, 2 s), at offset c; a car short of it blocks the side it
// is on, as the candidate itself does.
TEST_F(DriverPassing, ChoosingTheSideOfAPass) {
  constexpr int straight = RacingLineData::kStraight, passLeft = RacingLineData::kPassLeft;
  struct Case {
    const char* what;
    int flags;
    float v, y, desired;
    std::vector<Other> others;  // the first is the candidate
    float leftEdge, rightEdge;
    float expected;
    Driver::PassState state;
  } cases[] = {
      {"too slow to pass", 0, 20, 0, 1, {{10, 15, 0}}, 12, 12, 0, Driver::NORMAL},
      {"out of the way: the line", 0, 30, 0, 1, {{20, 25, 5.5f}}, 12, 12, 0, Driver::PASS},
      {"out of the way on a straight: the lane stays", straight, 30, 0, 1, {{20, 25, 5.5f}}, 12, 12, 1,
       Driver::PASS},
      {"left of us: on its right", 0, 30, 0, 0, {{20, 25, 0.5f}}, 12, 12, -4.0f, Driver::PASS},
      {"left of us on a pass-left stretch: still on its right", passLeft, 30, 0, 0, {{20, 25, 0.5f}}, 12, 12,
       -4.0f, Driver::PASS},
      {"left of us, no room on its right: the stretch's side", passLeft, 30, 0, 0, {{20, 25, 0.5f}}, 12, 3, 5.0f,
       Driver::PASS},
      {"right of us: on its left", 0, 30, 0, 0, {{20, 25, -1}}, 6, 12, 3.5f, Driver::PASS},
      {"right of us, the left edge too close", 0, 30, 0, 0, {{20, 25, -1}}, 3, 12, -5.5f, Driver::PASS},
      {"right of us, the left edge too close, pass-left", passLeft, 30, 0, 0, {{20, 25, -1}}, 3, 12, 3.5f,
       Driver::PASS},
      {"drifting left toward a near left edge", 0, 30, 0, 0, {{20, 25, -1, 8.0f}}, 6, 12, -5.5f, Driver::PASS},
      {"a car on the left short of the candidate", 0, 30, 0, 0, {{20, 25, -1}, {10, 30, 2}}, 12, 12, -5.5f,
       Driver::PASS},
      {"on a straight the chosen side does not pull the lane in", straight, 30, -1, -3, {{20, 25, 0}}, 12, 12, -3,
       Driver::PASS},
      {"on a straight with no side free: the stretch's side", straight, 30, 0, 0, {{20, 25, -1}}, 3, 12, -5.5f,
       Driver::PASS},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 101; ++i) {
      line->leftDistArray[i] = c.leftEdge;
      line->rightDistArray[i] = c.rightEdge;
    }
    d->reset(2);
    d->holdOffset = false;
    d->prevFlags = c.flags;
    place(c.v, c.y, c.others);
    d->flags = c.flags;
    d->desiredOffset = c.desired;
    d->updatePassing();
    EXPECT_FLOAT_EQ(d->desiredOffset, c.expected) << c.what;
    EXPECT_EQ(d->passState, c.state) << c.what;
    EXPECT_EQ(d->passTarget, c.state == Driver::PASS ? cars[0].get() : nullptr) << c.what;
  }
}

// A pass under way: the target kept while it is the candidate, or alongside
// up to 7 m behind, with the lane outside every car short of it; otherwise the
// pass ends.
TEST_F(DriverPassing, APassHoldsItsSideUntilTheTargetIsClear) {
  constexpr int straight = RacingLineData::kStraight;
  struct Case {
    const char* what;
    int flags;
    float desired;
    std::vector<Other> others;  // the first is the target
    float expected;
    Driver::PassState state;
  } cases[] = {
      {"still the candidate, on its right", 0, -2, {{15, 25, 1}}, -3.5f, Driver::PASS},
      {"still the candidate, on its left", 0, 2, {{15, 25, 1}}, 5.5f, Driver::PASS},
      {"in a corner not past the line", 0, -2, {{15, 25, 5}}, 0, Driver::PASS},
      {"outside a car short of the target too", 0, -2, {{15, 25, 1}, {8, 30, -0.5f}}, -5.0f, Driver::PASS},
      {"on a straight only further out", straight, -6, {{15, 25, 1}}, -6, Driver::PASS},
      {"alongside, 5 m behind", 0, -2, {{995, 25, 1}}, -3.5f, Driver::PASS},
      {"8 m behind: the pass ends", 0, -2, {{992, 25, 1}}, 0, Driver::NORMAL},
      {"8 m behind on a straight: the lane stays", straight, -2, {{992, 25, 1}}, -2, Driver::NORMAL},
      {"pulled away out of reach", 0, -2, {{40, 35, 1}}, 0, Driver::NORMAL},
  };
  for (const Case& c : cases) {
    d->reset(2);
    place(30.0f, 0.0f, c.others);
    d->passState = Driver::PASS;
    d->passTarget = cars[0].get();
    d->flags = d->prevFlags = c.flags;
    d->desiredOffset = c.desired;
    d->updatePassing();
    EXPECT_FLOAT_EQ(d->desiredOffset, c.expected) << c.what;
    EXPECT_EQ(d->passState, c.state) << c.what;
    EXPECT_EQ(d->passTarget, c.state == Driver::PASS ? cars[0].get() : nullptr) << c.what;
  }
  // Alone in the race a pass stays as it is.
  d->reset(2);
  place(30.0f, 0.0f, {});
  d->passState = Driver::PASS;
  d->desiredOffset = -2.0f;
  d->updatePassing();
  EXPECT_EQ(d->passState, Driver::PASS);
  EXPECT_EQ(d->desiredOffset, -2.0f);
}

TEST_F(DriverPassing, ALaneWithoutOtherCars) {
  constexpr int straight = RacingLineData::kStraight;
  place(30.0f, 0.0f, {});
  d->desiredOffset = 3.0f;
  d->flags = 0;
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, 3.0f) << "the start lane is held";
  d->flags = d->prevFlags = straight;
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, 3.0f) << "already on the straight";
  EXPECT_FALSE(d->holdOffset);
  d->flags = 0;
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, 0.0f) << "a corner: the line";
  d->prevFlags = 0;
  d->flags = straight;
  setDriverSeed(7);
  const float lane = driverRandUnit() * 16.0f - 8.0f;
  setDriverSeed(7);
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, lane) << "entering a straight draws a lane";
  d->prevFlags = straight;
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, lane) << "staying on it keeps the lane";
  d->prevFlags = 0;
  d->desiredOffset = 0.0f;
  d->finished = true;
  d->updatePassing();
  EXPECT_EQ(d->desiredOffset, 0.0f) << "no new lane after the finish";
}

// offsetTarget beside the near cars and inside the edges found over the
// stretch ahead; this car at offset 0, 30 m/s, edgeAvoidanceTime 2 s.
TEST_F(DriverPassing, TheLateralTargetKeepsClearOfNeighboursAndInsideTheRoad) {
  struct Case {
    const char* what;
    float desired;
    std::vector<Other> others;
    float target, desiredAfter;
  } cases[] = {
      {"inside the road", 5, {}, 5, 5},
      {"past the left edge", 10, {}, 7, 10},
      {"past the right edge", -10, {}, -6, -10},
      {"a car 2 m to the left within 6 m", 1, {{3, 30, 2}}, -2.5f, -2.5f},
      {"a car 2 m to the right within 6 m", -1, {{3, 30, -2}}, 2.5f, 2.5f},
      {"a car between us and the target on the left", 6.5f, {{-4, 30, 2}}, -2.5f, 6.5f},
      {"a car between us and the target on the right", -6, {{-4, 30, -1}}, 3.5f, -6},
      {"a car beyond the target", 1, {{3, 30, 6}}, 1, 1},
      {"a car 2 m to the left but 10 m ahead", 1, {{10, 30, 2}}, 1, 1},
      {"a car on the target, to our right: 4.5 m left of it", -4, {{3, 30, -4}}, 0.5f, 0.5f},
  };
  // The left edge narrows to 7 m and the right to 6 m 30 m on, within
  // the 60 m stretch; far beyond it, to 1 m.
  for (int i = 0; i < 101; ++i) {
    line->leftDistArray[i] = 12.0f;
    line->rightDistArray[i] = 12.0f;
  }
  line->leftDistArray[47] = 7.0f;
  line->rightDistArray[47] = 6.0f;
  line->leftDistArray[40] = line->rightDistArray[40] = 1.0f;
  for (const Case& c : cases) {
    d->reset(2);
    d->edgeAvoidanceTime = 2.0f;
    place(30.0f, 0.0f, c.others);
    d->buildOtherCars();
    d->desiredOffset = c.desired;
    d->offset = 0.0f;
    d->updateLateralTarget(1.0f / 120.0f);
    EXPECT_FLOAT_EQ(d->offsetTarget, c.target) << c.what;
    EXPECT_FLOAT_EQ(d->desiredOffset, c.desiredAfter) << c.what;
  }
}

// Each check once its condition has held for a time at and just past its
// limit; the others' conditions do not hold.
TEST_F(DriverPassing, RecoveryFiresJustPastEachLimit) {
  enum Check { kUpsideDown, kStuck, kPointedAway };
  struct Case {
    const char* what;
    Check check;
    float start, held;
    bool finished;
    bool fires;
  } cases[] = {
      {"upside down for 1 s", kUpsideDown, 2, 1.0f, false, false},
      {"upside down for just over 1 s", kUpsideDown, 2, 1.01f, false, true},
      {"stuck for 10 s", kStuck, 20, 10.0f, false, false},
      {"stuck for just over 10 s", kStuck, 20, 10.01f, false, true},
      {"stuck from the start: the check waits for 10 s", kStuck, 10, 10.01f, false, false},
      {"slow after the finish", kStuck, 20, 15.0f, true, false},
      {"pointed away for 5 s", kPointedAway, 2, 5.0f, false, false},
      {"pointed away for just over 5 s", kPointedAway, 2, 5.01f, false, true},
  };
  for (const Case& c : cases) {
    d->reset(2);
    self.resets = 0;
    place(c.check == kStuck ? 5.0f : 30.0f, 0.0f, {});
    d->finished = c.finished;
    sim->up = Math::Vector3(0.0f, c.check == kUpsideDown ? -1.0f : 1.0f, 0.0f);
    // The line runs along +x: facing +x is facing away from the race.
    sim->forward = Math::Vector3(c.check == kPointedAway ? 0.6f : -1.0f, 0.0f, c.check == kPointedAway ? 0.8f : 0.0f);
    d->runTime = c.start;
    EXPECT_FALSE(d->checkRecovery()) << c.what;
    d->runTime = c.start + c.held;
    EXPECT_EQ(d->checkRecovery(), c.fires) << c.what;
    EXPECT_EQ(self.resets, c.fires ? 1 : 0) << c.what;
  }
  // The condition ending clears its flag: the time starts over.
  d->reset(2);
  place(30.0f, 0.0f, {});
  sim->up = Math::Vector3(0.0f, -1.0f, 0.0f);
  d->runTime = 2.0f;
  d->checkRecovery();
  sim->up = Math::Vector3(0.0f, 1.0f, 0.0f);
  d->runTime = 2.5f;
  EXPECT_FALSE(d->checkRecovery());
  EXPECT_FALSE(d->upsideDown);
  sim->up = Math::Vector3(0.0f, -1.0f, 0.0f);
  d->runTime = 3.1f;
  EXPECT_FALSE(d->checkRecovery());
  EXPECT_FLOAT_EQ(d->upsideDownTime, 3.1f);
}

// A check that fires resets the car, and so the driver, and leaves the
// controls unwritten.
TEST_F(DriverPassing, AFiringCheckResetsTheCarAndEndsTheStep) {
  sim->up = Math::Vector3(0.0f, -1.0f, 0.0f);
  place(30.0f, 0.0f, {});
  CarControls out;
  int steps = 0;
  while (self.resets == 0 && steps < 1000) {
    out = CarControls();
    out.throttle = 0.25f;
    d->step(out, 1.0f / 120.0f);
    ++steps;
  }
  EXPECT_EQ(self.resets, 1);
  EXPECT_GT(steps, 120);
  EXPECT_LE(steps, 122);
  EXPECT_EQ(out.throttle, 0.25f);
  EXPECT_EQ(d->lastControls.throttle, 0.0f);
  EXPECT_FALSE(d->upsideDown);
}

// On a shortcut line: brake above 5 m/s, reverse at full throttle below;
// off it, 0.25 s more in reverse with the steering halved and inverted, then
// braking while rolling back faster than 7.5 m/s, then forward again.
TEST_F(DriverPassing, TheShortcutBackUpAndItsReversePhase) {
  struct Step {
    const char* what;
    bool shortcut;
    float v, steering;  // the speed and the steering the step computed
    int reverse;
    float throttle, brake, steeringOut;
  } steps[] = {
      {"on the shortcut, rolling", true, 6, 0.4f, 0, 0, 1, 0},
      {"on the shortcut, slow", true, 4, 0.4f, 1, 1, 0, 0},
      {"off it, the timer running", false, -2, 0.4f, 1, 1, 0, -0.2f},
      {"the timer still running", false, -5, -0.6f, 1, 1, 0, 0.3f},
      {"rolling back fast", false, -8, 0.4f, 1, 0, 0.333333f, -0.2f},
      {"rolling back slowly: forward", false, -7, 0.4f, 0, 0.5f, 0, 0.4f},
  };
  d->backingUpTimer = 0.0f;
  const float dt = 0.125f;
  for (const Step& s : steps) {
    CarControls out;
    out.steering = s.steering;
    out.throttle = 0.5f;
    d->v = s.v;
    if (s.shortcut) {
      EXPECT_TRUE(d->startBackingUp(out)) << s.what;
      EXPECT_EQ(d->lastControls.reverse, out.reverse) << s.what;
    } else if (d->backingUp) {
      d->continueBackingUp(out, dt);
      d->lastControls = out;
    }
    EXPECT_EQ(out.reverse, s.reverse) << s.what;
    EXPECT_EQ(out.throttle, s.throttle) << s.what;
    EXPECT_EQ(out.brake, s.brake) << s.what;
    EXPECT_FLOAT_EQ(out.steering, s.steeringOut) << s.what;
  }
  EXPECT_FALSE(d->backingUp);
}

using DriverPassingDeath = DriverPassing;

TEST_F(DriverPassingDeath, MoreOtherCarsThanTheArrayHoldsIsFatal) {
  std::vector<Other> field(20, Other{50, 30, 0});
  place(30.0f, 0.0f, field);
  d->buildOtherCars();
  EXPECT_EQ(d->otherCount, 20);
  field.push_back(Other{60, 30, 0});
  place(30.0f, 0.0f, field);
  EXPECT_EXIT(d->buildOtherCars(), testing::ExitedWithCode(70),
              "fakeCar.*the race has 21 other cars; a driver has room for 20");
}

}  // namespace
