/*
 * Writes materials and plain painters, and supplies the material reference that other painter
 * writers put at the start of their records. Both add functions fetch the block, note the
 * reference of the object to come and then append it. A painter takes its material by reference,
 * so the material is added first and its result passed on.
 */
#include "tools/scenebuild/PainterWriters.h"

namespace scenebuild {

const std::vector<QzWriter::Field>& materialFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"short", "id"},
      {"short", "maxID"},
      {"int", "uniqueID"},
      {"Math::Vector4", "ambientColor"},
      {"Math::Vector4", "diffuseColor"},
      {"Math::Vector4", "specularColor"},
      {"Math::Vector4", "emissiveColor"},
      {"float", "shininess"},
  };
  return fields;
}

Ref addMaterial(SceneFile& file, const MaterialDesc& m) {
  QzWriter::Block& block = file.block("Material", materialFields());
  Ref ref{file.classIndex("Material"), static_cast<int32_t>(block.objects.size())};
  QzWriter::Bytes& o = block.object({m.name});
  o.i16(m.id).i16(m.maxID).i32(m.uniqueID);
  // Four colours of four floats each, in the field list's order from ambient to emissive.
  for (const Colour* c : {&m.ambient, &m.diffuse, &m.specular, &m.emissive}) o.vec(c->r, c->g, c->b, c->a);
  o.f32(m.shininess);
  return ref;
}

const std::vector<QzWriter::Field>& painterFields() {
  static const std::vector<QzWriter::Field> fields = {{"Base<T>*", "material"}};
  return fields;
}

// Any negative class index counts as no material, and the position is then ignored.
void writePainterLevel(QzWriter::Bytes& object, const Ref& material) {
  if (material.classIndex < 0)
    object.nullRef();
  else
    object.ref(material.classIndex, material.position);
}

Ref addPainter(SceneFile& file, const PainterDesc& p) {
  QzWriter::Block& block = file.block("Painter", painterFields());
  Ref ref{file.classIndex("Painter"), static_cast<int32_t>(block.objects.size())};
  writePainterLevel(block.object({p.name}), p.material);
  return ref;
}

}  // namespace scenebuild
