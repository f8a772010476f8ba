// The car-part scene: the unlit multi-pass painters side by side, 4.5 m in
// front of the camera "eye" (which looks down -z). Their batches come from the
// rendering library's batch builder, so building the scene needs the guest
// memory mapped (the scenebuild command and the viewer run on the console's
// entry).
#pragma once

#include <cstdint>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// "sign", a 1000-unit square under the simple multitexture painter "sign": the
// checkerboard, then "signStripes" (opaque yellow bands across a transparent
// image) with white vertex colours. "chrome", a sphere of 500 units under the
// reflect painter "chrome": the base "chromeBase", blue, of alpha 0 on its
// left half and 0xFF on its right, over the reflection "sky", red
// growing brighter down its rows.
// "water", a 1000-unit square under the transform multitexture painter
// "water": the checkerboard, then the stripes through the texture matrix of
// uScale 2.
void carPartScene(SceneFile& file);
// 0xAABBGGRR, alpha 0xFF opaque.
constexpr uint32_t kCarPartSignStripe = 0xFF00E0E0u;
constexpr uint32_t kCarPartChromeBase = 0xFFE00000u;
constexpr uint32_t kCarPartSky = 0xFF000000u;
constexpr int kCarPartSkyRed = 96;  // row 0; row y 96 + 2y

}  // namespace scenebuild
