// A movable whose level-0 meshes are small sprites, each at its own offset
// from the movable and turned towards the camera: lamp glows or trees that
// move with something or are switched with it. The first `numSolids` meshes
// draw in file order, the others farthest first; the whole set draws as one
// item of the transparent list of its first mesh's layer, once per pass.
//
// The facing matrices are class-wide and made once per drawing pass by the
// first set that draws or updates its decals: upright (`rotAxis` 1, turned
// about y only) and facing the view fully. Offsets are in world units of the
// movable's frame; the movable's scale stays on the sprites, their positions
// follow its rotation and translation only.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"
#include "lib/scene/Movable.h"

namespace Sceno {

class MovableBillboard : public Registered<MovableBillboard, Movable>, public TransparentItem {
 public:
  static constexpr const char* qzName = "Sceno::MovableBillboard";
  static constexpr int qzInitOrder = 2;

  Qz::FieldList fields();
  // One offset and one position per level-0 mesh, or the file is refused.
  void validate(QzIn& in);

  // The geometry's own centre: a set's centre is a world position.
  Math::Vector3 getCenter(const Math::Matrix4&) const override { return {center.x, center.y, center.z}; }
  // Places the sprites and queues the set for the transparent pass.
  void draw(Lumo::RenderState& rs) override;
  void updateDecals(Lumo::RenderState& rs) override;
  // The sprites, solids first, then far to near.
  void drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) override;

  int32_t getRotAxis() const { return rotAxis; }
  void setRotAxis(int32_t axis) { rotAxis = axis; }

  // The facing matrices of this drawing pass, made on its first call.
  static void updateOrientation(Lumo::RenderState& rs);
  static const Math::Matrix4& cylindricalMatrix() { return cylindrical_; }
  static const Math::Matrix4& sphericalMatrix() { return spherical_; }
  // Back to start-up: identity matrices, no pass done.
  static void resetOrientation();

  QzArray<Math::Vector3> offsets;
  QzArray<Math::Vector3> positions;
  Math::Vector3 worldScale{0.0f, 0.0f, 0.0f};
  int32_t rotAxis = 1;
  int32_t numSolids = 0;
  bool singlePainter = false;
  int32_t billboardPassStamp = -1;

 private:
  static inline int32_t orientationPass_ = -1;
  static inline Math::Matrix4 cylindrical_ = Math::Matrix4::identity;
  static inline Math::Matrix4 spherical_ = Math::Matrix4::identity;
};

}  // namespace Sceno
