// One triangular fuzzy membership function: degree 0 at its feet `min` and
// `max`, 1 at its peak `center`. A shoulder keeps degree 1 beyond the peak on
// its side (a left shoulder for every value below `center`, a right one above).
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/config/ConfigObject.h"

class TriMemFunc : public ConfigObject {
 public:
  enum Shoulder : int32_t { RIGHT = 0, NONE = 1, LEFT = 2 };

  TriMemFunc() = default;
  TriMemFunc(float low, float peak, float high, int32_t side = NONE)
      : min(low), center(peak), max(high), shoulder(side) {}

  Class* getClass() override { return describe(); }
  static Class* describe();

  // The degree at x, in [0, 1]. At x = center it is 1 in every kind, also
  // when a foot coincides with the peak.
  float membership(float x) const {
    if (x == center) return 1.0f;
    if (shoulder == LEFT) {
      if (x < center) return 1.0f;
      if (x > max) return 0.0f;
      return (max - x) / (max - center);
    }
    if (shoulder == RIGHT) {
      if (x > center) return 1.0f;
      if (x < min) return 0.0f;
      return (x - min) / (center - min);
    }
    if (x < min) return 0.0f;
    if (x < center) return (x - min) / (center - min);
    if (x < max) return (max - x) / (max - center);
    return 0.0f;
  }

  // "    TriMemFunc: 'name' min center max", LEFT / RIGHT for a shoulder's side.
  void dump(std::ostream& out) const;

  float min = 0.0f;
  float center = -0.5f;
  float max = -1.0f;
  int32_t shoulder = NONE;
};
