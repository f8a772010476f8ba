// The scene "reflection": the street circuit under its sky with a glossy
// car-like movable on the start straight, painted by a dynamic reflect-lit
// painter. Pass 0 of its painter is the car's reflection texture, which the
// viewer renders from just above the car each frame (its first texture
// slot holds a plain grey until the car takes its own); pass 1 is the paint,
// whose alpha says how much of the reflection shows: all of it on the roof
// and the bonnet, some on the sides and the glass, none on the tyres. Its
// batches come from the batch builder (the guest memory must be mapped).
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct ReflectionSceneNames {
  static constexpr const char* kCar = "mirrorCar";
  static constexpr const char* kPaint = "mirrorCarPaint";
  static constexpr const char* kSun = "mirrorSun";
  static constexpr const char* kCamera = "mirrorChase";
};

// The car's reflection coordinates on its top faces: a point (x, z) of the
// car's frame, metres, lies at (s, t) of the reflection texture. The texture
// looks up with the car's nose at its top and the car's left (-z) at its
// right, so the roof shows it as a mirror would.
struct ReflectionRoofMap {
  static constexpr float kS0 = 0.5f, kSPerMetreZ = -0.45f;
  static constexpr float kT0 = 0.5f, kTPerMetreX = -0.2f;
};
// The roof's top: a rectangle of the car's frame, metres, at this height.
struct ReflectionRoof {
  static constexpr float kX0 = -1.2f, kX1 = 0.9f, kZ0 = -0.74f, kZ1 = 0.74f, kY = 1.3f;
};

// Where the car stands `metres` along the start straight (past its second
// vertex) and where the chase camera is then: behind, to the side and above,
// looking down at the car.
Vec3 reflectionCarPosition(float metres);
Vec3 reflectionCameraPosition(float metres);
void reflectionScene(SceneFile& file);

}  // namespace scenebuild
