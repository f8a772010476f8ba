// Writer of "Camera" objects.
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

const std::vector<QzWriter::Field>& cameraFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"int", "projectionMode"}, {"Math::Angle", "vfov"},          {"float", "aspectRatio"},
      {"float", "nearClipping"}, {"float", "farClipping"},         {"Math::Vector3", "position"},
      {"Math::Quaternion", "orientationQuat"}, {"Base<T>*", "light"},
  };
  return fields;
}

// The index is taken before the object is added, so it is the new camera's own place in the block.
int32_t addCamera(SceneFile& file, const CameraDesc& c) {
  QzWriter::Block& block = file.block("Camera", cameraFields());
  int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& o = block.object({c.name});
  // Values carry no names here, so their order must match cameraFields; change both together.
  o.i32(c.projectionMode).f32(c.vfov).f32(c.aspectRatio).f32(c.nearClipping).f32(c.farClipping);
  o.vec(c.position.x, c.position.y, c.position.z);
  o.vec(c.orientation.x, c.orientation.y, c.orientation.z, c.orientation.w);
  // A negative light class means no light, but a null reference is still written because the field
  // must be filled.
  if (c.lightClass < 0)
    o.nullRef();
  else
    o.ref(c.lightClass, c.lightIndex);
  return position;
}

}  // namespace scenebuild
