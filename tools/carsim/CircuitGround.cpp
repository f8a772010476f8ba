/*
 * Writes the circuit's scene into memory, loads those bytes through QzIn under a memory file name,
 * and takes the start pose from the first two points of the centre line.
 */
#include "tools/carsim/CircuitGround.h"

#include <cstdint>
#include <vector>

#include "console/ee/Console.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/scene/World.h"
#include "tools/scenebuild/StreetCircuit.h"

bool loadStreetCircuit(Math::Vector3& start, Math::Vector3& heading, std::string& error) {
  drav::registerClasses();
  // Static, so the bytes registered by pointer and size outlive this call.
  static std::vector<uint8_t> bytes;
  const scenebuild::StreetCircuit circuit;
  scenebuild::SceneFile file;
  scenebuild::addStreetCircuit(file, circuit);
  bytes = file.bytes();
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
  Qz::addMemoryFile("streetcircuit.qz", bytes.data(), bytes.size());
  {
    ee::ConsoleCapture capture;
    QzIn in;
    in.open("streetcircuit.qz");
    BaseDescriptor::reserveAll();
    in.load();
    QzIn::initAll();
    if (!capture.err().empty()) error = capture.err();
  }
  Sceno::World::combineWorlds();
  if (!Sceno::World::getWorld()) {
    if (error.empty()) error = "the street circuit has no world";
    return false;
  }
  // Console text captured during the load counts as the error only when no world came out of it.
  error.clear();
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  const std::vector<scenebuild::Vec3> centre = circuit.centre();
  start = Math::Vector3(centre[0].x, centre[0].y, centre[0].z);
  // From centre point 0 to point 1: a step of (3, 0, 4) has length 5 and normalizes to (0.6, 0,
  // 0.8).
  heading = Math::Vector3(centre[1].x - centre[0].x, centre[1].y - centre[0].y, centre[1].z - centre[0].z);
  heading.normalize();
  return true;
}
