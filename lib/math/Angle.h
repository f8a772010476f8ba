// An angle in radians. Scripts write degrees; the converters scale by pi / 180.
#pragma once

namespace Math {

struct Angle {
  float radians;

  constexpr Angle() : radians(0.0f) {}
  constexpr Angle(float r) : radians(r) {}
  constexpr operator float() const { return radians; }

  // Degrees to radians and back with the single-precision factors the scripts use.
  static constexpr Angle fromDegrees(float degrees) { return Angle(degrees * 0.017453292f); }
  constexpr float degrees() const { return radians * 57.295776f; }
};

}  // namespace Math
