// Three-component vector stored in four floats (one 128-bit quadword).
#pragma once

#include <cmath>
#include <iosfwd>

namespace Math {

class Matrix4;

// x, y, z and a fourth float w with no vector meaning. Assignment and copy take
// x, y and z and clear w; operations that write only x, y and z keep w. Other
// types keep data of their own in the w slot of an embedded vector.
struct alignas(16) Vector3 {
  float x, y, z, w;

  constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
  constexpr Vector3(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
  constexpr Vector3& operator=(const Vector3& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    w = 0.0f;
    return *this;
  }

  // x, y and z only; w is kept.
  Vector3& set(float x_, float y_, float z_) {
    x = x_;
    y = y_;
    z = z_;
    return *this;
  }
  Vector3& setXYZ(const Vector3& v) { return set(v.x, v.y, v.z); }

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }

  Vector3& operator+=(const Vector3& v) { return set(x + v.x, y + v.y, z + v.z); }
  Vector3& operator-=(const Vector3& v) { return set(x - v.x, y - v.y, z - v.z); }
  Vector3& operator*=(float f) { return set(x * f, y * f, z * f); }
  Vector3& operator/=(float f) { return *this *= 1.0f / f; }
  // Component-wise product.
  Vector3& scale(const Vector3& v) { return set(x * v.x, y * v.y, z * v.z); }

  float dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
  float lengthSquared() const { return x * x + y * y + z * z; }
  float length() const { return std::sqrt(lengthSquared()); }
  // Scales to unit length; a zero vector stays zero.
  Vector3& normalize() {
    float l = length();
    if (l > 0.0f) *this *= 1.0f / l;
    return *this;
  }
  // this = a × b (x, y, z only; a or b may be this vector).
  Vector3& setCross(const Vector3& a, const Vector3& b) {
    return set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }

  // In place: the point carried by m (with its translation), and the direction
  // carried by m (without it).
  Vector3& transformPoint(const Matrix4& m);
  Vector3& transformVector(const Matrix4& m);

  static const Vector3 zero;
  static const Vector3 unitY;
};

inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::unitY{0.0f, 1.0f, 0.0f};

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
  return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
  return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
inline Vector3 operator*(const Vector3& a, float f) { return Vector3(a.x * f, a.y * f, a.z * f); }
inline Vector3 operator*(float f, const Vector3& a) { return a * f; }
inline Vector3 operator/(const Vector3& a, float f) { return a * (1.0f / f); }
// x, y and z compare equal; w is not compared.
inline bool operator==(const Vector3& a, const Vector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float dot(const Vector3& a, const Vector3& b) { return a.dot(b); }
inline Vector3 cross(const Vector3& a, const Vector3& b) { return Vector3().setCross(a, b); }

// Writes [x,y,z] (w is not printed).
std::ostream& operator<<(std::ostream& os, const Vector3& v);
// Reads three numbers separated by white space, optionally enclosed in "<" and one
// closing character.
std::istream& operator>>(std::istream& is, Vector3& v);

}  // namespace Math
