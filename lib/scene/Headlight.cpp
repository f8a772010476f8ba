/*
 * Projects a lamp's texture onto scenery as a decal. update combines the movable's world matrix
 * with the lamp's offset, pitch and field of view into one texture matrix, then hands the decal to
 * receivers within a box stretched ahead of the movable. It takes fov as it stands, so checkFov
 * has to bring the angle into range first.
 */
#include "lib/scene/Headlight.h"

#include <cmath>

#include "lib/Lumo/Decal.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

bool Headlight::checkFov(const char* owner) {
  // NaN fails this test as 0 and negative angles do, and ends up as kDefaultFov; 4.0 becomes
  // kMaxFov.
  if (fov > 0.0f && fov < 3.1415927f) return false;
  const float was = fov;
  fov = fov >= 3.1415927f ? kMaxFov : kDefaultFov;
  LOG_MESSAGE(LOG_WARNING, "Headlight of '" << (owner ? owner : "") << "': a field of view of " << was
                                             << " radians cannot be projected; it is " << fov);
  return true;
}

void Headlight::update(Movable& m, Lumo::RenderState&) {
  if (!texture) return;
  // The movable's orientation, turned so that the projector looks along its
  // x axis, then pitched.
  Math::Quaternion o, turn, tilt;
  o.fromMatrix(m.worldMatrix);
  o.normalize();
  turn.setRotationY(Math::Angle(1.5707964f));
  Math::Quaternion::multiply(o, turn, o);
  tilt.setRotationX(Math::Angle(pitch));
  Math::Quaternion::multiply(o, tilt, o);
  Math::Vector3 pos;
  Math::Matrix4::transformPoint(pos, m.worldMatrix, offset);

  // Half the width covered at distance 1: the default angle gives tan(pi/4) = 1.
  const float t = std::tan(fov * 0.5f);
  Math::Matrix4 toProjector, rotation, ortho, p;
  toProjector.setTranslation(Math::Vector3(-pos.x, -pos.y, -pos.z));
  Math::Quaternion::toMatrix4(o, rotation);
  ortho.setOrtho(-t, t, -t, t, 0.1f, 100.0f);
  p.setProduct(rotation, toProjector);
  p.setProduct(ortho, p);
  // (x, y, z, w) to (0.5x + 0.5w, 0.5y + 0.5w, w, z).
  static constexpr Math::Matrix4 kBias{0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0, 1, 0, 0, 1, 0};
  Math::Matrix4 matrix;
  matrix.setProduct(kBias, p);
  Decal* decal = Decal::create(matrix, texture, nullptr, 0, 1);

  Math::Box reach = m.computeTreeBBox();
  if (!reach.isValid()) return;
  // Grown before the transform, so the 40 units run along the movable's own x axis whichever way
  // it faces.
  reach.min -= Math::Vector3(0.0f, 4.0f, 5.0f);
  reach.max += Math::Vector3(40.0f, 4.0f, 5.0f);
  reach.transform(m.worldMatrix);
  Movable::addDecalToReceivers(decal, reach, Geometry::kGroundDecals);
}

}  // namespace Sceno
