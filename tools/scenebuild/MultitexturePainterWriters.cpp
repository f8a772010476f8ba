/*
 * Appends multi-pass painters to a scene file, each as a painter level followed by the fields of
 * its class. A shared helper opens the record, writes the material and works out the reference,
 * and each add function then continues on the same byte stream. The order of those writes has to
 * follow the class's field list, because the two are kept in step only by hand.
 */
#include "tools/scenebuild/MultitexturePainterWriters.h"

namespace scenebuild {

namespace {

// Opens a record and leaves the stream just after the material, ready for the class's own fields.
// The result has two parts: the stream is returned, and the painter's reference goes out through
// ref.
QzWriter::Bytes& start(SceneFile& file, const char* className, const std::vector<QzWriter::Field>& fields,
                       const std::string& name, const Ref& material, Ref& ref) {
  QzWriter::Block& block = file.block(className, fields);
  // The object count is read before the append, so with two painters in the block the new one gets
  // position 2.
  ref = Ref{file.classIndex(className), static_cast<int32_t>(block.objects.size())};
  QzWriter::Bytes& o = block.object({name, name});
  writePainterLevel(o, material);
  return o;
}

}  // namespace

const std::vector<QzWriter::Field>& simpleMultitexturePainterFields() {
  static const std::vector<QzWriter::Field> fields =
      withPainterLevel({{"bool", "useWhiteColor"}, {"PointersArray", "textures"}, {"QzArray", "channels"}});
  return fields;
}

// The seven float arrays stand between channels and the two flags, in the order in which the add
// function walks them.
const std::vector<QzWriter::Field>& xformMultitexturePainterFields() {
  static const std::vector<QzWriter::Field> fields = withPainterLevel(
      {{"PointersArray", "textures"}, {"QzArray", "channels"}, {"QzArray", "uOffset"}, {"QzArray", "vOffset"},
       {"QzArray", "uScale"}, {"QzArray", "vScale"}, {"QzArray", "uAngle"}, {"QzArray", "vAngle"},
       {"QzArray", "wAngle"}, {"bool", "lightReflect"}, {"bool", "uvSpeed"}});
  return fields;
}

const std::vector<QzWriter::Field>& reflectPainterFields() {
  static const std::vector<QzWriter::Field> fields =
      withPainterLevel({{"PointersArray", "textures"}, {"QzArray", "channels"}, {"int", "shininessPower"},
                        {"Base<T>*", "reflectionTexture"}});
  return fields;
}

Ref addSimpleMultitexturePainter(SceneFile& file, const SimpleMultitexturePainterDesc& p) {
  Ref ref;
  start(file, "SimpleMultitexturePainter", simpleMultitexturePainterFields(), p.name, p.material, ref)
      .boolean(p.useWhiteColor)
      .refArray(refWords(p.textures))
      .intArray(p.channels);
  return ref;
}

Ref addXformMultitexturePainter(SceneFile& file, const XformMultitexturePainterDesc& p) {
  Ref ref;
  QzWriter::Bytes& o = start(file, "XformMultitexturePainter", xformMultitexturePainterFields(), p.name, p.material, ref);
  o.refArray(refWords(p.textures)).intArray(p.channels);
  // The order of this list is the order in the file and must match uOffset to wAngle in the field
  // list.
  for (const std::vector<float>* a : {&p.uOffset, &p.vOffset, &p.uScale, &p.vScale, &p.uAngle, &p.vAngle, &p.wAngle})
    o.floatArray(*a);
  o.boolean(p.lightReflect).boolean(p.uvSpeed);
  return ref;
}

Ref addReflectPainter(SceneFile& file, const ReflectPainterDesc& p) {
  Ref ref;
  QzWriter::Bytes& o = start(file, "ReflectPainter", reflectPainterFields(), p.name, p.material, ref);
  o.refArray(refWords(p.textures)).intArray(p.channels).i32(p.shininessPower);
  // This is the reflectionTexture field, not a second material: the helper writes any single
  // reference, and a null one when the class index is negative.
  writePainterLevel(o, p.reflectionTexture);
  return ref;
}

// Uses the reflect-lit painter's field list under another class name, so a change to that list
// must be followed here too.
Ref addDynamicReflectLitPainter(SceneFile& file, const ReflectLitPainterDesc& p) {
  Ref ref;
  start(file, "DynamicReflectLitPainter", reflectLitPainterFields(), p.name, p.material, ref)
      .refArray(refWords(p.textures))
      .intArray(p.channels)
      .i32(p.shininessPower);
  return ref;
}

}  // namespace scenebuild
