// The builder's street circuit loaded as the race world (its first straight
// runs along +x at z = -130, the road's height that of its centre line), with
// the VU0 program its queries run on.
#pragma once

#include <cstdint>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace cartest {

// Loaded while it lives; unloaded after.
class StreetCircuitWorld {
 public:
  StreetCircuitWorld() {
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, circuit);
    bytes_ = file.bytes();
    scenetest::loadScene("circuit.qz", bytes_);
    Sceno::World::combineWorlds();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
  }
  ~StreetCircuitWorld() { scenetest::unloadScene(); }
  StreetCircuitWorld(const StreetCircuitWorld&) = delete;
  StreetCircuitWorld& operator=(const StreetCircuitWorld&) = delete;

  float roadY() const { return circuit.centre()[0].y; }
  // The wall on the low-z side of the first straight.
  float lowWallZ() const { return -130.0f - circuit.roadHalfWidth - circuit.kerbWidth; }

  const scenebuild::StreetCircuit circuit;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace cartest
