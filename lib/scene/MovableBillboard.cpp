/*
 * Sprite sets drawn in two steps. `draw` measures the distance to the camera, turns the offsets
 * into world positions, records the world scale and queues the set as one transparent item.
 * `drawTransparent` later reads those positions and that scale, so it relies on `draw` having run
 * first. The facing matrices are shared by all sets and made once per pass, by whichever set asks
 * first.
 */
#include "lib/scene/MovableBillboard.h"

#include <algorithm>
#include <vector>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/scene/Billboard.h"

namespace Sceno {

Qz::FieldList MovableBillboard::fields() {
  return {Qz::field("offsets", &offsets), Qz::field("positions", &positions), Qz::field("rotAxis", &rotAxis),
          Qz::field("numSolids", &numSolids), Qz::field("singlePainter", &singlePainter)};
}

void MovableBillboard::validate(QzIn& in) {
  const int meshes = getTriMeshCount(0);
  if (offsets.size() != meshes || positions.size() != meshes)
    in.fault("Sceno::MovableBillboard '%s' has %d offsets and %d positions for its %d level-0 meshes",
             getName() ? getName() : "", offsets.size(), positions.size(), meshes);
}

// Clearing the stamp along with the matrices makes the next `updateOrientation` compute them
// again, even within the same pass.
void MovableBillboard::resetOrientation() {
  orientationPass_ = -1;
  cylindrical_ = Math::Matrix4::identity;
  spherical_ = Math::Matrix4::identity;
}

// The first caller's camera direction holds for the whole pass; later calls with the same
// `passCounter` return at once.
void MovableBillboard::updateOrientation(Lumo::RenderState& rs) {
  if (orientationPass_ == frameGlobals.passCounter) return;
  orientationPass_ = frameGlobals.passCounter;
  Math::Vector3 d(rs.cameraDirection.x, rs.cameraDirection.y, rs.cameraDirection.z);
  if (!facingRotations(d, cylindrical_, spherical_)) {
    // Looking straight up or down: no turn about y; the sprites still face
    // the camera fully.
    cylindrical_ = Math::Matrix4::identity;
    spherical_ = Math::Matrix4::identity;
    // A zero direction cannot be normalised, so the identity stays.
    if (d.lengthSquared() > 0.0f) spherical_.setRotationBetween(Math::Vector3(0.0f, 0.0f, 1.0f), d.normalize());
  }
  scaleAxes(cylindrical_);
  scaleAxes(spherical_);
}

void MovableBillboard::updateDecals(Lumo::RenderState& rs) {
  Movable::updateDecals(rs);
  updateOrientation(rs);
}

void MovableBillboard::draw(Lumo::RenderState& rs) {
  if (movableDrawingSuppressed || (topMovable && !enabled) || billboardPassStamp == frameGlobals.passCounter ||
      isHidden())
    return;
  // Stamped only after the hidden and disabled tests, but before the distance test: a set rejected
  // as too far is not tried again in this pass.
  billboardPassStamp = frameGlobals.passCounter;
  // Every set faces the camera, also one outside the decal list.
  updateOrientation(rs);
  const Math::Vector3 c = getCenter(worldMatrix);
  const float dx = c.x - rs.cameraPosition.x, dy = c.y - rs.cameraPosition.y, dz = c.z - rs.cameraPosition.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  lodDistance = d2;
  if (rs.lodEnabled && d2 > lod[0].lodFarSquare) return;

  // The scale stays with the sprites; the offsets follow rotation and
  // translation only.
  Math::Matrix4 unit = worldMatrix;
  for (int a = 0; a < 3; ++a) {
    const float l = Math::Vector3(worldMatrix.m[4 * a], worldMatrix.m[4 * a + 1], worldMatrix.m[4 * a + 2]).length();
    worldScale[a] = l;
    // An axis of length 2 gives scale 2 and a unit axis, so an offset of 3 along it moves the
    // sprite 3 units, not 6. A zero axis is left alone to avoid dividing by zero.
    if (l > 0.0f)
      for (int k = 0; k < 3; ++k) unit.m[4 * a + k] /= l;
  }
  const int placed = std::min(offsets.size(), positions.size());
  for (int i = 0; i < placed; ++i) Math::Matrix4::transformPoint(positions[i], unit, offsets[i]);

  if (getTriMeshCount(0) == 0 || !getTriMesh(0, 0)) return;
  const int layer = getTriMesh(0, 0)->getLayer();
  if (!rs.transparentLists || layer >= rs.transparentListCount || !rs.transparentLists[layer]) return;
  TransparentDrawList::Entry& entry = rs.transparentLists[layer]->add();
  // The negated square puts farther sets first in ascending order: -100 comes before -25.
  entry = {this, 0, rs.transformStack->getModelRecord(), -d2};
}

void MovableBillboard::drawTransparent(Lumo::RenderState& rs, const Array<int>&) {
  // A set made in code may have fewer positions than meshes.
  const int meshes = std::min(getTriMeshCount(0), positions.size());
  // With 6 meshes, a `numSolids` of 10 becomes 6, which leaves no keys to sort and keeps the
  // subtraction below from going negative.
  const int solids = std::clamp(numSolids, 0, meshes);
  static std::vector<uint64_t> keys;
  keys.resize(static_cast<std::size_t>(meshes - solids));
  if (!keys.empty()) sortFarToNear(keys, positions.begin(), solids, rs.cameraPosition);

  TransformStack& stack = *rs.transformStack;
  stack.model->markChanged();
  stack.setModelRecord(stack.modelRecordAt(0));
  Math::Matrix4 scale, sprite;
  scale.setScale(worldScale);
  // The scale applies before the turn, along the sprite's own axes. Any `rotAxis` other than 1
  // selects full facing.
  sprite.setProduct(rotAxis == 1 ? cylindrical_ : spherical_, scale);
  const Math::Matrix4& vp = stack.getViewProjection();
  static const Array<int> none;
  const auto drawMesh = [&](int i) {
    DrawTriMesh* mesh = getTriMesh(0, i);
    if (!mesh) return;
    sprite.setPosition(positions[i].x, positions[i].y, positions[i].z);
    Math::Matrix4 mvp;
    // No model matrix enters here, because the positions are already in world space.
    mvp.setProduct(vp, sprite);
    rs.appendVu1(4, mvp.m, 4);
    mesh->drawTransparent(rs, none);
  };
  for (int i = 0; i < solids; ++i) drawMesh(i);

  Painter* shared = singlePainter && !keys.empty() && getTriMesh(0, solids) ? getTriMesh(0, solids)->getPainter() : nullptr;
  if (shared) {
    shared->skipStateSetup = 1;
    if (Texture* t = shared->getTexture(0)) t->bind(rs);
  }
  // The low 32 bits of a key are the mesh index, already counted past the solids.
  for (uint64_t key : keys) drawMesh(static_cast<int>(uint32_t(key)));
  if (shared) shared->skipStateSetup = 0;
}

}  // namespace Sceno
