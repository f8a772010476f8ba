#include "tools/scenebuild/InterpolatorWriters.h"

#include <stdexcept>

namespace scenebuild {

namespace {

// The slope of a channel at key k, in value per second.
float slopeAt(const KeyedCurve& curve, int k, int c) {
  const int last = static_cast<int>(curve.times.size()) - 1;
  const int a = k > 0 ? k - 1 : k, b = k < last ? k + 1 : k;
  return (curve.values[b][c] - curve.values[a][c]) / (curve.times[b] - curve.times[a]);
}

}  // namespace

std::vector<uint16_t> appendCoefficients(const KeyedCurve& curve, std::vector<Math::Matrix4>& pool) {
  const int keys = static_cast<int>(curve.times.size());
  const int channels = curve.channels();
  if (keys < 2 || static_cast<int>(curve.values.size()) != keys)
    throw std::invalid_argument("a keyed curve needs two or more keys, each with its values");
  const int groups = (channels - 1) / 4 + 1;
  std::vector<uint16_t> indices;
  for (int i = 0; i + 1 < keys; ++i) {
    const float length = curve.times[i + 1] - curve.times[i];
    for (int g = 0; g < groups; ++g) {
      Math::Matrix4 m;
      for (int j = 0; j < 4 && g * 4 + j < channels; ++j) {
        const int c = g * 4 + j;
        const float p0 = curve.values[i][c], p1 = curve.values[i + 1][c];
        // Hermite form over s in [0, 1]: tangents are slopes times the length.
        const float m0 = curve.shape == KeyedCurve::kLinear ? p1 - p0 : slopeAt(curve, i, c) * length;
        const float m1 = curve.shape == KeyedCurve::kLinear ? p1 - p0 : slopeAt(curve, i + 1, c) * length;
        const float row[4] = {2 * p0 + m0 - 2 * p1 + m1, -3 * p0 - 2 * m0 + 3 * p1 - m1, m0, p0};
        // Memory row r, column j.
        for (int r = 0; r < 4; ++r) m.m[4 * r + j] = row[r];
      }
      if (pool.size() >= 65535) throw std::length_error("a matrix pool holds at most 65535 matrices");
      indices.push_back(static_cast<uint16_t>(pool.size()));
      pool.push_back(m);
    }
  }
  return indices;
}

}  // namespace scenebuild
