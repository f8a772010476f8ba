/*
 * Builds a street circuit with roadside extras, then adds what hangs on its start straight: two
 * boxes over the road, an impact trigger and the cameras. Everything is placed in road
 * coordinates, which EffectsLayout::along turns into world positions. The frame behind them comes
 * from the first two centre points of a default StreetCircuit, and the scene builds that same
 * default circuit, so props and road agree.
 */
#include "tools/scenebuild/EffectsScene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/scenebuild/EffectsProps.h"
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
  // Starting from a real corner keeps the origin out of the box. On a slanting straight the
  // axis-aligned result covers more than the road itself.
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
  // At yaw 0 the view is along -z, hence both signs. Only the direction of d matters, not its
  // length.
  const float yaw = std::atan2(-d.x, -d.z);
  const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(-pitchDown / 2), sp = std::sin(-pitchDown / 2);
  // yaw about y, then pitch about the turned x axis
  return {cy * sp, sy * cp, -sy * sp, cy * cp};
}

}  // namespace

const EffectsLayout::Shot& EffectsLayout::shot(const char* camera) {
  for (const Shot& s : kShots)
    if (std::string(camera) == s.camera) return s;
  // An unknown name gets the first shot rather than an error.
  return kShots[0];
}

EffectsLayout effectsLayout() {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  EffectsLayout l;
  l.start = centre[0];
  const float dx = centre[1].x - centre[0].x, dz = centre[1].z - centre[0].z;
  const float length = std::hypot(dx, dz);
  // The first two centre points must differ on the ground plane, or this divides by zero.
  l.forward = {dx / length, 0, dz / length};
  l.left = {l.forward.z, 0, -l.forward.x};
  return l;
}

void effectsScene(SceneFile& file) {
  const EffectsLayout l = effectsLayout();
  StreetCircuit circuit;
  // The extras must be set before addStreetCircuit, which takes the circuit with its list.
  circuit.extras = addEffectsProps(file, l);
  addStreetCircuit(file, circuit);
  addImageTexture(file, particleSheetImage());
  addEffectsParticlePictures(file);
  const float across = circuit.roadHalfWidth + circuit.kerbWidth + 1.0f;
  overRoad(file, l, "coveredBridge", l.bridgeAt, l.bridgeHalfLength, 5.0f, 6.5f, across);
  overRoad(file, l, "underpassRoof", l.underpassAt, l.underpassHalfLength, 3.5f, 4.5f, across);

  // The impact: an upright quad over the glass pane, fired by the demo's ray.
  const Vec3 a = l.along(l.impactAt, l.paneSide - l.paneHalfWidth, l.paneLow);
  const Vec3 b = l.along(l.impactAt, l.paneSide + l.paneHalfWidth, l.paneLow);
  const float h = l.paneHigh - l.paneLow;
  // With the default layout the quad runs from 1 to 5 metres left of the centre line and is 2.65 -
  // 0.25 = 2.4 metres tall.
  TriMeshDesc mesh{"impact0", {{a.x, a.y, a.z}, {a.x, a.y + h, a.z}, {b.x, b.y, b.z}, {b.x, b.y + h, b.z}},
                   {{{0, 1, 2, 3}, false}}};
  addTrigger(file, {"impact@0", addTriMesh(file, mesh), 0, addGeometry(file, "impactGeo"), true});

  CameraDesc drive;
  drive.name = "effectsDrive";
  const Vec3 eye = l.along(0.0f, 0.0f, 1.5f);
  drive.position = eye;
  drive.orientation = looking(l.forward, 0.05f);
  drive.farClipping = 1000.0f;
  addCamera(file, drive);
  for (const EffectsLayout::Shot& shot : EffectsLayout::kShots) {
    CameraDesc c;
    c.name = shot.camera;
    c.position = l.along(shot.eye.x, shot.eye.y, shot.eye.z);
    const Vec3 target = l.along(shot.target.x, shot.target.y, shot.target.z);
    const Vec3 d{target.x - c.position.x, target.y - c.position.y, target.z - c.position.z};
    // A target below the eye gives a positive pitch: effectsSplash drops 3.5 over 7 metres, about
    // 27 degrees down.
    c.orientation = looking(d, std::atan2(-d.y, std::hypot(d.x, d.z)));
    c.farClipping = 1000.0f;
    addCamera(file, c);
  }
}

}  // namespace scenebuild
