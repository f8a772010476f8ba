// Writers of the unlit multi-pass painters and the dynamic reflect-lit one:
// "SimpleMultitexturePainter", "XformMultitexturePainter", "ReflectPainter"
// and "DynamicReflectLitPainter".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/LitPainterWriters.h"

namespace scenebuild {

struct SimpleMultitexturePainterDesc {
  std::string name;
  Ref material;
  bool useWhiteColor = true;
  // One per pass slot; a slot without a class index is null.
  std::vector<Ref> textures;
  std::vector<int32_t> channels;
};

struct XformMultitexturePainterDesc {
  std::string name;
  Ref material;
  std::vector<Ref> textures;
  std::vector<int32_t> channels;
  // Per channel.
  std::vector<float> uOffset, vOffset, uScale, vScale, uAngle, vAngle, wAngle;
  bool lightReflect = false;
  bool uvSpeed = false;
};

struct ReflectPainterDesc : ReflectLitPainterDesc {
  Ref reflectionTexture;
};

const std::vector<QzWriter::Field>& simpleMultitexturePainterFields();
const std::vector<QzWriter::Field>& xformMultitexturePainterFields();
const std::vector<QzWriter::Field>& reflectPainterFields();
Ref addSimpleMultitexturePainter(SceneFile& file, const SimpleMultitexturePainterDesc& painter);
Ref addXformMultitexturePainter(SceneFile& file, const XformMultitexturePainterDesc& painter);
Ref addReflectPainter(SceneFile& file, const ReflectPainterDesc& painter);
// The same fields as a reflect-lit painter.
Ref addDynamicReflectLitPainter(SceneFile& file, const ReflectLitPainterDesc& painter);

}  // namespace scenebuild
