// One strip of a few corners made into a VU1 batch by PainterVU1Data, for
// tests and the scene viewer: positions, one grey for every corner, and one
// texture channel.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/Lumo/DrawTriMesh.h"

namespace lumotest {

struct Corner {
  int16_t x, y, z;
  // Texture coordinates in 4.12 (4096 is once across the texture).
  int16_t s = 0, t = 0;
};

// The batch of one strip, its corners in `grey` with alpha 128 (128 shows a
// texture as it is).
DrawDataEntry stripBatch(const std::vector<Corner>& corners, uint8_t grey = 128);

}  // namespace lumotest
