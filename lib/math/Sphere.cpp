/*
 * Fits bounding spheres to boxes and point sets, moves them and prints them. The radius shares the
 * centre vector's w slot, so the fitting code writes coordinates and radius separately. Fitting
 * points takes one pass to find a starting sphere and a second to grow it.
 */
#include "lib/math/Sphere.h"

#include <cmath>
#include <ostream>

#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"

namespace Math {

Sphere& Sphere::setFromBox(const Box& box) {
  centre.set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
             (box.min.z + box.max.z) * 0.5f);
  centre.w = (box.max - box.min).length() * 0.5f;
  return *this;
}

Sphere& Sphere::setFromPoints(const Vector3* points, int count) {
  if (count <= 0) return setRadius(-1.0f);
  if (count == 1) return set(points[0], 0.000001f);

  // The extreme points along each axis; the first of equal candidates stays.
  const Vector3* minPoint[3];
  const Vector3* maxPoint[3];
  float lo[3] = {1e37f, 1e37f, 1e37f};
  float hi[3] = {-1e37f, -1e37f, -1e37f};
  // Starting at the first point leaves no pointer unset when a coordinate fails every comparison,
  // as NaN does.
  for (int a = 0; a < 3; ++a) minPoint[a] = maxPoint[a] = &points[0];
  for (int i = 0; i < count; ++i) {
    for (int a = 0; a < 3; ++a) {
      if (points[i][a] < lo[a]) {
        lo[a] = points[i][a];
        minPoint[a] = &points[i];
      }
      if (points[i][a] > hi[a]) {
        hi[a] = points[i][a];
        maxPoint[a] = &points[i];
      }
    }
  }
  int pair = 0;
  float span[3];
  // Each span is the full distance between the two points, not just their gap along that axis.
  for (int a = 0; a < 3; ++a) span[a] = (*maxPoint[a] - *minPoint[a]).lengthSquared();
  if (span[1] > span[0]) pair = 1;
  if (span[2] > span[pair]) pair = 2;

  const Vector3& pa = *minPoint[pair];
  const Vector3& pb = *maxPoint[pair];
  Vector3 c((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f);
  float r2 = (pa - c).lengthSquared();
  float r = sqrtf(r2);

  for (int i = 0; i < count; ++i) {
    const Vector3& p = points[i];
    float d2 = (p - c).lengthSquared();
    if (d2 > r2) {
      float d = sqrtf(d2);
      // The new sphere reaches from the old one's far side to p: r = 1 and d = 3 give r = 2, and
      // the centre moves k / d = 1/3 of the way to p.
      r = (r + d) * 0.5f;
      float id = 1.0f / d;
      float k = d - r;
      c = Vector3((c.x * r + p.x * k) * id, (c.y * r + p.y * k) * id, (c.z * r + p.z * k) * id);
      r2 = r * r;
    }
  }
  return set(c, r);
}

Sphere& Sphere::transform(const Matrix4& m) {
  Matrix4::transformPoint(centre, m, centre);
  return *this;
}

std::ostream& operator<<(std::ostream& os, const Sphere& s) {
  if (!s.isValid()) return os << "{ INVALID SPHERE }";
  return os << '{' << s.getRadius() << ' ' << s.getCentre() << '}';
}

}  // namespace Math
