// The race world of a loaded scene, as the physics manager builds it: test
// cars on a grid behind the start line and one clutter body per prop, stepped
// at the simulation's rate on the virtual clock, with the state hash and the
// per-second report of racesim.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/Ghost.h"
#include "lib/math/Vector3.h"

class Clutter;
class ControlsScript;
class ScriptedDriver;
class SoundTriggerManager;
class TestCar;
class Line;

namespace racesim {

class AiRacer;
class LineFollower;
struct RecordFile;

struct RaceWorldOptions {
  int cars = 6;
  // The CarSimConfig object the cars are made of.
  std::string carName = "defaultCar";
  // Each car starts rolling forward at this speed, m/s.
  float launchSpeed = 0.0f;
  // Every car is driven from this controls file (carsim's TIME CONTROL
  // VALUE lines); null: the cars follow the line or roll.
  const ControlsScript* controls = nullptr;
  // Without controls, each car follows the line "RacingLine0" at its grid
  // slot's side of it (when the scene has the line); off: the controls stay
  // at rest and the cars roll.
  bool followLine = false;
  // Without controls, each car is driven by the computer driver instead,
  // from this calibration file (empty: the line followers drive).
  std::string aiCalibration;
  // The computer drivers are tuning drivers.
  bool tuning = false;
  // The grid moved this far forward along the start straight, metres.
  float startAhead = 0.0f;
  // Car i stands in grid slot firstSlot + i, or at starts[i] (x and z; on
  // the ground, heading +x) when there are as many starts as cars.
  int firstSlot = 0;
  std::vector<Math::Vector3> starts;
  // Every driven car records its controls from the start.
  bool record = false;
  // The cars replay these streams instead of being driven (the file's own
  // set-up replaces the options above); must outlive the world.
  const RecordFile* playback = nullptr;
  // Car 0's ghost is recorded once a frame from the start, in steps of
  // 1/300 s of simulation time.
  bool ghost = false;
};

class RaceWorld {
 public:
  // The race world of the scene loaded now, in the game's order: the sound
  // triggers, the cars and the clutter (its first world and its movables),
  // then the set pieces. SimData::activeCarCount becomes the car count. A
  // node "testCar<i>" of the scene, when there is one, shows car i. Sounds
  // go to the physics manager's context.
  explicit RaceWorld(const RaceWorldOptions& options);
  ~RaceWorld();
  RaceWorld(const RaceWorld&) = delete;
  RaceWorld& operator=(const RaceWorld&) = delete;

  // The full race reset (the set pieces too), no timer pending, then the
  // launch.
  void start();
  // The full race reset: every body back home, the cars at rest.
  void reset();
  // One frame of SimData::targetStepsPerFrame steps, then the nodes placed.
  void frame();
  // One physics step: the step list of the interpolators, the collision
  // system's step, then the timers. Every 600th step (step number 599
  // modulo 600) the state hash is kept for takeSyncHashes.
  void step();
  // Runs after every step (null: nothing).
  void setAfterStep(std::function<void()> afterStep) { afterStep_ = std::move(afterStep); }
  // The step numbers and state hashes kept since the last call.
  std::vector<std::pair<int32_t, uint64_t>> takeSyncHashes();
  // Ends the recording: each recording car adds END at the next step; the
  // set-up and the streams into the file.
  void finishRecording(RecordFile& file, int32_t frames, const std::string& scene);
  // FNV-1a over the bit patterns of every body's pose and velocities, cars
  // first, then the props in the scene's order, then the set pieces' groups
  // (busy counts, their pieces' local matrices and hidden bits).
  uint64_t hash() const;
  // "t=S car0 x,y,z ... | contacts C awake A asleep Z hidden H disturbed D",
  // then " | set pieces G fired F" when the scene has set pieces (F of its
  // G groups busy or spent).
  void report(std::ostream& out) const;

  const std::vector<TestCar*>& cars() const { return cars_; }
  const std::vector<Clutter*>& clutter() const { return clutter_; }
  // The cars' line followers, in car order; empty with controls or without
  // the line.
  const std::vector<LineFollower*>& followers() const { return followers_; }
  // The cars' computer drivers, in car order; empty unless asked for.
  const std::vector<AiRacer*>& racers() const { return racers_; }
  Clutter* findProp(const char* name) const;
  // Car 0's ghost samples (none unless recorded).
  const GhostBuffer& ghost() const { return ghostBuffer_; }
  // The ghost file: its header (magic, sample count, the seconds recorded
  // as the lap time, no names), then the samples.
  std::vector<uint8_t> ghostFile() const;
  int64_t stepsRun() const { return steps_; }

 private:
  RaceWorldOptions options_;
  std::vector<TestCar*> cars_;
  std::vector<Clutter*> clutter_;
  std::vector<ScriptedDriver*> drivers_;
  std::vector<LineFollower*> followers_;
  std::vector<AiRacer*> racers_;
  std::vector<Math::Vector3> carStarts_;
  std::unique_ptr<SoundTriggerManager> soundTriggers_;
  std::vector<std::pair<int32_t, uint64_t>> syncHashes_;
  GhostBuffer ghostBuffer_;
  GhostRecorder ghostRecorder_;
  float ghostStart_ = 0.0f;
  int64_t steps_ = 0;
  std::function<void()> afterStep_;
};

// Grid slot i behind the start line of the street circuit: two columns, 8 m
// apart in each, heading along +x.
Math::Vector3 gridSlot(int i);

}  // namespace racesim
