/*
 * Gives the simulation's settings and counters their storage, publishes the settings to scripts
 * and turns elapsed time into a number of steps. Static initialisation first derives the step rate
 * from the frame targets, then hands describe to describeAtStartup. describe binds the keys to the
 * addresses of the statics. stepsForCall reads the rate and the step limit afresh on every call,
 * so a changed setting counts from the next one.
 */
#include "lib/carsim/SimData.h"

#include <cmath>

#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConversion.h"

int32_t SimData::targetFrameRate = 30;
int32_t SimData::targetStepsPerFrame = 4;
int32_t SimData::palTargetFrameRate = 25;
int32_t SimData::palTargetStepsPerFrame = 4;
int32_t SimData::maxTargetStepsPerFrame = 20;
float SimData::maxPhysicsSlowdown = 0.1f;
float SimData::stepsPerSecond = 0.0f;
float SimData::stepTime = 0.0f;
float SimData::raceExpirationTime = 0.0f;
int32_t SimData::maxActiveCarCount = 6;
rt::vector<int> SimData::stepsPerEngineUpdate;
rt::vector<int> SimData::stepsPerLimitUpdate;
rt::vector<int> SimData::stepsPerDragUpdate;
rt::vector<int> SimData::stepsPerWorldCollisionUpdate;
rt::vector<int> SimData::stepsPerRacingLineUpdate;
rt::vector<int> SimData::stepsPerDraftingUpdate;
rt::vector<int> SimData::stepsPerObjectCollisionUpdate;
float SimData::frictionFactor = 2.0f;

int32_t SimData::activeCarCount = 0;
// With -1 the first increment gives step 0, on which an object of phase 0 is due whatever its
// divisor.
int32_t SimData::stepCounter = -1;
int32_t SimData::stepsThisFrame = 0;
float SimData::simTime = 0.0f;
float SimData::raceTime = 0.0f;

namespace {

ClassDescription description;

StaticVariable* intStatic(const char* name, int32_t* address) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<int>::instance(), makeIntValue(*address));
}


using carsim::floatStatic;
using carsim::StepTableConverter;
// Each table has a converter of its own, built with the table's key name. The converters have
// static lifetime because tableStatic hands on their address.
StepTableConverter engineTable("stepsPerEngineUpdate");
StepTableConverter limitTable("stepsPerLimitUpdate");
StepTableConverter dragTable("stepsPerDragUpdate");
StepTableConverter worldCollisionTable("stepsPerWorldCollisionUpdate");
StepTableConverter racingLineTable("stepsPerRacingLineUpdate");
StepTableConverter draftingTable("stepsPerDraftingUpdate");
StepTableConverter objectCollisionTable("stepsPerObjectCollisionUpdate");

StaticVariable* tableStatic(const char* name, rt::vector<int>* address, StepTableConverter& converter) {
  return new StaticVariable(SymbolName(name), address, &converter, makeIntArrayValue(*address));
}

// The step rate first, so that every description of the class, whenever the
// global scope is made, declares the computed rate as the keys' default.
const bool initialised = [] {
  // 30 x 4 gives 120 steps/s and a stepTime of about 0.00833 s. The rate has to come first, as
  // stepTime divides by it.
  SimData::stepsPerSecond = static_cast<float>(SimData::targetFrameRate * SimData::targetStepsPerFrame);
  SimData::stepTime = 1.0f / SimData::stepsPerSecond;
  return describeAtStartup<&SimData::describe>();
}();

}  // namespace

Class* SimData::describe() {
  (void)initialised;
  // A cached class is returned as it is, so the keys are added only to a class that was just
  // begun.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SimData");
  cls->add(intStatic("targetFrameRate", &targetFrameRate))
      ->add(intStatic("targetStepsPerFrame", &targetStepsPerFrame))
      ->add(intStatic("palTargetFrameRate", &palTargetFrameRate))
      ->add(intStatic("palTargetStepsPerFrame", &palTargetStepsPerFrame))
      ->add(intStatic("maxTargetStepsPerFrame", &maxTargetStepsPerFrame))
      ->add(floatStatic("maxPhysicsSlowdown", &maxPhysicsSlowdown))
      ->add(floatStatic("stepsPerSecond", &stepsPerSecond))
      ->add(floatStatic("stepTime", &stepTime))
      ->add(floatStatic("raceExpirationTime", &raceExpirationTime))
      ->add(intStatic("maxActiveCarCount", &maxActiveCarCount))
      ->add(tableStatic("stepsPerEngineUpdate", &stepsPerEngineUpdate, engineTable))
      ->add(tableStatic("stepsPerLimitUpdate", &stepsPerLimitUpdate, limitTable))
      ->add(tableStatic("stepsPerDragUpdate", &stepsPerDragUpdate, dragTable))
      ->add(tableStatic("stepsPerWorldCollisionUpdate", &stepsPerWorldCollisionUpdate, worldCollisionTable))
      ->add(tableStatic("stepsPerRacingLineUpdate", &stepsPerRacingLineUpdate, racingLineTable))
      ->add(tableStatic("stepsPerDraftingUpdate", &stepsPerDraftingUpdate, draftingTable))
      ->add(tableStatic("stepsPerObjectCollisionUpdate", &stepsPerObjectCollisionUpdate, objectCollisionTable))
      ->add(floatStatic("frictionFactor", &frictionFactor));
  return cls;
}

int32_t SimData::stepsForCall(float elapsedSeconds) {
  const float due = elapsedSeconds * stepsPerSecond;
  // A limit of 0 or less still lets one step run.
  const int32_t most = maxTargetStepsPerFrame > 1 ? maxTargetStepsPerFrame : 1;
  // Also catches a NaN.
  if (!(due > 1.0f)) return 1;
  // Compared as floats before any conversion, so a huge or infinite value never reaches lround.
  if (due >= static_cast<float>(most)) return most;
  // At 120 steps/s, 0.02 s is 2.4 and gives 2 steps, while 0.021 s is 2.52 and gives 3.
  const auto steps = static_cast<int32_t>(std::lround(due));
  return steps < most ? steps : most;
}
