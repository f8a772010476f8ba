#include "lib/driving/RegisteredClasses.h"

#include "lib/driving/AITestDriver.h"
#include "lib/driving/BrakingTestDriver.h"
#include "lib/driving/Driver.h"
#include "lib/driving/FAM1.h"
#include "lib/driving/FAM2.h"
#include "lib/driving/FamilyMF.h"
#include "lib/driving/FuzzyEngine1.h"
#include "lib/driving/FuzzyEngine2.h"
#include "lib/driving/RacingLine.h"
#include "lib/driving/RacingLineData.h"
#include "lib/driving/TriMemFunc.h"
#include "lib/driving/TurningTestDriver.h"

namespace {

// What the compiler cannot leave out.
Class* (*volatile keptDescription)() = nullptr;

}  // namespace

namespace Driving {

void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RacingLineData::registerClass();
  linkScriptClasses();
}

void linkScriptClasses() {
  // Naming them links their source files into a program, whose start-up then
  // describes them for every new global scope. They are not called here: a
  // global scope made this early, at a program's static initialisation, would
  // lack the classes described after it.
  Class* (*const scriptClasses[])() = {&Driver::describe,       &BrakingTestDriver::describe,
                                       &TurningTestDriver::describe, &AITestDriver::describe,
                                       &FuzzyEngine1::describe, &FuzzyEngine2::describe,
                                       &FAM1::describe,         &FAM2::describe,
                                       &FamilyMF::describe,     &TriMemFunc::describe,
                                       &RacingLine::describe};
  for (Class* (*describe)() : scriptClasses) keptDescription = describe;
}

}  // namespace Driving
