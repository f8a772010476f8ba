// A ray: origin, unit direction and the largest distance along it that counts.
#pragma once

#include <iosfwd>

#include "lib/math/Vector3.h"

namespace Math {

struct Ray {
  Vector3 origin;
  Vector3 direction;
  float length = 0.0f;

  Ray() = default;
  Ray(const Vector3& o, const Vector3& d, float l) : origin(o), direction(d), length(l) {}
};

// {[origin],[direction],length}
std::ostream& operator<<(std::ostream& os, const Ray& r);

}  // namespace Math
