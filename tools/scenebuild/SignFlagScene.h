// The sign-and-flag scene: the street circuit with a gantry over the start
// straight (z = -130 m) at x = 30 m whose chevron sign scrolls (a texture
// transform painter moved by a texture-transform interpolator, one chevron
// tile every 2 s), and a chequered flag on a pole beside the road at x = 20 m
// that waves (a morph mesh of six phases of a travelling wave, blended in
// turn by a morph interpolator, 1.2 s a cycle); the camera "startLine" at
// (0, 2.5, -130) m looks along +x at both.
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// The flag's cloth in its own frame: `columns` x `rows` quads over 4 m along
// x by 2.5 m down from the top, one strip a row, the wave of phase `phase`
// (radians) displacing it along z, more towards the free end.
std::vector<std::vector<StripVertex>> flagCloth(int columns, int rows, float phase);

void signFlagScene(SceneFile& file);

}  // namespace scenebuild
