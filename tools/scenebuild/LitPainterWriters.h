// Writers of the lit painters: "LitSimplePainter" and "ReflectLitPainter".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/PainterWriters.h"

namespace scenebuild {

struct LitSimplePainterDesc {
  std::string name;
  Ref material;
  // One per pass slot; a slot without a class index is null.
  std::vector<Ref> textures;
  int32_t shininessPower = 0;
};

struct ReflectLitPainterDesc : LitSimplePainterDesc {
  // Parallel to the textures.
  std::vector<int32_t> channels;
};

const std::vector<QzWriter::Field>& litSimplePainterFields();
const std::vector<QzWriter::Field>& reflectLitPainterFields();
Ref addLitSimplePainter(SceneFile& file, const LitSimplePainterDesc& painter);
Ref addReflectLitPainter(SceneFile& file, const ReflectLitPainterDesc& painter);

}  // namespace scenebuild
