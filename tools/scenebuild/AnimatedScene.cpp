/*
 * Adds the street circuit, two cameras and three moving props to a scene file: a sliding box, a
 * barrier with a lamp on its arm, and a door. Each prop is built from coloured boxes, whose shaded
 * faces go into one mesh carried by a movable. Adding a movable yields the index by which its
 * parent and its interpolator refer to it, so children are added before parents and the curves
 * come last.
 */
#include "tools/scenebuild/AnimatedScene.h"

#include <cstdint>
#include <vector>

#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// Returns six strips of four vertices, the low face then the high one for each axis. Vertices are
// 16-bit at 1000 to the metre, so coordinates must stay within about 32.7 m of the mesh's origin.
// A place such as z -138 would not fit and belongs in the movable's transform.
std::vector<std::vector<StripVertex>> boxFaces(const ColouredBox& box) {
  const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
  const int shades[6] = {100, 70, 128, 50, 90, 80};
  std::vector<std::vector<StripVertex>> faces;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // The shade is a fraction of 128 baked into the vertex colours: red 220 at shade 70 gives
      // 220 * 70 / 128 = 120. No shade exceeds 128, so a channel cannot overflow its byte.
      const int shade = shades[axis * 2 + side];
      std::vector<StripVertex> strip;
      for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = side ? hi[axis] : lo[axis];
        // Bit 0 of the corner picks the u side and bit 1 the v side, giving low-low, high-low,
        // low-high, high-high: the zigzag that lets four strip vertices cover the face with two
        // triangles.
        p[u] = corner & 1 ? hi[u] : lo[u];
        p[v] = corner & 2 ? hi[v] : lo[v];
        StripVertex s;
        s.x = static_cast<int16_t>(p[0] * 1000.0f);
        s.y = static_cast<int16_t>(p[1] * 1000.0f);
        s.z = static_cast<int16_t>(p[2] * 1000.0f);
        s.r = static_cast<uint8_t>(box.colour.r * shade / 128);
        s.g = static_cast<uint8_t>(box.colour.g * shade / 128);
        s.b = static_cast<uint8_t>(box.colour.b * shade / 128);
        strip.push_back(s);
      }
      faces.push_back(strip);
    }
  return faces;
}

// Writes the mesh to the file at once but only returns the movable, so the caller can still set
// children or flags before adding it.
MovableDesc boxesMovable(SceneFile& file, const NamedRef& painter, const char* name, Vec3 min, Vec3 max,
                         const std::vector<ColouredBox>& boxes, Vec3 at, bool top) {
  std::vector<std::vector<StripVertex>> strips;
  for (const ColouredBox& box : boxes) {
    std::vector<std::vector<StripVertex>> faces = boxFaces(box);
    strips.insert(strips.end(), faces.begin(), faces.end());
  }
  DrawTriMeshDesc mesh;
  mesh.name = std::string(name) + "Mesh";
  mesh.batches = stripBatches(strips, false);
  mesh.painter = painter;
  MovableDesc m;
  m.geometry.name = name;
  m.geometry.flags = 0x08;  // levels on, no fog
  m.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh)});
  // The bounds are taken as given, not worked out from the boxes, so they must enclose them all,
  // in the same local coordinates.
  m.geometry.boxMin = min;
  m.geometry.boxMax = max;
  m.geometry.boxValid = true;
  m.transform[12] = at.x;
  m.transform[13] = at.y;
  m.transform[14] = at.z;
  m.topMovable = top;
  return m;
}

namespace {

// A movable drawn as one box.
MovableDesc boxMovable(SceneFile& file, const NamedRef& painter, const char* name, Vec3 min, Vec3 max, Vec3 at,
                       BoxColour colour, bool top = true) {
  return boxesMovable(file, painter, name, min, max, {{min, max, colour}}, at, top);
}

// The barrier's arm: 8 m in red and white metre bands.
std::vector<ColouredBox> stripedArm() {
  std::vector<ColouredBox> bands;
  const BoxColour red{220, 30, 30}, white{250, 250, 250};
  for (int i = 0; i < 8; ++i) bands.push_back({{-0.1f, -0.1f, float(i)}, {0.1f, 0.1f, float(i + 1)}, i % 2 ? white : red});
  return bands;
}

// The door: a dark frame round a lighter panel with a window, and a handle.
std::vector<ColouredBox> framedDoor() {
  const BoxColour frame{110, 70, 30}, panel{200, 150, 60}, glass{120, 170, 210}, brass{240, 200, 80};
  // The door's edge lies at x 0, so turning about the origin swings it as on a hinge. Four panel
  // pieces leave a hole from x 0.5 to 1.5 and y 0.5 to 1.05, which the thinner glass fills.
  return {{{0, -1.5f, -0.1f}, {0.15f, 1.5f, 0.1f}, frame},    {{1.85f, -1.5f, -0.1f}, {2, 1.5f, 0.1f}, frame},
          {{0.15f, 1.35f, -0.1f}, {1.85f, 1.5f, 0.1f}, frame}, {{0.15f, -1.5f, -0.1f}, {1.85f, -1.35f, 0.1f}, frame},
          {{0.15f, -1.35f, -0.06f}, {1.85f, 0.5f, 0.06f}, panel}, {{0.15f, 1.05f, -0.06f}, {1.85f, 1.35f, 0.06f}, panel},
          {{0.15f, 0.5f, -0.06f}, {0.5f, 1.05f, 0.06f}, panel},   {{1.5f, 0.5f, -0.06f}, {1.85f, 1.05f, 0.06f}, panel},
          {{0.5f, 0.5f, -0.03f}, {1.5f, 1.05f, 0.03f}, glass},    {{1.55f, -0.1f, -0.16f}, {1.7f, 0.05f, 0.16f}, brass}};
}

}  // namespace

void animatedScene(SceneFile& file) {
  addStreetCircuit(file, StreetCircuit{});
  CameraDesc trackside;
  trackside.name = "trackside";
  // Beside the road, looking along +x at the barrier (20 m) and the door (40 m).
  trackside.position = {2.0f, 2.5f, -134.0f};
  trackside.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  addCamera(file, trackside);
  // Over the road in front of the door, looking down at it across the wall.
  CameraDesc doorway;
  doorway.name = "doorway";
  doorway.position = {41.0f, 3.2f, -132.5f};
  // A pitch of 12 degrees downwards: the half angle's sine is 0.1045 and its cosine 0.9945.
  doorway.orientation = {-0.1045285f, 0.0f, 0.0f, 0.9945219f};
  addCamera(file, doorway);
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"animatedFlat", {}, {}})};
  const int32_t slider =
      addMovable(file, boxMovable(file, flat, "slider", {-2, -1, -1}, {2, 1, 1}, {-60, 1, -130}, {40, 90, 230}));
  // The arm turns about the post's top and reaches 8 m across the road; the
  // lamp sits at its far end.
  MovableDesc lamp =
      boxMovable(file, flat, "armLamp", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, {0, 0, 8}, {255, 60, 40}, false);
  // The lamp's place is relative to the arm, and the arm's to the post's centre at y 0.5, so at
  // rest the lamp is at (20, 1, -130).
  const int32_t lampAt = addMovable(file, lamp);
  MovableDesc arm =
      boxesMovable(file, flat, "barrierArm", {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 8}, stripedArm(), {0, 0.5f, 0}, false);
  arm.animated = true;
  arm.children = {lampAt};
  const int32_t armAt = addMovable(file, arm);
  MovableDesc post =
      boxMovable(file, flat, "barrierPost", {-0.2f, -0.5f, -0.2f}, {0.2f, 0.5f, 0.2f}, {20, 0.5f, -138}, {230, 40, 40});
  post.children = {armAt};
  addMovable(file, post);
  const int32_t door = addMovable(
      file, boxesMovable(file, flat, "door", {0, -1.5f, -0.1f}, {2, 1.5f, 0.1f}, framedDoor(), {40, 1.5f, -138}));

  MatrixPoolWriter pool(file, "animatedCurves");
  // The keys are positions in the movable's own placement coordinates; the first equals the place
  // given to the slider above.
  InterpolatorDesc drive{"Sceno::PositionInterpolator", "sliderDrive",
                         {{0, 4, 8}, {{-60, 1, -130}, {0, 1, -130}, {60, 1, -130}}, KeyedCurve::kSmooth}};
  drive.target = {"Sceno::Movable", slider};
  addInterpolator(file, pool, drive);
  // The first and last keys are equal, so the arm ends the curve where it began.
  InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "barrierSwing", {{0, 2, 4}, {{0}, {-1.4f}, {0}}}};
  swing.target = {"Sceno::Movable", armAt};
  swing.axis = 0;
  swing.endTreatment = 2;
  addInterpolator(file, pool, swing);
  InterpolatorDesc open{"Sceno::OrientationInterpolator", "doorOpen",
                        {{0, 3}, {{0, 0, 0}, {0, -1.5f, 0}}, KeyedCurve::kSmooth}};
  open.target = {"Sceno::Movable", door};
  open.endTreatment = 3;
  open.evaluationPhase = 2;
  addInterpolator(file, pool, open);
  pool.write();
}

}  // namespace scenebuild
