// Bounding sphere: a centre and, in its w slot, the radius.
#pragma once

#include <iosfwd>

#include "lib/math/Vector3.h"

namespace Math {

struct Box;
class Matrix4;

// Valid when the radius is above 0; an empty point set gives radius −1.
class alignas(16) Sphere {
 public:
  Sphere() { centre.w = -1.0f; }
  Sphere(const Vector3& c, float radius) { set(c, radius); }
  Sphere(const Sphere& s) { *this = s; }
  Sphere& operator=(const Sphere& s) {
    centre.set(s.centre.x, s.centre.y, s.centre.z);
    centre.w = s.centre.w;
    return *this;
  }

  float getRadius() const { return centre.w; }
  // The centre with w cleared.
  Vector3 getCentre() const { return centre; }
  Sphere& setCentre(const Vector3& c) {
    centre.setXYZ(c);
    return *this;
  }
  bool isValid() const { return centre.w > 0.0f; }

  Sphere& set(const Vector3& c, float radius) {
    centre.setXYZ(c);
    centre.w = radius;
    return *this;
  }
  Sphere& setRadius(float radius) {
    centre.w = radius;
    return *this;
  }
  // The box's centre and half its diagonal; the box's validity is not consulted.
  Sphere& setFromBox(const Box& box);
  // A near-minimal sphere of the points (two passes).
  Sphere& setFromPoints(const Vector3* points, int count);
  // Carries the centre by m as a point; the radius stays.
  Sphere& transform(const Matrix4& m);

 private:
  // x, y, z: the centre; w: the radius (so the centre is never assigned as a whole).
  Vector3 centre;
};

// "{radius [x,y,z]}" when the radius is above 0, else "{ INVALID SPHERE }".
std::ostream& operator<<(std::ostream& os, const Sphere& s);

}  // namespace Math
