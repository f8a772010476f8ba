/*
 * Holds the per-vertex data of a racing line and answers queries over stretches of it. fields()
 * names the arrays for the scene file and validate() checks their counts against the vertices,
 * which lets the queries use one index for vertices, distances and values alike. Walks along the
 * line wrap between the last vertex and vertex 0.
 */
#include "lib/driving/RacingLineData.h"

#include <cmath>

#include "console/ee/Console.h"

namespace Driving {

ObstacleRecord::ObstacleRecord(int32_t n, float value0, float value1, const float (*xz)[2])
    : count(n < 0 ? 0 : n > kMaxPoints ? kMaxPoints : n), values{value0, value1} {
  for (int i = 0; i < count; ++i) {
    x[i] = xz[i][0];
    z[i] = xz[i][1];
  }
}

ObstacleRecord::ObstacleRecord(int32_t n, float value0, float value1, const Math::Vector3* points)
    : count(n < 0 ? 0 : n > kMaxPoints ? kMaxPoints : n), values{value0, value1} {
  for (int i = 0; i < count; ++i) {
    x[i] = points[i].x;
    z[i] = points[i].z;
  }
}

RacingLineData::~RacingLineData() {
  curvatureArray.release();
  leftDistArray.release();
  rightDistArray.release();
  speedLimits.release();
  obstacles.release();
  flagArray.release();
}

Qz::FieldList RacingLineData::fields() {
  return {Qz::field("curvatureArray", &curvatureArray), Qz::field("leftDistArray", &leftDistArray),
          Qz::field("rightDistArray", &rightDistArray), Qz::field("speedLimits", &speedLimits),
          Qz::field("obstacles", &obstacles),           Qz::field("flagArray", &flagArray)};
}

void RacingLineData::validate(QzIn& in) {
  const int n = vertexArray.size();
  auto check = [&](const char* field, int count) {
    // An empty array is allowed, and once the input has failed no further fault is raised.
    if (count && count != n && !in.failed())
      in.fault("racing line '%s' has %d values in %s for its %d vertices", getName() ? getName() : "", count,
               field, n);
  };
  check("curvatureArray", curvatureArray.size());
  check("leftDistArray", leftDistArray.size());
  check("rightDistArray", rightDistArray.size());
  check("flagArray", flagArray.size());
}

float RacingLineData::interpolateAt(const Array<float>& values, int s, float d) const {
  // Only the segment and distance are filled in, since interpolate() reads nothing else of a
  // position.
  LinePosition at;
  at.segment = s;
  at.distance = d;
  return interpolate(values, at);
}

bool RacingLineData::getMinEdgeDistances(const LinePosition& pos, float& left, float& right, float distance) const {
  // Starting from the largest float lets the first vertex taken replace both sides.
  left = right = kNotFound;
  const int n = getNumVertices();
  const float length = getLength();
  if (distance >= length) {
    ee::consoleOut() << "RacingLineData::getMinEdgeDistances(): distAhead=" << distance << '\n';
    return false;
  }
  if (!leftDistArray.size() || !rightDistArray.size() || n < 2 || distances.size() != n) return false;
  const Array<float>& l = leftDistArray;
  const Array<float>& r = rightDistArray;
  auto take = [&](float a, float b) {
    if (a < left) left = a;
    if (b < right) right = b;
  };
  const int i = pos.segment < 0 ? 0 : pos.segment >= n ? n - 1 : pos.segment;
  float end = pos.distance + distance;
  if (distance >= 0.0f) {
    // At most one lap of vertices: the stretch is shorter than the line.
    int j = i + 1 < n ? i + 1 : 0;
    // Starting in the last segment, the next vertex is already on the new lap. On a 100 m line
    // with a vertex every 10 m, 20 m ahead of 95 gives end 115, then 15, so vertices 0 and 1 are
    // taken.
    if (j == 0) end -= length;
    for (int k = 0; k < n && distances[j] < end; ++k) {
      take(l[j], r[j]);
      if (++j == n) {
        j = 0;
        end -= length;
      }
    }
  } else {
    take(interpolate(l, pos), interpolate(r, pos));
    int j = i;
    // On the same line, 20 m back from 15 gives end -5: vertices 1 and 0 are taken, then end
    // becomes 95 and the walk stops on segment 9, where the far end is interpolated.
    for (int k = 0; k <= n && end < distances[j]; ++k) {
      take(l[j], r[j]);
      if (--j < 0) {
        j = n - 1;
        end += length;
      }
    }
    take(interpolateAt(l, j, end), interpolateAt(r, j, end));
  }
  return true;
}

float RacingLineData::getMaxCurvatureBetween(const LinePosition& a, const LinePosition& b) const {
  const int n = curvatureArray.size();
  if (!n || distances.size() != n) return Line::getMaxCurvature(a, b);
  // The loop below stops only on reaching b's segment, so an index out of range would keep it
  // going for ever.
  if (a.segment < 0 || a.segment >= n || b.segment < 0 || b.segment >= n) return 0.0f;
  float result = getCurvature(a);
  if (a.segment == b.segment) return result;
  const float half = getLength() * 0.5f;
  const float ahead = b.distance - a.distance;
  // Picks the shorter way: on a 1000 m lap, 950 to 50 goes forward across the lap's end. Exactly
  // half a lap goes backward.
  const bool forward = (ahead >= 0.0f && ahead < half) || (ahead < 0.0f && -ahead > half);
  int s = a.segment;
  for (;;) {
    s = forward ? (s + 1 < n ? s + 1 : 0) : (s == 0 ? n - 1 : s - 1);
    if (s == b.segment) return result;
    const float k = curvatureArray[s];
    if (std::fabs(k) > std::fabs(result)) result = k;
  }
}

Math::Vector3 RacingLineData::getDirection(const LinePosition& pos) const {
  const int n = getNumVertices();
  if (n < 2 || pos.segment < 0 || pos.segment >= n) return pos.direction;
  const int s = pos.segment;
  // The neighbour behind before the middle, ahead after it.
  const bool after = pos.param >= 0.5f;
  const int from = after ? (s + 1 < n ? s + 1 : 0) : (s == 0 ? n - 1 : s - 1);
  const int to = from + 1 < n ? from + 1 : 0;
  Math::Vector3 neighbour = vertexArray[to] - vertexArray[from];
  neighbour.normalize();
  const Math::Vector3 mean = (pos.direction + neighbour) * 0.5f;
  // The weight is 0 in the middle of the segment and 1 at its ends. At fraction 0.25 it is 0.5,
  // giving three quarters of this direction and one quarter of the neighbour's.
  const float w = std::fabs(pos.param - 0.5f) * 2.0f;
  return pos.direction * (1.0f - w) + mean * w;
}

}  // namespace Driving
