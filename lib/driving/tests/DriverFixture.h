// A car simulation for a driver to steer, in a fresh script and object
// registry, with the driver's generator seeded; straight test lines.
#pragma once

#include <memory>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/Driver.h"
#include "lib/driving/RacingLineData.h"

// A straight line along +x, a vertex every 10 m, curvature k(i).
inline Driving::RacingLineData* addLine(const char* name, int vertices, float (*k)(int)) {
  auto* line = new Driving::RacingLineData();
  line->setName(name);
  for (int i = 0; i < vertices; ++i) {
    line->addVertex({static_cast<float>(i) * 10.0f, 0, 0});
    line->curvatureArray.append(k(i));
  }
  line->Line::init();
  Base<Driving::RacingLineData>::instances.append(line);
  return line;
}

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
