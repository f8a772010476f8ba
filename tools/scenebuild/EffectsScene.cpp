#include "tools/scenebuild/EffectsScene.h"

#include <algorithm>
#include <cmath>

#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// A geometry whose box, in world units, spans the road at a stretch of the
// straight, from `low` to `high` above it.
void overRoad(SceneFile& file, const EffectsLayout& l, const char* name, float at, float halfLength, float low,
              float high, float halfWidth) {
  GeometryDesc g;
  g.name = name;
  const Vec3 corners[4] = {l.along(at - halfLength, -halfWidth), l.along(at - halfLength, halfWidth),
                           l.along(at + halfLength, -halfWidth), l.along(at + halfLength, halfWidth)};
  g.boxMin = g.boxMax = corners[0];
  for (const Vec3& c : corners) {
    g.boxMin = {std::min(g.boxMin.x, c.x), 0, std::min(g.boxMin.z, c.z)};
    g.boxMax = {std::max(g.boxMax.x, c.x), 0, std::max(g.boxMax.z, c.z)};
  }
  g.boxMin.y = l.start.y + low;
  g.boxMax.y = l.start.y + high;
  g.boxValid = true;
  addGeometry(file, g);
}

// Yaw (and pitch down) so that the camera's -z looks along d.
Quat looking(const Vec3& d, float pitchDown) {
  const float yaw = std::atan2(-d.x, -d.z);
  const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(-pitchDown / 2), sp = std::sin(-pitchDown / 2);
  // yaw about y, then pitch about the turned x axis
  return {cy * sp, sy * cp, -sy * sp, cy * cp};
}

}  // namespace

EffectsLayout effectsLayout() {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  EffectsLayout l;
  l.start = centre[0];
  const float dx = centre[1].x - centre[0].x, dz = centre[1].z - centre[0].z;
  const float length = std::hypot(dx, dz);
  l.forward = {dx / length, 0, dz / length};
  l.left = {l.forward.z, 0, -l.forward.x};
  return l;
}

void effectsScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  addImageTexture(file, particleSheetImage());
  const EffectsLayout l = effectsLayout();
  const float across = circuit.roadHalfWidth + circuit.kerbWidth + 1.0f;
  overRoad(file, l, "coveredBridge", l.bridgeAt, l.bridgeHalfLength, 5.0f, 6.5f, across);
  overRoad(file, l, "underpassRoof", l.underpassAt, l.underpassHalfLength, 3.5f, 4.5f, across);

  // The impact: an upright quad across the road, fired by the demo's ray.
  const Vec3 a = l.along(l.impactAt, -circuit.roadHalfWidth), b = l.along(l.impactAt, circuit.roadHalfWidth);
  TriMeshDesc mesh{"impact0", {{a.x, a.y, a.z}, {a.x, a.y + 2, a.z}, {b.x, b.y, b.z}, {b.x, b.y + 2, b.z}},
                   {{{0, 1, 2, 3}, false}}};
  addTrigger(file, {"impact@0", addTriMesh(file, mesh), 0, addGeometry(file, "impactGeo"), true});

  CameraDesc drive;
  drive.name = "effectsDrive";
  const Vec3 eye = l.along(0.0f, 0.0f, 1.5f);
  drive.position = eye;
  drive.orientation = looking(l.forward, 0.05f);
  drive.farClipping = 1000.0f;
  addCamera(file, drive);
  CameraDesc side;
  side.name = "effectsImpact";
  side.position = l.along(l.impactAt - 14.0f, 4.0f, 3.0f);
  const Vec3 target = l.along(l.impactAt, 0.0f, 1.0f);
  Vec3 d{target.x - side.position.x, 0, target.z - side.position.z};
  side.orientation = looking(d, 0.1f);
  side.farClipping = 1000.0f;
  addCamera(file, side);
}

}  // namespace scenebuild
