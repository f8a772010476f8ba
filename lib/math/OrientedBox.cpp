/*
 * Keeps a box in a local and a world form and answers overlap, ray and contact queries from the
 * world form. The setters write both forms; setTransform then derives the world centre and axes
 * from the local ones, while setScale derives the world extents and the sphere radius. The other
 * ray and contact queries are built on intersectRay, and separate finds a free position by moving
 * worldCentre and repeating overlaps. The tests treat the world axes as unit vectors, so centre,
 * axes and extents must be set before a query.
 */
#include "lib/math/OrientedBox.h"

#include <cmath>
#include <ostream>

namespace Math {

OrientedBox::OrientedBox() : scale(1.0f, 1.0f, 1.0f), radius(-1.0f, 0.0f, 0.0f) {}

// Delegating first sets scale to 1, which set needs because setHalfExtents multiplies by the
// current scale.
OrientedBox::OrientedBox(const Vector3& c, const Matrix4& m, const Vector3& h) : OrientedBox() {
  set(c, m, h);
}

void OrientedBox::set(const Vector3& c, const Matrix4& m, const Vector3& h) {
  setCentre(c);
  setAxes(m);
  setHalfExtents(h);
}

void OrientedBox::setCentre(const Vector3& c) {
  centre = c;
  worldCentre = c;
}

// The columns keep the length they have in m; only setTransform normalizes them.
void OrientedBox::setAxes(const Matrix4& m) {
  for (int i = 0; i < 3; ++i) {
    axes[i] = Vector3(m(0, i), m(1, i), m(2, i));
    worldAxes[i] = axes[i];
  }
}

void OrientedBox::setHalfExtents(const Vector3& h) {
  halfExtents = h;
  worldHalfExtents = h;
  // Applies the current scale again and refreshes the radius, which would otherwise still belong
  // to the old extents.
  setScale(scale);
}

void OrientedBox::setScale(const Vector3& s) {
  scale = s;
  worldHalfExtents = Vector3(halfExtents).scale(s);
  radius.x = worldHalfExtents.length();
}

void OrientedBox::setTransform(const Matrix4& m) {
  Matrix4::transformPoint(worldCentre, m, centre);
  for (int i = 0; i < 3; ++i) {
    Matrix4::transformVector(worldAxes[i], m, axes[i]);
    // Any scale in m is dropped here, so the box's size changes only through the extents and
    // setScale.
    if (worldAxes[i].lengthSquared() != 1.0f) worldAxes[i].normalize();
  }
}

// Separating-axis test over fifteen candidates: three face normals of each box and nine cross
// products of their edges. R expresses B's axes in this box's frame, so each projection needs only
// a few products.
int OrientedBox::overlaps(const OrientedBox& other) const {
  const Vector3* A = worldAxes;
  const Vector3* B = other.worldAxes;
  const Vector3& a = worldHalfExtents;
  const Vector3& b = other.worldHalfExtents;
  Vector3 T = other.worldCentre - worldCentre;
  float t[3], R[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i) {
    t[i] = T.dot(A[i]);
    for (int j = 0; j < 3; ++j) {
      R[i][j] = A[i].dot(B[j]);
      absR[i][j] = std::fabs(R[i][j]);
    }
  }
  // Aligned boxes with a[0] = b[0] = 1 and t[0] = 2 compare 2 < 2, so touching counts as overlap.
  for (int i = 0; i < 3; ++i)
    if (a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2] < std::fabs(t[i])) return 0;
  for (int j = 0; j < 3; ++j)
    if (a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j] <
        std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]))
      return 0;
  // For exactly parallel edges the cross product is zero; 0 < 0 is false, which leaves the
  // decision to the face normals.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
      float rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
      if (ra + rb < std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j])) return 0;
    }
  }
  return 1;
}

int OrientedBox::overlapsSmaller(const OrientedBox& other) const {
  return overlaps(other) &&
         other.worldHalfExtents.lengthSquared() < worldHalfExtents.lengthSquared();
}

int OrientedBox::intersectRay(const Ray& ray, Vector3& entryPoint, Vector3& entryNormal,
                              Vector3& exitPoint, Vector3& exitNormal) const {
  entryPoint = entryNormal = exitPoint = exitNormal = Vector3::zero;
  float tNear = -1e9f, tFar = 1e9f;
  int entryAxis = 0, exitAxis = 0;
  float entrySign = 1.0f, exitSign = 1.0f;
  Vector3 d = ray.origin - worldCentre;
  for (int i = 0; i < 3; ++i) {
    float h = worldHalfExtents[i];
    float e = worldAxes[i].dot(d);
    float f = worldAxes[i].dot(ray.direction);
    // A ray parallel to the slab never crosses its faces, so the origin must already lie between
    // them; this also avoids dividing by zero.
    if (f == 0.0f) {
      if (e < -h || e > h) return 0;
      continue;
    }
    // With h = 1, e = -3 and f = 1 the faces are crossed at 2 and 4, entering through the negative
    // face, hence the initial sign of -1.
    float t1 = (-h - e) / f;
    float t2 = (h - e) / f;
    // A crossing within 0.01 of the origin counts as 0, so a ray starting on a face and pointing
    // inward reports its exit, not that face.
    if (std::fabs(t1) < 0.01f) t1 = 0.0f;
    if (std::fabs(t2) < 0.01f) t2 = 0.0f;
    float sign = -1.0f;
    if (t1 > t2) {
      float s = t1;
      t1 = t2;
      t2 = s;
      sign = 1.0f;
    }
    if (t1 > tNear) {
      tNear = t1;
      entryAxis = i;
      entrySign = sign;
    }
    if (t2 < tFar) {
      tFar = t2;
      exitAxis = i;
      exitSign = -sign;
    }
    if (tFar < tNear || tFar < 0.0f) return 0;
  }
  int result = 0;
  if (tNear > 0.0f && tNear < ray.length) {
    entryPoint = ray.origin + ray.direction * tNear;
    entryNormal = worldAxes[entryAxis] * entrySign;
    result = 1;
  }
  if (tFar < ray.length) {
    Vector3 point = ray.origin + ray.direction * tFar;
    Vector3 normal = worldAxes[exitAxis] * exitSign;
    if (result == 0) {
      entryPoint = point;
      entryNormal = normal;
    } else {
      exitPoint = point;
      exitNormal = normal;
    }
    return 1;
  }
  return result;
}

int OrientedBox::intersectRayFirst(const Ray& ray, Vector3& point, Vector3& normal) const {
  Vector3 exitPoint, exitNormal;
  return intersectRay(ray, point, normal, exitPoint, exitNormal);
}

int OrientedBox::depthAlong(const Vector3& p, const Vector3& d, Vector3& point, Vector3& normal,
                            float& depth) const {
  // Two radii span the longest chord of the box, so with d of unit length a start inside always
  // reaches the far side.
  Ray ray(p, -d, 2.0f * radius.x + 0.01f);
  if (!intersectRayFirst(ray, point, normal)) {
    depth = 0.0f;
    return 0;
  }
  depth = (p - point).length() + 0.01f;
  return 1;
}

int OrientedBox::separate(const OrientedBox& b, const Vector3& displacement, Vector3& point,
                          Vector3& normal, float& distance) {
  Vector3 start = worldCentre;
  Vector3 u = b.worldCentre - start;
  if (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f)
    u = Vector3(1, 0, 0);
  else
    u.normalize();
  if (u.y != 1.0f && (u.x != 0.0f || u.z != 0.0f)) {
    // Away from B horizontally. With B straight above or below, the vertical
    // direction is kept.
    u.y = 0.0f;
    u.normalize();
  }
  worldCentre -= displacement;
  if (overlaps(b)) {
    for (int i = 0; i < 10; ++i) {
      worldCentre -= u;
      if (!overlaps(b)) break;
    }
  }
  // Bisects between the backed-off position and the start, keeping lo on the free side. A width of
  // 1 takes six halvings to fall to 0.015625.
  Vector3 lo = worldCentre, hi = start;
  float w = (hi - lo).length();
  while (w > 0.02f) {
    Vector3 mid = lo + (hi - lo) * 0.5f;
    worldCentre = mid;
    if (overlaps(b))
      hi = mid;
    else
      lo = mid;
    w *= 0.5f;
  }
  distance = (start - lo).length();
  if (distance < 0.02f) distance = 0.02f;

  Vector3 c = worldCentre - b.worldCentre;
  float l = c.length();
  // The ray starts at B's centre, so the hit is where it leaves B; -u stands in when the centres
  // coincide.
  Ray ray(b.worldCentre, l > 0.0f ? c / l : -u, l);
  b.intersectRayFirst(ray, point, normal);
  return 1;
}

int OrientedBox::contactAlong(const OrientedBox& b, const Vector3& p, const Vector3& d,
                              Vector3& point, Vector3& normal, float& best) const {
  if ((p - worldCentre).dot(d) < 0.0f) return 1;
  Vector3 v = (b.worldCentre - p).normalize();
  float l = radius.x + b.radius.x + 0.01f;
  Vector3 pointA, normalA, pointB, normalB;
  int hit = intersectRayFirst(Ray(p, v, l), pointA, normalA);
  if (!hit) return hit;
  hit = b.intersectRayFirst(Ray(b.worldCentre, -v, l), pointB, normalB);
  if (!hit) return hit;
  float s = (pointA - pointB).dot(v);
  // If the ray leaves this box 3 units along v and B's surface lies at 2.5, the overlap is 0.5.
  // The caller must initialize best, and can pass it through several calls to keep the deepest
  // contact.
  if (s > 0.0f && s > best) {
    point = (pointA + pointB) * 0.5f;
    normal = normalB;
    best = s;
  }
  return hit;
}

std::ostream& operator<<(std::ostream& os, const OrientedBox& b) {
  return os << b.worldCentre << b.worldHalfExtents << b.worldAxes[0];
}

}  // namespace Math
