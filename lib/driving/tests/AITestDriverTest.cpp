// The tuning driver on a test line, in a race of the test's own: the runtime's
// draws and their scaling, the population spread about the driver's values,
// failures, lap scoring, selection, crossover and mutation, the partners'
// repairs, and the result file with the program's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Random.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/AITestDriver.h"
#include "lib/driving/tests/DriverFixture.h"

namespace {

// The driver's car as plain data: a test writes the simulation, line position and lateral offset
// that the driver then reads back through the interface.
struct TestCar : DriverCar {
  CarSim* sim = nullptr;
  LinePosition pos;
  float lateral = 0.0f;
  CarSim* driverSim() override { return sim; }
  const char* carName() const override { return "tuneCar"; }
  const LinePosition& racePosition() const override { return pos; }
  float lateralOffset() const override { return lateral; }
  float lapDistance() const override { return 0.0f; }
};

// Records what the driver asks of the race and carries out none of it, so a restart or a program
// end shows up as a count. The status starts at -1 to tell "never ended" from a successful end
// with 0.
struct TestRace : TuningRace {
  float lapEnd = 0.0f;
  int restarts = 0, ends = 0, status = -1;
  // An absolute simulation time, whichever car asks; the driver subtracts the candidate's start
  // time from it.
  float firstLapTime(DriverCar*) override { return lapEnd; }
  void restart() override { ++restarts; }
  void end(int s) override {
    ++ends;
    status = s;
  }
};

float gentle(int) { return 0.001f; }

// Gives the tests a tuning driver on the car and race above, with a known calibration file, ID
// counter, clock and random seed, so that a run repeats exactly. tuner() builds and starts the
// driver; lap() and failedLap() then end the current candidate's turn without simulating a drive.
class AITestDriverTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    car.sim = sim.get();
    write("drv.cal", "ACCEL 10 4\nBRAKING 40 -9\nTURNING 10 1 0.05\nTURNING 20 1 0.001\n");
    AITestDriver::setRace(&race);
    // The ID counter, the generator's seed and the simulation time outlive a test, so they are put
    // back here; otherwise the expected IDs and draws would depend on which tests ran before.
    TuningCandidate::nextId = 0;
    ee::srand(2026);
    SimData::simTime = 0.0f;
  }
  void TearDown() override {
    // The race pointer is static and refers to a member of this fixture, so it must not outlast
    // the test.
    AITestDriver::setRace(nullptr);
    DriverFixture::TearDown();
  }
  // A tuning driver with the search's keys from a script, started.
  std::unique_ptr<AITestDriver> tuner(const std::string& keys) {
    // The script has to run before init(), which takes the search's keys from it.
    EXPECT_TRUE(runScript("AITestDriver AITestDriver;\n" + keys).empty());
    // The scripts name the racing lines: the test's after them.
    if (!Base<Driving::RacingLineData>::find("line")) addLine("line", 101, gentle);
    RacingLine::lineNames = {"line"};
    auto d = std::make_unique<AITestDriver>(sim.get(), &car);
    d->calibrationFileName = "drv.cal";
    d->configName = "tuneCar";
    // Captures the population that init() prints, for tests to look up in `printed`.
    ee::ConsoleCapture capture;
    d->init();
    // Mode 2 is the race restart's own reset, the one mode here that does not fail the candidate.
    d->reset(2);
    printed = capture.out();
    return d;
  }
  // The current candidate's lap from its start crossing: a largest error
  // (the mean half of it) and a lap time.
  void lap(AITestDriver& d, float maxError, float time) {
    SimData::simTime = 100.0f;
    // The call with -1 is the start crossing and fixes the start time at 100. ASSERT_EQ returns
    // from the enclosing function on failure, which is why this helper returns void.
    ASSERT_EQ(d.finishedLap(-1), 1);
    TuningCandidate& c = d.population[static_cast<std::size_t>(d.current)];
    c.maxError = maxError;
    // The sum is a total that the lap's end divides by the sample count: a maxError of 4 gives 20
    // over 10 samples, a mean of 2.
    c.errorSum = maxError * 10.0 / 2.0;
    c.sampleCount = 10;
    // The race reports a point in time, so the wanted duration is added to the start at 100.
    race.lapEnd = 100.0f + time;
    ee::ConsoleCapture capture;
    EXPECT_EQ(d.finishedLap(0), 0);
  }
  // The candidate's lap ended by a failure.
  void failedLap(AITestDriver& d) {
    // Sets the flag by hand, so no step off the line is needed; finishedLap() then handles the
    // candidate as failed.
    d.population[static_cast<std::size_t>(d.current)].failed = 1;
    ee::ConsoleCapture capture;
    d.finishedLap(0);
  }
  std::string readBack(const char* name) { return tree.read(std::string("data/") + name); }

  TestCar car;
  TestRace race;
  std::string printed;
};

TEST(AITestDriverRandom, DrawsAreScaledByTwoToTheMinus31) {
  // The largest draw, 2^31 - 1, still gives n - 1: its unit value stays
  // below 1 (as a float it would round to 1 and give n).
  struct Case {
    // `index` is the whole part of draw x n / 2^31. Half the range, 2^30, gives 4 of 8, and one
    // less gives 3, so the boundary is tested from both sides. A count of 0 must give 0.
    int32_t draw;
    int n, index;
  } cases[] = {{0, 8, 0}, {ee::kRandMax, 8, 7}, {ee::kRandMax, 50, 49}, {ee::kRandMax, 30, 29},
               {ee::kRandMax, 1, 0}, {1 << 30, 8, 4}, {(1 << 30) - 1, 8, 3}, {ee::kRandMax, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(AITestDriver::indexOf(c.draw, c.n), c.index) << c.draw << " of " << c.n;
  // The factor runs linearly from the scale to its reciprocal: the lowest draw gives 0.75, the
  // highest 1 / 0.75, and half the range with scale 0.5 the midpoint of 0.5 and 2, which is 1.25.
  EXPECT_EQ(AITestDriver::factorOf(0, 0.75f), 0.75f);
  EXPECT_FLOAT_EQ(AITestDriver::factorOf(ee::kRandMax, 0.75f), 1.0f / 0.75f);
  EXPECT_FLOAT_EQ(AITestDriver::factorOf(1 << 30, 0.5f), 1.25f);
  // A scale of 0 has no reciprocal; the factor must come out as 0, not as infinity or NaN.
  EXPECT_EQ(AITestDriver::factorOf(1 << 30, 0.0f), 0.0f);

  // A seeded sequence of the runtime's generator, pinned.
  ee::srand(2026);
  std::vector<int> indices;
  for (int i = 0; i < 8; ++i) indices.push_back(AITestDriver::randomIndex(50));
  EXPECT_EQ(indices, (std::vector<int>{2, 5, 39, 10, 36, 14, 3, 34}));
  // The same seed again must bring the same indices, whatever the pinned values are.
  ee::srand(2026);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(AITestDriver::randomIndex(50), indices[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 2000; ++i) {
    const float f = AITestDriver::randomFactor(0.75f);
    ASSERT_GE(f, 0.75f);
    ASSERT_LE(f, 1.0f / 0.75f);
  }
}

TEST_F(AITestDriverTest, InitSpreadsThePopulationAboutTheDriversValues) {
  // Only the size and the number of generations are scripted, so the selection and mutation counts
  // checked below are the defaults.
  auto d = tuner("AITestDriver.populationSize = 40;\nAITestDriver.numGenerations = 3;\n");
  EXPECT_EQ(d->populationSize, 40);
  EXPECT_EQ(d->numGenerations, 3);
  EXPECT_EQ(d->numFastest, 5);
  EXPECT_EQ(d->numClosest, 5);
  EXPECT_EQ(d->maxMutations, 30);
  ASSERT_EQ(d->population.size(), 40u);
  const DriverConfig config;
  // Listed in the order of a candidate's parameters, which differs from the order in which they
  // are printed.
  const float base[8] = {config.steerTargetTimeMax,     config.speedPredictionTimeMin, config.steerAnticipationTimeMax,
                         config.steerPointOffsetMin,    config.speedPredictionTimeMax, config.steerTargetTimeMin,
                         config.steerPointOffsetMax,    config.steerAnticipationTimeMin};
  // Both start outside the ratios possible here, so the first ratio replaces them.
  float lowest = 2.0f, highest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    const TuningCandidate& c = d->population[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.id, i);
    EXPECT_EQ(c.failed, 0);
    for (int k = 0; k < 8; ++k) {
      // Candidate 0 carries the driver's own values unchanged, so the search also tries the
      // starting point itself.
      if (i == 0) {
        EXPECT_EQ(c.parameters[k], base[k]) << k;
      }
      const float ratio = c.parameters[k] / base[k];
      // 0.5625 is 0.75 squared, the reach of two factors of scale 0.75 in a row; upward that is 1
      // / 0.5625 = 1.78. The small margins absorb float rounding.
      EXPECT_GE(ratio, 0.5625f * 0.9999f) << i << " " << k;
      EXPECT_LE(ratio, 1.0001f / 0.5625f) << i << " " << k;
      lowest = std::min(lowest, ratio);
      highest = std::max(highest, ratio);
    }
  }
  // The spread reaches well beyond a single mutation's bounds both ways.
  EXPECT_LT(lowest, 0.7f);
  EXPECT_GT(highest, 1.5f);
  for (float s : d->mutationScales) EXPECT_EQ(s, 0.75f);
  EXPECT_EQ(d->current, 0);
  EXPECT_EQ(d->generation, 0);
  // Every candidate's block on the console, the values in the file's order.
  EXPECT_NE(printed.find("    // 0, ID=0\n    driver.steerTargetTimeMin = 0.250000;\n"
                         "    driver.steerTargetTimeMax = 0.250000;\n"
                         "    driver.steerAnticipationTimeMin = 0.100000;\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("    // 39, ID=39\n"), std::string::npos);
  EXPECT_EQ(d->resultFileName(), "tuneCarAI.dat");
}

using AITestDriverDeath = AITestDriverTest;

// Checks that init() refuses unusable keys, and that the message names the key at fault.
TEST_F(AITestDriverDeath, KeysThatCannotMakeASearchAreFatal) {
  struct Case {
    const char* keys;
    const char* pattern;
  } cases[] = {
      {"AITestDriver.populationSize = 0;\n", "tuneCar.*populationSize must be at least 1"},
      {"AITestDriver.numGenerations = 0;\n", "tuneCar.*numGenerations must be at least 1"},
      {"AITestDriver.populationSize = 5;\nAITestDriver.numClosest = 3;\nAITestDriver.numFastest = 3;\n",
       "numClosest \\+ numFastest must not exceed populationSize"},
      {"AITestDriver.numClosest = 0;\nAITestDriver.numFastest = 0;\n", "must keep at least one parent"},
  };
  for (const Case& c : cases) {
    // The third case asks for 3 + 3 = 6 parents out of 5 candidates.
    ASSERT_TRUE(runScript(std::string("AITestDriver AITestDriver;\n") + c.keys).empty());
    if (!Base<Driving::RacingLineData>::find("line")) addLine("line", 101, gentle);
    RacingLine::lineNames = {"line"};
    AITestDriver d(sim.get(), &car);
    d.calibrationFileName = "drv.cal";
    // EXPECT_EXIT runs init() in a child process, so the exit with code 70 leaves the test itself
    // running for the next case.
    EXPECT_EXIT(d.init(), testing::ExitedWithCode(70), c.pattern) << c.keys;
  }
}

TEST_F(AITestDriverTest, ACandidateFailsOffItsLineOrResetOutsideTheRestart) {
  // Five candidates leave room for the four failures below: the generation never completes, so
  // `current` only counts upward.
  auto d = tuner("AITestDriver.populationSize = 5;\nAITestDriver.numClosest = 1;\nAITestDriver.numFastest = 1;\n");
  // The race restart's own reset changes nothing.
  d->reset(2);
  EXPECT_EQ(d->current, 0);
  EXPECT_EQ(race.restarts, 0);

  // On the line: every step counted.
  const Line* line = d->racingLine->getLine();
  car.pos.point = line->getVertex(0);
  line->advance(car.pos, 500.0f);
  sim->forward = Math::Vector3(-1.0f, 0.0f, 0.0f);
  sim->up = Math::Vector3(0.0f, 1.0f, 0.0f);
  sim->forwardSpeed = 20.0f;
  body->position = Math::Vector3(500.0f, 0.0f, 0.0f);
  CarControls out;
  // Steps within the limit are only added to the statistics and leave the candidate driving.
  for (int i = 0; i < 3; ++i) d->step(out, 1.0f / 120.0f);
  EXPECT_EQ(d->population[0].sampleCount, 3);
  EXPECT_EQ(d->population[0].failed, 0);
  EXPECT_GE(d->population[0].maxError, std::fabs(d->lateralError));
  EXPECT_LT(d->population[0].maxError, 1.0f);
  // Three samples cannot add up to more than three times the largest of them.
  EXPECT_LE(d->population[0].errorSum, 3.0 * d->population[0].maxError);
  // 30 m to the side of the offset the driver holds: the candidate fails at
  // once, the next one drives, the race restarts.
  car.lateral = 30.0f;
  {
    ee::ConsoleCapture capture;
    d->step(out, 1.0f / 120.0f);
    EXPECT_NE(capture.out().find("candidate 0, ID=0: failed"), std::string::npos) << capture.out();
  }
  EXPECT_EQ(d->population[0].failed, 1);
  // The largest possible values put a failed candidate behind those that finished, in the ranking
  // by error as well as by time.
  EXPECT_EQ(d->population[0].maxError, FLT_MAX);
  EXPECT_EQ(d->population[0].lapTime, FLT_MAX);
  EXPECT_EQ(d->population[0].errorSum, DBL_MAX);
  EXPECT_EQ(d->current, 1);
  EXPECT_EQ(race.restarts, 1);

  // Any other reset fails the candidate too.
  struct Case {
    int mode;
    int current;
  } cases[] = {{0, 2}, {1, 3}, {3, 4}};
  // Mode 2 is left out on purpose, having been shown above to be harmless.
  for (const Case& c : cases) {
    {
      ee::ConsoleCapture capture;
      d->reset(c.mode);
    }
    // By now the driver has moved on, so the failed candidate is the one before `current`.
    EXPECT_EQ(d->population[static_cast<std::size_t>(c.current - 1)].failed, 1) << c.mode;
    EXPECT_EQ(d->current, c.current) << c.mode;
  }
  // One restart from leaving the line and one from each of the three resets.
  EXPECT_EQ(race.restarts, 4);
}

TEST_F(AITestDriverTest, ALapIsTimedFromItsStartCrossingAndTheNextCandidateDrives) {
  auto d = tuner("AITestDriver.populationSize = 3;\nAITestDriver.numClosest = 1;\nAITestDriver.numFastest = 1;\n");
  SimData::simTime = 12.5f;
  EXPECT_EQ(d->finishedLap(-1), 1);
  EXPECT_EQ(d->population[0].startTime, 12.5f);
  // The reference stays good through the lap's end, since one lap of three does not complete the
  // generation and breeding has not replaced the population.
  TuningCandidate& first = d->population[0];
  first.errorSum = 6.0;
  first.sampleCount = 4;
  first.maxError = 3.0f;
  race.lapEnd = 52.75f;
  {
    ee::ConsoleCapture capture;
    EXPECT_EQ(d->finishedLap(0), 0);
  }
  // 52.75 - 12.5 = 40.25, exact in binary, so plain equality will do.
  EXPECT_EQ(first.lapTime, 40.25f);
  // The sum has become the mean: 6 / 4 = 1.5.
  EXPECT_EQ(first.errorSum, 1.5);
  EXPECT_EQ(first.maxError, 3.0f);
  EXPECT_EQ(race.restarts, 1);
  // The next candidate's values in the driver, its statistics cleared.
  EXPECT_EQ(d->current, 1);
  const TuningCandidate& next = d->population[1];
  // kFields holds pointers to the driver's members in parameter order, so this compares what the
  // driver will really use with the candidate's values.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(d.get()->*TuningCandidate::kFields[k], next.parameters[k]) << k;
  EXPECT_EQ(next.sampleCount, 0);
  EXPECT_EQ(next.maxError, 0.0f);
}

TEST_F(AITestDriverTest, AGenerationKeepsTheClosestAndFastestAndBreedsFromThem) {
  // Laps per candidate (largest error, time); candidate 3 fails.
  struct Lap {
    // By error the order begins 4 (1.0), 1 (2.0), 2 (3.0); by time 5 (44), 2 (45), 4 (47). Two
    // from each ranking give four different parents. Row 3 is not used, as that candidate goes
    // through failedLap().
    float maxError, time;
  } laps[6] = {{4.0f, 50.0f}, {2.0f, 49.0f}, {3.0f, 45.0f}, {0.0f, 0.0f}, {1.0f, 47.0f}, {6.0f, 44.0f}};
  // Without mutations the crossover can be checked exactly; with up to 30 only looser properties
  // hold.
  for (int mutations : {0, 30}) {
    // The second round needs the IDs to start at 0 again, because the expected parents and
    // children are named by ID.
    TuningCandidate::nextId = 0;
    race.restarts = 0;
    auto d = tuner("AITestDriver.populationSize = 6;\nAITestDriver.numGenerations = 3;\n"
                   "AITestDriver.numClosest = 2;\nAITestDriver.numFastest = 2;\n"
                   "AITestDriver.maxMutations = " +
                   std::to_string(mutations) + ";\n");
    // Copied before the laps, as breeding overwrites the population and the parents' old values
    // are needed for comparison.
    const rt::vector<TuningCandidate> before = d->population;
    for (int i = 0; i < 6; ++i) {
      if (i == 3)
        failedLap(*d);
      else
        lap(*d, laps[i].maxError, laps[i].time);
    }
    // The sixth lap also restarts the race, now for the first child of generation 1.
    EXPECT_EQ(race.restarts, 6);
    EXPECT_EQ(race.ends, 0);
    EXPECT_EQ(d->generation, 1);
    EXPECT_EQ(d->current, 0);
    ASSERT_EQ(d->closest.size(), 2u);
    ASSERT_EQ(d->fastest.size(), 2u);
    EXPECT_EQ(d->closest[0].id, 4);
    EXPECT_EQ(d->closest[1].id, 1);
    EXPECT_EQ(d->fastest[0].id, 5);
    EXPECT_EQ(d->fastest[1].id, 2);
    // The parents fill the last slots in order, unchanged; the children
    // take new IDs.
    const int parents[4] = {4, 1, 5, 2};
    // The two closest come first, then the two fastest, behind 6 - 4 = 2 children.
    for (int j = 0; j < 4; ++j) {
      const TuningCandidate& p = d->population[static_cast<std::size_t>(2 + j)];
      EXPECT_EQ(p.id, parents[j]);
      for (int k = 0; k < 8; ++k) EXPECT_EQ(p.parameters[k], before[static_cast<std::size_t>(parents[j])].parameters[k]);
    }
    // The first generation used up IDs 0 to 5.
    EXPECT_EQ(d->population[0].id, 6);
    EXPECT_EQ(d->population[1].id, 7);
    // Without mutations a child is its first parent up to the crossover
    // point and its second from there, the last value always the second's.
    int mutated = 0;
    for (int i = 0; i < 2; ++i) {
      const float* child = d->population[static_cast<std::size_t>(i)].parameters;
      bool crossed = false;
      // Tries every pair of parents and every crossover point k: with k = 3 values 0 to 2 come
      // from a and 3 to 7 from b. As k stops at 7, value 7 is always b's; k = 0 is a plain copy of
      // b.
      for (int a : parents)
        for (int b : parents)
          for (int k = 0; k < 8; ++k) {
            bool same = true;
            for (int p = 0; p < 8; ++p)
              same = same && child[p] == before[static_cast<std::size_t>(p < k ? a : b)].parameters[p];
            crossed = crossed || same;
          }
      if (mutations == 0) {
        EXPECT_TRUE(crossed) << "child " << i;
      }
      for (int p = 0; p < 8; ++p) {
        bool fromParent = false;
        for (int a : parents) fromParent = fromParent || child[p] == before[static_cast<std::size_t>(a)].parameters[p];
        // Counts values that match no parent at that position, which only a mutation or the repair
        // after it can produce.
        mutated += !fromParent;
        EXPECT_GT(child[p], 0.0f);
      }
    }
    if (mutations > 0)
      EXPECT_GT(mutated, 0);
    else
      EXPECT_EQ(mutated, 0);
    // The scales move toward 1: (0.25 - 1) x 1/3 + 1 = 0.75 of the way.
    for (float s : d->mutationScales) EXPECT_FLOAT_EQ(s, (0.75f - 1.0f) * 0.75f + 1.0f);
    // The first child drives next.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d.get()->*TuningCandidate::kFields[k], d->population[0].parameters[k]);
  }
}

TEST_F(AITestDriverTest, APartnerKeepsAParameterOnItsSide) {
  auto d = tuner("AITestDriver.populationSize = 2;\nAITestDriver.numClosest = 1;\nAITestDriver.numFastest = 1;\n");
  // `upper` and `lower` are parameter indices, -1 for none; the bounds below are 4 and 2. Outside
  // both, a value goes to their midpoint, 3. Above a lone upper bound it becomes half of it, 2;
  // below a lone lower bound twice it, 4. Otherwise it stays.
  struct Case {
    const char* what;
    int upper, lower;
    float value, expected;
  } cases[] = {
      {"no partners", -1, -1, 9.0f, 9.0f},
      {"both, inside", 1, 2, 3.0f, 3.0f},
      {"both, above", 1, 2, 5.0f, 3.0f},
      {"both, below", 1, 2, 1.0f, 3.0f},
      {"upper, above", 1, -1, 5.0f, 2.0f},
      {"upper, below", 1, -1, 1.0f, 1.0f},
      {"lower, below", -1, 2, 1.0f, 4.0f},
      {"lower, above", -1, 2, 5.0f, 5.0f},
  };
  for (const Case& c : cases) {
    float* v = d->population[1].parameters;
    v[1] = 4.0f;  // the upper partner
    v[2] = 2.0f;  // the lower one
    v[0] = c.value;
    // Overrides the partners of parameter 0 alone, the one being repaired.
    d->upperPartner[0] = c.upper;
    d->lowerPartner[0] = c.lower;
    d->repairParameter(1, 0);
    EXPECT_EQ(v[0], c.expected) << c.what;
  }
}

TEST_F(AITestDriverTest, TheLastGenerationWritesTheResultAndEndsTheProgram) {
  auto d = tuner("AITestDriver.populationSize = 2;\nAITestDriver.numGenerations = 1;\n"
                 "AITestDriver.numClosest = 1;\nAITestDriver.numFastest = 1;\n");
  // Values easy to recognise in the file, in parameter order: the sixth, 0.3, is
  // steerTargetTimeMin and is printed first.
  const float second[8] = {0.5f, 0.25f, 0.125f, 3.0f, 0.375f, 0.3f, 2.0f, 0.0625f};
  std::copy(second, second + 8, d->population[1].parameters);
  // Candidate 0 is faster and candidate 1 closer to the line, so the file's two sections must name
  // different candidates.
  lap(*d, 2.5f, 41.0f);
  EXPECT_EQ(race.restarts, 1);
  lap(*d, 1.5f, 42.5f);
  // No further race start; the end with status 0.
  EXPECT_EQ(race.restarts, 1);
  // With a single generation, the last candidate's lap ends the search instead of breeding.
  EXPECT_EQ(race.ends, 1);
  EXPECT_EQ(race.status, 0);
  EXPECT_TRUE(d->searchDone);
  EXPECT_EQ(readBack("tuneCarAI.dat"),
            "// CLOSEST: maxError=1.500000, time=42.500000\n"
            "    // 0, ID=1\n"
            "    driver.steerTargetTimeMin = 0.300000;\n"
            "    driver.steerTargetTimeMax = 0.500000;\n"
            "    driver.steerAnticipationTimeMin = 0.062500;\n"
            "    driver.steerAnticipationTimeMax = 0.125000;\n"
            "    driver.steerPointOffsetMin = 3.000000;\n"
            "    driver.steerPointOffsetMax = 2.000000;\n"
            "    driver.speedPredictionTimeMin = 0.250000;\n"
            "    driver.speedPredictionTimeMax = 0.375000;\n"
            "\n"
            "// FASTEST: maxError=2.500000, time=41.000000\n"
            "    // 0, ID=0\n"
            "    driver.steerTargetTimeMin = 0.250000;\n"
            "    driver.steerTargetTimeMax = 0.250000;\n"
            "    driver.steerAnticipationTimeMin = 0.100000;\n"
            "    driver.steerAnticipationTimeMax = 0.100000;\n"
            "    driver.steerPointOffsetMin = 2.500000;\n"
            "    driver.steerPointOffsetMax = 2.500000;\n"
            "    driver.speedPredictionTimeMin = 0.200000;\n"
            "    driver.speedPredictionTimeMax = 0.200000;\n"
            "\n");
  // Laps after the end change nothing.
  EXPECT_EQ(d->finishedLap(0), 0);
  // Mode 0 would fail a candidate and restart the race while the search runs; now it must do
  // neither.
  d->reset(0);
  EXPECT_EQ(race.ends, 1);

  // A file that cannot be made is reported by name; the program ends the
  // same way.
  race = TestRace();
  TuningCandidate::nextId = 0;
  // One candidate and one generation, so a single lap completes the search; with numFastest 0 the
  // one closest is the only parent.
  auto lost = tuner("AITestDriver.populationSize = 1;\nAITestDriver.numGenerations = 1;\n"
                    "AITestDriver.numClosest = 1;\nAITestDriver.numFastest = 0;\n");
  // The name becomes part of the result file's path, and the directory it now points into does not
  // exist. It is changed after the start so that init() runs as usual.
  lost->configName = "nowhere/tuneCar";
  ee::ConsoleCapture capture;
  SimData::simTime = 1.0f;
  lost->finishedLap(-1);
  race.lapEnd = 30.0f;
  lost->finishedLap(0);
  EXPECT_NE(capture.err().find("AITestDriver: cannot create the result file 'nowhere/tuneCarAI.dat'"),
            std::string::npos)
      << capture.err();
  // Counted from 0 again, since `race` was assigned a fresh TestRace; it is still the object that
  // setRace() was given.
  EXPECT_EQ(race.ends, 1);
  EXPECT_EQ(race.status, 0);
}

}  // namespace
