/*
 * Draws and measures the statics that carry a placement matrix of their own. The matrix stands in
 * for the model matrix during one draw, and a stamp of the pass counter keeps a static reached
 * twice in a pass from drawing twice. An instance also tests its distance before it hands its
 * shared geometry a level distance and draws it.
 */
#include "lib/scene/Static.h"

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"

namespace Sceno {

namespace {

// Draws g with m replacing the current model matrix.
void drawUnder(Lumo::RenderState& rs, Geometry& g, const Math::Matrix4& m) {
  MatrixStack& model = *rs.transformStack->model;
  model.push(m);
  model.markChanged();
  g.draw(rs);
  model.pop();
  // Marked again after the pop, because the top matrix has changed back and later draws must not
  // use m.
  model.markChanged();
}

}  // namespace

Math::Vector3 StaticNoClipGeo::getCenter(const Math::Matrix4&) const {
  return Math::Vector3(center.x, center.y, center.z);
}

void StaticNoClipGeo::buildDrawingLists(Lumo::RenderState& rs) {
  if (passStamp == frameGlobals.passCounter) return;
  passStamp = frameGlobals.passCounter;
  drawUnder(rs, *this, transform);
}

Qz::FieldList StaticInstance::fields() {
  return {Qz::field("instance", &instance), Qz::field("transform", &transform),
          Qz::field("maxDistanceSquared", &maxDistanceSquared)};
}

Math::Box StaticInstance::getBBox() const {
  if (!instance) return Math::Box();
  // transform is S(0.001) x W; the box is carried by W.
  Math::Matrix4 world = transform;
  // Columns 0 to 2 hold the axes, so 0.001 becomes 1 again while the translation in column 3
  // stays.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) world(row, column) *= 1000.0f;
  Math::Box box = *instance->getBBox();
  return box.transform(world);
}

Math::Vector3 StaticInstance::getCenter(const Math::Matrix4&) const {
  return Math::Vector3(transform.m[12], transform.m[13], transform.m[14]);
}

void StaticInstance::buildDrawingLists(Lumo::RenderState& rs) {
  if (hidden || !instance) return;
  if (passStamp == frameGlobals.passCounter) return;
  // Stamped ahead of the distance test, so an instance too far away is measured once per pass.
  passStamp = frameGlobals.passCounter;
  const Math::Vector4& c = rs.cameraPosition;
  const float dx = c.x - transform.m[12], dy = c.y - transform.m[13], dz = c.z - transform.m[14];
  const float s = (dx * dx + dy * dy + dz * dz) * (rs.inverseZoomSquared * rs.lodScale);
  if (!(s < maxDistanceSquared)) return;
  instance->setLodDistance(s);
  drawUnder(rs, *instance, transform);
}

void StaticInstance::setTransform(const Math::Matrix4& world) {
  transform = world;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) transform(row, column) *= 0.001f;
}

}  // namespace Sceno
