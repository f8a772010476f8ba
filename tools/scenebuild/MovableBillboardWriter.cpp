/*
 * Appends one movable billboard to a scene file: the movable's own fields first, then two vector
 * arrays and three plain values. The field list and the writes are two parallel descriptions of
 * the same record, so a change to one needs the same change in the other, in the same order.
 */
#include "tools/scenebuild/MovableBillboardWriter.h"

#include <cstring>

namespace scenebuild {

namespace {

// Pads each vector to 16 bytes with a zero fourth float, so two vectors give 32 bytes with the
// second at byte 16. An empty list writes a count of zero.
void vectors(QzWriter::Bytes& b, const std::vector<Vec3>& list) {
  std::vector<uint8_t> bytes(list.size() * 16);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float f[4] = {list[i].x, list[i].y, list[i].z, 0.0f};
    std::memcpy(bytes.data() + 16 * i, f, 16);
  }
  b.array(static_cast<int32_t>(list.size()), 16, bytes);
}

}  // namespace

int32_t addMovableBillboard(SceneFile& file, const MovableBillboardDesc& set) {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = movableFields();
    f.insert(f.end(), {{"QzArray", "offsets"},
                       {"QzArray", "positions"},
                       {"int", "rotAxis"},
                       {"int", "numSolids"},
                       {"bool", "singlePainter"}});
    return f;
  }();
  const MeshRefs refs = meshRefs(file, set.movable.geometry);
  QzWriter::Block& block = file.block("Sceno::MovableBillboard", fields);
  // Taken before the object is appended, when the count equals the new object's position.
  const int32_t position = static_cast<int32_t>(block.objects.size());
  const std::string& name = set.movable.geometry.name;
  QzWriter::Bytes& b = block.object({name, name, name});
  writeMovableFields(file, b, set.movable, refs);
  vectors(b, set.offsets);
  vectors(b, set.positions);
  b.i32(set.rotAxis).i32(set.numSolids).boolean(set.singlePainter);
  return position;
}

}  // namespace scenebuild
