/*
 * Fills a SceneFile with props, roadside billboards, backdrops and a two-version block, and
 * formats a circuit's visibility lists as text. Meshes and painters are added first, because later
 * objects refer to them by the position they got in their block. Content on the grid is then
 * gathered in a map keyed by slot (column + row x cellsX), and each used slot becomes a grid cell
 * of a new world. The props build that world themselves, while billboards and the block go through
 * addWorldOf. Backdrops bypass the grid, and the visibility lists share its slot numbering without
 * touching the file.
 */
#include "tools/scenebuild/ViewPassScenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/SceneGraphWriters.h"

namespace scenebuild {

void addStreetProps(SceneFile& file, const StreetCircuit& c, int count) {
  GeometryDesc post;
  post.name = "prop";
  post.boxMin = {-0.5f, 0, -0.5f};
  post.boxMax = {0.5f, 3, 0.5f};
  post.boxValid = true;
  post.center = {0, 1500, 0};
  const int32_t geometry = addGeometry(file, post);
  const int32_t cellsX = c.cellsX(), cellsZ = c.cellsZ();
  std::map<int32_t, std::vector<ObjectRefDesc>> cells;
  // A fixed sequence, so the file is the same each time.
  uint32_t seed = 12345;
  // Steps the seed with wrapping 32-bit arithmetic and returns its top 24 bits as a fraction from
  // 0 up to but not including 1; a float holds 24 bits exactly. The first call turns 12345 into
  // 87628868, which gives 342300 / 16777216, about 0.0204.
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float width = static_cast<float>(cellsX) * c.cellSize, depth = static_cast<float>(cellsZ) * c.cellSize;
  for (int i = 0; i < count; ++i) {
    // The margin of 1 at both edges keeps x and z inside the grid, so the column and row below
    // need no clamping. x is drawn before z, and swapping the two lines would move every prop.
    const float x = c.originX() + 1.0f + next() * (width - 2.0f);
    const float z = c.originZ() + 1.0f + next() * (depth - 2.0f);
    StaticInstanceDesc s;
    s.name = "prop" + std::to_string(i);
    s.instance = {"Geometry", geometry};
    s.world[12] = x;
    s.world[14] = z;
    s.maxDistanceSquared = kPropReach * kPropReach;
    const int32_t col = static_cast<int32_t>((x - c.originX()) / c.cellSize);
    const int32_t row = static_cast<int32_t>((z - c.originZ()) / c.cellSize);
    // With 10 columns, column 3 of row 2 is slot 23; the loop below recovers them as 23 % 10 and
    // 23 / 10.
    cells[col + row * cellsX].push_back({"Sceno::StaticInstance", addStaticInstance(file, s)});
  }
  WorldDesc world{"streetProps", cellsX, cellsZ, c.cellSize, c.originX(), c.originZ(), {}};
  // Slots without a prop keep -1, since the loop below only visits slots that are in the map.
  world.cells.assign(static_cast<std::size_t>(cellsX * cellsZ), -1);
  for (auto& [slot, statics] : cells) {
    const int32_t col = slot % cellsX, row = slot / cellsX;
    GridCellDesc cell{"props_" + std::to_string(col) + "_" + std::to_string(row),
                      c.originX() + (static_cast<float>(col) + 0.5f) * c.cellSize,
                      c.originZ() + (static_cast<float>(row) + 0.5f) * c.cellSize,
                      statics,
                      {},
                      {}};
    world.cells[static_cast<std::size_t>(slot)] = addGridCell(file, cell);
  }
  addWorld(file, world);
}

namespace {

constexpr float kPi = 3.14159265f;

// The base list is taken by value, so the shared list it comes from stays unchanged. The added
// fields come last, and callers must write their values in that same order after the base fields.
std::vector<QzWriter::Field> withFields(std::vector<QzWriter::Field> fields, const std::vector<QzWriter::Field>& more) {
  fields.insert(fields.end(), more.begin(), more.end());
  return fields;
}

// The quad templates of entry 819: a header of one run of a 4-vertex strip,
// then from qword 59 each template's four vertices of three qwords
// (position, texture coordinates, colour), all unpacked relative to the input
// buffer.
BatchDesc billboardTemplates(const std::vector<std::array<int32_t, 7>>& quads) {
  // Two templates take 59 + 24 = 83 qwords. The buffer has one more in front for the VIF codes,
  // which is why data starts four words in.
  const int32_t qwords = 59 + 12 * static_cast<int32_t>(quads.size());
  std::vector<int32_t> words(4 * static_cast<std::size_t>(qwords + 1), 0);
  words[2] = 0x01000101;  // STCYCL 1, 1
  // The UNPACK count is an 8-bit field at bit 16, so at most 16 templates fit (251 qwords); a 17th
  // would spill into the command bits. For 83 qwords the word is 0x6C538000.
  words[3] = static_cast<int32_t>(0x6C008000u | uint32_t(qwords) << 16);  // UNPACK V4-32 at 0, relative
  int32_t* data = words.data() + 4;
  data[0] = 1;  // one run
  data[4] = 4;  // of four vertices
  const int32_t one = 0x3F800000;  // 1.0f
  for (std::size_t t = 0; t < quads.size(); ++t) {
    // {half width, height, r, g, b, a, unused}
    const std::array<int32_t, 7>& q = quads[t];
    for (int k = 0; k < 4; ++k) {
      // Vertex 2 of template 1 starts at qword 59 + 12 + 6 = 77. The vertices run bottom left, top
      // left, bottom right, top right, so the four form a strip. Sizes and colours are stored as
      // integers, but words 3 and 6 hold the bits of 1.0f.
      int32_t* v = data + 4 * (59 + 12 * static_cast<int32_t>(t) + 3 * k);
      v[0] = k < 2 ? -q[0] : q[0];
      v[1] = k % 2 ? q[1] : 0;
      v[3] = one;
      v[6] = one;
      v[8] = q[2];
      v[9] = q[3];
      v[10] = q[4];
      v[11] = q[5];
    }
  }
  BatchDesc batch;
  batch.data.resize(words.size() * 4);
  std::memcpy(batch.data.data(), words.data(), batch.data.size());
  // Both counts are those of a single quad, however many templates the data holds.
  batch.triangles = 2;
  batch.vertices = 4;
  return batch;
}

}  // namespace

// A world on the circuit's grid whose cells list the given statics.
void addWorldOf(SceneFile& file, const StreetCircuit& c, const std::string& name,
                const std::map<int32_t, std::vector<ObjectRefDesc>>& cells) {
  WorldDesc world{name, c.cellsX(), c.cellsZ(), c.cellSize, c.originX(), c.originZ(), {}};
  // Only slots present in the map are replaced below; -1 marks the others as having no cell. Slots
  // must lie in 0 to cellsX x cellsZ - 1, because they index this list directly.
  world.cells.assign(static_cast<std::size_t>(world.cellsX * world.cellsZ), -1);
  for (const auto& [slot, statics] : cells) {
    const int32_t col = slot % world.cellsX, row = slot / world.cellsX;
    GridCellDesc cell{name + "_" + std::to_string(col) + "_" + std::to_string(row),
                      c.originX() + (static_cast<float>(col) + 0.5f) * c.cellSize,
                      c.originZ() + (static_cast<float>(row) + 0.5f) * c.cellSize,
                      statics,
                      {},
                      {}};
    world.cells[static_cast<std::size_t>(slot)] = addGridCell(file, cell);
  }
  addWorld(file, world);
}

// Writes the painter and one template mesh, sorts places along the road into grid slots, then
// writes one "Sceno::Billboard" per used slot. Each of these shares the template mesh and stores
// just positions with a template number.
void addRoadsideBillboards(SceneFile& file, const StreetCircuit& c) {
  SimplePainterDesc painter{"billboardPainter", {}, {}};
  const int32_t material = refWord(file, painter.material), texture = refWord(file, painter.texture);
  QzWriter::Block& painters = file.block("BillboardPainter", simplePainterFields());
  // Read before object() appends, so it is the index the new painter will have.
  const int32_t painterAt = static_cast<int32_t>(painters.objects.size());
  painters.object({painter.name, painter.name}).i32(material).i32(texture);

  DrawTriMeshDesc templates;
  templates.name = "billboardTemplates";
  templates.layer = 3;
  templates.painter = {"BillboardPainter", painterAt};
  templates.batches.push_back(billboardTemplates({{3000, 9000, 40, 120, 45, 128, 0}, {350, 6500, 235, 215, 90, 128, 0}}));
  const int32_t templateMesh = addDrawTriMesh(file, templates);

  // Every third segment, 16 m outside the centre line on both sides: trees,
  // with a lamp every fourth place.
  const std::vector<Vec3> centre = c.centre();
  const int n = static_cast<int>(centre.size());
  // Positions with their template.
  std::map<int32_t, std::vector<std::pair<Vec3, int32_t>>> byCell;
  int place = 0;
  for (int i = 0; i < n; i += 3) {
    const Vec3& a = centre[static_cast<std::size_t>(i)];
    // The modulo joins the last point to the first, treating the centre line as a closed loop.
    // Neighbouring points must differ, because the direction is divided by their distance.
    const Vec3& b = centre[static_cast<std::size_t>((i + 1) % n)];
    float dx = b.x - a.x, dz = b.z - a.z;
    const float l = std::sqrt(dx * dx + dz * dz);
    dx /= l;
    dz /= l;
    for (float side : {-1.0f, 1.0f}) {
      const float reach = c.roadHalfWidth + c.kerbWidth + 8.5f;
      // (dz, -dx) is the unit direction turned by a right angle. For a road heading along +x, side
      // -1 lands at a.z + reach and side 1 at a.z - reach.
      Vec3 p{a.x + dz * side * reach, a.y, a.z - dx * side * reach};
      // Places 3, 7, 11 and so on take the lamp. Side 1 always gets the odd places, so all lamps
      // stand on that side, at every second stop.
      const int32_t t = place++ % 4 == 3 ? 1 : 0;
      // The grid has to extend past the road by at least the reach, as the slot is used without a
      // range check.
      const int32_t col = static_cast<int32_t>((p.x - c.originX()) / c.cellSize);
      const int32_t row = static_cast<int32_t>((p.z - c.originZ()) / c.cellSize);
      byCell[col + row * c.cellsX()].push_back({p, t});
    }
  }
  // The order here is the order of the writes at the end of the loop: positions, then rotAxis 1,
  // numSolids 0 and singlePainter true.
  static const std::vector<QzWriter::Field> fields = withFields(
      geometryFields(), {{"QzArray", "positions"}, {"int", "rotAxis"}, {"int", "numSolids"}, {"bool", "singlePainter"}});
  std::map<int32_t, std::vector<ObjectRefDesc>> cells;
  for (const auto& [slot, positions] : byCell) {
    GeometryDesc g;
    g.name = "roadside_" + std::to_string(slot % c.cellsX()) + "_" + std::to_string(slot / c.cellsX());
    g.flags = 0x08;
    g.lods[0].push_back({"DrawTriMesh", templateMesh});
    // Squared distances, so the limit of 400 is stored as 160000 for all three levels.
    g.lodFarSquare = {400.0f * 400.0f, 400.0f * 400.0f, 400.0f * 400.0f};
    // A slot enters the map only together with a position, so the first element exists and the
    // division by the count below is defined.
    Vec3 lo = positions[0].first, hi = positions[0].first, sum{0, 0, 0};
    for (const auto& [p, t] : positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y) + 9.0f, std::max(hi.z, p.z)};
      sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    const float k = 1.0f / static_cast<float>(positions.size());
    g.center = {sum.x * k, sum.y * k, sum.z * k};
    g.boxMin = lo;
    g.boxMax = hi;
    g.boxValid = true;
    std::array<std::vector<int32_t>, 3> refs;
    refs[0].push_back(refWord(file, g.lods[0][0]));
    QzWriter::Block& block = file.block("Sceno::Billboard", fields);
    const int32_t at = static_cast<int32_t>(block.objects.size());
    QzWriter::Bytes& b = block.object({g.name});
    // The geometry fields go into the second of three levels; the positions and the other fields
    // follow on the object itself. The order of these calls fixes the byte layout.
    b.level(g.name);
    writeGeometryFields(b.level(g.name), g, refs);
    b.level(g.name);
    // Each record has 16 bytes: three floats, then the template number as an integer in the place
    // of a fourth.
    std::vector<uint8_t> bytes(positions.size() * 16);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Vec3& p = positions[i].first;
      const float f[3] = {p.x, p.y, p.z};
      std::memcpy(bytes.data() + 16 * i, f, 12);
      std::memcpy(bytes.data() + 16 * i + 12, &positions[i].second, 4);
    }
    b.array(static_cast<int32_t>(positions.size()), 16, bytes);
    b.i32(1).i32(0).boolean(true);
    cells[slot].push_back({"Sceno::Billboard", at});
  }
  addWorldOf(file, c, "roadside", cells);
}

void addBackdrops(SceneFile& file, bool glow) {
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"backdropPainter", {}, {}})};
  // A ring of quads round the origin between two heights, world units (a
  // backdrop draws under its own rotation, not at mesh scale).
  auto ring = [](float radius, int16_t y0, int16_t y1, const uint8_t (*colour)[4], int segments, bool gaps) {
    std::vector<std::vector<StripVertex>> strips;
    for (int i = 0; i < segments; ++i) {
      if (gaps && i % 2) continue;
      std::vector<StripVertex> strip;
      for (int k = 0; k < 4; ++k) {
        // k / 2 picks the leading or trailing edge and k % 2 the height, with colour[0] at y0 and
        // colour[1] at y1. In the last of 24 segments the trailing edge is at 24 / 24 of a turn,
        // which closes the ring. With gaps, 36 segments leave 18 quads of 10 degrees each.
        const float a = 2.0f * kPi * static_cast<float>(i + (k / 2)) / static_cast<float>(segments);
        StripVertex v;
        // Coordinates are cut to whole 16-bit numbers, so a radius must not exceed 32767.
        v.x = static_cast<int16_t>(radius * std::cos(a));
        v.z = static_cast<int16_t>(radius * std::sin(a));
        v.y = k % 2 ? y1 : y0;
        const uint8_t* rgba = colour[k % 2];
        v.r = rgba[0];
        v.g = rgba[1];
        v.b = rgba[2];
        v.a = rgba[3];
        strip.push_back(v);
      }
      strips.push_back(strip);
    }
    return strips;
  };
  struct Made {
    const char* name;
    int32_t priority;
    bool post;
    std::vector<std::vector<StripVertex>> strips;
  };
  static const uint8_t sky[2][4] = {{200, 215, 235, 128}, {40, 80, 170, 128}};
  static const uint8_t cloud[2][4] = {{245, 245, 250, 128}, {210, 215, 225, 128}};
  static const uint8_t glowColour[2][4] = {{255, 200, 120, 128}, {255, 160, 60, 128}};
  std::vector<Made> made;
  made.push_back({"sky", 0, false, ring(6000.0f, -300, 2500, sky, 24, false)});
  // The dome's cap: a fan of the top colour.
  std::vector<StripVertex> cap;
  // Even vertices sit at the centre and odd ones on the rim, which makes a strip act as a fan: 12
  // of its 24 triangles are real and the others have no area. k / 2 reaches 12 at the last vertex,
  // a full turn.
  for (int k = 0; k < 26; ++k) {
    StripVertex v;
    const float a = 2.0f * kPi * static_cast<float>(k / 2) / 12.0f;
    v.x = static_cast<int16_t>(k % 2 ? 6000.0f * std::cos(a) : 0.0f);
    v.z = static_cast<int16_t>(k % 2 ? 6000.0f * std::sin(a) : 0.0f);
    v.y = 2500;
    v.r = sky[1][0];
    v.g = sky[1][1];
    v.b = sky[1][2];
    v.a = 128;
    cap.push_back(v);
  }
  // Relies on the sky having been pushed first, and must come before the loop that writes the
  // meshes.
  made[0].strips.push_back(cap);
  made.push_back({"clouds5", 5, false, ring(5000.0f, 500, 900, cloud, 36, true)});
  if (glow) made.push_back({"glow", 0, true, ring(4000.0f, 0, 300, glowColour, 12, false)});
  for (const Made& m : made) addBackdrop(file, flat, m.name, m.priority, m.post, m.strips);
}

// The mesh is added before the geometry object, whose level 0 refers to it. The values after the
// geometry fields follow the order of the field list, with drawAlways fixed at false.
void addBackdrop(SceneFile& file, const NamedRef& painter, const std::string& name, int32_t priority, bool post,
                 const std::vector<std::vector<StripVertex>>& strips) {
  static const std::vector<QzWriter::Field> fields =
      withFields(geometryFields(), {{"int", "priority"}, {"bool", "postDraw"}, {"bool", "drawAlways"}});
  DrawTriMeshDesc mesh;
  mesh.name = name + "Mesh";
  mesh.batches = stripBatches(strips, false);
  mesh.painter = painter;
  GeometryDesc g;
  g.name = name;
  g.flags = 0x00;
  g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh)});
  std::array<std::vector<int32_t>, 3> refs;
  refs[0].push_back(refWord(file, g.lods[0][0]));
  QzWriter::Block& block = file.block("Sceno::Backdrop", fields);
  QzWriter::Bytes& b = block.object({g.name});
  writeGeometryFields(b.level(g.name), g, refs);
  b.i32(priority).boolean(post).boolean(false);
}

void addSuperLODBlock(SceneFile& file, const StreetCircuit& c) {
  // Cell (7, 1), beside the far end of the start straight.
  const int32_t col = 7, row = 1;
  const float cx = c.originX() + (col + 0.5f) * c.cellSize, cz = c.originZ() + (row + 0.5f) * c.cellSize;
  // A thousand of these units make one world unit, so 8000 matches the box's 8. The height of
  // 30000 is near the 16-bit limit of 32767; the remaining stretch to 90 comes from the factor 3
  // in the placement matrix.
  const int16_t half = 8000, height = 30000;
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"blockPainter", {}, {}})};
  // Four walls, each a strip of `floors` bands alternating wall and window
  // colours when `windows`, then the roof.
  auto block = [&](const uint8_t (*colour)[3], bool windows) {
    std::vector<std::vector<StripVertex>> strips;
    // The first corner is repeated at the end so that the fourth wall can read corner side + 1.
    const int16_t corners[5][2] = {{-half, half}, {half, half}, {half, -half}, {-half, -half}, {-half, half}};
    const int floors = windows ? 10 : 1;
    for (int side = 0; side < 4; ++side)
      for (int f = 0; f < floors; ++f) {
        std::vector<StripVertex> strip;
        for (int k = 0; k < 4; ++k) {
          StripVertex v;
          const int16_t* at = corners[side + (k / 2)];
          v.x = at[0];
          v.z = at[1];
          // The product is formed as an int before the division, so it does not overflow 16 bits:
          // the top of band 3 of 10 is 30000 x 4 / 10 = 12000.
          v.y = static_cast<int16_t>(height * (f + (k % 2)) / floors);
          // Without windows the index must stay 0, because farColours has a single row.
          const uint8_t* rgb = colour[windows ? f % 2 : 0];
          v.r = rgb[0];
          v.g = rgb[1];
          v.b = rgb[2];
          strip.push_back(v);
        }
        strips.push_back(strip);
      }
    std::vector<StripVertex> roof;
    for (int k = 0; k < 4; ++k) {
      StripVertex v;
      v.x = k < 2 ? -half : half;
      v.z = k % 2 ? half : -half;
      v.y = height;
      v.r = v.g = v.b = 90;
      roof.push_back(v);
    }
    strips.push_back(roof);
    return strips;
  };
  static const uint8_t nearColours[2][3] = {{230, 120, 40}, {60, 70, 90}};
  static const uint8_t farColours[1][3] = {{110, 130, 160}};
  std::map<int32_t, std::vector<ObjectRefDesc>> cells;
  for (bool near : {true, false}) {
    DrawTriMeshDesc mesh;
    mesh.name = near ? "superBlockNearMesh" : "superBlockFarMesh";
    mesh.batches = stripBatches(near ? block(nearColours, true) : block(farColours, false), false);
    mesh.painter = flat;
    GeometryDesc g;
    g.name = near ? "superBlockNear" : "superBlockFar";
    g.flags = 0x08;
    g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh)});
    // Under its own placement, its centre in world units (the switch
    // measures the camera's distance from it),
    // stretched to 90 m up, so that it shows over the buildings.
    g.center = {cx, 45.0f, cz};
    g.boxMin = {cx - 8, 0, cz - 8};
    g.boxMax = {cx + 8, 90, cz + 8};
    g.boxValid = true;
    const std::array<float, 16> world = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, cx, 0, cz, 1};
    // Both versions land in the same slot, so one grid cell lists the two statics.
    cells[col + row * c.cellsX()].push_back({"Sceno::StaticNoClipGeo", addStaticNoClipGeo(file, g, world)});
  }
  addWorldOf(file, c, "superBlock", cells);
}

// Goes through all pairs of cells in slot order, measuring between cell centres.
std::string circuitVisibilityLists(const StreetCircuit& c, float radius) {
  const int32_t cellsX = c.cellsX(), cellsZ = c.cellsZ();
  auto centre = [&](int32_t cell, float& x, float& z) {
    x = c.originX() + (static_cast<float>(cell % cellsX) + 0.5f) * c.cellSize;
    z = c.originZ() + (static_cast<float>(cell / cellsX) + 0.5f) * c.cellSize;
  };
  std::string out = "version 3\n";
  char line[96];
  std::snprintf(line, sizeof line, "cellSize %g\n", static_cast<double>(c.cellSize));
  out += line;
  for (int32_t from = 0; from < cellsX * cellsZ; ++from) {
    float fx = 0, fz = 0;
    centre(from, fx, fz);
    // Gathered before anything is printed, because the cell line states the count ahead of its
    // entries.
    std::vector<std::pair<int32_t, int>> seen;
    for (int32_t to = 0; to < cellsX * cellsZ; ++to) {
      float tx = 0, tz = 0;
      centre(to, tx, tz);
      const float d = std::hypot(tx - fx, tz - fz);
      // With cells of 100 and a radius of 250, a cell one column away (100) gets 0, two away (200,
      // beyond 125) gets 1, and three away (300) is left out. A cell always sees itself.
      if (radius < 0.0f)
        seen.push_back({to, 0});
      else if (d <= radius)
        seen.push_back({to, d > 0.5f * radius ? 1 : 0});
    }
    std::snprintf(line, sizeof line, "cell %g %g %d\n", static_cast<double>(fx), static_cast<double>(fz),
                  static_cast<int>(seen.size()));
    out += line;
    for (auto [to, top] : seen) {
      float tx = 0, tz = 0;
      centre(to, tx, tz);
      // Centres are rounded to whole numbers here, while the cell line above prints them with %g:
      // 112.6 appears as 113 in this line.
      std::snprintf(line, sizeof line, " visible %4.0f %4.0f %5d %d\n", static_cast<double>(tx),
                    static_cast<double>(tz), 65535, top);
      out += line;
    }
  }
  return out;
}

}  // namespace scenebuild
