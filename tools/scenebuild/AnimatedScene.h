// The animated scene: the street circuit with keyed movables by the start
// straight (z = -130 m): a slider that drives along the road from x = -60 to
// 60 m in 8 s (position, frame list), a barrier whose arm swings
// up and down every 4 s (axis rotation about x, loop, frame list) with a lamp
// at the arm's end, and a door that turns open and shut in 3 s (orientation,
// ping-pong, step list), each drawn as coloured boxes; the camera "trackside"
// at (2, 2.5, -134) m looks along +x at the barrier and the door.
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

void animatedScene(SceneFile& file);

}  // namespace scenebuild
