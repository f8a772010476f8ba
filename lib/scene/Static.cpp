#include "lib/scene/Static.h"

namespace Sceno {

Qz::FieldList StaticInstance::fields() {
  return {Qz::field("instance", &instance), Qz::field("transform", &transform),
          Qz::field("maxDistanceSquared", &maxDistanceSquared)};
}

Math::Box StaticInstance::getBBox() const {
  // The geometry does not carry a box yet: an instance bounds nothing.
  return Math::Box();
}

Math::Vector3 StaticInstance::getCenter(const Math::Matrix4&) const {
  return Math::Vector3(transform.m[12], transform.m[13], transform.m[14]);
}

void StaticInstance::setTransform(const Math::Matrix4& world) {
  transform = world;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) transform(row, column) *= 0.001f;
}

}  // namespace Sceno
