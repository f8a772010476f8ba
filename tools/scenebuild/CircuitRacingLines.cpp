#include "tools/scenebuild/CircuitRacingLines.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;
// Flag bits of a stretch.
constexpr uint8_t kStraight = 1, kCorner = 2, kPassLeft = 4, kOutsideLeft = 8;
// A vertex bending more than this (1/m) is in a corner.
constexpr float kCornerCurvature = 1.0f / 400.0f;

// The signed curvature through a, b, c in the ground plane: the reciprocal
// of the circle's radius, positive turning from +x towards +z.
float curvature(const Vec3& a, const Vec3& b, const Vec3& c) {
  const double ux = b.x - a.x, uz = b.z - a.z, vx = c.x - b.x, vz = c.z - b.z;
  const double cross = ux * vz - uz * vx;
  const double lu = std::hypot(ux, uz), lv = std::hypot(vx, vz), lw = std::hypot(c.x - a.x, c.z - a.z);
  if (lu == 0.0 || lv == 0.0 || lw == 0.0) return 0.0f;
  return static_cast<float>(2.0 * cross / (lu * lv * lw));
}

// Per vertex of a closed lap whose last vertex repeats the first.
std::vector<float> curvatures(const std::vector<Vec3>& v) {
  const std::size_t n = v.size() - 1;
  std::vector<float> k(v.size());
  for (std::size_t i = 0; i < n; ++i) k[i] = curvature(v[(i + n - 1) % n], v[i], v[(i + 1) % n]);
  k[n] = k[0];
  return k;
}

std::vector<float> distances(const std::vector<Vec3>& v) {
  std::vector<float> d(v.size(), 0.0f);
  for (std::size_t i = 1; i < v.size(); ++i) {
    const float dx = v[i].x - v[i - 1].x, dy = v[i].y - v[i - 1].y, dz = v[i].z - v[i - 1].z;
    d[i] = d[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return d;
}

}  // namespace

std::vector<RacingLineDesc> circuitRacingLines(const StreetCircuit& c, const std::vector<Vec3>& centre,
                                               const std::vector<Vec3>& left) {
  const std::size_t n = centre.size();
  // Halfway along each centre segment in driving order: the point and the
  // normal to the driver's left.
  std::vector<Vec3> mid(n), normal(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 &a = centre[i], &b = centre[(i + 1) % n], &la = left[i], &lb = left[(i + 1) % n];
    const float lx = la.x + lb.x, lz = la.z + lb.z, l = std::hypot(lx, lz);
    normal[i] = {lx / l, 0, lz / l};
    mid[i] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + c.racingLineLift, (a.z + b.z) * 0.5f};
  }
  // Laid against the driving direction: vertex k is midpoint (n - k) mod n,
  // and the lap ends on its first vertex.
  std::vector<std::size_t> order(n + 1);
  for (std::size_t k = 0; k <= n; ++k) order[k] = (n - k % n) % n;
  auto lay = [&](const std::vector<float>& offset) {
    std::vector<Vec3> v(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
      const Vec3 &p = mid[order[k]], &q = normal[order[k]];
      v[k] = {p.x + q.x * offset[k], p.y, p.z + q.z * offset[k]};
    }
    return v;
  };
  const std::vector<float> base(n + 1, c.racingLineOffset);
  const std::vector<Vec3> mainLine = lay(base);
  const std::vector<float> k0 = curvatures(mainLine);
  const std::vector<float> d0 = distances(mainLine);

  // How straight each vertex's surroundings are: 0 in a corner, rising to 1
  // over kRamp metres of straight.
  const float kRamp = 40.0f;
  const float length = d0[n];
  std::vector<float> straightness(n + 1, 1.0f);
  for (std::size_t i = 0; i <= n; ++i) {
    float nearest = length;
    for (std::size_t j = 0; j < n; ++j) {
      if (std::fabs(k0[j]) <= kCornerCurvature) continue;
      const float gap = std::fabs(d0[i] - d0[j]);
      nearest = std::min(nearest, std::min(gap, length - gap));
    }
    const float t = std::min(nearest, kRamp) / kRamp;
    straightness[i] = 0.5f - 0.5f * std::cos(kPi * t);
  }

  // An offset line: `side` metres beside the main line on the straights,
  // joining it in the corners, where a small shift `inward` towards the
  // corner's inside takes back the length that leaving and rejoining adds.
  auto offsetLine = [&](float side) {
    auto offsets = [&](float inward) {
      std::vector<float> o(n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        const float turn = k0[i] > 0.0f ? 1.0f : k0[i] < 0.0f ? -1.0f : 0.0f;
        o[i] = c.racingLineOffset + side * straightness[i] + inward * turn * (1.0f - straightness[i]);
      }
      return o;
    };
    // The lap's length is nearly linear in the shift: one secant step.
    const float l0 = distances(lay(offsets(0.0f)))[n], l1 = distances(lay(offsets(1.0f)))[n];
    const float inward = l1 != l0 ? (length - l0) / (l1 - l0) : 0.0f;
    return offsets(inward);
  };

  struct Lane {
    const char* name;
    std::vector<float> offset;
  };
  const Lane lanes[] = {{"RacingLine0", base},
                        {"RacingLine1", offsetLine(c.racingLineLaneOffset)},
                        {"RacingLine2", offsetLine(-c.racingLineLaneOffset)}};

  // The corners of the main line: runs of bending vertices, by distance.
  struct Corner {
    float from, to;
    bool turnsLeft;
  };
  std::vector<Corner> corners;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fabs(k0[i]) <= kCornerCurvature) continue;
    if (!corners.empty() && i > 0 && std::fabs(k0[i - 1]) > kCornerCurvature) {
      corners.back().to = d0[i];
    } else {
      corners.push_back({d0[i], d0[i], k0[i] > 0.0f});
    }
  }

  // The main line's distance at the vertex nearest the centre line's point
  // so many metres past the start line (the last vertex stands for the first).
  auto distancePast = [&](float metres) {
    Vec3 at = centre[0];
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 &a = centre[i], &b = centre[(i + 1) % n];
      const float step = std::hypot(b.x - a.x, b.z - a.z);
      if (step >= metres) {
        const float t = step > 0.0f ? metres / step : 0.0f;
        at = {a.x + (b.x - a.x) * t, a.y, a.z + (b.z - a.z) * t};
        break;
      }
      metres -= step;
    }
    std::size_t best = n;
    float nearest = -1.0f;
    for (std::size_t k = 1; k <= n; ++k) {
      const float d = std::hypot(mainLine[k].x - at.x, mainLine[k].z - at.z);
      if (nearest < 0.0f || d < nearest) nearest = d, best = k;
    }
    return d0[best];
  };

  std::vector<RacingLineDesc> lines;
  for (const Lane& lane : lanes) {
    RacingLineDesc line;
    line.line = {lane.name, lay(lane.offset), true};
    const std::vector<Vec3>& v = line.line.vertices;
    line.curvature = curvatures(v);
    for (std::size_t i = 0; i <= n; ++i) {
      line.leftDist.push_back(c.roadHalfWidth - lane.offset[i]);
      line.rightDist.push_back(c.roadHalfWidth + lane.offset[i]);
    }
    // The stretch from vertex i to i + 1; a car meets the corners in falling
    // index order, so the next corner of a straight lies below it.
    line.flags.assign(n + 1, 0);
    for (std::size_t i = 0; i <= n; ++i) {
      const float ka = k0[i], kb = k0[i < n ? i + 1 : 1];
      const bool corner = std::fabs(ka) > kCornerCurvature || std::fabs(kb) > kCornerCurvature;
      float turn = std::fabs(ka) > std::fabs(kb) ? ka : kb;
      for (std::size_t step = 0; !corner && step < n; ++step) {
        const float k = k0[(i + n - step) % n];
        if (std::fabs(k) > kCornerCurvature) {
          turn = k;
          break;
        }
      }
      uint8_t f = corner ? kCorner : kStraight;
      if (turn > 0.0f) f |= kPassLeft;
      if (corner && turn < 0.0f) f |= kOutsideLeft;
      line.flags[i] = f;
    }
    // A factor over the first corner a car meets after the start (the last
    // by distance), 50 mph over the third.
    if (corners.size() >= 3) {
      const Corner& first = corners.back();
      const Corner& third = corners[corners.size() - 3];
      line.speedLimits.push_back({0.85f, first.to + 10.0f, first.from - 10.0f});
      line.speedLimits.push_back({50.0f, third.to + 10.0f, third.from - 10.0f});
    }
    for (const StreetCircuit::SlowZone& z : c.slowZones)
      line.speedLimits.push_back({z.mph, distancePast(z.from), distancePast(z.to)});
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace scenebuild
