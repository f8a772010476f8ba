#include "tools/scenebuild/StormScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/MovableBillboardWriter.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/scenebuild/ViewPassScenes.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// The road's height this far down the straight, from its centre line.
float roadY(const std::vector<Vec3>& centre, const StormLayout& l, float metres) {
  float last = 0.0f;
  for (std::size_t i = 0; i + 1 < centre.size(); ++i) {
    const auto at = [&](const Vec3& p) { return (p.x - l.start.x) * l.forward.x + (p.z - l.start.z) * l.forward.z; };
    const float a = at(centre[i]), b = at(centre[i + 1]);
    if (b <= a) break;
    last = centre[i + 1].y;
    if (metres <= b) return centre[i].y + (centre[i + 1].y - centre[i].y) * std::max(0.0f, (metres - a) / (b - a));
  }
  return last;
}

// A corner in metres from the static's origin.
struct Corner {
  float x, y, z;
  const uint8_t* rgb;
  int16_t s = 0, t = 0;
};
using Strips = std::vector<std::vector<Corner>>;

Corner vertex(float x, float y, float z, const uint8_t rgb[3], int16_t s = 0, int16_t t = 0) { return {x, y, z, rgb, s, t}; }

int16_t meshUnits(float v, float scale) {
  const long u = std::lround(v * scale);
  if (u < -32768 || u > 32767) throw std::out_of_range("a storm corner lies outside its static's mesh units");
  return static_cast<int16_t>(u);
}

// The storm's statics and its trigger, in cells of a world on the circuit's grid.
class StormWorld {
 public:
  StormWorld(SceneFile& file, const StreetCircuit& circuit) : file_(file), circuit_(circuit) {}

  // A static at `origin`, its corners in metres from there: in its cell's
  // frame (a Sceno::StaticGeo, as the lightning finds them), or under a
  // placement of its own.
  void add(const std::string& name, const Vec3& origin, const Strips& corners, const NamedRef& painter, bool textured,
           bool inCell) {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto& strip : corners)
      for (const Corner& c : strip) {
        const Vec3 p{origin.x + c.x, origin.y + c.y, origin.z + c.z};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    const Vec3 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    GridCellDesc& home = cell(mid);
    // The cell's frame: x and z in thousandths from its centre, y in hundredths.
    const Vec3 at = inCell ? Vec3{origin.x - home.centreX, origin.y, origin.z - home.centreZ} : Vec3{};
    const float sy = inCell ? 100.0f : 1000.0f;
    std::vector<std::vector<StripVertex>> strips;
    for (const auto& strip : corners) {
      strips.emplace_back();
      for (const Corner& c : strip) {
        StripVertex v;
        v.x = meshUnits(at.x + c.x, 1000.0f);
        v.y = meshUnits(at.y + c.y, sy);
        v.z = meshUnits(at.z + c.z, 1000.0f);
        v.r = c.rgb[0];
        v.g = c.rgb[1];
        v.b = c.rgb[2];
        v.s = c.s;
        v.t = c.t;
        strips.back().push_back(v);
      }
    }
    DrawTriMeshDesc mesh;
    mesh.name = name + "Mesh";
    mesh.batches = stripBatches(strips, textured);
    mesh.painter = painter;
    // A transparent mesh is sorted by the centres of its batches.
    const Vec3 c = inCell ? Vec3{(mid.x - home.centreX) * 1000.0f, mid.y * 100.0f, (mid.z - home.centreZ) * 1000.0f}
                          : Vec3{(mid.x - origin.x) * 1000.0f, (mid.y - origin.y) * 1000.0f, (mid.z - origin.z) * 1000.0f};
    mesh.centers.assign(mesh.batches.size(), c);
    GeometryDesc g;
    g.name = name;
    g.flags = 0x08;
    g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file_, mesh)});
    g.boxMin = lo;
    g.boxMax = hi;
    g.boxValid = true;
    if (inCell) {
      g.center = c;
      home.statics.push_back({"Sceno::StaticGeo", addStaticGeo(file_, g)});
      return;
    }
    g.center = mid;
    const std::array<float, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, origin.x, origin.y, origin.z, 1};
    home.statics.push_back({"Sceno::StaticNoClipGeo", addStaticNoClipGeo(file_, g, world)});
  }
  void addTriggerAt(const Vec3& where, int32_t trigger) { cell(where).collision.push_back({"Sceno::Trigger", trigger}); }

  void write() {
    WorldDesc world{"storm", circuit_.cellsX(), circuit_.cellsZ(), circuit_.cellSize, circuit_.originX(),
                    circuit_.originZ(), {}};
    world.cells.assign(static_cast<std::size_t>(world.cellsX * world.cellsZ), -1);
    for (auto& [slot, c] : cells_) world.cells[static_cast<std::size_t>(slot)] = addGridCell(file_, c);
    addWorld(file_, world);
  }

 private:
  GridCellDesc& cell(const Vec3& p) {
    const int32_t col = static_cast<int32_t>((p.x - circuit_.originX()) / circuit_.cellSize);
    const int32_t row = static_cast<int32_t>((p.z - circuit_.originZ()) / circuit_.cellSize);
    const int32_t slot = col + row * circuit_.cellsX();
    GridCellDesc& c = cells_[slot];
    if (c.name.empty()) {
      c.name = "storm_" + std::to_string(col) + "_" + std::to_string(row);
      c.centreX = circuit_.originX() + (static_cast<float>(col) + 0.5f) * circuit_.cellSize;
      c.centreZ = circuit_.originZ() + (static_cast<float>(row) + 0.5f) * circuit_.cellSize;
    }
    return c;
  }

  SceneFile& file_;
  const StreetCircuit& circuit_;
  std::map<int32_t, GridCellDesc> cells_;
};

// A quad lying on the road from a to b (metres from the origin), `width` across.
std::vector<Corner> flatStrip(float ax, float az, float bx, float bz, float y, float width, const uint8_t rgb[3],
                                   bool textured) {
  float dx = bx - ax, dz = bz - az;
  const float l = std::hypot(dx, dz);
  const float nx = -dz / l * width * 0.5f, nz = dx / l * width * 0.5f;
  const int16_t one = textured ? 4096 : 0;
  return {vertex(ax - nx, y, az - nz, rgb, 0, 0), vertex(ax + nx, y, az + nz, rgb, one, 0),
          vertex(bx - nx, y, bz - nz, rgb, 0, one), vertex(bx + nx, y, bz + nz, rgb, one, one)};
}

// A box round the vertical axis, x and z half sizes, from y0 to y1: its four sides.
Strips post(float hx, float hz, float y0, float y1, const uint8_t rgb[3]) {
  const float corners[5][2] = {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}, {-hx, -hz}};
  Strips sides;
  for (int k = 0; k < 4; ++k)
    sides.push_back({vertex(corners[k][0], y0, corners[k][1], rgb), vertex(corners[k][0], y1, corners[k][1], rgb),
                     vertex(corners[k + 1][0], y0, corners[k + 1][1], rgb),
                     vertex(corners[k + 1][0], y1, corners[k + 1][1], rgb)});
  return sides;
}

// The camera's orientation looking along d (horizontal) and down by `pitch`
// radians: a turn about y, then about the camera's own x.
Quat lookingAlong(const Vec3& d, float pitch) {
  const float yaw = std::atan2(-d.x, -d.z);
  const Quat y{0.0f, std::sin(yaw / 2), 0.0f, std::cos(yaw / 2)};
  const Quat x{std::sin(-pitch / 2), 0.0f, 0.0f, std::cos(-pitch / 2)};
  return {y.w * x.x + y.x * x.w + y.y * x.z - y.z * x.y, y.w * x.y - y.x * x.z + y.y * x.w + y.z * x.x,
          y.w * x.z + y.x * x.y - y.y * x.x + y.z * x.w, y.w * x.w - y.x * x.x - y.y * x.y - y.z * x.z};
}

}  // namespace

StormLayout stormLayout() {
  StormLayout l;
  static_cast<EffectsLayout&>(l) = effectsLayout();
  return l;
}

void stormScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  addRoadsideBillboards(file, circuit);
  const StormLayout l = stormLayout();
  const std::vector<Vec3> centre = circuit.centre();

  const int32_t glow = addImageTexture(file, softGlowImage("stormGlow"));
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"stormFlat", {}, {}})};
  const NamedRef glowing{"SimplePainter", addSimplePainter(file, {"stormGlowPainter", {}, {"ImageTexture", glow}})};
  static const uint8_t iron[3] = {46, 48, 54}, shadow[3] = {14, 15, 20}, warm[3] = {128, 104, 52},
                       head[3] = {128, 120, 92};

  StormWorld world(file, circuit);
  // The flash comes from high behind the camera on the right: each post's
  // shadow falls forward across the road.
  const float reach = 2.0f * (circuit.roadHalfWidth + circuit.kerbWidth);
  for (int i = 0; i < l.lamps; ++i) {
    const float at = l.firstLamp + l.lampSpacing * static_cast<float>(i);
    const Vec3 foot = l.along(at, l.postSide, roadY(centre, l, at) - l.start.y);
    const std::string n = std::to_string(i);
    Strips iron3 = post(0.12f, 0.12f, -0.6f, l.postHeight, iron);
    // The arm over the road towards the head.
    const Vec3 arm{l.left.x * (l.headSide - l.postSide), 0, l.left.z * (l.headSide - l.postSide)};
    iron3.push_back({vertex(0, l.postHeight - 0.1f, 0, iron), vertex(0, l.postHeight + 0.05f, 0, iron),
                     vertex(arm.x, l.postHeight - 0.1f, arm.z, iron), vertex(arm.x, l.postHeight + 0.05f, arm.z, iron)});
    world.add("stormPost" + n, foot, iron3, flat, false, false);
    // The shadow: from the foot forward and across to the far kerb.
    const Vec3 end{l.forward.x * 0.7f * reach - l.left.x * reach, 0, l.forward.z * 0.7f * reach - l.left.z * reach};
    world.add("stormShadow@" + n, foot, {flatStrip(0, 0, end.x, end.z, 0.08f, 1.4f, shadow, false)}, flat, false, true);
    // The pool of lamplight under the head.
    const Vec3 under = l.along(at, l.headSide - 2.0f, roadY(centre, l, at) - l.start.y);
    world.add("stormLit@" + n, under,
              {flatStrip(-3.5f * l.forward.x, -3.5f * l.forward.z, 3.5f * l.forward.x, 3.5f * l.forward.z, 0.05f, 7.0f,
                         warm, true)},
              glowing, true, true);
  }
  // The trigger: a sheet across the road, 2 m high.
  {
    const float y = roadY(centre, l, l.triggerAt);
    const Vec3 a = l.along(l.triggerAt, -circuit.roadHalfWidth, y - l.start.y),
               b = l.along(l.triggerAt, circuit.roadHalfWidth, y - l.start.y);
    TriMeshDesc sheet{"stormSheet", {a, {a.x, a.y + 2, a.z}, b, {b.x, b.y + 2, b.z}}, {{{0, 1, 2, 3}, false}}};
    world.addTriggerAt(a, addTrigger(file, {"storm@0", addTriMesh(file, sheet), 0, addGeometry(file, "stormGeo"), true}));
  }
  world.write();

  // The heads' glows: one movable along the row of posts, one sprite per head.
  DrawTriMeshDesc sprite;
  sprite.name = "stormGlowSprite";
  std::vector<StripVertex> quad(4);
  for (int k = 0; k < 4; ++k) {
    quad[static_cast<std::size_t>(k)].x = static_cast<int16_t>(k < 2 ? -1400 : 1400);
    quad[static_cast<std::size_t>(k)].y = static_cast<int16_t>(k % 2 ? 1400 : -1400);
    quad[static_cast<std::size_t>(k)].r = head[0];
    quad[static_cast<std::size_t>(k)].g = head[1];
    quad[static_cast<std::size_t>(k)].b = head[2];
    quad[static_cast<std::size_t>(k)].s = static_cast<int16_t>(k < 2 ? 0 : 4096);
    quad[static_cast<std::size_t>(k)].t = static_cast<int16_t>(k % 2 ? 0 : 4096);
  }
  sprite.batches = stripBatches({quad}, true);
  sprite.painter = glowing;
  const int32_t spriteMesh = addDrawTriMesh(file, sprite);
  MovableBillboardDesc lamps;
  MovableDesc& m = lamps.movable;
  m.geometry.name = "stormLamps";
  m.geometry.flags = 0x08;
  const Vec3 first = l.along(l.firstLamp, l.headSide, roadY(centre, l, l.firstLamp) - l.start.y + l.postHeight - 0.2f);
  const float length = l.lampSpacing * static_cast<float>(l.lamps - 1);
  // x along the straight, y up.
  m.transform = {l.forward.x, 0, l.forward.z, 0, 0, 1, 0, 0, -l.forward.z, 0, l.forward.x, 0, first.x, first.y, first.z, 1};
  m.geometry.boxMin = {-1, -1, -1};
  m.geometry.boxMax = {length + 1, 1, 1};
  m.geometry.boxValid = true;
  const Vec3 middle = l.along(l.firstLamp + length * 0.5f, l.headSide, first.y - l.start.y);
  m.geometry.center = middle;
  for (int i = 0; i < l.lamps; ++i) {
    const float at = l.firstLamp + l.lampSpacing * static_cast<float>(i);
    m.geometry.lods[0].push_back({"DrawTriMesh", spriteMesh});
    // Heads follow the road's rise.
    lamps.offsets.push_back({l.lampSpacing * static_cast<float>(i), roadY(centre, l, at) - roadY(centre, l, l.firstLamp), 0});
    lamps.positions.push_back({});
  }
  lamps.rotAxis = 0;
  lamps.numSolids = 0;
  addMovableBillboard(file, lamps);

  // Beside the start, looking down the straight a little from above.
  CameraDesc view;
  view.name = "storm";
  view.position = l.along(-6.0f, -1.5f, 6.0f);
  view.orientation = lookingAlong(l.forward, 0.17f);
  view.farClipping = 1000.0f;
  addCamera(file, view);
}

}  // namespace scenebuild
