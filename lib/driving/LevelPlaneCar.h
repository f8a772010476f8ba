// A car alone on a level plane, at rest at the origin: what the calibration
// tools drive.
#pragma once

#include "lib/carsim/AnalyticGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/math/Matrix4.h"

namespace Driving {

struct LevelPlaneCar {
  explicit LevelPlaneCar(const char* carName) {
    sim.init(carName);
    sim.ground = &plane;
    sim.setTransform(Math::Vector3(0.0f, 1.2f, 0.0f), Math::Matrix4::identity);
    sim.reset();
  }
  // One simulation step with the controls applied, on the virtual clock.
  template <class Apply>
  void step(Apply apply) {
    ++SimData::stepCounter;
    SimData::simTime += SimData::stepTime;
    apply(sim);
    sim.step(0, nullptr);
  }

  RigidBody body;
  SimPhase phase{0, 1, 1};
  CarSim sim{&phase, &body};
  AnalyticGround plane{AnalyticGround::kPlane};
};

}  // namespace Driving
