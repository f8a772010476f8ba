// A single-texture painter for meshes that lie in the plane of other
// surfaces: the batches run through the coplanar transform, which shifts each
// vertex's depth so that the mesh wins the depth test against the surface
// under it. With `antiAlias` it also blends and fades its alpha out with
// distance. Meshes painted by exactly this class draw without depth writes,
// and the decal draw takes the coplanar decal entries for them.
//
// Inherited unchanged: clone (a plain SimplePainter copy, without antiAlias),
// the texture queries, the combined draw and the sharing test.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimplePainter.h"

class CoplanarSimplePainter : public Registered<CoplanarSimplePainter, SimplePainter> {
 public:
  static constexpr const char* qzName = "CoplanarSimplePainter";

  // The VU1 entries of the plain and the antialiased draw.
  static inline int32_t vu1Entry = 630;
  static inline int32_t antiAliasEntry = 633;
  // The debug menu's switch: while set, no coplanar mesh is drawn.
  static inline int32_t hidden = 0;
  static const char* hideMenuText() { return hidden ? "Show Coplanars" : "Hide Coplanars"; }
  // The viewer's coplanar settings. They are kept for the coplanar transform,
  // whose depth shift is a fixed fraction of the distance to the far plane.
  static inline float minDistSquared = 5000.0f;
  static inline float minOffset = 10000.0f;
  static inline float maxDistSquared = 20000.0f;
  static inline float maxOffset = 60.0f;
  static void setSettings(float minDist2, float minOff, float maxDist2, float maxOff) {
    minDistSquared = minDist2;
    minOffset = minOff;
    maxDistSquared = maxDist2;
    maxOffset = maxOff;
  }

  Qz::FieldList fields() { return {Qz::field("antiAlias", &antiAlias)}; }

  // Texture state (mode 1), force-transparent blending with the alpha
  // reference 0, the morph, then every batch (or the listed ones).
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;

  bool antiAlias = false;
};
