// Small QZ files of the builder's content for the QZ reader's fuzz target:
// the builder's small scenes as they are, and a few files of its writers
// that hold every family of the scene's classes (cells with statics, lines
// and triggers, movables with interpolators, billboards and backdrops, a font,
// the texture classes) in a few kilobytes each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenebuild {

struct FuzzSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Builds the meshes' batches: needs the guest memory mapped.
std::vector<FuzzSeed> qzFuzzSeeds();

}  // namespace scenebuild
