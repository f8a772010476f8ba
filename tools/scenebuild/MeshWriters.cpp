// Writers of "Geometry", "DrawTriMesh", "DeformTriMesh", "MorphTriMesh" and
// "SimplePainter".
#include "tools/scenebuild/MeshWriters.h"

#include "tools/scenebuild/PainterWriters.h"

namespace scenebuild {

namespace {

// Writes the fields in exactly the order drawTriMeshFields lists them. The derived mesh classes
// call this first and append their own fields, so a change here alters their records too.
void writeDrawTriMesh(QzWriter::Bytes& b, SceneFile& file, const DrawTriMeshDesc& m) {
  // Arrays of this kind open with their count and the size of one element in bytes.
  b.i32(static_cast<int32_t>(m.centers.size())).i32(16);
  for (const Vec3& c : m.centers) b.vec(c.x, c.y, c.z);
  b.i32(static_cast<int32_t>(m.batches.size()));
  for (const BatchDesc& batch : m.batches) {
    // A negative override means the count is taken from the data, rounded down to whole 16-byte
    // units. An override of 0 or more replaces only the written count; the data still follows in
    // full.
    int32_t qwc = batch.qwcOverride >= 0 ? batch.qwcOverride : static_cast<int32_t>(batch.data.size() / 16);
    b.i16(static_cast<int16_t>(qwc)).i16(batch.triangles).i16(batch.vertices);
    b.raw(batch.data);
  }
  b.u8(m.layer).u8(m.flags).i16(m.lodK).i32(refWord(file, m.painter));
}

// Writes three nested levels, lists, items and records, with a count ahead of each. The caller's
// function writes a single record, which lets deform deltas and morph targets share this layout.
// An item's two offsets come after its records and are cut to one byte each.
template <class Record, class Write>
void writePositionLists(QzWriter::Bytes& b, const std::vector<std::vector<PositionItemDesc<Record>>>& lists,
                        Write write) {
  b.i32(static_cast<int32_t>(lists.size()));
  for (const auto& list : lists) {
    b.i32(static_cast<int32_t>(list.size()));
    for (const PositionItemDesc<Record>& item : list) {
      b.i32(static_cast<int32_t>(item.records.size()));
      for (const Record& r : item.records) write(b, r);
      b.u8(static_cast<uint8_t>(item.offset0)).u8(static_cast<uint8_t>(item.offsetRest));
    }
  }
}

// The count and the element size of 2 come first, then the values as they lie in the host's
// memory.
void shortArray(QzWriter::Bytes& b, const std::vector<uint16_t>& values) {
  b.i32(static_cast<int32_t>(values.size())).i32(2);
  for (uint16_t v : values) b.raw(&v, 2);
}

// The base class's fields must be the first argument, since the records write the base's values
// first.
std::vector<QzWriter::Field> joined(const std::vector<QzWriter::Field>& a, const std::vector<QzWriter::Field>& b) {
  std::vector<QzWriter::Field> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

// Packs a reference into one word, the class index above bit 20 and the position below it: class
// 3, position 5 gives 0x300005. A negative position or an empty class name gives -1, the null
// reference. Positions must stay below 1048576, or they would run into the class bits.
int32_t refWord(SceneFile& file, const NamedRef& ref) {
  if (ref.position < 0 || ref.className.empty()) return -1;
  // Asks for the class's block first so that classIndex has an entry to find, even when nothing of
  // that class has been added yet.
  file.block(ref.className, {});
  return static_cast<int32_t>((static_cast<uint32_t>(file.classIndex(ref.className)) << 20) |
                              static_cast<uint32_t>(ref.position));
}

// The list is built on first use and then shared. Its order must match writeGeometryFields: the
// three near squares come before the three far ones, not in pairs by level.
const std::vector<QzWriter::Field>& geometryFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"unsigned int", "flags"},          {"PointersArray", "lod[0].triMeshes"}, {"PointersArray", "lod[1].triMeshes"},
      {"PointersArray", "lod[2].triMeshes"}, {"float", "lod[0].lodNearSquare"}, {"float", "lod[1].lodNearSquare"},
      {"float", "lod[2].lodNearSquare"},  {"float", "lod[0].lodFarSquare"},  {"float", "lod[1].lodFarSquare"},
      {"float", "lod[2].lodFarSquare"},   {"Math::Vector3", "center"},       {"Math::Box", "bbox"}};
  return fields;
}

const std::vector<QzWriter::Field>& drawTriMeshFields() {
  static const std::vector<QzWriter::Field> fields = {{"QzStaticArray", "centersList"},
                                                      {"DrawTriMesh::DrawDataList", "drawDataList"},
                                                      {"unsigned char", "layer"},
                                                      {"unsigned char", "flags"},
                                                      {"short", "lodK"},
                                                      {"Base<T>*", "painter"}};
  return fields;
}

// The four added fields follow the base mesh's, in the order addDeformTriMesh writes them.
const std::vector<QzWriter::Field>& deformTriMeshFields() {
  static const std::vector<QzWriter::Field> fields =
      joined(drawTriMeshFields(), {{"DeformTriMesh::DeformMeshDeltaLists", "deformMeshDeltaLists"},
                                   {"QzArray", "damageIdxs"},
                                   {"QzArray", "centers"},
                                   {"QzArray", "damageIDs"}});
  return fields;
}

const std::vector<QzWriter::Field>& morphTriMeshFields() {
  static const std::vector<QzWriter::Field> fields =
      joined(drawTriMeshFields(), {{"MorphTriMesh::TargetList", "targets"}});
  return fields;
}

// The added fields must keep the order in which addRawTriMesh writes them, with the texture
// references last.
const std::vector<QzWriter::Field>& rawTriMeshFields() {
  static const std::vector<QzWriter::Field> fields =
      joined(drawTriMeshFields(), {{"QzStaticArray", "posList1"},
                                   {"QzArray", "colorList"},
                                   {"QzArray", "nrmList1"},
                                   {"QzStaticArray<QzArray<Math::Vector2> >", "stLists"},
                                   {"PointersArray", "textures"}});
  return fields;
}

const std::vector<QzWriter::Field>& simplePainterFields() {
  static const std::vector<QzWriter::Field> fields = joined(painterFields(), {{"Base<T>*", "texture"}});
  return fields;
}

const std::vector<QzWriter::Field>& coplanarSimplePainterFields() {
  static const std::vector<QzWriter::Field> fields = joined(simplePainterFields(), {{"bool", "antiAlias"}});
  return fields;
}

void writeGeometryFields(QzWriter::Bytes& b, const GeometryDesc& g, const std::array<std::vector<int32_t>, 3>& levels) {
  b.u32(g.flags);
  for (const std::vector<int32_t>& level : levels) b.refArray(level);
  for (float f : g.lodNearSquare) b.f32(f);
  for (float f : g.lodFarSquare) b.f32(f);
  b.vec(g.center.x, g.center.y, g.center.z);
  // The box's validity flag takes the fourth word of the minimum corner, which is why this corner
  // is written value by value and the maximum as a vector.
  b.f32(g.boxMin.x).f32(g.boxMin.y).f32(g.boxMin.z).i32(g.boxValid ? 1 : 0);
  b.vec(g.boxMax.x, g.boxMax.y, g.boxMax.z);
}

int32_t addGeometry(SceneFile& file, const GeometryDesc& g) {
  std::array<std::vector<int32_t>, 3> refs;
  // References are resolved before the Geometry block is fetched, so any block refWord has to make
  // exists before this object is begun.
  for (int level = 0; level < 3; ++level)
    for (const NamedRef& r : g.lods[level]) refs[level].push_back(refWord(file, r));
  QzWriter::Block& block = file.block("Geometry", geometryFields());
  // The count before the object is added is the new object's position, the number callers put into
  // a NamedRef.
  int32_t position = static_cast<int32_t>(block.objects.size());
  writeGeometryFields(block.object({g.name}), g, refs);
  return position;
}

// Adds a geometry with no meshes at any level and everything but the name at its default.
int32_t addGeometry(SceneFile& file, const std::string& name) {
  GeometryDesc g;
  g.name = name;
  return addGeometry(file, g);
}

int32_t addDrawTriMesh(SceneFile& file, const DrawTriMeshDesc& mesh) {
  // The result is dropped on purpose. The call makes sure the painter's class has its block before
  // this mesh's object is begun, so the same call inside writeDrawTriMesh finds it there. The
  // other mesh writers do the same.
  refWord(file, mesh.painter);
  QzWriter::Block& block = file.block("DrawTriMesh", drawTriMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  writeDrawTriMesh(block.object({mesh.name}), file, mesh);
  return position;
}

int32_t addDeformTriMesh(SceneFile& file, const DeformTriMeshDesc& d) {
  refWord(file, d.mesh.painter);
  QzWriter::Block& block = file.block("DeformTriMesh", deformTriMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  // One name for each level of the class hierarchy: the base mesh's and the derived class's, here
  // the same.
  QzWriter::Bytes& b = block.object({d.mesh.name, d.mesh.name});
  writeDrawTriMesh(b, file, d.mesh);
  writePositionLists(b, d.deltaLists, [](QzWriter::Bytes& out, const DeltaDesc& r) {
    for (int16_t v : r.delta) out.i16(v);
    for (uint16_t v : r.rest) out.i16(static_cast<int16_t>(v));
    // The vertex is stored in one byte, so only 0 to 255 survive; the same holds for morph
    // targets.
    out.u8(static_cast<uint8_t>(r.vertex));
  });
  shortArray(b, d.damageIdxs);
  // These are the deform mesh's own centres, separate from mesh.centers, which writeDrawTriMesh
  // has already written.
  b.i32(static_cast<int32_t>(d.centers.size())).i32(16);
  for (const Vec3& c : d.centers) b.vec(c.x, c.y, c.z);
  shortArray(b, d.damageIDs);
  return position;
}

int32_t addMorphTriMesh(SceneFile& file, const MorphTriMeshDesc& m) {
  refWord(file, m.mesh.painter);
  QzWriter::Block& block = file.block("MorphTriMesh", morphTriMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({m.mesh.name, m.mesh.name});
  writeDrawTriMesh(b, file, m.mesh);
  writePositionLists(b, m.targets, [](QzWriter::Bytes& out, const TargetDesc& r) {
    for (int16_t v : r.position) out.i16(v);
    // A zero byte after the vertex fills the record to an even size.
    out.u8(static_cast<uint8_t>(r.vertex)).u8(0);
  });
  return position;
}

int32_t addRawTriMesh(SceneFile& file, const RawTriMeshDesc& r) {
  refWord(file, r.mesh.painter);
  // Resolved before the block is fetched, for the same reason as the painter, and written at the
  // end of the record.
  std::vector<int32_t> textures;
  for (const NamedRef& t : r.textures) textures.push_back(refWord(file, t));
  QzWriter::Block& block = file.block("RawTriMesh", rawTriMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({r.mesh.name, r.mesh.name});
  writeDrawTriMesh(b, file, r.mesh);
  auto vectors = [&b](const std::vector<Vec3>& values) {
    b.i32(static_cast<int32_t>(values.size())).i32(16);
    for (const Vec3& v : values) b.vec(v.x, v.y, v.z);
  };
  vectors(r.positions);
  b.i32(static_cast<int32_t>(r.colours.size())).i32(4);
  for (uint32_t c : r.colours) b.u32(c);
  vectors(r.normals);
  // Each (u, v) in 16 bytes.
  b.i32(static_cast<int32_t>(r.stLists.size()));
  // Each set carries its own count and element size; the two zeros fill (u, v) up to the stated 16
  // bytes.
  for (const auto& set : r.stLists) {
    b.i32(static_cast<int32_t>(set.size())).i32(16);
    for (const auto& st : set) b.floats({st[0], st[1], 0.0f, 0.0f});
  }
  b.refArray(textures);
  return position;
}

namespace {

// A painter record of a class built on the simple painter: the painter and
// simple painter levels, then one more level name when `extra`.
QzWriter::Bytes& simplePainterRecord(SceneFile& file, const char* className, const std::vector<QzWriter::Field>& fields,
                                     const SimplePainterDesc& p, bool extra, int32_t& position) {
  int32_t material = refWord(file, p.material);
  int32_t texture = refWord(file, p.texture);
  QzWriter::Block& block = file.block(className, fields);
  position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = extra ? block.object({p.name, p.name, p.name}) : block.object({p.name, p.name});
  // Returns the open record so that a caller can append its class's further fields; position comes
  // back through the parameter.
  return b.i32(material).i32(texture);
}

}  // namespace

int32_t addSimplePainter(SceneFile& file, const SimplePainterDesc& p) {
  int32_t position = 0;
  simplePainterRecord(file, "SimplePainter", simplePainterFields(), p, false, position);
  return position;
}

int32_t addCoplanarSimplePainter(SceneFile& file, const SimplePainterDesc& p, bool antiAlias) {
  int32_t position = 0;
  // antiAlias is appended directly after the texture, where coplanarSimplePainterFields lists it,
  // and the bool is written as a full 32-bit word.
  simplePainterRecord(file, "CoplanarSimplePainter", coplanarSimplePainterFields(), p, true, position)
      .i32(antiAlias ? 1 : 0);
  return position;
}

int32_t addColorFlashPainter(SceneFile& file, const SimplePainterDesc& p) {
  int32_t position = 0;
  // This class adds no fields to the simple painter's, only a further level name, hence extra is
  // true.
  simplePainterRecord(file, "ColorFlashPainter", simplePainterFields(), p, true, position);
  return position;
}

int32_t addFadeTriMesh(SceneFile& file, const DrawTriMeshDesc& mesh) {
  refWord(file, mesh.painter);
  // Shares DrawTriMesh's field list and record; what differs is the block's class and the second
  // level name.
  QzWriter::Block& block = file.block("FadeTriMesh", drawTriMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  writeDrawTriMesh(block.object({mesh.name, mesh.name}), file, mesh);
  return position;
}

}  // namespace scenebuild
