// Cars on plain bodies of their own, each with a default simulation and no
// ground, for tests that set the simulation's values themselves; the
// collision system, the body serials and SimData's values are put back when
// the rig goes.
#pragma once

#include <memory>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/tests/CarSimFixture.h"

namespace cartest {

class CarRig {
 public:
  CarRig() {
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    SimData::activeCarCount = 2;
  }
  ~CarRig() {
    for (auto& car : cars_) car->carSim = nullptr;
    cars_.clear();
    sims_.clear();
    configs_.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    snapshot_.restore();
  }
  CarRig(const CarRig&) = delete;
  CarRig& operator=(const CarRig&) = delete;

  // A set-up car, driven by a player or by the computer, its simulation
  // facing +x.
  Car& add(bool human) {
    configs_.push_back(std::make_unique<CarConfig>());
    CarConfig& config = *configs_.back();
    config.autoDriver = !human;
    cars_.push_back(std::unique_ptr<Car>(new Car(&config)));
    Car& c = *cars_.back();
    c.init(static_cast<int>(cars_.size()) - 1, false);
    c.isHuman = c.humanAtStart = human;
    sims_.push_back(std::make_unique<CarSim>(c.getPhase(), c.getRigidBody()));
    CarSim& sim = *sims_.back();
    sim.init("car");
    sim.forward = Math::Vector3(1.0f, 0.0f, 0.0f);
    c.carSim = &sim;
    return c;
  }

 private:
  SimDataSnapshot snapshot_;
  std::vector<std::unique_ptr<CarConfig>> configs_;
  std::vector<std::unique_ptr<CarSim>> sims_;
  std::vector<std::unique_ptr<Car>> cars_;
};

}  // namespace cartest
