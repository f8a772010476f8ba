// The car tests' fixture: cars on their own bodies on the analytic plane,
// with a simulation when asked, the human ones on a scripted controller;
// the collision system emptied and SimData's counters put back around each
// test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/tests/ScriptedUI.h"
#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/Matrix4.h"

namespace cartest {

class CarFixture : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    SimData::stepCounter = 0;
    SimData::stepsThisFrame = 1;
    SimData::raceTime = 0.0f;
    SimData::simTime = 0.0f;
    SimData::raceExpirationTime = 0.0f;
    SimData::activeCarCount = 2;
    SimData::stepsPerObjectCollisionUpdate.clear();
    SimData::stepsPerWorldCollisionUpdate.clear();
  }
  void TearDown() override {
    for (auto& car : cars_) car->carSim = nullptr;
    CollisionSystem::clearAll();
    cars_.clear();
    sims_.clear();
    configs_.clear();
    MovableBody::resetSerials();
    snapshot_->restore();
    ConfigFileTest::TearDown();
  }

  // A car (of class C, made from its record) on its own body at `at`,
  // heading +x; with a simulation on the plane, awake, driven by the
  // scripted controller when human; `replays` gives a human car its replay
  // buffer, recording.
  template <class C = Car>
  C& car(const Math::Vector3& at = Math::Vector3(0.0f, 1.2f, 0.0f), bool withSim = true, bool human = true,
         bool replays = false) {
    configs_.push_back(std::make_unique<CarConfig>());
    CarConfig& config = *configs_.back();
    config.autoDriver = !human;
    config.doesReplays = replays;
    cars_.push_back(std::unique_ptr<Car>(new C(&config)));
    C& c = static_cast<C&>(*cars_.back());
    c.init(static_cast<int>(cars_.size()) - 1, false);
    c.placeAt(at, 0.0f);
    c.getRigidBody()->setHomePose(at, Math::Matrix4::identity);
    c.getRigidBody()->reset();
    c.isHuman = c.humanAtStart = human;
    if (human) c.ui = &pad;
    if (withSim) {
      sims_.push_back(std::make_unique<CarSim>(c.getPhase(), c.getRigidBody()));
      CarSim& sim = *sims_.back();
      sim.init("car");
      sim.ground = &plane;
      sim.setTransform(at, Math::Matrix4::identity);
      sim.reset();
      c.carSim = &sim;
      c.setSleeping(false);
    }
    c.cameraTarget = at;
    return c;
  }
  // Frames of four steps; the controller changes between frames.
  void frames(int n) {
    runFrames(n, pad, [] {});
  }
  // One frame with the function pressed, then one with it released.
  void tap(int32_t function) {
    pad.set(function, 1.0f);
    frames(1);
    pad.set(function, 0.0f);
    frames(1);
  }

  ScriptedUI pad;
  AnalyticGround plane{AnalyticGround::kPlane};

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
  std::vector<std::unique_ptr<CarConfig>> configs_;
  std::vector<std::unique_ptr<CarSim>> sims_;
  std::vector<std::unique_ptr<Car>> cars_;
};

}  // namespace cartest
