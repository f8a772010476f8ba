/*
 * Writes small meshes, collision shapes and lines as QZ records and puts them together into one
 * scene file. Each add function declares the block's field list when it is still empty and then
 * writes the values in exactly that order, since nothing in the data marks where a field starts.
 * Objects refer to each other by class index and position in the block, so the order in which
 * worldScene adds blocks and objects is part of its result.
 */
#include "lib/Lumo/tests/WorldFixtures.h"

#include <algorithm>

namespace WorldFixtures {

namespace {

// Bounds that grow point by point. Without points the box is written as zeros with a valid flag of
// 0.
struct Box {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool valid = false;
  void add(const Math::Vector3& p) {
    for (int a = 0; a < 3; ++a) {
      // The first point is taken as it is. Compared with the initial zeros, the barrier at x = 9
      // would get a box starting at x = 0.
      lo[a] = valid ? std::min(lo[a], p[a]) : p[a];
      hi[a] = valid ? std::max(hi[a], p[a]) : p[a];
    }
    valid = true;
  }
  void write(QzWriter::Bytes& b) const {
    // The valid flag fills the fourth word after the low corner, in keeping with the 32-byte
    // element size given for the box list.
    b.f32(lo[0]).f32(lo[1]).f32(lo[2]).i32(valid ? 1 : 0);
    b.vec(hi[0], hi[1], hi[2]);
  }
};

// A reference to object `position` of the block with file class index `classIndex`.
int32_t ref(int classIndex, int position) { return static_cast<int32_t>((classIndex << 20) | position); }

}  // namespace

void addTriMesh(QzWriter::Block& block, const std::string& name, const std::vector<Math::Vector3>& positions,
                const std::vector<Strip>& strips, int boxes) {
  if (block.fields.empty())
    block.field("QzStaticArray", "floatPosList")
        .field("QzArray", "indexList")
        .field("QzArray", "meshLengthList")
        .field("QzStaticArray", "bboxList")
        .field("Math::Box", "bbox");
  QzWriter::Bytes& b = block.object({name});
  // Arrays are written as element count, element size in bytes, then the elements.
  b.i32(static_cast<int32_t>(positions.size())).i32(16);
  for (const Math::Vector3& p : positions) b.vec(p.x, p.y, p.z);
  std::size_t indices = 0;
  for (const Strip& s : strips) indices += s.indices.size();
  b.i32(static_cast<int32_t>(indices)).i32(2);
  for (const Strip& s : strips)
    for (uint16_t i : s.indices) b.raw(&i, 2);
  b.i32(static_cast<int32_t>(strips.size())).i32(2);
  for (const Strip& s : strips) {
    // The top bit marks a fan and the low 15 bits hold the length: a fan of 5 is 0x8005. A strip
    // must therefore stay below 32768 indices.
    uint16_t word = static_cast<uint16_t>(s.indices.size() | (s.fan ? 0x8000 : 0));
    b.raw(&word, 2);
  }
  Box whole;
  std::vector<Box> stripBoxes;
  for (const Strip& s : strips) {
    Box box;
    // An index beyond the positions is still written to the index list but skipped here, so broken
    // meshes can be built without reading past the vector.
    for (uint16_t i : s.indices)
      if (i < positions.size()) {
        box.add(positions[i]);
        whole.add(positions[i]);
      }
    stripBoxes.push_back(box);
  }
  // Cuts the list or pads it with invalid boxes; the mesh's own box is not affected.
  if (boxes >= 0) stripBoxes.resize(static_cast<std::size_t>(boxes));
  b.i32(static_cast<int32_t>(stripBoxes.size())).i32(32);
  for (const Box& box : stripBoxes) box.write(b);
  whole.write(b);
}

void addCollisionGeometry(QzWriter::Block& block, const std::string& name, int32_t meshRef, int type,
                          int32_t geometryRef) {
  if (block.fields.empty())
    block.field("Base<T>*", "collisionMesh").field("unsigned char", "collisionMeshType").field("Base<T>*", "origGeo");
  block.object({name}).i32(meshRef).u8(static_cast<uint8_t>(type)).i32(geometryRef);
}

// The closed flag is only stored. No closing point is added, so a caller that wants one repeats
// the first vertex, as the lap does.
void addLine(QzWriter::Block& block, const std::string& name, const std::vector<Math::Vector3>& vertices,
             bool closed, bool shortcut) {
  if (block.fields.empty()) block.field("QzArray", "vertexArray").field("bool", "closed").field("bool", "shortcut");
  QzWriter::Bytes& b = block.object({name});
  b.i32(static_cast<int32_t>(vertices.size())).i32(16);
  for (const Math::Vector3& v : vertices) b.vec(v.x, v.y, v.z);
  b.boolean(closed).boolean(shortcut);
}

std::vector<uint8_t> worldScene() {
  using Math::Vector3;
  QzWriter::File file;
  QzWriter::Block& geometries = file.block("Geometry", 0);
  geometries.object({"roadGeo"});
  geometries.object({"barrierGeo"});
  QzWriter::Block& meshes = file.block("TriMesh", 1);
  std::vector<Vector3> ground;
  Strip strip, fan{{}, true};
  for (int i = 0; i < 10; ++i) {
    // Pairs of vertices step along x: i = 5 gives (4, 0, 2). Ten of them make a strip of eight
    // triangles from x = 0 to 8.
    ground.push_back(Vector3(static_cast<float>(2 * (i / 2)), 0, static_cast<float>(2 * (i % 2))));
    strip.indices.push_back(static_cast<uint16_t>(i));
  }
  // The first point is the fan's hub, the others the corners around it. Their indices continue
  // after the strip's, from 10 to 14.
  for (const Vector3& p : {Vector3(3, 1, 1), Vector3(2, 1, 0), Vector3(2, 1, 2), Vector3(4, 1, 2), Vector3(4, 1, 0)}) {
    fan.indices.push_back(static_cast<uint16_t>(ground.size()));
    ground.push_back(p);
  }
  addTriMesh(meshes, "ground", ground, {strip, fan});
  addTriMesh(meshes, "barrier", {{9, 0, 0}, {9, 0, 2}, {9, 2, 0}, {9, 2, 2}}, {{{0, 1, 2, 3}, false}});
  QzWriter::Block& shapes = file.block("CollisionGeometry", 2);
  // The mesh reference is class 1, position 0, or 0x100000; the geometry reference is class 0,
  // position 0. Adding an object earlier in either block would shift these.
  addCollisionGeometry(shapes, "road", ref(1, 0), 1, ref(0, 0));
  addCollisionGeometry(shapes, "barrier", ref(1, 1), 3, ref(0, 1));
  addLine(file.block("Line", 3), "lap", {{0, 0.5f, 0}, {8, 0.5f, 0}, {8, 0.5f, 2}, {0, 0.5f, 2}, {0, 0.5f, 0}}, true);
  return file.bytes();
}

}  // namespace WorldFixtures
