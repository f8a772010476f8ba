// Comparisons shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "lib/math/Matrix3.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace mathtest {

// Streams the value through its own output operator, so a type needs an operator<< before it can
// be used here or in a near failure message.
template <typename T>
std::string print(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// The tolerance is absolute, inclusive and applied per component. The first component outside it
// decides the result, and the vector's fourth float is not compared.
inline testing::AssertionResult near(const Math::Vector3& a, const Math::Vector3& b,
                                     float tolerance = 1e-5f) {
  // The test is written as !(difference <= tolerance) because a comparison with NaN is false: a
  // NaN component therefore fails, where a plain > would let it pass.
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tolerance))
      return testing::AssertionFailure() << print(a) << " vs " << print(b);
  return testing::AssertionSuccess();
}

inline testing::AssertionResult near(const Math::Vector4& a, const Math::Vector4& b,
                                     float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tolerance))
      return testing::AssertionFailure() << print(a) << " vs " << print(b);
  return testing::AssertionSuccess();
}

// Compares components, not rotations: q and -q turn vectors identically, yet they are reported as
// different.
inline testing::AssertionResult near(const Math::Quaternion& a, const Math::Quaternion& b,
                                     float tolerance = 1e-5f) {
  // Copied into arrays in the order x, y, z, w so that one loop can index both.
  const float av[] = {a.x, a.y, a.z, a.w}, bv[] = {b.x, b.y, b.z, b.w};
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(av[i] - bv[i]) <= tolerance))
      return testing::AssertionFailure() << print(a) << " vs " << print(b);
  return testing::AssertionSuccess();
}

inline testing::AssertionResult near(const Math::Matrix3& a, const Math::Matrix3& b,
                                     float tolerance = 1e-5f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(a(r, c) - b(r, c)) <= tolerance))
        return testing::AssertionFailure()
               << "element (" << r << "," << c << "): " << print(a) << " vs " << print(b);
  return testing::AssertionSuccess();
}

// The message puts "vs" straight after the first matrix because the printed form of a Matrix4
// already ends in a newline.
inline testing::AssertionResult near(const Math::Matrix4& a, const Math::Matrix4& b,
                                     float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(a(r, c) - b(r, c)) <= tolerance))
        return testing::AssertionFailure() << "element (" << r << "," << c << "):\n"
                                           << print(a) << "vs\n"
                                           << print(b);
  return testing::AssertionSuccess();
}

}  // namespace mathtest
