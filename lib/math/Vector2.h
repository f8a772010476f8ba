// Two-component vector.
#pragma once

#include <cmath>
#include <iosfwd>

#include "lib/math/Vector3.h"

namespace Math {

struct Vector2 {
  float x, y;

  constexpr Vector2() : x(0.0f), y(0.0f) {}
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  // The projection onto the ground plane seen from above: (v.x, −v.z).
  explicit constexpr Vector2(const Vector3& v) : x(v.x), y(-v.z) {}
  Vector2& operator=(const Vector3& v) {
    x = v.x;
    y = -v.z;
    return *this;
  }

  Vector2& set(float x_, float y_) {
    x = x_;
    y = y_;
    return *this;
  }
  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }

  Vector2& operator+=(const Vector2& v) { return set(x + v.x, y + v.y); }
  Vector2& operator-=(const Vector2& v) { return set(x - v.x, y - v.y); }
  Vector2& operator*=(float f) { return set(x * f, y * f); }
  Vector2& operator/=(float f) { return *this *= 1.0f / f; }

  float dot(const Vector2& v) const { return x * v.x + y * v.y; }
  float lengthSquared() const { return x * x + y * y; }
  float length() const { return std::sqrt(lengthSquared()); }
  Vector2& normalize() {
    float l = length();
    if (l > 0.0f) *this *= 1.0f / l;
    return *this;
  }
};

// A 2D vector in the 16-byte form of the arrays VU1 reads by reference: x
// and y, then two words of padding.
struct alignas(16) PaddedVector2 {
  float x = 0.0f, y = 0.0f;
  float padding[2] = {0.0f, 0.0f};

  constexpr PaddedVector2() = default;
  constexpr PaddedVector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr PaddedVector2(const Vector2& v) : x(v.x), y(v.y) {}
  constexpr operator Vector2() const { return Vector2(x, y); }
};
static_assert(sizeof(PaddedVector2) == 16);

inline Vector2 operator+(const Vector2& a, const Vector2& b) { return Vector2(a.x + b.x, a.y + b.y); }
inline Vector2 operator-(const Vector2& a, const Vector2& b) { return Vector2(a.x - b.x, a.y - b.y); }
inline Vector2 operator-(const Vector2& a) { return Vector2(-a.x, -a.y); }
inline Vector2 operator*(const Vector2& a, float f) { return Vector2(a.x * f, a.y * f); }
inline Vector2 operator*(float f, const Vector2& a) { return a * f; }
inline Vector2 operator/(const Vector2& a, float f) { return a * (1.0f / f); }
inline bool operator==(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }

// Writes [x,y].
std::ostream& operator<<(std::ostream& os, const Vector2& v);
// Reads two numbers, optionally enclosed in "<" and one closing character.
std::istream& operator>>(std::istream& is, Vector2& v);

}  // namespace Math
