// The raw-mesh scene: a panel of a car's bodywork as a RawTriMesh facing the
// camera under one directional light, with two passes and, when the viewer is
// given one (sceneview --reflection sky), the reflection of "sky" over it.
#pragma once

#include <cstdint>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// The camera "eye" at (0, 0, 4.5) m looking down -z; the light "sun" along
// (0, 0, 1), ambient 0.2; the RawPainter "panelPaint" with the material
// "paint" and the panel's two textures; the geometry "panel", a RawTriMesh
// of two triangles 2000 mesh units square about the origin (2 m at the
// default placement), its normals towards the camera at the drawing scale.
//
// Pass 0, "panelBase", is grey (kRawBaseColour) in three vertical bands of
// alpha, left to right kRawBaseAlpha; pass 1, "panelStripe", is a green band
// across the middle third (kRawStripeColour) and clear elsewhere. "sky" is a
// plain blue (kRawSkyColour) for the reflection. Colours are 0xAABBGGRR,
// alpha 0xFF opaque (the GS's 0x80).
void rawMeshScene(SceneFile& file);
constexpr uint32_t kRawBaseColour = 0x00A0A0A0u;
constexpr uint32_t kRawBaseAlpha[3] = {0xFF, 0x80, 0x00};
constexpr uint32_t kRawStripeColour = 0xFF20C020u;
constexpr uint32_t kRawSkyColour = 0xFFE06020u;

}  // namespace scenebuild
