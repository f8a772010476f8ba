// Writers of "TriMesh", "CollisionGeometry" and "Line".
#include "tools/scenebuild/WorldWriters.h"

#include <algorithm>

namespace scenebuild {

namespace {

// Bounds that grow point by point. The first point replaces the initial zeros instead of merging
// with them, so a lone point at 5 gives 5 to 5, not 0 to 5. A box without points is written as
// zeros with validity 0.
struct Box {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool valid = false;
  void add(const Vec3& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = valid ? std::min(lo[a], v[a]) : v[a];
      hi[a] = valid ? std::max(hi[a], v[a]) : v[a];
    }
    // Set after the loop, since all three axes of the first point must still see the box as empty.
    valid = true;
  }
  // Minimum with the validity word in its w, then maximum.
  void write(QzWriter::Bytes& b) const {
    b.f32(lo[0]).f32(lo[1]).f32(lo[2]).i32(valid ? 1 : 0);
    b.vec(hi[0], hi[1], hi[2]);
  }
};

// Writes a null reference for a negative position or a class the file does not know yet, so the
// object referred to has to be added beforehand.
void reference(QzWriter::Bytes& b, const SceneFile& file, const char* className, int32_t position) {
  int32_t index = file.classIndex(className);
  if (position < 0 || index < 0)
    b.nullRef();
  else
    b.ref(index, position);
}

}  // namespace

// addTriMesh writes its values in exactly this order, so the two must change together.
const std::vector<QzWriter::Field>& triMeshFields() {
  static const std::vector<QzWriter::Field> fields = {{"QzStaticArray", "floatPosList"},
                                                      {"QzArray", "indexList"},
                                                      {"QzArray", "meshLengthList"},
                                                      {"QzStaticArray", "bboxList"},
                                                      {"Math::Box", "bbox"}};
  return fields;
}

const std::vector<QzWriter::Field>& collisionGeometryFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"Base<T>*", "collisionMesh"}, {"unsigned char", "collisionMeshType"}, {"Base<T>*", "origGeo"}};
  return fields;
}

const std::vector<QzWriter::Field>& lineFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"QzArray", "vertexArray"}, {"bool", "closed"}, {"bool", "shortcut"}};
  return fields;
}

int32_t addTriMesh(SceneFile& file, const TriMeshDesc& mesh) {
  QzWriter::Block& block = file.block("TriMesh", triMeshFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({mesh.name});
  b.i32(static_cast<int32_t>(mesh.positions.size())).i32(16);
  for (const Vec3& p : mesh.positions) b.vec(p.x, p.y, p.z);
  // The total is needed first because the count precedes the indices, which are stored as one run
  // across all strips.
  std::size_t indices = 0;
  for (const StripDesc& s : mesh.strips) indices += s.indices.size();
  b.i32(static_cast<int32_t>(indices)).i32(2);
  for (const StripDesc& s : mesh.strips)
    for (uint16_t i : s.indices) b.raw(&i, 2);
  b.i32(static_cast<int32_t>(mesh.strips.size())).i32(2);
  Box whole;
  std::vector<Box> boxes;
  for (const StripDesc& s : mesh.strips) {
    // The low 15 bits hold the length and the top bit marks a fan, so a fan of 6 indices becomes
    // 0x8006. Lengths must stay below 32768.
    const uint16_t word = static_cast<uint16_t>(s.indices.size() | (s.fan ? 0x8000 : 0));
    b.raw(&word, 2);
    Box box;
    for (uint16_t i : s.indices)
      if (i < mesh.positions.size()) {
        box.add(mesh.positions[i]);
        whole.add(mesh.positions[i]);
      }
    boxes.push_back(box);
  }
  // A count of 0 or more overrides one box per strip: extra boxes are empty ones, surplus boxes
  // are dropped. The whole mesh's box is already complete and does not change.
  if (mesh.stripBoxes >= 0) boxes.resize(static_cast<std::size_t>(mesh.stripBoxes));
  b.i32(static_cast<int32_t>(boxes.size())).i32(32);
  for (const Box& box : boxes) box.write(b);
  whole.write(b);
  return position;
}

int32_t addCollisionGeometry(SceneFile& file, const CollisionGeometryDesc& shape) {
  QzWriter::Block& block = file.block("CollisionGeometry", collisionGeometryFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({shape.name});
  reference(b, file, "TriMesh", shape.mesh);
  b.u8(static_cast<uint8_t>(shape.type));
  reference(b, file, "Geometry", shape.geometry);
  return position;
}

int32_t addLine(SceneFile& file, const LineDesc& line) {
  QzWriter::Block& block = file.block("Line", lineFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  writeLineFields(block.object({line.name}), line);
  return position;
}

// Writes into an object the caller has already opened, in the order of lineFields.
void writeLineFields(QzWriter::Bytes& b, const LineDesc& line) {
  b.i32(static_cast<int32_t>(line.vertices.size())).i32(16);
  for (const Vec3& v : line.vertices) b.vec(v.x, v.y, v.z);
  b.boolean(line.closed).boolean(line.shortcut);
}

}  // namespace scenebuild
