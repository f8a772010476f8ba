// The cars' side of the race world, played by a test car until the game's
// car exists: a movable body holding a car simulation, in the list of the
// race's cars, with its human-driven flag, its scene movable and a one-shot
// impact flag.
//
// Until the car's own physics step is there, the test car's step is the
// movable body's: its rigid body is integrated with gravity and answers its
// contacts, but nothing drives it.
#pragma once

#include <cstdint>

#include "game/MovableBody.h"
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
  bool humanDriven_;
  int32_t impact_ = 0;
};
