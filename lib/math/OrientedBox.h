// Oriented bounding box, kept in local and in world form.
#pragma once

#include <iosfwd>

#include "lib/math/Matrix4.h"
#include "lib/math/Ray.h"
#include "lib/math/Vector3.h"

namespace Math {

class alignas(16) OrientedBox {
 public:
  Vector3 centre;
  Vector3 axes[3];
  Vector3 worldCentre;
  // Unit length after setTransform.
  Vector3 worldAxes[3];
  Vector3 halfExtents;
  // halfExtents × scale: the extents every test reads.
  Vector3 worldHalfExtents;
  Vector3 scale;
  // x: the length of worldHalfExtents, the bounding-sphere radius about worldCentre.
  Vector3 radius;

  // Every slot 0, scale (1, 1, 1), radius −1.
  OrientedBox();
  OrientedBox(const Vector3& c, const Matrix4& m, const Vector3& h);

  // Centre, the axes (m's block columns; its translation is not used) and the half
  // extents, in local and world form; then setScale with the current scale.
  void set(const Vector3& c, const Matrix4& m, const Vector3& h);
  void setCentre(const Vector3& c);
  void setAxes(const Matrix4& m);
  void setHalfExtents(const Vector3& h);
  void setScale(const Vector3& s);
  // World centre and axes from the local ones; extents and radius are kept.
  void setTransform(const Matrix4& m);
  float getRadius() const { return radius.x; }

  // 1 when the boxes overlap or touch, 0 when an axis separates them.
  int overlaps(const OrientedBox& other) const;
  // overlaps, and the other box's world extents are strictly shorter than these.
  int overlapsSmaller(const OrientedBox& other) const;
  // Slab test along the world axes; 1 on a hit. A ray from inside reports its exit in
  // the entry outputs.
  int intersectRay(const Ray& ray, Vector3& entryPoint, Vector3& entryNormal, Vector3& exitPoint,
                   Vector3& exitNormal) const;
  int intersectRayFirst(const Ray& ray, Vector3& point, Vector3& normal) const;
  // The distance to leave the box backwards along d from p, plus 0.01; 0 on a miss.
  int depthAlong(const Vector3& p, const Vector3& d, Vector3& point, Vector3& normal,
                 float& depth) const;
  // Moves this box back along D and then away from B until they no longer overlap;
  // reports the distance moved, and where the line of centres leaves B. Returns 1.
  int separate(const OrientedBox& b, const Vector3& displacement, Vector3& point, Vector3& normal,
               float& distance);
  // The contact of this box and B along the line from p toward B's centre; updates
  // point, normal and best when the overlap along the line exceeds best.
  int contactAlong(const OrientedBox& b, const Vector3& p, const Vector3& d, Vector3& point,
                   Vector3& normal, float& best) const;
};

// [worldCentre][worldHalfExtents][first world axis]
std::ostream& operator<<(std::ostream& os, const OrientedBox& b);

}  // namespace Math
