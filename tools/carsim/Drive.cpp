// carsim drive: one car on a ground, driven by a controls file, printing its
// state once a second, at the end its 0-100 km/h time from the first throttle
// and its top speed, and a hash of its whole state.
#include "tools/carsim/Drive.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/WorldGround.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/math/Matrix4.h"
#include "lib/util/ErrorStream.h"
#include "tools/carsim/CarScript.h"
#include "tools/carsim/CircuitGround.h"
#include "lib/carsim/CarStateHash.h"
#include "tools/carsim/ControlsScript.h"
#include "tools/carsim/ScriptedDriver.h"

namespace {

const char kUsage[] =
    "usage: carsim drive --ground plane|ramp|kerb|circuit --controls FILE [--script CAR-SCRIPT [--car NAME]]"
    " [--seconds S]\n";

// One choice of --ground. The shape matters only when circuit is false, since the circuit drives
// on the loaded world instead.
struct Ground {
  const char* name;
  AnalyticGround::Shape shape;
  bool circuit;
};
const Ground kGrounds[] = {{"plane", AnalyticGround::kPlane, false},
                           {"ramp", AnalyticGround::kRamp, false},
                           {"kerb", AnalyticGround::kKerb, false},
                           {"circuit", AnalyticGround::kPlane, true}};

// The height, y, is left out of the position. Speeds are held in metres per second, so 25 prints
// as 90 km/h.
void printState(float time, const CarSim& car) {
  std::printf("t %5.1f  at %7.1f %7.1f  %6.1f km/h  gear %2d  rpm %5.0f  susp", time, car.body->position.x,
              car.body->position.z, car.forwardSpeed * 3.6f, car.engine.gear, car.engine.rpm);
  for (const Wheel& w : car.wheels) std::printf(" %.3f", w.suspensionState.length);
  std::printf("  sr");
  for (const Wheel& w : car.wheels) std::printf(" %6.3f", w.slipRatio);
  std::printf("  angle %5.2f deg\n", car.maxSlipAngleDegrees());
}

}  // namespace

// Returns 2 for bad arguments, 1 when the controls, the car script or the circuit fail to load,
// and 0 after a full run. argv starts after the subcommand word, hence the loop from 0.
int drive(int argc, char** argv) {
  const char* groundName = nullptr;
  const char* controlsPath = nullptr;
  const char* script = nullptr;
  const char* carName = nullptr;
  // Negative means not given, as an accepted value is above 0.
  float seconds = -1.0f;
  for (int i = 0; i < argc; ++i) {
    // An option left without its value at the end of the line falls through to the unknown
    // argument branch.
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--ground") == 0 && hasValue) {
      groundName = argv[++i];
    } else if (std::strcmp(argv[i], "--controls") == 0 && hasValue) {
      controlsPath = argv[++i];
    } else if (std::strcmp(argv[i], "--script") == 0 && hasValue) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--car") == 0 && hasValue) {
      carName = argv[++i];
    } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      char* end = nullptr;
      seconds = std::strtof(argv[++i], &end);
      // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
      // as well. An empty value parses as 0 and is refused by the lower bound.
      if (*end || !(seconds > 0.0f && seconds <= 3600.0f)) {
        std::fprintf(stderr, "carsim drive: --seconds takes a number of seconds up to 3600, not %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "carsim drive: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (!groundName || !controlsPath) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const Ground* ground = nullptr;
  for (const Ground& g : kGrounds)
    if (std::strcmp(g.name, groundName) == 0) ground = &g;
  if (!ground) {
    std::fprintf(stderr, "carsim drive: unknown ground '%s'; the grounds are plane, ramp, kerb and circuit\n",
                 groundName);
    return 2;
  }
  ControlsScript controls;
  std::string error;
  if (!controls.load(controlsPath, error)) {
    std::fprintf(stderr, "carsim drive: %s\n", error.c_str());
    return 1;
  }
  rt::string name;
  // After a successful load the script's context is still pushed. It is popped only after init, so
  // that the car is configured inside it.
  if (script && !loadCarScript(script, carName, name)) return 1;
  // The last change is also the latest, because parse keeps the times in order. A last change at
  // 12 s gives a run of 17 s.
  if (seconds < 0.0f) seconds = controls.changes.empty() ? 10.0f : controls.changes.back().time + 5.0f;

  SimData::activeCarCount = 1;
  // The loop increments before each step, so the first step is number 0.
  SimData::stepCounter = -1;
  SimData::simTime = 0.0f;
  // The car gets raw pointers to the body and the phase. Both are declared before it, so they are
  // destroyed after it.
  auto body = std::make_unique<RigidBody>();
  auto phase = std::make_unique<SimPhase>(0, 1, 1);
  auto car = std::make_unique<CarSim>(phase.get(), body.get());
  AnalyticGround analytic(ground->shape);
  WorldGround world;
  Math::Vector3 start, heading(1.0f, 0.0f, 0.0f);
  if (ground->circuit) {
    if (!loadStreetCircuit(start, heading, error)) {
      std::fprintf(stderr, "carsim drive: %s\n", error.c_str());
      return 1;
    }
    car->ground = &world;
  } else {
    car->ground = &analytic;
  }
  car->init(name.c_str());
  if (script) ErrorStream::popContext();
  // Level, facing the direction of travel, the wheels' rest length above the
  // ground.
  Math::Matrix4 orientation = Math::Matrix4::identity;
  // A heading of (1, 0, 0) gives angle 0, and (0, 0, 1) gives minus a quarter turn.
  orientation.setRotationY(Math::Angle(std::atan2(-heading.z, heading.x)));
  car->setTransform(start + Math::Vector3(0.0f, 1.2f, 0.0f), orientation);
  car->reset();

  ScriptedDriver driver(controls);
  // From the first throttle: when the car reaches 100 km/h, and its top speed.
  float throttleAt = -1.0f, hundredAfter = -1.0f, topSpeed = 0.0f;
  // Adding 0.5 before the cast rounds to the nearest step: at 60 steps a second, 2.01 s is 120.6
  // and becomes 121 steps.
  const auto steps = static_cast<int32_t>(seconds * SimData::stepsPerSecond + 0.5f);
  const auto perSecond = static_cast<int32_t>(SimData::stepsPerSecond + 0.5f);
  for (int32_t n = 0; n < steps; ++n) {
    ++SimData::stepCounter;
    SimData::simTime += SimData::stepTime;
    // The driver gets the time at the start of the step, so changes at time 0 act on the first
    // one. Multiplying n by the step time avoids the rounding error that a running sum gathers.
    driver.controls(*car, static_cast<float>(n) * SimData::stepTime);
    car->step(1, nullptr);
    const float time = static_cast<float>(n + 1) * SimData::stepTime;
    // time is the end of this step, so one step is taken off to reach the moment the throttle was
    // applied.
    if (throttleAt < 0.0f && car->throttle > 0.0f) throttleAt = time - SimData::stepTime;
    // Recorded once, to the resolution of one step; a later drop below 100 km/h does not reset it.
    if (throttleAt >= 0.0f && hundredAfter < 0.0f && car->forwardSpeed * 3.6f >= 100.0f)
      hundredAfter = time - throttleAt;
    if (car->forwardSpeed > topSpeed) topSpeed = car->forwardSpeed;
    // At 60 steps a second this prints after n = 59, 119 and so on.
    if ((n + 1) % perSecond == 0) printState(static_cast<float>(n + 1) / SimData::stepsPerSecond, *car);
  }
  if (hundredAfter >= 0.0f)
    std::printf("0-100 km/h in %.2f s", hundredAfter);
  else
    std::printf("0-100 km/h not reached");
  std::printf("  top speed %.1f km/h\n", topSpeed * 3.6f);
  std::printf("state hash %016" PRIx64 "\n", carStateHash(*car));
  return 0;
}
