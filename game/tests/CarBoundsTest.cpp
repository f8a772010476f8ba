// The sample car's collision box against its drawn body and the street
// circuit's walls: the car of the sample race on its grid slot, and driven
// into the start straight's wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "game/tests/SampleRace.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

class CarBoundsTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    cartest::clearSampleRace();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
  }
  void TearDown() override {
    if (physics) DRAV::instance()->physics = nullptr;
    physics.reset();
    cartest::clearSampleRace();
    snapshot_->restore();
    ConfigFileTest::TearDown();
  }

  // The sample race with the red car the player's (its pad unplugged),
  // released.
  Car* startRace() {
    for (const auto& [name, text] : cartest::sampleIncludes()) write(name, text);
    const std::vector<std::string> reports = runScript(cartest::sampleScript(), "sample.drv");
    EXPECT_TRUE(reports.empty()) << reports[0];
    physics = cartest::startSampleRace();
    if (!physics) return nullptr;
    physics->holdCars(0, -1);
    return physics->cars[0];
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) physics->step(true);
  }

  std::unique_ptr<Physics> physics;

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
};

// The box's corners in the world.
std::vector<Vector3> corners(const Math::OrientedBox& b) {
  std::vector<Vector3> out;
  for (int k = 0; k < 8; ++k) {
    Vector3 p = b.worldCentre;
    for (int a = 0; a < 3; ++a) p += b.worldAxes[a] * (b.worldHalfExtents[a] * ((k >> a) & 1 ? 1.0f : -1.0f));
    out.push_back(p);
  }
  return out;
}

float lowest(const std::vector<Vector3>& points) {
  float y = points[0].y;
  for (const Vector3& p : points) y = std::min(y, p.y);
  return y;
}

// Settled on its grid slot, the car stands on its wheels: the drawn body
// sits over the wheels, its underside between their tops and their hubs'
// height above the road, and the collision box starts just above the
// underside, low enough to meet the walls, the cones and the other cars'
// bumpers.
TEST_F(CarBoundsTest, OnItsGridSlotTheBodySitsOnTheWheelsAndTheBoxRoundIt) {
  Car* red = startRace();
  ASSERT_NE(red, nullptr);
  steps(2 * static_cast<int>(SimData::stepsPerSecond));
  const CarSim& sim = *red->carSim;
  float road = -1.0e9f, hubs = 1.0e9f, tops = -1.0e9f;
  for (const auto& w : sim.wheels) {
    const Vector3 hub = sim.body->bodyToWorldPoint(w.suspensionState.wheelCentre);
    road = std::max(road, w.suspensionState.hitPoint.y);
    hubs = std::min(hubs, hub.y);
    tops = std::max(tops, hub.y + w.r);
  }
  const float underside = red->body->getBBox()->min.y;
  const float boxBottom = lowest(corners(red->getRigidBody()->box));
  SCOPED_TRACE("road " + std::to_string(road) + ", hubs " + std::to_string(hubs) + ", wheel tops " +
               std::to_string(tops) + ", body underside " + std::to_string(underside) + ", box bottom " +
               std::to_string(boxBottom));
  EXPECT_LT(underside, tops) << "the body floats over its wheels";
  EXPECT_GT(underside, hubs) << "the body sinks below its hubs";
  // Raised by the bounds' clearance under the body, twice 0.1 m, and the
  // box's 5% margin.
  EXPECT_GE(boxBottom, underside);
  EXPECT_LT(boxBottom - underside, 0.3f);
  EXPECT_LT(boxBottom - road, 0.7f) << "over a cone's top";
}

// The fixed in-car camera of the sample's cars, on one screen and split,
// sits at a driver's eyes: inside the cabin, under the roof and well over
// the body's underside, behind the car's middle.
TEST_F(CarBoundsTest, TheInCarCameraSitsAtTheDriversEyesUnderTheRoof) {
  Car* red = startRace();
  ASSERT_NE(red, nullptr);
  steps(2 * static_cast<int>(SimData::stepsPerSecond));
  const Math::Box& drawn = *red->body->getBBox();
  const float origin = red->getPosition().y;
  ASSERT_GE(red->config->inCarHeightOffset.size(), 2u);
  ASSERT_GE(red->config->inCarXOffset.size(), 2u);
  for (std::size_t layout = 0; layout < 2; ++layout) {
    SCOPED_TRACE(layout == 0 ? "one screen" : "split screen");
    const float eye = origin + red->config->inCarHeightOffset[layout];
    EXPECT_LT(eye, drawn.max.y - 0.1f) << "roof " << drawn.max.y;
    EXPECT_GT(eye, drawn.min.y + 0.6f) << "underside " << drawn.min.y;
    EXPECT_LT(red->config->inCarXOffset[layout], 0.0f);
  }
}

// Driven into the start straight's low-z wall, 1.2 m high, at an angle and
// with the throttle held against it, the car stops against the wall: it
// neither climbs it nor passes through it.
TEST_F(CarBoundsTest, ACarDrivenIntoTheWallStopsAgainstIt) {
  const scenebuild::StreetCircuit circuit;
  const float wall = -circuit.halfZ - circuit.roadHalfWidth - circuit.kerbWidth;
  struct Case {
    const char* name;
    float degrees;  // turned from the straight towards the wall
    float speed;    // m/s
    float throttle;
    float steering;  // positive to the left, into the wall
  };
  const Case cases[] = {
      {"glancing, steered into it under throttle", 20, 5, 0.6f, 1.0f},
      {"steep, pushed on under full throttle", 45, 5, 1.0f, 1.0f},
      {"fast and shallow, coasting", 15, 20, 0.0f, 0.0f},
      {"head on, full throttle", 90, 8, 1.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Car* red = startRace();
    ASSERT_NE(red, nullptr);
    steps(static_cast<int>(SimData::stepsPerSecond));
    const float rest = red->getPosition().y;
    const float a = k.degrees * 3.14159265f / 180.0f;
    const Vector3 direction(std::cos(a), 0.0f, -std::sin(a));
    const float heading = std::atan2(-direction.z, direction.x);
    Math::Matrix4 turn = Math::Matrix4::identity;
    turn.setRotationY(Math::Angle(heading));
    const Vector3 at(-60.0f, rest, wall + 4.0f);
    red->placeAt(at, heading);
    red->carSim->setTransform(at, turn);
    red->carSim->reset();
    RigidBody& body = *red->getRigidBody();
    body.velocity.set(direction * k.speed);
    body.momentum = direction * (k.speed * body.mass);
    red->setSleeping(false);
    red->ui = nullptr;
    float highest = rest, deepest = 0.0f;
    for (int i = 0; i < 6 * static_cast<int>(SimData::stepsPerSecond); ++i) {
      red->inputs.throttle = k.throttle;
      red->inputs.steering = k.steering;
      physics->step(true);
      highest = std::max(highest, red->getPosition().y);
      for (const Vector3& c : corners(body.box)) deepest = std::min(deepest, c.z - wall);
    }
    EXPECT_LT(highest - rest, 0.3f) << "climbed the wall";
    EXPECT_GT(deepest, -0.3f) << "into the wall";
    EXPECT_LT(red->getPosition().z - wall, 3.0f) << "not at the wall";
    DRAV::instance()->physics = nullptr;
    physics.reset();
    cartest::clearSampleRace();
  }
}

}  // namespace
