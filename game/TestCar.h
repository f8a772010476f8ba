// The cars' side of the race world, played by a test car until the game's
// car exists: a movable body holding a car simulation, in the list of the
// race's cars, with its human-driven flag, its scene movable and a one-shot
// impact flag.
//
// Its step is the car simulation's (engine, wheel rays on the track's world,
// suspension, tyres, integration) after its driver's controls; without a
// driver the controls stay at rest and the car rolls on its wheels.
#pragma once

#include <cstdint>
#include <functional>

#include "game/MovableBody.h"
#include "game/WorldGround.h"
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

  // Sets the car's controls before each step, given the race time.
  using Driver = std::function<void(CarSim& car, float raceTime)>;
  void setDriver(Driver driver) { driver_ = std::move(driver); }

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

  bool isHumanDriven() const { return humanDriven_; }
  // Read and cleared by the force feedback: set by a contact of the car
  // with a body.
  bool takeImpact();
  // Set by a set piece the car bursts through.
  void setImpact() { impact_ = 1; }
  CarSim& sim() { return sim_; }

  // Every car of the race, in construction order.
  static const rt::vector<TestCar*>& all();
  // The positions of the human-driven cars (CollisionSystem's query).
  static void humanPositions(rt::vector<Math::Vector3>& positions);

 private:
  static void onContact(void* owner, void* data, const Contact& contact);

  SimPhase phase_;
  RigidBody body_;
  CarSim sim_;
  WorldGround ground_;
  Driver driver_;
  bool humanDriven_;
  int32_t impact_ = 0;
};
