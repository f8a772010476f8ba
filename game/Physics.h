// The race's physics manager: owns every car, built from the CarConfig
// records of the script object "physics", and advances the race world in
// fixed steps decoupled from the display rate. Script class "Physics" with the
// key allCarConfigs and the script function addCarConfig(name).
//
// The simulation clock is SimData's: stepCounter (-1 after a reset, +1 at the
// start of each step), stepsThisFrame, simTime and raceTime, with the step
// rate stepsPerSecond and stepTime; activeCarCount is the number of cars.
//
// Per race start the game calls placeCars, reset(2) and holdCars; per frame
// step (before the players); per drawn view updatePerView.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class Car;
class CarConfig;
class Clutter;

namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}
namespace Sound {
class Context;
}

// A list of CarConfig: each element that refers to a script object appends
// a record configured from it and named after it; other elements are skipped
// and a value that is no array changes nothing. The list is not emptied.
template <> int ValueConverter<rt::vector<CarConfig*>>::convertValue(Value*, void*);

// Where the mini-map's car dots go: kind 0 another car, 1 the own car, 2 a
// ghost.
class MapDots {
 public:
  virtual ~MapDots() = default;
  virtual void addCarDot(const Math::Vector3& position, const Math::Vector3& direction, int kind) = 0;
};

class Physics : public ConfigObject {
 public:
  // Cycles of the time base, taken by two readings.
  struct Stopwatch {
    uint64_t elapsed = 0;
    uint64_t start = 0;
  };
  // The time base the steps measure real time by; a test may stand in its own.
  using Clock = uint64_t (*)();
  static constexpr float kMicrosecondsPerCycle = 0.003390842f;

  Physics();
  ~Physics() override;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Configures itself from "physics" and, when there are cars, builds them in
  // order: set-up, ghosts, colours, standings, full reset, all active, car 0
  // selected; then a Clutter body for each prop movable of the scene, and
  // the cars' bodies marked as props. More cars than the car table holds
  // (SimData::maxActiveCarCount) is fatal.
  void init(bool splitScreen);
  // On: a sound context of its own, made current, gain 1, and every car's
  // sounds. Off: no context.
  void initSound(bool enable);
  void initCars();

  // One frame's fixed steps, then the geometry pass. The steps run until as
  // many are done as the real time since the previous call asks for
  // (SimData::stepsForCall, measured again after each step, so at least one),
  // and at most the limit: 1 with `singleStep`, else maxTargetStepsPerFrame;
  // a limit of 0 or less runs none. Time beyond the steps run is dropped.
  void step(bool singleStep);
  // Mode 2: the whole race world and the clock back to the start; other
  // modes reset the selected car only.
  void reset(int mode);
  void placeCars(const Math::Vector3& position, Math::Angle heading);
  void holdCars(int mode, int steps);
  void stepCarsToRest();

  int carCount() const { return static_cast<int>(cars.size()); }
  Car* getCar(int index) const;
  Car* findCar(const char* name) const;
  void selectCar(int index);
  void selectCar(const char* name);
  void setAllActive(bool on);

  // A car's race is over, or every car is a ghost or has finished; with no
  // cars, true.
  bool isRaceOver() const;
  // Every active car that is no ghost or whose ghost shows; the own car,
  // when a human drives it, last and as kind 1.
  void drawMapDots(MapDots& map, const Car* ownCar) const;
  void updatePerView(Lumo::RenderState& renderState);
  void drawHud(Lumo::RenderState& renderState);
  // "PHYSICS(steps) total Car=... AI=... FZ=... ug=...": the step times per
  // step in microseconds (whole when no step ran), the geometry pass whole.
  void printStats(std::ostream& out) const;

  // A checkpoint trigger's second listener: the car owning the touching
  // movable crosses checkpoint `index`.
  static void checkpointCallback(int index, void* physics, Sceno::Movable* body);

  static void setClock(Clock source) { clock = source; }
  static uint64_t now() { return clock(); }

  // Run after each fixed step; true ends the frame's steps there (the race
  // was put back to its start).
  static bool (*afterStep)();

  rt::vector<Car*> cars;
  rt::vector<CarConfig*> allCarConfigs;
  Car* selectedCar = nullptr;
  Sound::Context* soundContext = nullptr;
  uint64_t lastStepTime = 0;
  rt::vector<Clutter*> props;

  // Statistics of the last step call. The car step and the AI driver add
  // their cycles to the counters.
  static Stopwatch physicsTimer;
  static Stopwatch geometryTimer;
  static uint64_t carStepCycles;
  static uint64_t aiDriverCycles;
  static uint64_t fuzzyCycles;

 private:
  static Clock clock;
};
