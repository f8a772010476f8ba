/*
 * Writes the records of three lit painter classes, which share a beginning and differ in their
 * tails. One helper opens the object, writes the painter level and the textures, and returns the
 * bytes, to which each add function chains its remaining fields. The field lists are built in the
 * same order, so a list and its chain must change together.
 */
#include "tools/scenebuild/LitPainterWriters.h"

namespace scenebuild {

// Packs the class index above bit 20 and the position into the low 20 bits: class 3, position 5
// gives 3 x 1048576 + 5 = 3145733. Positions must stay below 1048576, as higher bits are masked
// off.
std::vector<int32_t> refWords(const std::vector<Ref>& refs) {
  std::vector<int32_t> words;
  for (const Ref& r : refs)
    words.push_back(r.classIndex < 0 ? -1 : int32_t((uint32_t(r.classIndex) << 20) | (uint32_t(r.position) & 0xFFFFF)));
  return words;
}

std::vector<QzWriter::Field> withPainterLevel(std::vector<QzWriter::Field> own) {
  std::vector<QzWriter::Field> all = painterFields();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

namespace {

QzWriter::Bytes& start(SceneFile& file, const char* className, const std::vector<QzWriter::Field>& fields,
                       const LitSimplePainterDesc& p, Ref& ref) {
  QzWriter::Block& block = file.block(className, fields);
  // Taken before the object is added, so the block's size is the new object's index.
  ref = Ref{file.classIndex(className), static_cast<int32_t>(block.objects.size())};
  // One name for the painter level and one for the class itself.
  QzWriter::Bytes& o = block.object({p.name, p.name});
  writePainterLevel(o, p.material);
  o.refArray(refWords(p.textures));
  return o;
}

}  // namespace

const std::vector<QzWriter::Field>& litSimplePainterFields() {
  static const std::vector<QzWriter::Field> fields =
      withPainterLevel({{"PointersArray", "textures"}, {"int", "shininessPower"}});
  return fields;
}

const std::vector<QzWriter::Field>& reflectLitPainterFields() {
  static const std::vector<QzWriter::Field> fields =
      withPainterLevel({{"PointersArray", "textures"}, {"QzArray", "channels"}, {"int", "shininessPower"}});
  return fields;
}

Ref addLitSimplePainter(SceneFile& file, const LitSimplePainterDesc& p) {
  Ref ref;
  start(file, "LitSimplePainter", litSimplePainterFields(), p, ref).i32(p.shininessPower);
  return ref;
}

Ref addReflectLitPainter(SceneFile& file, const ReflectLitPainterDesc& p) {
  Ref ref;
  start(file, "ReflectLitPainter", reflectLitPainterFields(), p, ref).intArray(p.channels).i32(p.shininessPower);
  return ref;
}

const std::vector<QzWriter::Field>& rawPainterFields() {
  static const std::vector<QzWriter::Field> fields = withPainterLevel(
      {{"PointersArray", "textures"}, {"QzArray", "channels"}, {"int", "shininessPower"}, {"bool", "headlightPass"}});
  return fields;
}

Ref addRawPainter(SceneFile& file, const RawPainterDesc& p) {
  Ref ref;
  // The flag goes out last, as a 32-bit 1 or 0.
  start(file, "RawPainter", rawPainterFields(), p, ref)
      .intArray(p.channels)
      .i32(p.shininessPower)
      .i32(p.headlightPass ? 1 : 0);
  return ref;
}

}  // namespace scenebuild
