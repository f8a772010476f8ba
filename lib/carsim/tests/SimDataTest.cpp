// The simulation's rates and tables, the due test of the phases and the
// steps of one physics call.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/Class.h"

namespace {

using SimDataTest = CarSimTest;

TEST_F(SimDataTest, TheRateIsComputedAtStartAndScriptsThatLeaveItKeepIt) {
  EXPECT_EQ(SimData::stepsPerSecond, 120.0f);
  EXPECT_EQ(SimData::stepTime, 1.0f / 120.0f);
  // Every script run writes the class's statics back: the declared defaults
  // must be the computed rate, not the zeros the statics held before it.
  script("variable readTime = SimData::stepTime; variable readRate = SimData::stepsPerSecond;");
  // Script globals are read back as text, floats with six decimals.
  EXPECT_EQ(global("readRate"), "120.000000");
  EXPECT_EQ(SimData::stepsPerSecond, 120.0f);
  EXPECT_EQ(SimData::stepTime, 1.0f / 120.0f);
}

TEST_F(SimDataTest, ScriptsSetTheKeys) {
  struct Case {
    const char* script;
    float stepsPerSecond;
    float stepTime;
    int32_t targetFrameRate;
    int32_t maxSteps;
    float friction;
  };
  // Each row gives all five values, so a key that changes without being set by the script is
  // noticed too.
  const Case cases[] = {
      {"SimData::maxTargetStepsPerFrame = 10; SimData::frictionFactor = 1.5;", 120.0f, 1.0f / 120.0f, 30, 10,
       1.5f},
      // The PAL targets change nothing that was derived from the others.
      {"SimData::targetFrameRate = SimData::palTargetFrameRate;", 120.0f, 1.0f / 120.0f, 25, 20, 2.0f},
      // One of the pair alone leaves the two inconsistent.
      {"SimData::stepsPerSecond = 100;", 100.0f, 1.0f / 120.0f, 30, 20, 2.0f},
      {"SimData::stepsPerSecond = 100; SimData::stepTime = 0.01;", 100.0f, 0.01f, 30, 20, 2.0f},
  };
  for (const Case& c : cases) {
    // The statics outlive the script that sets them, so they are saved before each row and put
    // back after it. Without this the friction of 1.5 from the first row would still be there in
    // the second, which expects 2.
    SimDataSnapshot start;
    script(c.script);
    EXPECT_EQ(SimData::stepsPerSecond, c.stepsPerSecond) << c.script;
    EXPECT_EQ(SimData::stepTime, c.stepTime) << c.script;
    EXPECT_EQ(SimData::targetFrameRate, c.targetFrameRate) << c.script;
    EXPECT_EQ(SimData::maxTargetStepsPerFrame, c.maxSteps) << c.script;
    EXPECT_EQ(SimData::frictionFactor, c.friction) << c.script;
    delete file;
    // Cleared so that no pointer to the deleted file is left for the next row or the fixture.
    file = nullptr;
    start.restore();
  }
}

TEST_F(SimDataTest, ATableEntryBelowOneCountsAsOneWithAWarning) {
  script("SimData::stepsPerDragUpdate = {2, 0, -3}; SimData::stepsPerWorldCollisionUpdate = {1, 4};");
  // Only the bad entries are replaced, each by 1, and the table keeps its length: {2, 0, -3}
  // becomes {2, 1, 1}.
  EXPECT_EQ(SimData::stepsPerDragUpdate, (rt::vector<int>{2, 1, 1}));
  EXPECT_EQ(SimData::stepsPerWorldCollisionUpdate, (rt::vector<int>{1, 4}));
  const std::string log = logged();
  // The warning gives the index and the value as the script wrote it, not the 1 that replaced it.
  EXPECT_NE(log.find("SimData::stepsPerDragUpdate[1] is 0"), std::string::npos) << log;
  EXPECT_NE(log.find("SimData::stepsPerDragUpdate[2] is -3"), std::string::npos) << log;
  EXPECT_EQ(log.find("stepsPerWorldCollisionUpdate"), std::string::npos) << log;
}

// Each case: the table, the car counts, the object, and whether it is due in
// steps 0 to 5 ('x' due, '.' not).
TEST_F(SimDataTest, IsDueStaggersByTableCarCountPhaseAndHumanFlag) {
  struct Case {
    const char* what;
    rt::vector<int> table;
    int32_t activeCars;
    int32_t maxActiveCars;
    int32_t index;
    // 1 for cars, 0 for clutter. With 0 the table is looked up by maxActiveCarCount instead of
    // activeCarCount, and fullRate has no effect.
    int32_t scale;
    int32_t fullRate;
    const char* due;
  };
  const rt::vector<int> drag{1, 1, 2, 2, 3, 3};
  // For n cars the table entry n - 1 is the interval, and an object is due when step + phase is a
  // multiple of it. Six cars read the last entry, 3; with phase 4 the sums 2 + 4 = 6 and 5 + 4 = 9
  // fit, so steps 2 and 5 are due. An interval below 1 or a missing entry means every step.
  const Case cases[] = {
      {"empty table: every step", {}, 4, 6, 2, 1, 0, "xxxxxx"},
      {"AI car of four, phase 2", drag, 4, 6, 2, 1, 0, "x.x.x."},
      {"AI car of four, phase 1", drag, 4, 6, 5, 1, 0, ".x.x.x"},
      {"human car of four", drag, 4, 6, 1, 1, 1, "xxxxxx"},
      {"one car", {2, 3}, 1, 6, 0, 1, 0, "x.x.x."},
      {"no active cars: the first entry", {2, 3}, 0, 6, 3, 1, 0, "x.x.x."},
      {"six cars, phase 4", drag, 6, 6, 4, 1, 0, "..x..x"},
      {"past the table's end", {2}, 4, 6, 1, 1, 0, "xxxxxx"},
      {"clutter: the maxActiveCarCount entry", drag, 4, 6, 1, 0, 0, "..x..x"},
      {"clutter, fullRate ignored", drag, 4, 3, 1, 0, 1, ".x.x.x"},
      {"clutter with maxActiveCarCount 0", drag, 4, 0, 1, 0, 0, "xxxxxx"},
      {"an entry of 0 set natively", {0}, 1, 6, 0, 1, 0, "xxxxxx"},
  };
  for (const Case& c : cases) {
    // Set before the SimPhase is built, because its constructor derives the phase from the car
    // count; isDue() then reads the counts again to choose the entry.
    SimData::activeCarCount = c.activeCars;
    SimData::maxActiveCarCount = c.maxActiveCars;
    const SimPhase phase(c.index, c.scale, c.fullRate);
    std::string due;
    for (int32_t step = 0; step < 6; ++step) {
      SimData::stepCounter = step;
      due += phase.isDue(c.table) ? 'x' : '.';
    }
    EXPECT_EQ(due, c.due) << c.what;
  }
}

TEST_F(SimDataTest, PhaseIsTheIndexModuloTheCarCountTakenAtConstruction) {
  struct Case {
    int32_t index;
    int32_t cars;
    int32_t phase;
  };
  // 5 modulo 4 is 1. A count of zero or less gives phase 0 instead of a division by zero, and
  // index -1 of 4 gives 3, where the plain C++ remainder would be -1.
  for (Case c : {Case{5, 4, 1}, Case{3, 4, 3}, Case{7, 0, 0}, Case{2, -1, 0}, Case{-1, 4, 3}}) {
    SimData::activeCarCount = c.cars;
    const SimPhase phase(c.index, 1, 0);
    // Changed after construction to show that the phase is stored: worked out again with 9 cars,
    // index 5 would give 5 and not 1.
    SimData::activeCarCount = 9;
    EXPECT_EQ(phase.phase, c.phase) << c.index << " of " << c.cars;
  }
}

TEST_F(SimDataTest, IsDueAroundAReset) {
  SimData::activeCarCount = 2;
  // With two active cars the second entry applies, so each car runs every other step and the
  // phases 0 and 1 take turns.
  const rt::vector<int> everyOther{2, 2};
  const SimPhase first(0, 1, 0), second(1, 1, 0);
  // The first step after a reset is step 0: phase 0 runs every update.
  SimData::stepCounter = 0;
  EXPECT_TRUE(first.isDue(everyOther));
  EXPECT_FALSE(second.isDue(everyOther));
  // Before it (-1) the other phase is due.
  SimData::stepCounter = -1;
  EXPECT_FALSE(first.isDue(everyOther));
  EXPECT_TRUE(second.isDue(everyOther));
  // The counter wraps instead of overflowing.
  SimData::stepCounter = std::numeric_limits<int32_t>::max();
  // The largest int32 plus phase 1 wraps to -2147483648, which is even, so the object is due.
  EXPECT_TRUE(second.isDue(everyOther));
  // A null phase is never due, even with an empty table, which makes any real phase due in every
  // step.
  EXPECT_FALSE(SimPhase::isDue(nullptr, {}));
  EXPECT_TRUE(SimPhase::isDue(&first, {}));
}

TEST_F(SimDataTest, StepsForCallRoundsTheElapsedStepsWithinOneAndTheCap) {
  struct Case {
    float elapsed;
    int32_t maxSteps;
    int32_t steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The elapsed time times 120, rounded to the nearest: 0.0375 s is 4.5 steps and gives 5, 0.0370
  // s is 4.44 and gives 4. Very short, negative and NaN times still give one step, and that
  // minimum wins over a cap of 0. 1e30 s is far beyond an int32, yet must come out as the cap.
  const Case cases[] = {
      {0.0f, 20, 1},           {1.0f / 30.0f, 20, 4}, {0.0375f, 20, 5},     {0.0370f, 20, 4},
      {0.004f, 20, 1},         {1.0f, 20, 20},        {1e30f, 20, 20},      {-1.0f, 20, 1},
      {nan, 20, 1},            {0.1f, 8, 8},          {1.0f, 0, 1},         {0.05f, 6, 6},
  };
  for (const Case& c : cases) {
    SimData::maxTargetStepsPerFrame = c.maxSteps;
    EXPECT_EQ(SimData::stepsForCall(c.elapsed), c.steps) << c.elapsed << " s, at most " << c.maxSteps;
  }
}

TEST_F(SimDataTest, TheClassHoldsEveryKey) {
  Class* cls = SimData::describe();
  // describe() returns the very class object that scripts find under this name in the global
  // scope, not a copy.
  EXPECT_EQ(cls, getGlobalScope()->find("SimData"));
  // These names are what scripts write, so renaming a key breaks the scripts that set it, even if
  // the C++ code still builds.
  for (const char* key : {"targetFrameRate", "targetStepsPerFrame", "palTargetFrameRate", "palTargetStepsPerFrame",
                          "maxTargetStepsPerFrame", "maxPhysicsSlowdown", "stepsPerSecond", "stepTime",
                          "raceExpirationTime", "maxActiveCarCount", "stepsPerEngineUpdate", "stepsPerLimitUpdate",
                          "stepsPerDragUpdate", "stepsPerWorldCollisionUpdate", "stepsPerRacingLineUpdate",
                          "stepsPerDraftingUpdate", "stepsPerObjectCollisionUpdate", "frictionFactor"})
    EXPECT_NE(cls->find(key), nullptr) << key;
}

}  // namespace
