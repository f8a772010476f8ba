// The ground scene: what the layer extras draw, seen from above. The camera
// "above" hangs 20 m over the origin looking straight down (screen up is -z,
// right is +x) over "ground", a 20 m textured square at half brightness. On it:
// "coplanar", a red square lying in the ground's plane through the coplanar
// painter (upper right); "flash", a blue square 0.5 m up through the
// colour-flash painter (lower left); "fader", a white square whose centre is
// 15.5 m from the camera (over (4, 4)), a fade mesh of a transparent painter (lower right).
// The texture "mark" (a white disc on a transparent border, clamped) is for a
// decal (sceneview --decal mark,ground,0,2,-5,-5,4 puts it over the upper left),
// and the scene's script places the fade quad "pad", a white 2 m square 0.2 m
// over the centre that appears after the camera has been near it for half a
// second.
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

void groundScene(SceneFile& file);
// The script of the scene's fade quad.
extern const char* const kGroundScript;

}  // namespace scenebuild
