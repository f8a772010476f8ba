// The cars' side of the race world, played by a test car until the game's
// car exists: a movable body holding a car simulation, in the list of the
// race's cars, with its human-driven flag, its scene movable and a one-shot
// impact flag.
//
// Its step is the car simulation's (engine, wheel rays on the track's world,
// suspension, tyres, integration) after its driver's controls; without a
// driver the controls stay at rest and the car rolls on its wheels.
//
// Each car owns a replay stream of CarConfig::maxReplaySize bytes.
// Recording, every step writes the control record's changes (and every
// 600th step a check of the car's place); in playback the stream's events
// due by the step set the control record in place of a driver. A failed check or an END stops the car: brake on, the
// rest at rest, nothing more read.
#pragma once

#include <cstdint>
#include <functional>

#include "game/MovableBody.h"
#include "game/Replay.h"
#include "game/WorldGround.h"
#include "lib/carsim/CarControls.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/util/Containers.h"

namespace Sceno {
class Movable;
}

class TestCar : public MovableBody {
 public:
  // Carries the car's phase (index among the cars; full rate when human).
  TestCar(int index, bool humanDriven);
  ~TestCar() override;

  static void* operator new(std::size_t size) { return MovableBody::operator new(size); }
  static void operator delete(void* p) { MovableBody::operator delete(p); }

  // Fills the control record before each step, given the race time; the car
  // then takes it as a pad's (humanInput) or a computer driver's.
  using Driver = std::function<void(CarControls& controls, CarSim& car, float raceTime)>;
  void setDriver(Driver driver, bool humanInput) {
    driver_ = std::move(driver);
    humanInput_ = humanInput;
  }
  bool hasDriver() const { return static_cast<bool>(driver_); }
  bool humanInput() const { return humanInput_; }

  enum class Mode { kDrive, kRecord, kPlay };
  // Clears the stream, adds START at step 0 and clears the control record
  // and its copy; then records each step.
  void startRecording();
  // Rewinds the stream and clears the control record; then plays each step,
  // taken as a pad's (humanInput) or a computer driver's.
  void startPlayback(bool humanInput);
  // Stops the car (brake on, the rest at rest); a recording car adds END at
  // the step when asked.
  void stop(bool addEnd, int32_t step);
  bool isStopped() const { return stopped_; }
  Mode mode() const { return mode_; }
  Replay& replay() { return replay_; }
  const CarControls& controls() const { return controls_; }
  // x + y + z of the body's position, summed in that order.
  float syncValue() const;

  // The car simulation from the CarSimConfig object, placed at the pose; the
  // body bound to the movable with a box from the car's bounds (half extents
  // about the body's centre), merging its world contacts; registered.
  void init(const char* configName, Sceno::Movable* movable, const Math::Vector3& halfExtents,
            const Math::Vector3& position, const Math::Matrix4& orientation);

  virtual bool isCar() const { return true; }
  // A car never sleeps: only waking passes.
  void setSleeping(bool sleeping) override;
  void reset(int mode) override;
  void step() override;
  // Undamped: the car's simulation has its own drag. The loose bodies'
  // damping of 0.5 % a step would take 60 % of its speed each second.
  void postStep() override {}

  bool isHumanDriven() const { return humanDriven_; }
  // Read and cleared by the force feedback: set by a contact of the car
  // with a body.
  bool takeImpact();
  // Set by a set piece the car bursts through.
  void setImpact() { impact_ = 1; }
  CarSim& sim() { return sim_; }
  const CarSim& sim() const { return sim_; }

  // Every car of the race, in construction order.
  static const rt::vector<TestCar*>& all();
  // The positions of the human-driven cars (CollisionSystem's query).
  static void humanPositions(rt::vector<Math::Vector3>& positions);

 private:
  static void onContact(void* owner, void* data, const Contact& contact);
  void record(int32_t step);
  void play(int32_t step);

  SimPhase phase_;
  RigidBody body_;
  CarSim sim_;
  WorldGround ground_;
  Driver driver_;
  bool humanInput_ = false;
  bool humanDriven_;
  int32_t impact_ = 0;
  int32_t index_;
  Replay replay_;
  Mode mode_ = Mode::kDrive;
  bool stopped_ = false;
  CarControls controls_, recorded_;
};
