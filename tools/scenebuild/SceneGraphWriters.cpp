// Writers of "Sceno::World", "Sceno::GridCell", the statics and "Sceno::Trigger".
#include "tools/scenebuild/SceneGraphWriters.h"

#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// Links to an object by its class's file index and its position in that block. A negative
// position, or a class without a block yet, comes out as a null reference, so the target's block
// must be asked for first. The position is not compared with the objects written so far, so it can
// name one added later.
void reference(QzWriter::Bytes& b, const SceneFile& file, const ObjectRefDesc& r) {
  const int32_t index = file.classIndex(r.className);
  if (r.position < 0 || index < 0)
    b.nullRef();
  else
    b.ref(index, r.position);
}

// A placement S(0.001) x world: the axes scaled to the mesh units, the
// translation in world units.
void placement(QzWriter::Bytes& b, const std::array<float, 16>& world) {
  // The first twelve values are the axes and the last four the translation, which must stay
  // unscaled. With identity axes and a translation of (5, 0, 0), a mesh vertex at x = 1000 lands
  // at 1000 x 0.001 + 5 = 6.
  for (std::size_t i = 0; i < 16; ++i) b.f32(i < 12 ? world[i] * 0.001f : world[i]);
}

// A matrix as the file keeps it: four columns, the translation in the last.
void matrix(QzWriter::Bytes& b, float sx, float sy, float sz, float tx, float ty, float tz) {
  b.floats({sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1});
}

}  // namespace

// The order here is the order in which addWorld writes the values; a change to one needs the same
// change in the other.
const std::vector<QzWriter::Field>& worldFields() {
  static const std::vector<QzWriter::Field> fields = {{"int", "cellsX"},    {"int", "cellsZ"},
                                                      {"float", "cellSize"}, {"float", "originX"},
                                                      {"float", "originZ"},  {"PointersArray", "gridCells"}};
  return fields;
}

const std::vector<QzWriter::Field>& gridCellFields() {
  static const std::vector<QzWriter::Field> fields = {{"Math::Matrix4", "toFloatMat"},
                                                      {"Math::Matrix4", "toShortMat"},
                                                      {"PointersArray", "staticGeometryList"},
                                                      {"PointersArray", "collisionGeometryList"},
                                                      {"Array<Sceno::GridCell::LineData>", "lines"}};
  return fields;
}

const std::vector<QzWriter::Field>& triggerFields() {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = collisionGeometryFields();
    f.push_back({"bool", "ignoreCollision"});
    return f;
  }();
  return fields;
}

const std::vector<QzWriter::Field>& movableFields() {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = geometryFields();
    f.insert(f.end(), {{"Math::Matrix4", "transformMatrix"},
                       {"unsigned char", "topMovable"},
                       {"unsigned char", "enabled"},
                       {"unsigned char", "drawAlways"},
                       {"unsigned char", "animated"},
                       {"unsigned char", "prop"},
                       {"unsigned char", "fragment"},
                       {"float", "mass"},
                       {"PointersArray", "children"}});
    return f;
  }();
  return fields;
}

// A parent names its children by position, so the children are added first and the parent is given
// the positions those calls returned, as a car is with its wheels. The position is the block's
// size before the object is appended.
int32_t addMovable(SceneFile& file, const MovableDesc& m) {
  // The mesh references are worked out before the block is fetched, so refWord is done with the
  // file by the time the block is written through.
  const MeshRefs refs = meshRefs(file, m.geometry);
  QzWriter::Block& block = file.block("Sceno::Movable", movableFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  writeMovableFields(file, block.object({m.geometry.name, m.geometry.name}), m, refs);
  return position;
}

// Keeps the three levels apart and the meshes of a level in their given order; a level without
// meshes gives an empty list, as all three do for a movable that only groups others.
MeshRefs meshRefs(SceneFile& file, const GeometryDesc& g) {
  MeshRefs refs;
  for (int level = 0; level < 3; ++level)
    for (const NamedRef& r : g.lods[level]) refs[level].push_back(refWord(file, r));
  return refs;
}

void writeMovableFields(SceneFile& file, QzWriter::Bytes& b, const MovableDesc& m, const MeshRefs& refs) {
  writeGeometryFields(b, m.geometry, refs);
  for (float f : m.transform) b.f32(f);
  for (bool flag : {m.topMovable, m.enabled, m.drawAlways, m.animated, m.prop, m.fragment}) b.u8(flag ? 1 : 0);
  b.f32(m.mass);
  // The count includes children that come out as null references, so it matches the number of
  // entries that follow.
  b.i32(static_cast<int32_t>(m.children.size()));
  for (int32_t c : m.children) reference(b, file, {"Sceno::Movable", c});
}

int32_t addWorld(SceneFile& file, const WorldDesc& world) {
  // The cells' block comes first so that the references have a class index.
  file.block("Sceno::GridCell", gridCellFields());
  QzWriter::Block& block = file.block("Sceno::World", worldFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({world.name});
  b.i32(world.cellsX).i32(world.cellsZ).f32(world.cellSize).f32(world.originX).f32(world.originZ);
  b.i32(static_cast<int32_t>(world.cells.size()));
  // A negative entry becomes a null reference but keeps its slot, so the cells after it do not
  // shift.
  for (int32_t c : world.cells) reference(b, file, {"Sceno::GridCell", c});
  return position;
}

int32_t addGridCell(SceneFile& file, const GridCellDesc& cell) {
  QzWriter::Block& block = file.block("Sceno::GridCell", gridCellFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({cell.name});
  // This matrix and the next undo each other, and their order is that of gridCellFields. With
  // centreX = 50, a cell x of 1000 becomes 1000 x 0.001 + 50 = 51, and 51 x 1000 - 50000 gives
  // 1000 again. Height has a coarser step, 0.01 against 0.001, so its factors are 0.01 and 100.
  matrix(b, 0.001f, 0.01f, 0.001f, cell.centreX, 0.0f, cell.centreZ);
  matrix(b, 1000.0f, 100.0f, 1000.0f, -cell.centreX * 1000.0f, 0.0f, -cell.centreZ * 1000.0f);
  b.i32(static_cast<int32_t>(cell.statics.size()));
  for (const ObjectRefDesc& r : cell.statics) reference(b, file, r);
  b.i32(static_cast<int32_t>(cell.collision.size()));
  for (const ObjectRefDesc& r : cell.collision) reference(b, file, r);
  b.i32(static_cast<int32_t>(cell.lines.size()));
  for (const CellLineDesc& l : cell.lines) {
    reference(b, file, {l.lineClass, l.line});
    // A countOverride of 0 or more replaces the real count, but the indices are still written in
    // full: with three indices and an override of 5, the file says 5 and holds three. A negative
    // value keeps the real count.
    b.i32(l.countOverride >= 0 ? l.countOverride : static_cast<int32_t>(l.vertexIndices.size()));
    b.i32(l.elementSize);
    for (int32_t i : l.vertexIndices) b.raw(&i, sizeof i);
    b.i32(l.is2D);
  }
  return position;
}

int32_t addTrigger(SceneFile& file, const TriggerDesc& trigger) {
  QzWriter::Block& block = file.block("Sceno::Trigger", triggerFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({trigger.name, trigger.name});
  // The lookup does not make a missing block, so the blocks of the mesh and the geometry must
  // exist before the trigger is added, or its references come out null.
  const int32_t meshIndex = file.classIndex("TriMesh"), geometryIndex = file.classIndex("Geometry");
  if (trigger.mesh < 0 || meshIndex < 0)
    b.nullRef();
  else
    b.ref(meshIndex, trigger.mesh);
  b.u8(static_cast<uint8_t>(trigger.type));
  if (trigger.geometry < 0 || geometryIndex < 0)
    b.nullRef();
  else
    b.ref(geometryIndex, trigger.geometry);
  b.boolean(trigger.ignoreCollision);
  return position;
}

int32_t addStaticGeo(SceneFile& file, const GeometryDesc& g) {
  std::array<std::vector<int32_t>, 3> refs;
  for (int level = 0; level < 3; ++level)
    for (const NamedRef& r : g.lods[level]) refs[level].push_back(refWord(file, r));
  // The geometry part's level with its fields, then the static part's.
  QzWriter::Block& block = file.block("Sceno::StaticGeo", geometryFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  // The name goes out three times, once a level: the object's own, the geometry part's and the
  // static part's. Only the geometry part's carries values.
  QzWriter::Bytes& b = block.object({g.name});
  writeGeometryFields(b.level(g.name), g, refs);
  b.level(g.name);
  return position;
}

int32_t addStaticNoClipGeo(SceneFile& file, const GeometryDesc& g, const std::array<float, 16>& world) {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = geometryFields();
    f.push_back({"Math::Matrix4", "transform"});
    return f;
  }();
  std::array<std::vector<int32_t>, 3> refs;
  for (int level = 0; level < 3; ++level)
    for (const NamedRef& r : g.lods[level]) refs[level].push_back(refWord(file, r));
  // Its own level and the static geometry's, then the geometry part's and the
  // static part's, then the placement.
  QzWriter::Block& block = file.block("Sceno::StaticNoClipGeo", fields);
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({g.name, g.name});
  writeGeometryFields(b.level(g.name), g, refs);
  b.level(g.name);
  placement(b, world);
  return position;
}

int32_t addStaticInstance(SceneFile& file, const StaticInstanceDesc& s) {
  static const std::vector<QzWriter::Field> fields = {
      {"Base<T>*", "instance"}, {"Math::Matrix4", "transform"}, {"float", "maxDistanceSquared"}};
  const int32_t geometry = refWord(file, s.instance);
  QzWriter::Block& block = file.block("Sceno::StaticInstance", fields);
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({s.name, s.name});
  b.i32(geometry);
  placement(b, s.world);
  b.f32(s.maxDistanceSquared);
  return position;
}

const std::vector<QzWriter::Field>& racingLineFields() {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = lineFields();
    for (const char* name :
         {"curvatureArray", "leftDistArray", "rightDistArray", "speedLimits", "obstacles", "flagArray"})
      f.push_back({"QzArray", name});
    return f;
  }();
  return fields;
}

int32_t addRacingLineData(SceneFile& file, const RacingLineDesc& line) {
  QzWriter::Block& block = file.block("Driving::RacingLineData", racingLineFields());
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({line.line.name, line.line.name});
  writeLineFields(b, line.line);
  b.floatArray(line.curvature).floatArray(line.leftDist).floatArray(line.rightDist);
  // 12 is the byte size of a zone, three floats of 4 bytes, and must change with the values
  // written per zone.
  b.i32(static_cast<int32_t>(line.speedLimits.size())).i32(12);
  for (const SpeedLimitZoneDesc& z : line.speedLimits) b.f32(z.value).f32(z.first).f32(z.second);
  // An obstacle's 52 bytes are 4 for the count, 40 for the ten floats of x and z together and 8
  // for the two values. The x and z slots are written whatever o.count says, so the record size
  // stays fixed.
  b.i32(static_cast<int32_t>(line.obstacles.size())).i32(52);
  for (const ObstacleDesc& o : line.obstacles) {
    b.i32(o.count);
    for (float x : o.x) b.f32(x);
    for (float z : o.z) b.f32(z);
    b.f32(o.values[0]).f32(o.values[1]);
  }
  b.array(static_cast<int32_t>(line.flags.size()), 1, line.flags);
  return position;
}

}  // namespace scenebuild
