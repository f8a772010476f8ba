// Writers of "Light", "DirectionalLight", "PointLight" and "SpotLight".
#include "tools/scenebuild/LightWriters.h"

namespace scenebuild {

namespace {

void colour(QzWriter::Bytes& b, const Rgba& c) { b.vec(c.r, c.g, c.b, c.a); }

// The order must stay that of lightFields(), which describes these values in the block's field
// list.
void lightPart(QzWriter::Bytes& b, const LightDesc& l) {
  colour(b, l.ambient);
  colour(b, l.diffuse);
  colour(b, l.specular);
  colour(b, l.globalAmbient);
}

// Follows the light part in point and spot records, in the order of pointLightFields().
// ooLinearAttenuation is not worked out from linearAttenuation, so changing one in a description
// leaves the other as it was.
void pointPart(QzWriter::Bytes& b, const PointLightDesc& l) {
  b.vec(l.position.x, l.position.y, l.position.z);
  b.f32(l.constantAttenuation).f32(l.linearAttenuation).f32(l.ooLinearAttenuation);
  b.f32(l.quadraticAttenuation).f32(l.clampDistanceSquared);
}

std::vector<QzWriter::Field> joined(const std::vector<QzWriter::Field>& base, std::vector<QzWriter::Field> own) {
  std::vector<QzWriter::Field> all = base;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// Adds an object with its name headers and hands its bytes back through record for the caller to
// fill. The position is read before the object is added, which makes it the new object's own
// index, 0 for the first. A level count other than 1 or 2 gives three names.
int32_t append(SceneFile& file, const char* className, const std::vector<QzWriter::Field>& fields,
               const std::string& name, int levels, QzWriter::Bytes*& record) {
  QzWriter::Block& block = file.block(className, fields);
  int32_t position = static_cast<int32_t>(block.objects.size());
  // One name per level of the class chain, the base's first.
  record = levels == 1 ? &block.object({name}) : levels == 2 ? &block.object({name, name})
                                                             : &block.object({name, name, name});
  return position;
}

}  // namespace

// Built on the first call and then kept. The derived lists call their base's function while being
// built, so none of them depends on the order in which source files initialise their statics.
const std::vector<QzWriter::Field>& lightFields() {
  static const std::vector<QzWriter::Field> fields = {{"Math::Vector4", "ambientColor"},
                                                      {"Math::Vector4", "diffuseColor"},
                                                      {"Math::Vector4", "specularColor"},
                                                      {"Math::Vector4", "globalAmbientColor"}};
  return fields;
}

const std::vector<QzWriter::Field>& directionalLightFields() {
  static const std::vector<QzWriter::Field> fields = joined(lightFields(), {{"Math::Vector3", "direction"}});
  return fields;
}

const std::vector<QzWriter::Field>& pointLightFields() {
  static const std::vector<QzWriter::Field> fields =
      joined(lightFields(), {{"Math::Vector3", "position"},
                             {"float", "constantAttenuation"},
                             {"float", "linearAttenuation"},
                             {"float", "ooLinearAttenuation"},
                             {"float", "quadraticAttenuation"},
                             {"float", "clampDistanceSquared"}});
  return fields;
}

// 4 light fields, 6 point fields and 3 of its own make 13, in the order in which addSpotLight()
// writes them.
const std::vector<QzWriter::Field>& spotLightFields() {
  static const std::vector<QzWriter::Field> fields = joined(
      pointLightFields(), {{"Math::Vector3", "direction"}, {"Math::Angle", "cutOff"}, {"float", "exponent"}});
  return fields;
}

int32_t addLight(SceneFile& file, const LightDesc& light) {
  QzWriter::Bytes* b = nullptr;
  int32_t position = append(file, "Light", lightFields(), light.name, 1, b);
  lightPart(*b, light);
  return position;
}

// Two levels, so the name is written twice. The direction comes after the whole light part because
// a class's own fields follow its base's.
int32_t addDirectionalLight(SceneFile& file, const DirectionalLightDesc& light) {
  QzWriter::Bytes* b = nullptr;
  int32_t position = append(file, "DirectionalLight", directionalLightFields(), light.name, 2, b);
  lightPart(*b, light);
  b->vec(light.direction.x, light.direction.y, light.direction.z);
  return position;
}

int32_t addPointLight(SceneFile& file, const PointLightDesc& light) {
  QzWriter::Bytes* b = nullptr;
  int32_t position = append(file, "PointLight", pointLightFields(), light.name, 2, b);
  lightPart(*b, light);
  pointPart(*b, light);
  return position;
}

// Three levels: light, point light and spot light. The first two parts come from the same helpers
// as a point light's, so a change to either helper changes both kinds of record.
int32_t addSpotLight(SceneFile& file, const SpotLightDesc& light) {
  QzWriter::Bytes* b = nullptr;
  int32_t position = append(file, "SpotLight", spotLightFields(), light.name, 3, b);
  lightPart(*b, light);
  pointPart(*b, light);
  b->vec(light.direction.x, light.direction.y, light.direction.z);
  b->f32(light.cutOff).f32(light.exponent);
  return position;
}

}  // namespace scenebuild
