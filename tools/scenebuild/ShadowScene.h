// The scene "shadows": the street circuit at dusk with a car-like movable on
// its start straight, its hidden blob-shadow geometry, the textures of its
// shadow and its headlight pool, a low sun and a camera over the car. The
// road pieces receive shadows and headlights (their geometry flags).
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// Names the viewer looks the scene's parts up by.
struct ShadowSceneNames {
  static constexpr const char* kCar = "shadowCar";
  static constexpr const char* kShadowGeometry = "shadowCarShadow";
  static constexpr const char* kShadowTexture = "carShadow";
  static constexpr const char* kHeadlightTexture = "headlightPool";
  static constexpr const char* kSun = "sun";
  static constexpr const char* kCamera = "dusk";
};

// Where the car stands: on the centre line of the start straight.
Vec3 shadowCarPosition();
// The car-like movable alone, its wheels' feet at `at`, its nose (+x) turned
// `heading` radians towards +z. Wheels: centres 1.4 m ahead and behind,
// 0.85 m to each side, tyres 0.26 m wide.
void addShadowCar(SceneFile& file, const Vec3& at, float heading);
void shadowScene(SceneFile& file);

}  // namespace scenebuild
