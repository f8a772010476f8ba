// Axis-aligned bounding box.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>

#include "lib/math/Vector3.h"

namespace Math {

class Matrix4;

// Two corners; a 32-bit validity word lives in the w slot of the minimum corner
// (0 = empty, anything else = valid; writers store 1). Copies keep that word.
struct alignas(16) Box {
  // Assigning min as a whole clears the validity word: use set or setXYZ.
  Vector3 min;
  Vector3 max;

  // An empty box.
  Box() = default;
  Box(const Vector3& lo, const Vector3& hi) { set(lo, hi); }
  Box(const Box& b) { std::memcpy(static_cast<void*>(this), &b, sizeof(Box)); }
  Box& operator=(const Box& b) {
    std::memcpy(static_cast<void*>(this), &b, sizeof(Box));
    return *this;
  }

  int32_t valid() const {
    int32_t v;
    std::memcpy(&v, &min.w, sizeof v);
    return v;
  }
  void setValid(int32_t v) { std::memcpy(&min.w, &v, sizeof v); }
  bool isValid() const { return valid() != 0; }

  // Corners as given, valid.
  Box& set(const Vector3& lo, const Vector3& hi) {
    min.setXYZ(lo);
    max = hi;
    setValid(1);
    return *this;
  }
  Box& setEmpty() {
    setValid(0);
    return *this;
  }
  // Grows to take in p; an empty box becomes the box of p alone.
  Box& add(const Vector3& p);
  Box& add(const Box& b);
  Vector3 getCentre() const { return (min + max) * 0.5f; }
  Vector3 getSize() const { return max - min; }
  // Inside or on the boundary; an empty box contains nothing.
  bool contains(const Vector3& p) const;

  // Becomes the box of its eight corners carried by m as points; an empty box
  // stays empty. With useVu0 the corners are carried by the VU0 routine, which
  // needs the VU0 micro-program in place.
  Box& transform(const Matrix4& m);
  static inline bool useVu0 = false;
};

// Valid: {[min],[max]}; empty: "{ INVALID BBOX }".
std::ostream& operator<<(std::ostream& os, const Box& b);

}  // namespace Math
