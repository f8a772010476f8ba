// The animated scene: the street circuit with keyed movables by the start
// straight (z = -130 m): a slider that drives along the road from x = -60 to
// 60 m in 8 s (position, frame list), a barrier whose red and white arm swings
// up and down every 4 s (axis rotation about x, loop, frame list) with a lamp
// at the arm's end, and a framed door that turns open and shut in 3 s
// (orientation, ping-pong, step list); the camera "trackside" at
// (2, 2.5, -134) m looks along +x at the barrier and the door, and the
// camera "doorway" looks down across the wall at the door.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/SceneGraphWriters.h"

namespace scenebuild {

struct BoxColour {
  uint8_t r, g, b;
};

// A box of a movable's mesh, metres in the movable's frame.
struct ColouredBox {
  Vec3 min, max;
  BoxColour colour;
};

// The six faces of a box as strips in mesh units, each face a shade of the
// colour so that the box reads as solid.
std::vector<std::vector<StripVertex>> boxFaces(const ColouredBox& box);

// A movable at a translation whose mesh (through the painter) is the boxes;
// its geometry's box is `min` to `max`.
MovableDesc boxesMovable(SceneFile& file, const NamedRef& painter, const char* name, Vec3 min, Vec3 max,
                         const std::vector<ColouredBox>& boxes, Vec3 at, bool top = true);

void animatedScene(SceneFile& file);

}  // namespace scenebuild
