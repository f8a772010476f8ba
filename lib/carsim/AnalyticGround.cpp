/*
 * Intersects each ray of a group with one to three bounded planes that stand for the chosen shape,
 * and records the nearest and the farthest hit along with the surface tag. The planes are rebuilt
 * from the public dimensions on every call, so a changed dimension counts from the next query. A
 * negative hit distance means no hit yet, so callers must set both distances below zero
 * beforehand. The tag can then be turned into a section type.
 */
#include "lib/carsim/AnalyticGround.h"

#include "lib/Lumo/Collision.h"

using Math::Vector3;

namespace {

// An infinite plane cut down to a range of x and y; z is not limited.
struct Piece {
  Vector3 point;   // on the plane
  Vector3 normal;  // unit, facing the rays that hit it
  float x0, x1;    // the part's extent along x
  float y0, y1;    // and along y (vertical faces)
  uint32_t surface;
};

constexpr float kFar = 1.0e30f;

}  // namespace

void AnalyticGround::collide(GroupCollisionData& group, Sceno::Movable*) {
  Piece pieces[4];
  int count = 0;
  const Vector3 up(0.0f, 1.0f, 0.0f);
  switch (shape) {
    case kPlane:
      pieces[count++] = {Vector3(), up, -kFar, kFar, -kFar, kFar, kGround};
      break;
    case kRamp: {
      // With the default dimensions the top is (30 - 10) * 0.2 = 4 high.
      const float top = (rampEnd - rampStart) * rampSlope;
      Vector3 n(-rampSlope, 1.0f, 0.0f);
      n.normalize();
      pieces[count++] = {Vector3(), up, -kFar, rampStart, -kFar, kFar, kGround};
      pieces[count++] = {Vector3(rampStart, 0.0f, 0.0f), n, rampStart, rampEnd, -kFar, kFar, kRampFace};
      pieces[count++] = {Vector3(rampEnd, top, 0.0f), up, rampEnd, kFar, -kFar, kFar, kTop};
      break;
    }
    case kKerb:
      pieces[count++] = {Vector3(), up, -kFar, kerbX, -kFar, kFar, kGround};
      pieces[count++] = {Vector3(kerbX, kerbHeight, 0.0f), up, kerbX, kFar, -kFar, kFar, kTop};
      // The face looks towards -x, so only rays moving towards +x can hit it, and only between the
      // two levels.
      pieces[count++] = {Vector3(kerbX, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), -kFar, kFar, 0.0f, kerbHeight,
                         kKerbFace};
      break;
  }
  for (int r = 0; r < group.rayCount; ++r) {
    CollisionData& ray = group.collisionDataList[r];
    ++queries;
    for (int p = 0; p < count; ++p) {
      const Piece& piece = pieces[p];
      const float approach = ray.direction.dot(piece.normal);
      // Skips planes seen from behind or edge-on, which also keeps the division below from
      // dividing by zero.
      if (!(approach < 0.0f)) continue;
      const float t = (piece.point - ray.origin).dot(piece.normal) / approach;
      if (!(t >= 0.0f && t <= ray.length)) continue;
      const Vector3 hit = ray.origin + ray.direction * t;
      // The limits are inclusive, so a ray exactly on the seam of two parts does not slip between
      // them.
      if (hit.x < piece.x0 || hit.x > piece.x1 || hit.y < piece.y0 || hit.y > piece.y1) continue;
      uint32_t surface = piece.surface;
      if (surface == kGround && patchEnd > patchStart && hit.x >= patchStart && hit.x < patchEnd) surface = kPatch;
      // On a tie the earlier piece stays. For a ray straight down at the kerb edge the top is
      // nearest and the ground farthest; a single hit fills both records.
      if (ray.hitDistance < 0.0f || t < ray.hitDistance) {
        ray.hitDistance = t;
        ray.hitPoint.setXYZ(hit);
        ray.hitNormal.setXYZ(piece.normal);
        ray.hitInfo = surface;
      }
      if (ray.hitDistance2 < 0.0f || t > ray.hitDistance2) {
        ray.hitDistance2 = t;
        ray.hitPoint2.setXYZ(hit);
        ray.hitNormal2.setXYZ(piece.normal);
        ray.hitInfo2 = surface;
      }
    }
  }
}

int32_t AnalyticGround::sectionType(uint32_t surface) const {
  return surface < kSurfaces ? types[surface] : 0;
}
