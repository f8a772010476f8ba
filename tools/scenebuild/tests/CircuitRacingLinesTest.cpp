// The street circuit's racing lines: extra slow zones land on the line's
// distances at their points past the start line, after the corner zones.
#include "tools/scenebuild/CircuitRacingLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using scenebuild::Vec3;

// The circuit's centre-line normals to the left, as its builder makes them.
std::vector<Vec3> leftNormals(const std::vector<Vec3>& centre) {
  const std::size_t n = centre.size();
  std::vector<Vec3> left(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 &a = centre[(i + n - 1) % n], &b = centre[(i + 1) % n];
    const float dx = b.x - a.x, dz = b.z - a.z, l = std::hypot(dx, dz);
    left[i] = {dz / l, 0, -dx / l};
  }
  return left;
}

// How far past the start line (along the first straight, +x from x 0) the
// line's vertex nearest its distance d lies.
float metresPast(const scenebuild::RacingLineDesc& line, float d) {
  const std::vector<Vec3>& v = line.line.vertices;
  float at = 0.0f, best = 1e30f, x = 0.0f;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) at += std::hypot(v[i].x - v[i - 1].x, v[i].z - v[i - 1].z);
    if (std::fabs(at - d) < best) best = std::fabs(at - d), x = v[i].x;
  }
  return x;
}

TEST(CircuitRacingLinesTest, ASlowZoneCoversItsStretchPastTheStartOnEveryLine) {
  scenebuild::StreetCircuit plain, slowed;
  slowed.slowZones.push_back({20.0f, 25.0f, 40.0f});
  const std::vector<Vec3> centre = plain.centre();
  const std::vector<Vec3> left = leftNormals(centre);
  const auto before = scenebuild::circuitRacingLines(plain, centre, left);
  const auto after = scenebuild::circuitRacingLines(slowed, centre, left);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    const auto& limits = after[k].speedLimits;
    ASSERT_EQ(limits.size(), before[k].speedLimits.size() + 1) << after[k].line.name;
    const scenebuild::SpeedLimitZoneDesc& z = limits.back();
    EXPECT_EQ(z.value, 20.0f);
    // Distances fall as a car drives: the zone's entry is the larger.
    EXPECT_GT(z.first, z.second) << after[k].line.name;
    // The line's vertices lie 10 m apart on the straight.
    EXPECT_NEAR(metresPast(after[k], z.first), 25.0f, 5.1f) << after[k].line.name;
    EXPECT_NEAR(metresPast(after[k], z.second), 40.0f, 5.1f) << after[k].line.name;
  }
}

}  // namespace
