// Four-component vector; every operation covers all four components.
#pragma once

#include <cmath>
#include <iosfwd>

#include "lib/math/Vector3.h"

namespace Math {

// Here w is an ordinary component: unlike Vector3, whose copies clear w, the implicit copy and the
// arithmetic carry it along.
struct alignas(16) Vector4 {
  float x, y, z, w;

  constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  Vector4& set(float x_, float y_, float z_, float w_) {
    x = x_;
    y = y_;
    z = z_;
    w = w_;
    return *this;
  }
  // Indexes the four consecutive floats from x, so i must be 0 to 3; it is not checked.
  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  // (x, y, z) as a vector (its w cleared).
  Vector3 getVector3() const { return Vector3(x, y, z); }

  // The sums are all computed before set stores any of them, so v may be this same vector.
  Vector4& operator+=(const Vector4& v) { return set(x + v.x, y + v.y, z + v.z, w + v.w); }
  Vector4& operator-=(const Vector4& v) { return set(x - v.x, y - v.y, z - v.z, w - v.w); }
  Vector4& operator*=(float f) { return set(x * f, y * f, z * f, w * f); }
  // Multiplies by one reciprocal, so the result can differ in the last bits from dividing each
  // component.
  Vector4& operator/=(float f) { return *this *= 1.0f / f; }

  float dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
  float lengthSquared() const { return dot(*this); }
  float length() const { return std::sqrt(lengthSquared()); }
  Vector4& normalize() {
    float l = length();
    // w counts toward the length: (1, 1, 1, 1) has length 2 and becomes 0.5 throughout. A zero or
    // NaN length leaves the vector as it is.
    if (l > 0.0f) *this *= 1.0f / l;
    return *this;
  }

  // In place: v = M·v over all four components.
  Vector4& transform(const Matrix4& m);
};

inline Vector4 operator+(const Vector4& a, const Vector4& b) {
  return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4 operator-(const Vector4& a, const Vector4& b) {
  return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4 operator-(const Vector4& a) { return Vector4(-a.x, -a.y, -a.z, -a.w); }
inline Vector4 operator*(const Vector4& a, float f) {
  return Vector4(a.x * f, a.y * f, a.z * f, a.w * f);
}
inline Vector4 operator*(float f, const Vector4& a) { return a * f; }
inline Vector4 operator/(const Vector4& a, float f) { return a * (1.0f / f); }
// Exact comparison including w, which Vector3's operator leaves out; a NaN component makes a
// vector unequal even to itself.
inline bool operator==(const Vector4& a, const Vector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Writes [x,y,z,w].
std::ostream& operator<<(std::ostream& os, const Vector4& v);
// Reads four numbers, optionally enclosed in "<" and one closing character.
std::istream& operator>>(std::istream& is, Vector4& v);

}  // namespace Math
