// The surface colours of a painter, read from QZ files. After all files are
// read the object model's initialisation scales the colours by 127, once: a
// material initialised again (a later load) keeps its scaled colours.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/math/Vector4.h"

class Material : public Registered<Material> {
 public:
  static constexpr const char* qzName = "Material";

  Qz::FieldList fields() {
    return {Qz::field("id", &id),
            Qz::field("maxID", &maxID),
            Qz::field("uniqueID", &uniqueID),
            Qz::field("ambientColor", &ambientColor),
            Qz::field("diffuseColor", &diffuseColor),
            Qz::field("specularColor", &specularColor),
            Qz::field("emissiveColor", &emissiveColor),
            Qz::field("shininess", &shininess)};
  }
  void init() { scaleColours(); }

  // The sixteen colour components × 127 (the lighting's 0 to 127 scale); a
  // second call changes nothing.
  void scaleColours();

  int16_t getId() const { return id; }
  void setId(int16_t v) { id = v; }
  int16_t getMaxID() const { return maxID; }
  void setMaxID(int16_t v) { maxID = v; }
  int32_t getUniqueID() const { return uniqueID; }
  void setUniqueID(int32_t v) { uniqueID = v; }
  const Math::Vector4& getAmbientColor() const { return ambientColor; }
  void setAmbientColor(const Math::Vector4& c) { ambientColor = c; }
  const Math::Vector4& getDiffuseColor() const { return diffuseColor; }
  void setDiffuseColor(const Math::Vector4& c) { diffuseColor = c; }
  const Math::Vector4& getSpecularColor() const { return specularColor; }
  void setSpecularColor(const Math::Vector4& c) { specularColor = c; }
  const Math::Vector4& getEmissiveColor() const { return emissiveColor; }
  void setEmissiveColor(const Math::Vector4& c) { emissiveColor = c; }
  float getShininess() const { return shininess; }
  void setShininess(float v) { shininess = v; }
  bool isScaled() const { return scaled != 0; }

  int16_t id = 0;
  int16_t maxID = 0;
  int32_t uniqueID = 0;
  Math::Vector4 ambientColor{0.2f, 0.2f, 0.2f, 1.0f};
  Math::Vector4 diffuseColor{0.8f, 0.8f, 0.8f, 1.0f};
  Math::Vector4 specularColor{0.2f, 0.2f, 0.2f, 1.0f};
  Math::Vector4 emissiveColor{0.0f, 0.0f, 0.0f, 1.0f};
  // As read; no draw reads it.
  float shininess = 0.2f;
  int32_t scaled = 0;

  // The debug menu's shininess override of the lit painters: a plain word, 0
  // at start, and the power sent while it is set.
  static int32_t useGlobalShininess;
  static int32_t globalShininess;
};
