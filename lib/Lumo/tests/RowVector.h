// The row-vector form of the maths library's matrices, for the tests: element
// (row, column) and p x M.
#pragma once

#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"

inline float at(const Math::Matrix4& m, int row, int column) { return m.m[4 * row + column]; }

inline Math::Vector4 rowTimes(const Math::Vector4& p, const Math::Matrix4& m) {
  Math::Vector4 out;
  for (int c = 0; c < 4; ++c) out[c] = p.x * at(m, 0, c) + p.y * at(m, 1, c) + p.z * at(m, 2, c) + p.w * at(m, 3, c);
  return out;
}
