// A billboard set: many small pictures facing the camera (trees, lamps,
// crowds) at a list of positions, one static of the grid. The first
// `numSolids` positions draw mesh i of the first level turned towards the
// camera; the others are transparent and draw late, far to near: one mesh
// each, or, with `singlePainter`, all through the BillboardPainter of mesh
// `numSolids`, whose template that position's fourth word selects.
//
// `setupView` makes the two facing matrices once per view: upright (turned
// about y only, `rotAxis` 1) and facing the view direction fully. A view
// straight up or down keeps the previous ones.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"
#include "lib/scene/Static.h"

struct CameraRecord;

namespace Sceno {

// The rotations that turn +z towards a camera looking along `direction`:
// upright, about y only, and facing the direction fully, up kept up. False,
// with neither written, when the direction has no horizontal part.
bool facingRotations(const Math::Vector3& direction, Math::Matrix4& upright, Math::Matrix4& facing);
// Rows 0 to 2 times 0.001: a rotation for meshes in thousandths.
void scaleAxes(Math::Matrix4& m);
// Keys for positions first, first + 1, ... (as many as there are keys): the
// negated squared camera distance as a float in the high word, the index in
// the low one; sorted by distance, the farthest first.
void sortFarToNear(std::vector<uint64_t>& keys, const Math::Vector3* positions, int first, const Math::Vector4& camera);

class Billboard : public Registered<Billboard, StaticGeo>, public TransparentItem {
 public:
  static constexpr const char* qzName = "Sceno::Billboard";

  Qz::FieldList fields();
  // The totals, the template's counts and indices, the far distances.
  void init();

  static void setupView(Lumo::RenderState& rs);
  // The solids into the drawing lists, the rest as one transparent item.
  void buildDrawingLists(Lumo::RenderState& rs) override;
  // The transparent positions, sorted far to near while the set is nearer
  // than sortDistance.
  void draw(Lumo::RenderState& rs) override;
  void drawTransparent(Lumo::RenderState& rs, const Array<int>&) override { draw(rs); }
  // The geometry's own centre; the matrix is not used.
  Math::Vector3 getCenter(const Math::Matrix4&) const override { return {center.x, center.y, center.z}; }

  float getSortDistance() const;
  void setSortDistance(float d) { sortDistanceSquared = d * d; }
  int transparentCount() const { return positions.size() > numSolids ? positions.size() - numSolids : 0; }

  // Class-wide switches and the game's keys billboardFarDist and
  // billboardFarBias (copied before the scene is loaded).
  static inline int32_t billboardsHidden = 0;
  static inline float farDistance = -1.0f;
  static inline float farBias = 1.0f;
  static inline Math::Matrix4 uprightMatrix = Math::Matrix4::identity;
  static inline Math::Matrix4 facingMatrix = Math::Matrix4::identity;
  // The lodK of a single-painter set's image: transparent and solid.
  static inline int16_t transparentLodK = -100;
  static inline int16_t solidLodK = -75;

  QzArray<Math::Vector3> positions;
  int32_t rotAxis = 1;
  int32_t numSolids = 0;
  bool singlePainter = false;
  int32_t passStamp = -1;
  int16_t triangleTotal = -1;
  int16_t vertexTotal = -1;
  float sortDistanceSquared = 1.0e6f;
};

}  // namespace Sceno
