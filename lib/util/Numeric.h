// Number conversions as the console's processor does them, without undefined
// behaviour on the host.
#pragma once

#include <cstdint>

// A float truncated toward zero; out of range it saturates, a NaN gives 0.
inline int32_t truncateToInt(float value) {
  if (value != value) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}
