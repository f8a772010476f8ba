// Float to int32 by truncation, kept within the int32 range; NaN gives 0.
#pragma once

#include <cstdint>

namespace Math {

inline int32_t truncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

}  // namespace Math
