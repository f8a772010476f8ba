// Keyed curves for the interpolators: key times and values per channel become
// the cubic coefficient matrices that the interpolators sample.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/math/Matrix4.h"

namespace scenebuild {

struct KeyedCurve {
  enum Shape { kLinear, kSmooth };
  std::vector<float> times;
  // values[k][c]: channel c at key k; every key has the same channel count.
  std::vector<std::vector<float>> values;
  // Linear: straight between keys. Smooth: through the keys with slopes from
  // the neighbouring keys (one-sided at the ends).
  Shape shape = kLinear;

  int channels() const { return values.empty() ? 0 : static_cast<int>(values[0].size()); }
};

// Appends one matrix per interval and group of four channels to the pool (row
// r holds the coefficients of s^(3-r), column j channel j of the group) and
// returns the index list: interval i, group g at i x groups + g.
std::vector<uint16_t> appendCoefficients(const KeyedCurve& curve, std::vector<Math::Matrix4>& pool);

}  // namespace scenebuild
