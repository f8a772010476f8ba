// A car simulation for a driver to steer, in a fresh script and object
// registry, with the driver's generator seeded.
#pragma once

#include <memory>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/Driver.h"

class DriverFixture : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    BaseDescriptor::clearAll(true);
    RacingLine::lineNames.clear();
    body = std::make_unique<RigidBody>();
    sim = std::make_unique<CarSim>(&phase, body.get());
    setDriverSeed(1);
  }
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    RacingLine::lineNames.clear();
    ConfigFileTest::TearDown();
  }

  SimPhase phase{0, 1, 0};
  std::unique_ptr<RigidBody> body;
  std::unique_ptr<CarSim> sim;
};
