// The content builder: scenes described in code, written as QZ files through
// tools/qzwriter. Each loadable class it can emit has one writer here (a
// function that adds its block and its objects), so the encoding of a class
// lives in one place; tests build their fixtures with the same writers.
//
//   scenebuild::SceneFile file;
//   scenebuild::addCamera(file, {"main", ...});
//   std::vector<uint8_t> bytes = file.bytes();
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/qzwriter/QzWriter.h"

namespace scenebuild {

// A QZ file being built: one block per class, class indices in the order the
// classes were first asked for.
class SceneFile {
 public:
  // The block of a class, made (with its field list) on first use; a block
  // made without fields takes the fields of the next call.
  QzWriter::Block& block(const std::string& className, const std::vector<QzWriter::Field>& fields);
  // The file index of a class's block; -1 when the file has none.
  int32_t classIndex(const std::string& className) const;
  // The number of objects of a class written so far.
  int32_t count(const std::string& className);
  std::vector<uint8_t> bytes() const { return file_.bytes(); }
  QzWriter::File& file() { return file_; }

 private:
  QzWriter::File file_;
  std::map<std::string, int32_t> indices_;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// One "Camera" object.
struct CameraDesc {
  std::string name;
  int32_t projectionMode = 0;
  // Radians; the loaded camera recomputes it from its horizontal fov.
  float vfov = 1.0471976f;
  float aspectRatio = 1.0f;
  float nearClipping = 0.75f;
  float farClipping = 1000.0f;
  Vec3 position;
  Quat orientation;
  // The light the camera carries: the file index of its block and its
  // position there; none when classIndex is negative.
  int32_t lightClass = -1;
  int32_t lightIndex = 0;
};

// The field list of "Camera" as the reader expects it.
const std::vector<QzWriter::Field>& cameraFields();
// Appends the camera; returns its position in the block.
int32_t addCamera(SceneFile& file, const CameraDesc& camera);

}  // namespace scenebuild
