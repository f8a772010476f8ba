// Loading a scene file from memory as the game does: a clean object model,
// open, reserve, load, initialise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"

namespace scenetest {

// The bytes must outlive the load; returns what the loader wrote to the
// console's error stream, and the output stream's lines to `out` when given.
inline std::string loadScene(const std::string& name, const std::vector<uint8_t>& bytes, std::string* out = nullptr) {
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
  Qz::addMemoryFile(name.c_str(), bytes.data(), bytes.size());
  ee::ConsoleCapture capture;
  QzIn in;
  in.open(name.c_str());
  BaseDescriptor::reserveAll();
  in.load();
  QzIn::initAll();
  if (out) *out = capture.out();
  return capture.err();
}

// Deletes what a load made and forgets the memory files, for the next test.
inline void unloadScene() {
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

}  // namespace scenetest
