// Rotation quaternion {x, y, z, w}.
#pragma once

#include <iosfwd>

#include "lib/math/Angle.h"
#include "lib/math/Matrix3.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

namespace Math {

// (x, y, z) is the vector part and w the scalar part: the rotation by a about the
// unit axis n is (n·sin(a/2), cos(a/2)). Builders give unit quaternions; the
// arithmetic does not renormalise.
struct alignas(16) Quaternion {
  float x, y, z, w;

  // The identity rotation.
  constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // Unit length; a quaternion of no length (or a NaN one) becomes the identity.
  Quaternion& normalize();
  Quaternion& fromAxisAngle(const Vector3& axis, Angle angle);
  Quaternion& setRotationX(Angle a);
  Quaternion& setRotationY(Angle a);
  Quaternion& setRotationZ(Angle a);
  // The rotation that turns `from` onto `to` (any non-zero lengths).
  Quaternion& setRotationBetween(const Vector3& from, const Vector3& to);
  // From the upper three-by-three block. The element differences are taken so that the
  // result is the quaternion of the transposed block: the inverse rotation.
  Quaternion& fromMatrix(const Matrix4& m);
  Quaternion& fromMatrix(const Matrix3& m);

  static Matrix3& toMatrix3(const Quaternion& q, Matrix3& m);
  Matrix3 toMatrix3() const;
  // Block = the rotation of q, translation t, bottom row (0, 0, 0, 1).
  static Matrix4& toMatrix4(const Quaternion& q, Matrix4& m, const Vector3& t);
  static Matrix4& toMatrix4(const Quaternion& q, Matrix4& m);
  Matrix4 toMatrix4() const;
  static void getAxisAngle(const Quaternion& q, Vector3& axis, Angle& angle);
  void getAxisAngle(Vector3& axis, Angle& angle) const { getAxisAngle(*this, axis, angle); }
  Vector3 getVector() const { return Vector3(x, y, z); }

  // out = a·b (out may be a or b).
  static Quaternion& multiply(Quaternion& out, const Quaternion& a, const Quaternion& b);
  Quaternion& operator*=(const Quaternion& b) { return multiply(*this, *this, b); }
  Quaternion& operator*=(float f);
  static Quaternion& scale(Quaternion& out, const Quaternion& q, float f);
  Quaternion& operator+=(const Quaternion& b);
  // The normalised conjugate; unchanged when the quaternion has no length.
  Quaternion& invert();
  // out = v rotated by q.
  static Vector3& rotate(Vector3& out, const Quaternion& q, const Vector3& v);
  // this = spherical interpolation from start (t = 0) to end (t = 1). The result must be
  // a third object: aliasing start or end halts the program.
  Quaternion& slerp(const Quaternion& start, const Quaternion& end, float t);
};

inline bool operator==(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Writes [x,y,z,w].
std::ostream& operator<<(std::ostream& os, const Quaternion& q);
// Reads four numbers, optionally enclosed in "<" and one closing character.
std::istream& operator>>(std::istream& is, Quaternion& q);

}  // namespace Math
