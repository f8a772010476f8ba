// The generated street circuit.
#include "tools/scenebuild/StreetCircuit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "lib/math/GridRayWalker.h"
#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/CircuitRacingLines.h"
#include "tools/scenebuild/LightZone.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;
// Geometry flags of statics that take shadow and headlight decals.
constexpr uint32_t kShadowReceiver = 0x04, kHeadlightReceiver = 0x10;

Vec3 add(Vec3 a, Vec3 b, float k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }

// The statics and collision shapes in one cell, in the order they were written.
struct CellContents {
  std::vector<ObjectRefDesc> statics;
  std::vector<ObjectRefDesc> collision;
  std::vector<CellLineDesc> lines;
};

class Builder {
 public:
  Builder(SceneFile& file, const StreetCircuit& c) : file_(file), c_(c) {}

  void build() {
    look_ = addCircuitLook(file_);
    if (c_.roadAlpha < 128) {
      glossy_ = addGlossyAsphalt(file_, c_.roadAlpha);
      mirror_ = {"SimplePainter", addSimplePainter(file_, {"mirrorFloor", {}, {}})};
    }
    const std::vector<Vec3> centre = c_.centre();
    const int n = static_cast<int>(centre.size());
    // Unit normals in the ground plane, to the left of the direction of travel.
    std::vector<Vec3> left(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Vec3& a = centre[static_cast<std::size_t>((i + n - 1) % n)];
      const Vec3& b = centre[static_cast<std::size_t>((i + 1) % n)];
      float dx = b.x - a.x, dz = b.z - a.z;
      const float l = std::sqrt(dx * dx + dz * dz);
      dx /= l;
      dz /= l;
      left[static_cast<std::size_t>(i)] = {dz, 0, -dx};
    }
    const int32_t roadGeo = sectionGeometry("roadGeo", c_.roadSection);
    const int32_t kerbGeo = sectionGeometry("kerbGeo", c_.kerbSection);
    GeometryDesc wall;
    wall.name = "wallGeo";
    wall.flags |= static_cast<uint32_t>(c_.wallSoundKind) << StreetCircuit::kSoundKindShift;
    const int32_t wallGeo = addGeometry(file_, wall);
    const int32_t checkpointGeo = addGeometry(file_, "checkpointGeo");

    const float w = c_.roadHalfWidth, k = c_.kerbWidth;
    int chunk = 0;
    for (int first = 0; first < n; first += c_.segmentsPerMesh, ++chunk) {
      const int last = std::min(first + c_.segmentsPerMesh, n);
      // Each band runs between two offsets across the road; the strip's pairs
      // are ordered so that its faces look up (or inwards for the walls).
      auto band = [&](const std::string& name, float inner, float outer, float lift, bool wall, int32_t type,
                      int32_t geometry) {
        TriMeshDesc mesh{name + std::to_string(chunk), {}, {}};
        for (int i = first; i <= last; ++i) {
          const Vec3& p = centre[static_cast<std::size_t>(i % n)];
          const Vec3& l = left[static_cast<std::size_t>(i % n)];
          Vec3 a = add(p, l, inner), b = add(p, l, wall ? inner : outer);
          // A wall stands on the ground beside the road, so that nothing
          // passes under it where the road is raised.
          a.y = wall ? StreetCircuit::kGroundLevel : a.y + lift;
          b.y += wall ? c_.wallHeight : lift;
          mesh.positions.push_back(a);
          mesh.positions.push_back(b);
        }
        // One two-triangle strip per segment, each with its own box, so that
        // a ray tests only the segments under it. A wall's pairs run up from
        // its foot: on the right of the road they are taken the other way
        // round, so that both walls face the road.
        const std::size_t flip = wall && inner < 0.0f ? 0 : 1;
        for (std::size_t j = 0; j + 3 < mesh.positions.size(); j += 2) {
          mesh.strips.push_back({{}, false});
          for (std::size_t v = j; v < j + 4; ++v) mesh.strips.back().indices.push_back(static_cast<uint16_t>(v ^ flip));
        }
        const int32_t m = addTriMesh(file_, mesh);
        const int32_t g = addCollisionGeometry(file_, {name + std::to_string(chunk), m, type, geometry});
        list({"CollisionGeometry", g}, mesh.positions);
      };
      int32_t chunkRoadGeo = roadGeo, leftKerbGeo = kerbGeo;
      for (const StreetCircuit::SectionStretch& s : c_.sections) {
        if (chunk < s.first || chunk > s.last) continue;
        chunkRoadGeo = sectionGeometry(s.name + "RoadGeo", s.road);
        leftKerbGeo = sectionGeometry(s.name + "KerbGeo", s.leftKerb);
      }
      band("road", -w, w, 0.0f, false, 0, chunkRoadGeo);
      band("kerbL", w, w + k, c_.kerbHeight, false, 1, leftKerbGeo);
      band("kerbR", -w - k, -w, c_.kerbHeight, false, 1, kerbGeo);
      band("wallL", w + k, w + k, 0.0f, true, 2, wallGeo);
      band("wallR", -w - k, -w - k, 0.0f, true, 2, wallGeo);
      roadPiece(chunk, first, last, centre, left);
    }

    buildings(centre, left);
    for (const StreetCircuit::Extra& e : c_.extras) listStatic({e.className, e.position}, e.corners);
    for (const StreetCircuit::Extra& e : c_.collisionExtras) list({e.className, e.position}, e.corners);

    // Checkpoints: upright quads across the road, from 1 m below it to 3 m above.
    for (int i = 0, number = 0; i < n; i += c_.checkpointEvery, ++number) {
      const Vec3& p = centre[static_cast<std::size_t>(i)];
      const Vec3& l = left[static_cast<std::size_t>(i)];
      const Vec3 a = add(p, l, -(w + k)), b = add(p, l, w + k);
      TriMeshDesc mesh{"checkpoint" + std::to_string(number),
                       {{a.x, a.y - 1, a.z}, {a.x, a.y + 3, a.z}, {b.x, b.y - 1, b.z}, {b.x, b.y + 3, b.z}},
                       {{{0, 1, 2, 3}, false}}};
      const int32_t m = addTriMesh(file_, mesh);
      // Pass-through: a car's rays count the crossing, the sheet is no wall.
      const int32_t t = addTrigger(file_, {"cp" + std::to_string(number) + "@0", m, 0, checkpointGeo, true});
      list({"Sceno::Trigger", t}, mesh.positions);
    }

    std::vector<Vec3> sheet;
    const int32_t zone = addStreetCircuitZone(file_, c_, centre, left, sheet);
    list({"Sceno::Trigger", zone}, sheet);

    // The reset line on the road's centre and the racing lines above it, all
    // laid against the driving direction and ending on their first vertex.
    LineDesc reset{"ResetLine0", {centre[0]}, true};
    reset.vertices.insert(reset.vertices.end(), centre.rbegin(), centre.rend());
    const int32_t resetLine = addLine(file_, reset);
    registerLine(reset.vertices, "Line", resetLine, 0);
    for (const RacingLineDesc& racing : circuitRacingLines(c_, centre, left))
      registerLine(racing.line.vertices, "Driving::RacingLineData", addRacingLineData(file_, racing), 1);

    groundPatches();

    // The cells, then the world that names them.
    WorldDesc world{"streetCircuit", c_.cellsX(), c_.cellsZ(), c_.cellSize, c_.originX(), c_.originZ(), {}};
    world.cells.assign(static_cast<std::size_t>(world.cellsX * world.cellsZ), -1);
    for (auto& [slot, contents] : cells_) {
      const int32_t col = slot % world.cellsX, row = slot / world.cellsX;
      GridCellDesc cell{"cell_" + std::to_string(col) + "_" + std::to_string(row),
                        world.originX + (static_cast<float>(col) + 0.5f) * c_.cellSize,
                        world.originZ + (static_cast<float>(row) + 0.5f) * c_.cellSize,
                        contents.statics,
                        contents.collision,
                        contents.lines};
      world.cells[static_cast<std::size_t>(slot)] = addGridCell(file_, cell);
    }
    addWorld(file_, world);
  }

 private:
  // The drawn road of segments first..last: the road itself on the road's
  // layer (which makes the piece the ground of the cells' top classification),
  // the kerbs and the walls from the ground up to their height over the road.
  // A static geometry placed at the middle of its centre points, listed in
  // every cell it overlaps; its box is in world units.
  void roadPiece(int chunk, int first, int last, const std::vector<Vec3>& centre, const std::vector<Vec3>& left) {
    const std::size_t n = centre.size();
    Vec3 origin;
    for (int i = first; i <= last; ++i) {
      origin.x += centre[static_cast<std::size_t>(i) % n].x;
      origin.z += centre[static_cast<std::size_t>(i) % n].z;
    }
    origin.x /= static_cast<float>(last - first + 1);
    origin.z /= static_cast<float>(last - first + 1);
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    float heights = 0.0f;
    auto corner = [&](const Vec3& p, float s, float t) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      return QuadMesh::Corner{{(p.x - origin.x) * 1000.0f, p.y * 1000.0f, (p.z - origin.z) * 1000.0f}, s, t};
    };
    const float w = c_.roadHalfWidth, k = c_.kerbWidth;
    const uint8_t lit = c_.roadLight, dim = static_cast<uint8_t>(lit * 116 / 128);
    const uint8_t full[3] = {lit, lit, lit}, shaded[3] = {dim, dim, dim};
    QuadMesh road, kerbs, walls, mirror;
    for (int i = first; i < last; ++i) {
      const Vec3 &p0 = centre[static_cast<std::size_t>(i) % n], &p1 = centre[static_cast<std::size_t>(i + 1) % n];
      const Vec3 &l0 = left[static_cast<std::size_t>(i) % n], &l1 = left[static_cast<std::size_t>(i + 1) % n];
      heights += p0.y;
      auto at = [](const Vec3& p, const Vec3& l, float across, float y) {
        Vec3 q = add(p, l, across);
        q.y = y;
        return q;
      };
      // A road tile per segment: s along, t across from the right edge.
      road.quad(corner(at(p0, l0, -w, p0.y), 0, 0), corner(at(p1, l1, -w, p1.y), 1, 0),
                corner(at(p1, l1, w, p1.y), 1, 1), corner(at(p0, l0, w, p0.y), 0, 1), full);
      if (glossy_.position >= 0) {
        const float d = c_.mirrorDepth;
        mirror.quad(corner(at(p0, l0, -w, p0.y - d), 0, 0), corner(at(p1, l1, -w, p1.y - d), 0, 0),
                    corner(at(p1, l1, w, p1.y - d), 0, 0), corner(at(p0, l0, w, p0.y - d), 0, 0), c_.mirrorColour);
      }
      for (float side : {1.0f, -1.0f}) {
        const float lift = c_.kerbHeight;
        kerbs.quad(corner(at(p0, l0, side * w, p0.y + lift), 0, 0), corner(at(p1, l1, side * w, p1.y + lift), 4, 0),
                   corner(at(p1, l1, side * (w + k), p1.y + lift), 4, 1),
                   corner(at(p0, l0, side * (w + k), p0.y + lift), 0, 1), full);
        const float ground = StreetCircuit::kGroundLevel, top0 = p0.y + c_.wallHeight, top1 = p1.y + c_.wallHeight;
        walls.quad(corner(at(p0, l0, side * (w + k), ground), 0, 1), corner(at(p1, l1, side * (w + k), ground), 2, 1),
                   corner(at(p1, l1, side * (w + k), top1), 2, 0), corner(at(p0, l0, side * (w + k), top0), 0, 0),
                   shaded);
      }
    }
    GeometryDesc g;
    g.name = "roadPiece" + std::to_string(chunk);
    // Shadows and headlights fall on the road.
    g.flags = kShadowReceiver | kHeadlightReceiver;
    g.center = {0, heights / static_cast<float>(last - first) * 1000.0f, 0};
    DrawTriMeshDesc roadMesh = road.mesh(g.name + "Road", look_.asphalt, true, StreetCircuit::kRoadLayer);
    if (glossy_.position >= 0) {
      roadMesh.painter = glossy_;
      roadMesh.centers.assign(roadMesh.batches.size(), g.center);
    }
    g.lods[0] = {{"DrawTriMesh", addDrawTriMesh(file_, roadMesh)},
                 {"DrawTriMesh", addDrawTriMesh(file_, kerbs.mesh(g.name + "Kerbs", look_.kerb, true))},
                 {"DrawTriMesh", addDrawTriMesh(file_, walls.mesh(g.name + "Walls", look_.wall, true))}};
    // The floor before everything else, in the reflection layer.
    if (!mirror.empty())
      g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file_, mirror.mesh(g.name + "Mirror", mirror_, false, 0))});
    g.boxMin = lo;
    g.boxMax = hi;
    g.boxValid = true;
    const int32_t s = addStaticNoClipGeo(file_, g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, origin.x, 0, origin.z, 1});
    listStatic({"Sceno::StaticNoClipGeo", s}, {lo, hi});
  }

  // The geometry that collision surfaces of a section type name, one per
  // name.
  int32_t sectionGeometry(const std::string& name, int32_t type) {
    auto found = sectionGeometries_.find(name);
    if (found != sectionGeometries_.end()) return found->second;
    GeometryDesc g;
    g.name = name;
    g.flags |= static_cast<uint32_t>(type) << kSectionTypeShift;
    return sectionGeometries_[name] = addGeometry(file_, g);
  }

  // Paving over the occupied cells' rectangle at the ground level, one static
  // geometry per cell in the cell's frame (millimetres across, centimetres up
  // from the cell's centre), listed by that cell alone; and under it a
  // collision quad per cell, so that a car off the road (over a wall, in the
  // infield) stands on the paving.
  void groundPatches() {
    int32_t c0 = c_.cellsX(), c1 = -1, r0 = c_.cellsZ(), r1 = -1;
    for (const auto& entry : cells_) {
      c0 = std::min(c0, entry.first % c_.cellsX());
      c1 = std::max(c1, entry.first % c_.cellsX());
      r0 = std::min(r0, entry.first / c_.cellsX());
      r1 = std::max(r1, entry.first / c_.cellsX());
    }
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) cells_[c + r * c_.cellsX()];
    static const uint8_t full[3] = {128, 128, 128};
    const int32_t pavingGeo = sectionGeometry("pavingGeo", c_.pavingSection);
    const float half = c_.cellSize * 0.5f, x = half * 1000.0f, y = StreetCircuit::kGroundLevel * 100.0f;
    // A tile of the paving is 10 m.
    const float tiles = c_.cellSize / 10.0f;
    for (auto& [slot, contents] : cells_) {
      const int32_t col = slot % c_.cellsX(), row = slot / c_.cellsX();
      QuadMesh paving;
      paving.quad({{-x, y, -x}, 0, 0}, {{x, y, -x}, tiles, 0}, {{x, y, x}, tiles, tiles}, {{-x, y, x}, 0, tiles}, full);
      GeometryDesc g;
      g.name = "ground_" + std::to_string(col) + "_" + std::to_string(row);
      g.flags = 0;
      g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file_, paving.mesh(g.name, look_.paving, true, 0))});
      const float cx = c_.originX() + (static_cast<float>(col) + 0.5f) * c_.cellSize;
      const float cz = c_.originZ() + (static_cast<float>(row) + 0.5f) * c_.cellSize;
      g.boxMin = {cx - half, StreetCircuit::kGroundLevel, cz - half};
      g.boxMax = {cx + half, StreetCircuit::kGroundLevel, cz + half};
      g.boxValid = true;
      g.center = {0, y, 0};
      contents.statics.push_back({"Sceno::StaticGeo", addStaticGeo(file_, g)});
      // Its pairs run across z and along x so that the faces look up.
      const float y0 = StreetCircuit::kGroundLevel;
      const TriMeshDesc ground{g.name,
                               {{cx - half, y0, cz - half},
                                {cx - half, y0, cz + half},
                                {cx + half, y0, cz - half},
                                {cx + half, y0, cz + half}},
                               {{{0, 1, 2, 3}, false}}};
      contents.collision.push_back(
          {"CollisionGeometry", addCollisionGeometry(file_, {g.name, addTriMesh(file_, ground), 0, pavingGeo})});
    }
  }

  // Blocks of three sizes beside the road, every buildingEvery segments on
  // both sides, their long side along the road: instances of three shared
  // geometries whose boxes are in their own frame, the base at y = 0.
  void buildings(const std::vector<Vec3>& centre, const std::vector<Vec3>& left) {
    int32_t kinds[3];
    for (int k = 0; k < 3; ++k) kinds[k] = addBuilding(StreetCircuit::kBuildings[k]);
    const int n = static_cast<int>(centre.size());
    int count = 0;
    for (int i = 0; i < n; i += c_.buildingEvery)
      for (float side : {1.0f, -1.0f}) {
        const int kind = (i / c_.buildingEvery + (side > 0 ? 0 : 1)) % 3;
        const Vec3& p = centre[static_cast<std::size_t>(i)];
        const Vec3 l{left[static_cast<std::size_t>(i)].x * side, 0, left[static_cast<std::size_t>(i)].z * side};
        const StreetCircuit::BuildingKind& shape = StreetCircuit::kBuildings[kind];
        const float away = c_.roadHalfWidth + c_.kerbWidth + c_.buildingSetback + shape.halfDepth;
        const Vec3 at{p.x + l.x * away, StreetCircuit::kGroundLevel, p.z + l.z * away};
        // x along the road, z towards it.
        StaticInstanceDesc b;
        b.name = "building" + std::to_string(count++);
        b.instance = {"Geometry", kinds[kind]};
        b.world = {-l.z, 0, l.x, 0, 0, 1, 0, 0, -l.x, 0, -l.z, 0, at.x, at.y, at.z, 1};
        const int32_t s = addStaticInstance(file_, b);
        std::vector<Vec3> corners;
        for (float u : {-1.0f, 1.0f})
          for (float v : {-1.0f, 1.0f})
            corners.push_back({at.x - l.z * shape.halfLength * u - l.x * shape.halfDepth * v, at.y,
                               at.z + l.x * shape.halfLength * u - l.z * shape.halfDepth * v});
        listStatic({"Sceno::StaticInstance", s}, corners);
      }
  }

  // A block in its own frame, the base at y = 0, x along the road and z
  // towards it: four fronts of windows, each face shaded by its facing, and a
  // flat roof.
  int32_t addBuilding(const StreetCircuit::BuildingKind& kind) {
    const float x = kind.halfLength * 1000.0f, z = kind.halfDepth * 1000.0f, h = kind.height * 1000.0f;
    // The footprint's corners in turn; the face after each corner looks
    // along +z, +x, -z and -x.
    const float foot[4][2] = {{-x, z}, {x, z}, {x, -z}, {-x, -z}};
    const float shade[4] = {1.0f, 0.8f, 0.62f, 0.9f};
    // A tile of the front is two storeys of two bays, 6 m square.
    const float tile = 6000.0f;
    QuadMesh fronts, roof;
    for (int f = 0; f < 4; ++f) {
      const float* a = foot[f];
      const float* b = foot[(f + 1) % 4];
      const float across = std::hypot(b[0] - a[0], b[1] - a[1]) / tile, up = h / tile;
      uint8_t colour[3];
      for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(std::lround(kind.tint[c] * shade[f]));
      fronts.quad({{a[0], 0, a[1]}, 0, up}, {{b[0], 0, b[1]}, across, up}, {{b[0], h, b[1]}, across, 0},
                  {{a[0], h, a[1]}, 0, 0}, colour);
    }
    static const uint8_t slate[3] = {74, 76, 82};
    roof.quad({{-x, h, z}, 0, 0}, {{x, h, z}, 0, 0}, {{x, h, -z}, 0, 0}, {{-x, h, -z}, 0, 0}, slate);
    GeometryDesc g;
    g.name = kind.name;
    g.flags = 0;
    g.lods[0] = {{"DrawTriMesh", addDrawTriMesh(file_, fronts.mesh(g.name + std::string("Fronts"), look_.facade, true))},
                 {"DrawTriMesh", addDrawTriMesh(file_, roof.mesh(g.name + std::string("Roof"), look_.roof, false))}};
    g.boxMin = {-kind.halfLength, 0, -kind.halfDepth};
    g.boxMax = {kind.halfLength, kind.height, kind.halfDepth};
    g.boxValid = true;
    g.center = {0, kind.height * 500.0f, 0};
    return addGeometry(file_, g);
  }

  int32_t column(float x) const { return static_cast<int32_t>(std::floor((x - c_.originX()) / c_.cellSize)); }
  int32_t row(float z) const { return static_cast<int32_t>(std::floor((z - c_.originZ()) / c_.cellSize)); }

  void list(const ObjectRefDesc& shape, const std::vector<Vec3>& points) { listIn(&CellContents::collision, shape, points); }
  void listStatic(const ObjectRefDesc& s, const std::vector<Vec3>& points) { listIn(&CellContents::statics, s, points); }

  // Lists the object in every cell that its box in the ground plane overlaps.
  void listIn(std::vector<ObjectRefDesc> CellContents::*to, const ObjectRefDesc& shape, const std::vector<Vec3>& points) {
    float x0 = points[0].x, x1 = x0, z0 = points[0].z, z1 = z0;
    for (const Vec3& p : points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      z0 = std::min(z0, p.z);
      z1 = std::max(z1, p.z);
    }
    for (int32_t c = column(x0); c <= column(x1); ++c)
      for (int32_t r = row(z0); r <= row(z1); ++r) (cells_[c + r * c_.cellsX()].*to).push_back(shape);
  }

  // The cells that each segment crosses, walked as the world walks them.
  void registerLine(const std::vector<Vec3>& vertices, const char* className, int32_t position, int32_t is2D) {
    Math::GridRayWalker walker;
    walker.setGrid(c_.cellsX(), c_.cellsZ(), c_.originX(), c_.originZ(), c_.cellSize, c_.cellSize);
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      const Vec3 &a = vertices[i], &b = vertices[i + 1];
      for (walker.start(a.x, a.z, b.x, b.z, 1); !walker.isFinished(); walker.step()) {
        if (walker.cellU < 0 || walker.cellV < 0 || walker.cellU >= c_.cellsX() || walker.cellV >= c_.cellsZ())
          continue;
        std::vector<CellLineDesc>& lines = cells_[walker.cellU + walker.cellV * c_.cellsX()].lines;
        auto entry = std::find_if(lines.begin(), lines.end(), [&](const CellLineDesc& d) {
          return d.line == position && d.lineClass == className;
        });
        if (entry == lines.end()) {
          lines.push_back({position, {}, is2D});
          lines.back().lineClass = className;
          entry = lines.end() - 1;
        }
        entry->vertexIndices.push_back(static_cast<int32_t>(i));
      }
    }
  }

  SceneFile& file_;
  const StreetCircuit& c_;
  CircuitLook look_;
  NamedRef glossy_, mirror_;
  std::map<int32_t, CellContents> cells_;
  std::map<std::string, int32_t> sectionGeometries_;
};

}  // namespace

std::vector<Vec3> StreetCircuit::centre() const {
  // Four straights and four quarter circles, counter-clockwise seen from
  // above (+y), starting at the middle of the low-z straight.
  const float sx = halfX - cornerRadius, sz = halfZ - cornerRadius;
  std::vector<Vec3> points;
  auto straight = [&](float x0, float z0, float x1, float z1) {
    const float length = std::hypot(x1 - x0, z1 - z0);
    const int steps = static_cast<int>(std::ceil(length / 10.0f));
    for (int i = 0; i < steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      points.push_back({x0 + (x1 - x0) * t, 0, z0 + (z1 - z0) * t});
    }
  };
  auto corner = [&](float cx, float cz, float from) {
    for (int i = 0; i < 8; ++i) {
      const float a = from + 0.5f * kPi * static_cast<float>(i) / 8.0f;
      points.push_back({cx + cornerRadius * std::cos(a), 0, cz + cornerRadius * std::sin(a)});
    }
  };
  straight(0, -halfZ, sx, -halfZ);
  corner(sx, -sz, -0.5f * kPi);
  straight(halfX, -sz, halfX, sz);
  corner(sx, sz, 0.0f);
  straight(sx, halfZ, -sx, halfZ);
  corner(-sx, sz, 0.5f * kPi);
  straight(-halfX, sz, -halfX, -sz);
  corner(-sx, -sz, kPi);
  straight(-sx, -halfZ, 0, -halfZ);
  float lap = 0.0f;
  std::vector<float> along(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    along[i] = lap;
    const Vec3& b = points[(i + 1) % points.size()];
    lap += std::hypot(b.x - points[i].x, b.z - points[i].z);
  }
  for (std::size_t i = 0; i < points.size(); ++i) points[i].y = roadHeight(along[i], lap);
  return points;
}

float StreetCircuit::roadHeight(float distanceAlongLap, float lapLength) const {
  return hillHeight * (1.0f - std::cos(2.0f * kPi * distanceAlongLap / lapLength));
}

int32_t StreetCircuit::cellsX() const {
  return static_cast<int32_t>(std::ceil((2.0f * halfX + 1.6f * cellSize) / cellSize));
}

int32_t StreetCircuit::cellsZ() const {
  return static_cast<int32_t>(std::ceil((2.0f * halfZ + 1.6f * cellSize) / cellSize));
}

void addStreetCircuit(SceneFile& file, const StreetCircuit& circuit) { Builder(file, circuit).build(); }

}  // namespace scenebuild
