// The computer driver without a race: its generator, fuzzy sets and rules,
// the speed limit, the handicap, the calibration file and the speed tables
// built from it, and the faults that stop a driver's init.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/driving/tests/DriverFixture.h"

namespace {

using Driving::RacingLineData;

// Stands in for a car in the race. Its answers come from plain fields that a test sets directly,
// and raceDistance and lapDistance share the one field distance. sim stays null in the handicap
// tests, which work from the standings alone.
struct TestCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  float lateral = 0.0f;
  float distance = 0.0f;
  int placeInRace = 1;
  bool human = false;
  bool shortcut = false;
  int grid = 1;

  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "testCar"; }
  int gridPosition() const override { return grid; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return lateral; }
  bool onShortcut() const override { return shortcut; }
  float raceDistance() const override { return distance; }
  float lapDistance() const override { return distance; }
  int place() const override { return placeInRace; }
  bool humanAtStart() const override { return human; }
};

// Gives the same curvature for every index, so a line built with it has one curve speed along its
// whole length and a change in a speed table must come from something else.
float gentle(int) { return 0.001f; }

class DriverTest : public DriverFixture {
 protected:
  // handicapLevel is static and shared by all drivers, so a value left by one test would carry
  // into the next. Zeroing it here gives each test on this fixture the same start.
  void SetUp() override {
    DriverFixture::SetUp();
    car.sim = sim.get();
    Driver::handicapLevel = 0.0f;
  }
  // Each call makes a fresh driver on the same sim and car. Tables and curves start anew, while
  // changes to sim or car carry over to the next driver in the same test.
  std::unique_ptr<Driver> driver() { return std::make_unique<Driver>(sim.get(), &car); }
  std::string readBack(const char* name) { return tree.read(std::string("data/") + name); }

  TestCar car;
};

TEST(DriverRandom, TheGeneratorFromASeed) {
  // The 64-bit state keeps the classic sequence in its low bits.
  struct Case {
    uint32_t seed;
    std::vector<int> draws;
  } cases[] = {{1, {41, 18467, 6334, 26500, 19169}}, {0, {38, 7719, 21238, 2437, 8855}}};
  for (const Case& c : cases) {
    setDriverSeed(c.seed);
    for (int expected : c.draws) EXPECT_EQ(driverRand(), expected) << c.seed;
  }
  // Reseeding restarts the sequence, so the two helpers use up 41 and then 18467, one draw each.
  // The second call gives 10 + 10 * 0.5636, about 15.64.
  setDriverSeed(1);
  EXPECT_FLOAT_EQ(driverRandUnit(), 41.0f / 32767.0f);
  EXPECT_FLOAT_EQ(driverDraw(10.0f, 20.0f), 10.0f + 10.0f * 18467.0f / 32767.0f);
  // A draw reaches its far end: a seed whose next result is 32767 gives 1.
  uint32_t s = 0;
  // The check itself uses up a draw, so the seed is set again before every try. After the break s
  // is the seed whose first result is 32767, and the two checks below both start from it.
  for (;; ++s) {
    setDriverSeed(s);
    if (driverRand() == 32767) break;
  }
  setDriverSeed(s);
  EXPECT_EQ(driverRandUnit(), 1.0f);
  setDriverSeed(s);
  // The range runs downward here: the first argument is the value at a draw of 0 and the second
  // the value at 1, so a draw of 1 must give the smaller number exactly.
  EXPECT_EQ(driverDraw(2.222222f, 1.111111f), 1.111111f);
}

// Six set points p0 to p5 give the sets (p0,p0,p1,p2), (p1,p2,p2,0), (p2,0,0,p3), then a small
// positive one and (p3,p4,p5,p5). The small positive set differs by variable: for the speed error
// and the output it is (0,p3,p4,p4), flat from p3 to p4, while for the rates it is the triangle
// (0,p3,p3,p4).
TEST_F(DriverTest, SetPointsBecomeFiveTrapezoidsPerVariable) {
  auto d = driver();
  d->speedErrSetsX = {-100, -10, -1, 0.5f, 2.5f, 10};
  d->dSpeedErrSetsX = {-1000, -100, -25, 5, 25, 100};
  d->speedSetsX = {-2, -0.75f, -0.25f, 0.25f, 0.75f, 2};
  d->matchDistErrSetsX = d->matchDDistErrSetsX = d->matchSpeedSetsX = {-6, -5, -4, 3, 4, 5};
  d->buildFuzzySets();
  struct Set {
    const char* name;
    float a, b, c, d;
  };
  struct Case {
    const FuzzyVariable* variable;
    std::vector<Set> sets;
  } cases[] = {
      {&d->fzSpeedErr,
       {{"LargeNeg", -100, -100, -10, -1},
        {"SmallNeg", -10, -1, -1, 0},
        {"Zero", -1, 0, 0, 0.5f},
        {"SmallPos", 0, 0.5f, 2.5f, 2.5f},
        {"LargePos", 0.5f, 2.5f, 10, 10}}},
      {&d->fzDSpeedErr,
       {{"FastNeg", -1000, -1000, -100, -25},
        {"SlowNeg", -100, -25, -25, 0},
        {"Zero", -25, 0, 0, 5},
        {"SlowPos", 0, 5, 5, 25},
        {"FastPos", 5, 25, 100, 100}}},
      {&d->fzSpeedOut, {{"LargeNeg", -2, -2, -0.75f, -0.25f}, {"SmallPos", 0, 0.25f, 0.75f, 0.75f}}},
      {&d->matchDDistErr, {{"SlowPos", 0, 3, 3, 4}, {"FastPos", 3, 4, 5, 5}}},
  };
  for (const Case& c : cases) {
    for (const Set& s : c.sets) {
      // A set is looked up by its name, so a renamed set stops the test here before the null
      // pointer is read.
      const FuzzySet* set = c.variable->findSet(s.name);
      ASSERT_NE(set, nullptr) << c.variable->getName() << " " << s.name;
      EXPECT_EQ(set->a, s.a) << c.variable->getName() << " " << s.name;
      EXPECT_EQ(set->b, s.b) << c.variable->getName() << " " << s.name;
      EXPECT_EQ(set->c, s.c) << c.variable->getName() << " " << s.name;
      EXPECT_EQ(set->d, s.d) << c.variable->getName() << " " << s.name;
    }
    // The count holds for every variable in the table, also for those where just two of the five
    // sets are spelled out above.
    EXPECT_EQ(c.variable->getSets().size(), 5u);
  }
}

// Rule i belongs to row i / 5 and column i % 5, so the order in which the rules are added is part
// of what is checked. Rule 13, for example, is row 2 and column 3: Zero and SlowPos, which gives
// Zero in the speed table and SmallNeg in the match table.
TEST_F(DriverTest, TheTwoRuleTablesRowByRow) {
  auto d = driver();
  d->speedErrSetsX = d->dSpeedErrSetsX = d->speedSetsX = {-3, -2, -1, 1, 2, 3};
  d->matchDistErrSetsX = d->matchDDistErrSetsX = d->matchSpeedSetsX = {-3, -2, -1, 1, 2, 3};
  d->buildFuzzySets();
  // Rows the first input's set, columns the second's; cells the output's.
  const char* speed[25] = {"LargePos", "LargePos", "LargePos", "LargePos", "LargePos",  //
                           "LargePos", "LargePos", "LargePos", "SmallPos", "Zero",      //
                           "LargePos", "LargePos", "SmallPos", "Zero",     "SmallNeg",  //
                           "SmallPos", "Zero",     "Zero",     "Zero",     "SmallNeg",  //
                           "Zero",     "Zero",     "SmallNeg", "LargeNeg", "LargeNeg"};
  const char* match[25] = {"LargePos", "LargePos", "LargePos", "LargePos", "LargePos",  //
                           "LargePos", "SmallPos", "SmallPos", "Zero",     "SmallNeg",  //
                           "LargePos", "SmallPos", "Zero",     "SmallNeg", "LargeNeg",  //
                           "SmallPos", "Zero",     "SmallNeg", "LargeNeg", "LargeNeg",  //
                           "SmallNeg", "LargeNeg", "LargeNeg", "LargeNeg", "LargeNeg"};
  const char* rows[5] = {"LargeNeg", "SmallNeg", "Zero", "SmallPos", "LargePos"};
  const char* columns[5] = {"FastNeg", "SlowNeg", "Zero", "SlowPos", "FastPos"};
  struct Case {
    const Rulebase* rb;
    const char** cells;
  } cases[] = {{&d->speedRB, speed}, {&d->matchSpeedRB, match}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.rb->getRules().size(), 25u) << c.rb->getName();
    for (int i = 0; i < 25; ++i) {
      const Rule* rule = c.rb->getRules()[static_cast<std::size_t>(i)];
      // A condition must be an AND of two terms. The cast gives null for another kind of
      // expression, and the check after it stops the test before left and right are read.
      auto* both = dynamic_cast<AndExpression*>(rule->condition);
      ASSERT_NE(both, nullptr);
      EXPECT_STREQ(static_cast<IsExpression*>(both->left)->set->getName(), rows[i / 5]) << c.rb->getName() << i;
      EXPECT_STREQ(static_cast<IsExpression*>(both->right)->set->getName(), columns[i % 5]) << c.rb->getName() << i;
      EXPECT_STREQ(static_cast<IsExpression*>(rule->conclusion)->set->getName(), c.cells[i])
          << c.rb->getName() << i;
    }
  }
  // Far too fast and slowing: full brake; far too slow: full throttle.
  d->fzSpeedErr.setValue(3.0f);
  // The rate keeps this value for both evaluations. The first therefore fires the last cell,
  // LargePos with FastPos to LargeNeg, and the second the end of the first row, LargeNeg with
  // FastPos to LargePos.
  d->fzDSpeedErr.setValue(3.0f);
  d->speedRB.evaluate();
  EXPECT_LT(d->fzSpeedOut.getValue(), -1.5f);
  d->fzSpeedErr.setValue(-3.0f);
  d->speedRB.evaluate();
  EXPECT_GT(d->fzSpeedOut.getValue(), 1.5f);
}

TEST_F(DriverTest, SpeedLimitsBlendHandicapAndCap) {
  auto d = driver();
  d->racingLine = new RacingLine();
  // The side tables stand for 10 m left and right of the line, and the offset blends toward them
  // or beyond. At sample 0, 5 m left gives 30 + (40 - 30) * 0.5 = 35, and 20 m right gives 30 +
  // (20 - 30) * 2 = 10. The other samples are equal in all three tables, so the offset matters at
  // sample 0 alone.
  d->baseSpeeds = {30, 60, 20, 30};
  d->leftSpeeds = {40, 60, 20, 30};
  d->rightSpeeds = {20, 60, 20, 30};
  struct Case {
    const char* what;
    // A positive offset is to the left. The reduction stops at 24.44: 30 - 10 would be 20, so the
    // result is 24.44, while a limit of 20 already lies below that floor and stays. After the
    // finish the reduction is ignored and the cap of 44.44 applies instead.
    float distance, offset, reduction;
    bool finished;
    float expected;
  } cases[] = {
      {"on the line", 0.0f, 0.0f, 0.0f, false, 30.0f},
      {"between samples", 0.5f, 0.0f, 0.0f, false, 45.0f},
      {"5 m left", 0.0f, 5.0f, 0.0f, false, 35.0f},
      {"20 m right extrapolates", 0.0f, -20.0f, 0.0f, false, 10.0f},
      {"last sample wraps to the first", 3.5f, 0.0f, 0.0f, false, 30.0f},
      {"30 less 10 stops at the floor", 0.0f, 0.0f, 10.0f, false, 24.44444f},
      {"60 less 10", 1.0f, 0.0f, 10.0f, false, 50.0f},
      {"20 is not reduced", 2.0f, 0.0f, 10.0f, false, 20.0f},
      {"finished caps 60", 1.0f, 0.0f, 10.0f, true, 44.44444f},
      {"finished keeps 30 unreduced", 0.0f, 0.0f, 10.0f, true, 30.0f},
  };
  for (const Case& c : cases) {
    LinePosition pos;
    pos.distance = c.distance;
    d->offset = c.offset;
    d->handicapReduction = c.reduction;
    d->finished = c.finished;
    EXPECT_FLOAT_EQ(d->getSpeedLimit(pos), c.expected) << c.what;
  }
}

// The expected levels fit two straight ramps. Trailing starts to count at 50 m and reaches 1 at
// 1000 m, so 525 m gives 475 / 950 = 0.5. Leading falls to -1 at 10 m, so 5 m gives -0.5 and 20 m
// stays at -1. With opponents both ahead and behind, the level is 0.
TEST(DriverHandicap, LevelFromTheStandings) {
  struct Entry {
    bool human;
    float distance;
  };
  struct Case {
    const char* what;
    std::vector<Entry> standings;  // leader first
    float expected;
  } cases[] = {
      {"no player", {{false, 500}, {false, 400}}, -1.0f},
      {"no opponent", {{true, 500}, {true, 400}}, -1.0f},
      {"one car changes nothing", {{true, 500}}, 0.25f},
      {"player trails the field far", {{false, 3000}, {true, 1000}}, 1.0f},
      {"player trails by 525 m", {{false, 1525}, {true, 1000}}, 0.5f},
      {"player trails by 50 m", {{false, 1050}, {true, 1000}}, 0.0f},
      {"player leads by 20 m", {{true, 1020}, {false, 1000}}, -1.0f},
      {"player leads by 5 m", {{true, 1005}, {false, 1000}}, -0.5f},
      {"player in the middle", {{false, 1100}, {true, 1000}, {false, 900}}, 0.0f},
  };
  for (const Case& c : cases) {
    // The vector gets its full size before any address is taken. Growing it later could move the
    // cars and leave the pointers in order dangling.
    std::vector<TestCar> cars(c.standings.size());
    std::vector<TestCar*> order;
    for (std::size_t i = 0; i < cars.size(); ++i) {
      cars[i].human = c.standings[i].human;
      cars[i].distance = c.standings[i].distance;
      cars[i].placeInRace = static_cast<int>(i) + 1;
      order.push_back(&cars[i]);
    }
    // None of the computed rows expects 0.25, so finding it again in the one-car case shows that
    // the level was left untouched.
    Driver::handicapLevel = 0.25f;
    Driver::updateHandicap(order);
    EXPECT_FLOAT_EQ(Driver::handicapLevel, c.expected) << c.what;
  }
  // A player on a shortcut counts as no player.
  TestCar a, b;
  a.human = true;
  a.shortcut = true;
  b.placeInRace = 2;
  std::vector<TestCar*> two{&a, &b};
  Driver::updateHandicap(two);
  EXPECT_EQ(Driver::handicapLevel, -1.0f);
  // This test runs without the fixture, whose SetUp would zero the level, so the static is put
  // back by hand.
  Driver::handicapLevel = 0.0f;
}

TEST_F(DriverTest, CalibrationFileLayoutAndRoundTrip) {
  auto d = driver();
  d->calibrationFileName = "one.cal";
  d->accelTable = {{2.5f, 3.25f}};
  ASSERT_TRUE(d->writeCalibration());
  // The three line ends are the record's own, the blank line after the ACCEL group and the one
  // after the BRAKING group, which is written even when that group is empty. Nothing follows the
  // TURNING group.
  EXPECT_EQ(readBack("one.cal"), "ACCEL 2.500000 3.250000\n\n\n");

  d->calibrationFileName = "all.cal";
  d->accelTable = {{10, 4.5f}, {30, 2.0f}};
  d->brakingTable = {{60, -9.5f}, {10, -8.0f}};
  d->turningTable = {{10, 0.5f, 0.05f}, {20, 0.25f, 0.02f}};
  ASSERT_TRUE(d->writeCalibration());
  EXPECT_EQ(readBack("all.cal"),
            "ACCEL 10.000000 4.500000\nACCEL 30.000000 2.000000\n\n"
            "BRAKING 60.000000 -9.500000\nBRAKING 10.000000 -8.000000\n\n"
            "TURNING 10.000000 0.500000 0.050000\nTURNING 20.000000 0.250000 0.020000\n");

  auto e = driver();
  e->calibrationFileName = "all.cal";
  ASSERT_TRUE(e->readCalibration());
  // ACCEL keeps its speed and takes the fixed acceleration.
  ASSERT_EQ(e->accelTable.size(), 2u);
  EXPECT_EQ(e->accelTable[0].speed, 10.0f);
  EXPECT_EQ(e->accelTable[0].value, Driver::kStoredAcceleration);
  ASSERT_EQ(e->brakingTable.size(), 2u);
  EXPECT_EQ(e->brakingTable[1].value, -8.0f);
  ASSERT_EQ(e->turningTable.size(), 2u);
  EXPECT_EQ(e->turningTable[1].curvature, 0.02f);
  // A second read appends.
  ASSERT_TRUE(e->readCalibration());
  // Two records from the first read and two from the second. A driver that should hold the file's
  // records once must therefore start with empty tables.
  EXPECT_EQ(e->accelTable.size(), 4u);
  EXPECT_EQ(e->turningTable.size(), 4u);

  // Other labels are skipped a token at a time; lines do not matter.
  write("loose.cal", "COMMENT x y\nBRAKING\n40 -7 TURNING 5 1\n0.1\n");
  auto f = driver();
  f->calibrationFileName = "loose.cal";
  ASSERT_TRUE(f->readCalibration());
  // COMMENT, x and y match no label and are passed over one by one. BRAKING then takes 40 and -7
  // from the next line, and TURNING takes 5 and 1 and finds its third number, 0.1, after another
  // line break.
  ASSERT_EQ(f->brakingTable.size(), 1u);
  EXPECT_EQ(f->brakingTable[0].speed, 40.0f);
  ASSERT_EQ(f->turningTable.size(), 1u);
  EXPECT_EQ(f->turningTable[0].curvature, 0.1f);
  f->calibrationFileName = "none.cal";
  // A missing file is reported by the return value here; it is init that ends the program over it,
  // as the fault test further down shows.
  EXPECT_FALSE(f->readCalibration());
}

TEST_F(DriverTest, CurvesFromSmallRecordSets) {
  auto d = driver();
  d->accelTable = {{10, Driver::kStoredAcceleration}};
  // The records fall from 60 to 10 m/s, each with a deceleration of a tenth of its speed. At 35
  // the curve lies midway between -3 and -4, hence -3.5.
  for (int s = 60; s >= 10; s -= 10) d->brakingTable.push_back({static_cast<float>(s), -static_cast<float>(s) / 10.0f});
  d->turningTable = {{10, 1, 0.05f}, {10, 1, 0.08f}, {20, 1, 0.02f}};
  d->buildSpeedCurves();
  d->buildCurvatureCurve();
  // Braking from 60 down to 10: the ends beyond them, interpolated between.
  struct Case {
    float speed, brake;
  } cases[] = {{125, -6.0f}, {5, -1.0f}, {35, -3.5f}, {60, -6.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(d->brakesDecel->evaluate(c.speed), c.brake) << c.speed;
  // With a single ACCEL record the curve is flat: the value recorded at 10 m/s also holds at 50.
  EXPECT_FLOAT_EQ(d->gasAccel->evaluate(50.0f), Driver::kStoredAcceleration);
  // Two runs: 20 m/s at 0.02 (its speed the first braking speed), 10 at 0.08.
  ASSERT_EQ(d->curvMaxSpeed->fam.size(), 2);
  // The curve is ordered by rising curvature. The two records at 10 m/s merge into one point at
  // 0.08, and the point at 0.02 carries 60 in place of its recorded 20. Curvature 0.05 is halfway
  // between them, so it gives (60 + 10) / 2 = 35.
  EXPECT_EQ(d->curvMaxSpeed->fam.get(0), 60.0f);
  EXPECT_EQ(d->curvMaxSpeed->fam.get(1), 10.0f);
  struct Turn {
    float curvature, speed;
  } turns[] = {{0.0f, 60.0f}, {0.02f, 60.0f}, {0.05f, 35.0f}, {0.08f, 10.0f}, {0.5f, 10.0f}};
  for (const Turn& t : turns) EXPECT_NEAR(d->curvMaxSpeed->evaluate(t.curvature), t.speed, 1e-4f) << t.curvature;
}

// A driver's speed tables on a 1000 m straight line (curvature 0.001
// everywhere), forward off: driving runs toward falling sample index.
class DriverTables : public DriverTest {
 protected:
  // Builds a driver whose tables are ready to read. A value of 0 or less adds no speed limit zone,
  // and a negative lone leaves the curvature even. lone counts line vertices, which are 10 m
  // apart, so 50 means sample 500 of the speed tables, which hold one sample per metre.
  std::unique_ptr<Driver> built(float value, float first, float second, float lone = -1.0f) {
    RacingLineData* line = addLine("line", 101, gentle);
    if (value > 0.0f) {
      Driving::SpeedLimitZone zone;
      zone.value = value;
      zone.first = first;
      zone.second = second;
      line->speedLimits.append(zone);
    }
    if (lone >= 0.0f) line->curvatureArray[static_cast<int>(lone)] = 0.05f;
    RacingLine::lineNames = {"line"};
    auto d = driver();
    d->brakingTable = {{60, -5.0f}, {10, -5.0f}};
    d->accelTable = {{10, Driver::kStoredAcceleration}};
    // The point at 0.001 takes the first braking speed, 60, in place of 50. That is why the even
    // line runs at 60 m/s.
    d->turningTable = {{10, 1, 0.05f}, {50, 1, 0.001f}};
    d->buildSpeedCurves();
    d->buildCurvatureCurve();
    // This comes last because it reads the curves built in the two calls before it.
    d->buildSpeedTables();
    return d;
  }
};

// A zone's value is either a speed in mph or a factor. 45 mph times 4/9 gives 20 m/s, with the
// rounded ratio and not the exact 20.117, and 0.9 gives 60 * 0.9 = 54. Cars here run toward
// falling index, so a zone is entered at 600 and left at 400; with the ends swapped it has no
// effect.
TEST_F(DriverTables, SpeedLimitZonesOfBothKinds) {
  // Without zones the line runs at the top speed of the curve.
  auto plain = built(0, 0, 0);
  ASSERT_EQ(plain->baseSpeeds.size(), 1001u);
  EXPECT_FLOAT_EQ(plain->baseSpeeds[500], 60.0f);
  struct Case {
    const char* what;
    float value, first, second;
    float inside;  // samples 400 .. 600
  } cases[] = {
      {"45 mph limits to 20 m/s", 45.0f, 600.0f, 400.0f, 20.0f},
      {"a factor takes 10 % off", 0.9f, 600.0f, 400.0f, 54.0f},
      {"first before second changes nothing", 0.9f, 400.0f, 600.0f, 60.0f},
  };
  for (const Case& c : cases) {
    // Every call of built adds a line under the same name, so the earlier descriptors are cleared
    // first. plain is not read after this point.
    BaseDescriptor::clearAll(true);
    auto d = built(c.value, c.first, c.second);
    for (int i : {400, 500, 600}) {
      EXPECT_NEAR(d->baseSpeeds[static_cast<std::size_t>(i)], c.inside, 1e-3f) << c.what << " " << i;
      EXPECT_NEAR(d->leftSpeeds[static_cast<std::size_t>(i)], c.inside, 0.02f) << c.what << " " << i;
    }
  }
}

TEST_F(DriverTables, ALoneSlowSampleBrakesTheApproach) {
  // Sample 500 is slow; cars come from higher indices (forward off), so the
  // braking reaches back over 501, 502, ... and the acceleration pass leaves
  // 499 and below as they were after it.
  auto d = built(0, 0, 0, 50.0f);
  const rt::vector<float>& t = d->baseSpeeds;
  EXPECT_LT(t[500], 50.0f);
  // From every sample the next one in driving order can be reached braking
  // at 5 m/s^2 over its metre.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) EXPECT_LE(t[i + 1] * t[i + 1], t[i] * t[i] + 10.0f + 1e-2f) << i;
  // Some samples before the corner were pulled below their own curve speed.
  int lowered = 0;
  // The margin of 1 m/s keeps rounding from counting as a lowered sample. The curvature is taken
  // without its sign because the curve is defined over its size.
  for (int i = 501; i < 1000; ++i)
    if (t[static_cast<std::size_t>(i)] < d->curvMaxSpeed->evaluate(std::fabs(d->racingLine->getSample(i))) - 1.0f)
      ++lowered;
  EXPECT_GT(lowered, 10);
  // Braking at 5 m/s^2 allows the squared speed to grow by 2 * 5 * 1 = 10 per metre away from the
  // corner. Even from 10 m/s, 60 is reached after (3600 - 100) / 10 = 350 m, so sample 900 is out
  // of reach of the corner.
  EXPECT_FLOAT_EQ(t[900], 60.0f);
  EXPECT_FLOAT_EQ(t[100], 60.0f);
}

using DriverInitDeath = DriverTest;

// EXPECT_EXIT runs init in a child process, so the exit and whatever init changed before it do not
// touch this one. The patterns pin the car, file or key named in the message, and every fault ends
// with code 70.
TEST_F(DriverInitDeath, FaultsNameTheCarTheFileOrTheKey) {
  addLine("line", 11, gentle);
  RacingLine::lineNames = {"line"};
  // The smallest content that passes: one ACCEL, one BRAKING and TURNING records at two different
  // speeds. Two records at the same speed are not enough, as the case with 10 twice shows.
  const char* good = "ACCEL 10 4\nBRAKING 60 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.02\n";
  struct Case {
    const char* what;
    const char* file;
    const char* pattern;
  } cases[] = {
      {"missing", nullptr, "testCar.*cannot open the calibration file 'drv.cal'"},
      {"no ACCEL", "BRAKING 60 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.02\n", "'drv.cal' lacks an ACCEL record"},
      {"no BRAKING", "ACCEL 10 4\nTURNING 10 1 0.05\nTURNING 20 1 0.02\n", "'drv.cal' lacks a BRAKING record"},
      {"one turning speed", "ACCEL 10 4\nBRAKING 60 -9\nTURNING 10 1 0.05\nTURNING 10 2 0.08\n",
       "'drv.cal' lacks TURNING records at two speeds"},
      {"a bad number", "ACCEL 10 4\nBRAKING 6O -9\n", "'drv.cal': '6O' in a BRAKING record is not a number"},
      {"a cut record", "ACCEL 10 4\nTURNING 10 1", "'drv.cal': it ends inside a TURNING record"},
  };
  for (const Case& c : cases) {
    // The cases share one file name, so the previous content is removed first. A case whose file
    // is null then really runs without a file.
    std::remove(tree.path("data/drv.cal").c_str());
    if (c.file) write("drv.cal", c.file);
    auto d = driver();
    d->calibrationFileName = "drv.cal";
    EXPECT_EXIT(d->init(), testing::ExitedWithCode(70), c.pattern) << c.what;
  }
  // With a good file in place, the two remaining faults can come only from the set points and from
  // the racing line.
  write("drv.cal", good);
  {
    auto d = driver();
    d->calibrationFileName = "drv.cal";
    sim->config.driver.speedSetsX = {1, 2, 3};
    EXPECT_EXIT(d->init(), testing::ExitedWithCode(70), "testCar.*speedSetsX holds 3 set points; it needs six");
    // The config belongs to the shared sim and was changed in this process, not in the child. Left
    // as it was, the next block would stop at the set points before it reached the racing line.
    sim->config.driver = DriverConfig();
  }
  {
    car.grid = 1;
    RacingLine::lineNames = {"nowhere"};
    auto d = driver();
    d->calibrationFileName = "drv.cal";
    EXPECT_EXIT(d->init(), testing::ExitedWithCode(70), "testCar.*no racing line 'nowhere' for grid position 1");
  }
}

TEST_F(DriverTest, InitAndResetDrawInOrder) {
  ASSERT_TRUE(runScript("Driver::throttleStartDelayMax = 2.0;\n").empty());
  addLine("line", 11, gentle);
  RacingLine::lineNames = {"line"};
  write("drv.cal", "ACCEL 10 4\nBRAKING 60 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.02\n");
  auto d = driver();
  d->calibrationFileName = "drv.cal";
  // The seed is set right before init, so the near factor can be repeated below by seeding again
  // and making the same single draw.
  setDriverSeed(7);
  d->init();
  EXPECT_FLOAT_EQ(d->speedMin, 4.444445f);
  EXPECT_FLOAT_EQ(d->speedMax, 93.33334f);
  EXPECT_EQ(d->steerTargetAcceleration, DriverConfig().steerTargetAcceleration);
  EXPECT_FLOAT_EQ(d->halfOverSteerTargetAcceleration, 1.0f / (2.0f * d->steerTargetAcceleration));
  setDriverSeed(7);
  EXPECT_FLOAT_EQ(d->nearHandicapFactor, driverDraw(2.222222f, 1.111111f));

  // reset: near factor, prediction error, start delay, throttle error.
  setDriverSeed(99);
  // These four draws must stand in the order in which reset makes them. Swapping two of them, here
  // or in reset, would hand each the other's random number and fail the checks.
  const float near = driverDraw(Driver::minNearHandicapFactor, Driver::maxNearHandicapFactor);
  const float prediction = driverDraw(-0.1f, 1.5f);
  // The delay is counted in steps of 1/120 s and cut to a whole number: with a maximum of 2 s, a
  // unit draw of 0.5 gives 120 steps and a draw of 1 gives 240.
  const int delay = static_cast<int>(2.0f * 120.0f * driverRandUnit());
  const float error = driverDraw(0.1f, 1.1f);
  setDriverSeed(99);
  d->finished = true;
  d->reset(2);
  EXPECT_EQ(d->nearHandicapFactor, near);
  EXPECT_EQ(d->speedPredictionError, prediction);
  EXPECT_EQ(d->throttleStartDelay, delay);
  EXPECT_EQ(d->throttleError, error);
  EXPECT_FALSE(d->finished);
  EXPECT_TRUE(d->holdOffset);
  EXPECT_EQ(d->prevFlags, 1);
  // FLT_MAX marks an offset that is not known yet. The control step test below shows the first
  // step replacing it with the car's own lateral offset.
  EXPECT_EQ(d->offset, FLT_MAX);
  // A mode-0 reset keeps the finish.
  d->finishedRace(3);
  d->reset(0);
  EXPECT_TRUE(d->finished);
  EXPECT_EQ(d->finishedLap(1), 1);
  // The script line changed a static, and SetUp above resets just the handicap level, so the value
  // is put back by hand.
  Driver::throttleStartDelayMax = 1.25f;
}

// One control step of a driver on the straight test line (driving toward -x,
// its left +z), the car placed by hand: heading, speed and lateral offset.
TEST_F(DriverTest, TheControlStepSteersBackAndHoldsTheTargetSpeed) {
  addLine("line", 101, gentle);
  RacingLine::lineNames = {"line"};
  // The first braking speed, 40, becomes the curve speed at curvature 0.001 and so the target on
  // this line. Cars at 5 and 20 m/s must therefore accelerate, and those at 44 and 80 must brake.
  write("drv.cal", "ACCEL 10 4\nBRAKING 40 -9\nBRAKING 10 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.001\n");
  auto d = driver();
  d->calibrationFileName = "drv.cal";
  d->init();
  struct Case {
    const char* what;
    float yaw;  // degrees toward the left (+z)
    float speed, lateral;
    int steer;  // the sign of the steering
    bool throttle, brake;
  } cases[] = {
      {"straight on, slow", 0.0f, 5.0f, 1.5f, 0, true, false},
      {"pointing left", 5.0f, 20.0f, 0.0f, -1, true, false},
      {"pointing right", -5.0f, 20.0f, 0.0f, 1, true, false},
      {"far too fast", 0.0f, 80.0f, 0.0f, 0, false, true},
      {"a little too fast", 0.0f, 44.0f, 0.0f, 0, false, true},
  };
  for (const Case& c : cases) {
    // Resetting for every case clears the offset held from the case before. reset also draws a
    // random throttle error, so it is set to 1 afterwards to keep the output free of that draw.
    d->reset(2);
    d->throttleError = 1.0f;
    car.pos = LinePosition();
    const Line* line = d->racingLine->getLine();
    car.pos.point = line->getVertex(0);
    line->advance(car.pos, 500.0f);
    car.lateral = c.lateral;
    const float yaw = c.yaw * 0.017453292f;
    // Driving is toward -x and left is +z, so a yaw of 5 degrees gives a small positive z. The car
    // then points left of the line and must steer right, which is negative.
    sim->forward = Math::Vector3(-std::cos(yaw), 0.0f, std::sin(yaw));
    sim->up = Math::Vector3(0.0f, 1.0f, 0.0f);
    sim->forwardSpeed = c.speed;
    // The body is set back along its heading so that the point steerPointOffsetMin ahead of it
    // lies exactly at the wanted lateral offset. The steering then answers to the heading alone,
    // without a sideways error mixed in.
    body->position = Math::Vector3(500.0f, 0.0f, c.lateral) - sim->forward * d->steerPointOffsetMin;
    // The first step takes the car's offset as its own: no swerve back. The
    // speed error and its rate lie beyond the outer set points (the rate is
    // the whole error in one step), where they count as at those points.
    CarControls out;
    d->step(out, 1.0f / 120.0f);
    EXPECT_EQ(out.speedOutput > 0.0f, c.throttle) << c.what;
    d->step(out, 1.0f / 120.0f);
    EXPECT_EQ(d->desiredOffset, c.lateral) << c.what;
    EXPECT_NEAR(d->offset, c.lateral, 0.01f) << c.what;
    if (c.steer == 0)
      EXPECT_NEAR(out.steering, 0.0f, 0.02f) << c.what;
    else
      EXPECT_EQ(out.steering > 0.0f ? 1 : -1, c.steer) << c.what << " " << out.steering;
    EXPECT_EQ(out.throttle > 0.0f, c.throttle) << c.what;
    EXPECT_EQ(out.brake > 0.0f, c.brake) << c.what;
    EXPECT_EQ(out.speed, out.throttle - out.brake) << c.what;
    EXPECT_EQ(d->lastControls.speed, out.speed) << c.what;
  }
}

// A throttle error above 1 overshoots the rule base's rising output for a
// step, within the clamp.
TEST_F(DriverTest, ARisingCommandOvershootsWithinTheClamp) {
  addLine("line", 101, gentle);
  RacingLine::lineNames = {"line"};
  write("drv.cal", "ACCEL 10 4\nBRAKING 40 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.001\n");
  auto d = driver();
  d->calibrationFileName = "drv.cal";
  d->init();
  d->reset(2);
  const Line* line = d->racingLine->getLine();
  car.pos.point = line->getVertex(0);
  line->advance(car.pos, 500.0f);
  sim->forward = Math::Vector3(-1.0f, 0.0f, 0.0f);
  sim->up = Math::Vector3(0.0f, 1.0f, 0.0f);
  sim->forwardSpeed = 0.0f;
  body->position = Math::Vector3(502.5f, 0.0f, 0.0f);
  // reset has drawn a random start delay; clearing it lets the car, which stands still, ask for
  // throttle from the first step.
  d->throttleStartDelay = 0;
  CarControls out;
  d->step(out, 1.0f / 120.0f);
  d->throttleError = 3.0f;
  d->step(out, 1.0f / 120.0f);
  // Three times 0.34 is 1.02, so with an error of 3 an output above this bound is large enough to
  // pass 1, and the checks after it show the command held at exactly 1.
  EXPECT_GT(out.speedOutput, 0.34f);
  EXPECT_EQ(out.speed, 1.0f);
  EXPECT_EQ(out.throttle, 1.0f);
}

}  // namespace
