#include "lib/math/Box.h"

#include <ostream>

namespace Math {

Box& Box::add(const Vector3& p) {
  if (!isValid()) return set(p, p);
  for (int i = 0; i < 3; ++i) {
    if (p[i] < min[i]) min[i] = p[i];
    if (p[i] > max[i]) max[i] = p[i];
  }
  return *this;
}

Box& Box::add(const Box& b) {
  if (!b.isValid()) return *this;
  add(b.min);
  return add(b.max);
}

bool Box::contains(const Vector3& p) const {
  if (!isValid()) return false;
  for (int i = 0; i < 3; ++i)
    if (p[i] < min[i] || p[i] > max[i]) return false;
  return true;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
  if (!b.isValid()) return os << "{ INVALID BBOX }";
  return os << '{' << b.min << ',' << b.max << '}';
}

}  // namespace Math
