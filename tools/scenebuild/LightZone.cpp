/*
 * Builds the lit zone of the street circuit and a small scene that shows it. The zone's names and
 * extent come from one description, which both the writer and the scene derive from the circuit,
 * so the two agree without passing it along. The writer adds the lights first, then a sheet of
 * quads over the road and the trigger that refers to it. The scene adds a camera placed from the
 * zone's entry, an outside light and a lit ball.
 */
#include "tools/scenebuild/LightZone.h"

#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/LitScene.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

// Vertices 3 and 9 by default; the centre line must reach at least to the last one, as the
// indexing is unchecked.
StreetCircuitZone streetCircuitZone(const StreetCircuit& circuit) {
  StreetCircuitZone zone;
  const std::vector<Vec3> centre = circuit.centre();
  zone.entries = {centre[static_cast<std::size_t>(zone.first)], centre[static_cast<std::size_t>(zone.last)]};
  return zone;
}

int32_t addStreetCircuitZone(SceneFile& file, const StreetCircuit& circuit, const std::vector<Vec3>& centre,
                             const std::vector<Vec3>& left, std::vector<Vec3>& points) {
  const StreetCircuitZone zone = streetCircuitZone(circuit);
  // The middle vertex of the stretch: (3 + 9) / 2 = 6.
  const Vec3 middle = centre[static_cast<std::size_t>((zone.first + zone.last) / 2)];

  // A warm light from above and a lamp under the roof.
  DirectionalLightDesc light;
  light.name = zone.lights[0];
  light.ambient = {0.25f, 0.15f, 0.05f, 1};
  light.diffuse = {1.0f, 0.6f, 0.2f, 1};
  light.specular = {1.0f, 0.8f, 0.5f, 1};
  light.direction = {0, 1, 0};
  addDirectionalLight(file, light);
  PointLightDesc lamp;
  lamp.name = zone.pointLights[0];
  lamp.diffuse = {1.0f, 0.9f, 0.6f, 1};
  lamp.position = {middle.x, middle.y + 4.0f, middle.z};
  lamp.clampDistanceSquared = 20.0f * 20.0f;
  addPointLight(file, lamp);

  // The sheet over the road and its kerbs, one quad per segment, facing up.
  const float half = circuit.roadHalfWidth + circuit.kerbWidth;
  TriMeshDesc sheet{zone.triggerBase + "Sheet", {}, {}};
  for (int i = zone.first; i <= zone.last; ++i) {
    const Vec3& p = centre[static_cast<std::size_t>(i)];
    const Vec3& l = left[static_cast<std::size_t>(i)];
    // The side away from l gets the even index of each pair, the side towards it the odd one. l
    // must have unit length for half to be a true distance.
    sheet.positions.push_back({p.x - l.x * half, p.y + zone.lift, p.z - l.z * half});
    sheet.positions.push_back({p.x + l.x * half, p.y + zone.lift, p.z + l.z * half});
  }
  // Vertices 3 to 9 give 7 pairs, 14 corners, so j runs from 0 to 10 and makes 6 quads that share
  // their edges.
  for (std::size_t j = 0; j + 3 < sheet.positions.size(); j += 2) {
    sheet.strips.push_back({{}, false});
    // The exclusive or swaps each pair, so the first quad reads 1, 0, 3, 2. This reverses the
    // winding; in plain order the sheet would face down.
    for (std::size_t v = j; v < j + 4; ++v) sheet.strips.back().indices.push_back(static_cast<uint16_t>(v ^ 1));
  }
  points = sheet.positions;
  const int32_t mesh = addTriMesh(file, sheet);
  const int32_t geometry = addGeometry(file, zone.triggerBase + "Geo");
  return addTrigger(file, {zone.triggerBase + "0", mesh, 0, geometry, true});
}

void litZoneScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  const StreetCircuitZone zone = streetCircuitZone(circuit);
  const Vec3 entry = zone.entries[0];
  // 15 m over the road a little past the entry, looking down at 78 degrees
  // across it.
  CameraDesc side;
  side.name = "roadside";
  side.position = {entry.x + 4.0f, entry.y + 15.0f, entry.z + 3.0f};
  // A unit quaternion about the x axis: 2 x asin(0.6286) is about 78 degrees, negative to tip the
  // view down.
  side.orientation = {-0.6286f, 0.0f, 0.0f, 0.7777f};
  side.farClipping = 500.0f;
  addCamera(file, side);
  // The sky's light outside the zone, from above and behind the camera.
  DirectionalLightDesc sun;
  sun.name = "sun";
  sun.ambient = {0.15f, 0.15f, 0.15f, 1};
  sun.diffuse = {0.8f, 0.85f, 1.0f, 1};
  // Already of unit length: 0.36 + 0.64 = 1.
  sun.direction = {0.0f, 0.6f, 0.8f};
  addDirectionalLight(file, sun);
  // The visitor: a grey lit ball 2 m across.
  MaterialDesc grey;
  grey.name = "visitorGrey";
  grey.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  grey.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  grey.specular = {0.2f, 0.2f, 0.2f, 1.0f};
  LitSimplePainterDesc paint;
  paint.name = "visitorPaint";
  // The material goes in before the painter, which stores the reference returned here.
  paint.material = addMaterial(file, grey);
  paint.shininessPower = 2;
  const Ref painter = addLitSimplePainter(file, paint);
  MovableDesc visitor;
  visitor.geometry.name = "visitor";
  visitor.geometry.flags = 0x08;  // levels on, no fog
  visitor.geometry.lods[0].push_back(
      {"DrawTriMesh", addLitSphereMesh(file, "visitorBall", 1000.0f, {"LitSimplePainter", painter.position})});
  // The box is in scene units but the mesh is not: its radius of 1000 at the drawing scale of
  // 0.001 is the 1 used here.
  visitor.geometry.boxMin = {-1, -1, -1};
  visitor.geometry.boxMax = {1, 1, 1};
  visitor.geometry.boxValid = true;
  addMovable(file, visitor);
}

}  // namespace scenebuild
