// The lit scene: a sphere with normals standing on a floor, drawn by a
// LitSimplePainter under one directional light towards the camera and an
// ambient of 0.2. Its batches come from the rendering library's batch builder,
// so building it needs the guest memory mapped (the scenebuild command and the
// viewer run on the console's entry).
#pragma once

#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// The camera "eye" at (0, 0, 4.5) m looking down -z; the directional light
// "sun" along (0, 0, 1) with the global ambient 0.2; the material "grey"
// (ambient 1, diffuse 0.5, specular 0.2) under the painter "lit" (shininess
// power 2); the geometry "ball", a sphere of 1000 mesh units about the
// origin, and "floor", a plane at y = -1000 from x = -4000 to 4000 and z =
// -8000 to 2000 facing up. At the default placement (0.001) the sphere is
// 1 m across the origin and the floor 1 m below it.
void litScene(SceneFile& file);
constexpr int kLitBallRadius = 1000;
// A sphere of lit batches about the origin under the painter (radius in mesh
// units); its position in the "DrawTriMesh" block.
int32_t addLitSphereMesh(SceneFile& file, const char* name, float radius, const NamedRef& painter);
// The box [lo, hi] (mesh units) of lit batches under the painter, a face a
// strip; its position in the "DrawTriMesh" block.
int32_t addLitBoxMesh(SceneFile& file, const char* name, Vec3 lo, Vec3 hi, const NamedRef& painter);

}  // namespace scenebuild
