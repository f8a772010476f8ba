// Writers of the lit painters: "LitSimplePainter", "ReflectLitPainter" and "RawPainter".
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

// The words of a "PointersArray" of references (-1 for a null slot).
std::vector<int32_t> refWords(const std::vector<Ref>& refs);
// The painter level's fields, then the class's own.
std::vector<QzWriter::Field> withPainterLevel(std::vector<QzWriter::Field> own);

struct RawPainterDesc : ReflectLitPainterDesc {
  bool headlightPass = false;
};

const std::vector<QzWriter::Field>& litSimplePainterFields();
const std::vector<QzWriter::Field>& reflectLitPainterFields();
Ref addLitSimplePainter(SceneFile& file, const LitSimplePainterDesc& painter);
Ref addReflectLitPainter(SceneFile& file, const ReflectLitPainterDesc& painter);
const std::vector<QzWriter::Field>& rawPainterFields();
Ref addRawPainter(SceneFile& file, const RawPainterDesc& painter);

}  // namespace scenebuild
