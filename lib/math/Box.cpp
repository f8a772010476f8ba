/*
 * Grows, tests, transforms and prints a box, where each operation first looks at the validity
 * word, because the corners of an empty box mean nothing.
 */
#include "lib/math/Box.h"

#include <ostream>

#include "console/vu/Macro.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Matrix4.h"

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

Box& Box::transform(const Matrix4& m) {
  if (!isValid()) return *this;
  if (useVu0) {
    namespace macro = vu::macro;
    macro::lqc2(1, &min);
    macro::lqc2(2, &max);
    for (int r = 0; r < 4; ++r) macro::lqc2(3 + r, &m.m[4 * r]);
    macro::vcallms(Lumo::Vu0Program::kBoxTransform);
    macro::sqc2(&min, 15);
    macro::sqc2(&max, 16);
    return *this;
  }
  // The corners are read from a copy, since set and add overwrite this box while the loop is still
  // running.
  const Box from = *this;
  for (int k = 0; k < 8; ++k) {
    // Each bit of k chooses min or max on one axis: k = 5 takes min.x, max.y and min.z. The first
    // carried corner replaces the old box, which would otherwise stay inside the result.
    Vector3 p((k & 1) ? from.min.x : from.max.x, (k & 2) ? from.min.y : from.max.y,
              (k & 4) ? from.min.z : from.max.z);
    p.transformPoint(m);
    if (k == 0)
      set(p, p);
    else
      add(p);
  }
  return *this;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
  if (!b.isValid()) return os << "{ INVALID BBOX }";
  return os << '{' << b.min << ',' << b.max << '}';
}

}  // namespace Math
