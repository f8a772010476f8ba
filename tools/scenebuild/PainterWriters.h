// Writers of "Material" objects and of the painter level that every painter
// record starts with (the painter classes' own writers build on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

// An RGBA colour from 0 to 1.
struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};

// One "Material": colours from 0 to 1 (the loader scales them by 127).
struct MaterialDesc {
  std::string name;
  int16_t id = 0, maxID = 0;
  int32_t uniqueID = 0;
  Colour ambient{0.2f, 0.2f, 0.2f, 1.0f};
  Colour diffuse{0.8f, 0.8f, 0.8f, 1.0f};
  Colour specular{0.2f, 0.2f, 0.2f, 1.0f};
  Colour emissive{0.0f, 0.0f, 0.0f, 1.0f};
  float shininess = 0.2f;
};
const std::vector<QzWriter::Field>& materialFields();
Ref addMaterial(SceneFile& file, const MaterialDesc& material);

// The painter level: the reference to the painter's material (none when its
// class index is negative).
const std::vector<QzWriter::Field>& painterFields();
void writePainterLevel(QzWriter::Bytes& object, const Ref& material);

// One plain "Painter".
struct PainterDesc {
  std::string name;
  Ref material;
};
Ref addPainter(SceneFile& file, const PainterDesc& painter);

}  // namespace scenebuild
