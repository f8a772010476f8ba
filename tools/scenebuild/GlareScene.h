// The lens glare's scene: the street circuit's start line with a low sun
// behind the building across the road (the start line's inner block, 20 m
// high, 16 m long), the sky backdrops with their post-draw glow, the sun a
// backdrop disc that writes no depth, and the flare textures "flareHalo" and
// "flareDisk". The camera "glare" looks over the building toward the sun; a
// camera sliding from `cameraStart` to `cameraEnd` along the road sees the
// sun, loses it behind the building and sees it again.
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct GlareLayout {
  // The sun disc's centre, world units: the glare's position.
  Vec3 sun;
  float sunRadius = 90.0f;
  // Degrees above the horizon, seen from the road.
  float elevation = 20.0f;
  // The camera's path, and its pitch up in degrees (it looks along +z).
  Vec3 cameraStart, cameraEnd;
  float pitch = 12.0f;
  // The block that hides the sun: x from -halfLength to halfLength.
  float buildingHalfLength = 8.0f;
};

GlareLayout glareLayout();
void glareScene(SceneFile& file);

}  // namespace scenebuild
