// The street circuit's loose props, scene movables marked as props with
// their masses: a row of cones on the racing line of the start straight,
// barrels and crates along the road's edges round the lap, a crate on the
// start straight that the viewer drops, and one animated barrier arm that
// swings up and down behind the infield's wall near the end of the start
// straight; and six
// hidden car bodies that the race world's test cars show.
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

struct CircuitProp {
  std::string name;
  Vec3 at;  // the prop's base on the road
  Vec3 half;
  float mass;
};

struct CircuitProps {
  // Masses, kg: every prop is given one.
  static constexpr float kConeMass = 4.0f, kBarrelMass = 60.0f, kCrateMass = 40.0f;
  static constexpr int kCones = 8;
  static constexpr int kEdgeProps = 24;
  // Hidden car bodies "testCar0".. for the race world's test cars.
  static constexpr int kTestCars = 6;
  // Where the props stand (names "cone0".., "barrel0".., "crate0".., "dropCrate").
  static std::vector<CircuitProp> layout(const StreetCircuit& circuit);
  // How far right of the centre line the barrier's post stands: behind the
  // wall, on the infield.
  static float barrierAcross(const StreetCircuit& c) { return c.roadHalfWidth + c.kerbWidth + 0.5f; }
};

// Writes the props and the barrier ("barrierArm" under "barrierPost", keyed
// by "propBarrierSwing").
// Without `cones` the start straight's row of cones is left out, without
// `testCars` the test cars' bodies.
void addCircuitProps(SceneFile& file, const StreetCircuit& circuit, bool cones = true, bool testCars = true);

}  // namespace scenebuild
