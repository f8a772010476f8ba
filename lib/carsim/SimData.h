// The simulation's clock and rates: class-static settings of the script class
// "SimData" and the run-time counters every simulated object reads.
//
// The simulation runs in fixed steps of stepTime seconds, several per frame.
// stepsPerSecond and stepTime are computed once, by this file's static
// initialiser, from targetFrameRate x targetStepsPerFrame (120 steps/s), and
// never again: switching to the PAL targets later leaves them as they are. A
// script may assign either; it must then assign both, since nothing derives
// one from the other (one set alone leaves them inconsistent).
//
// The step tables (stepsPer...Update) hold, for each number of cars from 1
// upward, every how many steps an update runs; SimPhase::isDue reads them. An
// empty table means every step. Entries of 0 or less are stored as 1 with a
// warning when a script sets them.
//
// The physics manager writes the run-time counters: activeCarCount before
// the cars are made, stepCounter (-1 after a reset, +1 at the start of each
// step), stepsThisFrame, simTime and raceTime.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class Class;

class SimData {
 public:
  SimData() = delete;

  // The script class; made on first use in each global scope. A key's
  // declared default is the value its static holds at that moment.
  static Class* describe();

  // Steps one physics call runs when `elapsedSeconds` of real time have passed
  // since the end of the previous call: the nearest integer to elapsed x
  // stepsPerSecond, at least 1 and at most maxTargetStepsPerFrame. The caller
  // measures again after each step and stops once it has run this many.
  static int32_t stepsForCall(float elapsedSeconds);

  // Script keys, in the order of description.
  static int32_t targetFrameRate;         // 30 frames/s
  static int32_t targetStepsPerFrame;     // 4
  static int32_t palTargetFrameRate;      // 25, taken by the physics manager in PAL mode
  static int32_t palTargetStepsPerFrame;  // 4
  static int32_t maxTargetStepsPerFrame;  // 20: the most steps of one physics call
  static float maxPhysicsSlowdown;        // 0.1, stored only
  static float stepsPerSecond;            // 120
  static float stepTime;                  // 1/120 s: dt everywhere in the simulation
  static float raceExpirationTime;        // s; above 0, a car's race ends at that raceTime
  static int32_t maxActiveCarCount;       // 6: the table entry of phases not scaled by car count
  static rt::vector<int> stepsPerEngineUpdate;           // stored only
  static rt::vector<int> stepsPerLimitUpdate;            // stored only
  static rt::vector<int> stepsPerDragUpdate;             // the car step's drag and downforce
  static rt::vector<int> stepsPerWorldCollisionUpdate;   // the collision system's world contacts
  static rt::vector<int> stepsPerRacingLineUpdate;       // stored only
  static rt::vector<int> stepsPerDraftingUpdate;         // stored only
  static rt::vector<int> stepsPerObjectCollisionUpdate;  // the car entity's slipstream pass
  static float frictionFactor;                           // 2.0: body-to-body contacts

  // Run-time counters (not script keys).
  static int32_t activeCarCount;
  static int32_t stepCounter;
  static int32_t stepsThisFrame;
  static float simTime;
  static float raceTime;
};
