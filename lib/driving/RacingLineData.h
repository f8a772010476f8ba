// A racing line in a scene file: a Line with what the computer drivers need
// to know along it, per vertex (curvature, the distances to the road's left
// and right edges, flags of the stretch the vertex starts) and along it
// (speed-limit zones), and obstacle outlines kept as they are read.
//
// Left is the side of positive lateral offsets: the driver's left, the line
// being laid against the driving direction (its distance falls as a car
// goes round). A per-vertex array is empty or has one value per vertex; an
// empty array makes its queries give the largest float (edges), 0 (flags)
// or the line's own curvature estimate.
#pragma once

#include <cstdint>

#include "lib/Lumo/Line.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Vector3.h"

namespace Driving {

// A speed limit over the line from `second` up to `first` (distances): an
// absolute limit in miles per hour when the value is above 2, else a factor.
struct SpeedLimitZone {
  float value = 0.0f;
  float first = 0.0f;
  float second = 0.0f;

  bool isFactor() const { return !(value > 2.0f); }
};
static_assert(sizeof(SpeedLimitZone) == 12);

// The ground outline of an obstacle, up to five points, and two values.
struct ObstacleRecord {
  static constexpr int kMaxPoints = 5;

  ObstacleRecord() = default;
  // From (x, z) pairs.
  ObstacleRecord(int32_t n, float value0, float value1, const float (*xz)[2]);
  // From points, taking their x and z.
  ObstacleRecord(int32_t n, float value0, float value1, const Math::Vector3* points);

  int32_t count = 0;
  float x[kMaxPoints] = {};
  float z[kMaxPoints] = {};
  float values[2] = {};
};
static_assert(sizeof(ObstacleRecord) == 52);

class RacingLineData : public Registered<RacingLineData, Line> {
 public:
  static constexpr const char* qzName = "Driving::RacingLineData";

  // The flag bits of a stretch.
  enum Flags : uint8_t {
    kStraight = 1,     // free lane choice
    kCorner = 2,       // cut the throttle when drifting outward
    kPassLeft = 4,     // pass slower cars on the left
    kOutsideLeft = 8,  // with kCorner: the outside of the corner is the left
  };

  ~RacingLineData() override;

  Qz::FieldList fields();
  // A per-vertex array of a count other than the vertex count is a fault of
  // the file.
  void validate(QzIn& in);

  // Curvature (1/m, positive turning left in the driving direction) between
  // the segment's vertices; the line's own estimate without the array.
  float getCurvature(const LinePosition& pos) const {
    return curvatureArray.size() ? interpolate(curvatureArray, pos) : Line::getCurvature(pos);
  }
  float getLeftDist(const LinePosition& pos) const {
    return leftDistArray.size() ? interpolate(leftDistArray, pos) : kNotFound;
  }
  float getRightDist(const LinePosition& pos) const {
    return rightDistArray.size() ? interpolate(rightDistArray, pos) : kNotFound;
  }
  // Both edges and true; both the largest float and false when either array
  // is empty.
  bool getEdgeDistances(const LinePosition& pos, float& left, float& right) const {
    if (!leftDistArray.size() || !rightDistArray.size()) {
      left = right = kNotFound;
      return false;
    }
    left = interpolate(leftDistArray, pos);
    right = interpolate(rightDistArray, pos);
    return true;
  }
  // The nearest edges over the stretch from the position `distance` metres
  // along the line (backward when negative), across the lap's end: forward,
  // the vertices inside the stretch; backward, also the ends' interpolated
  // values. A stretch of the whole length or more forward fails with a
  // console message; an empty edge array fails quietly. Failing gives the
  // largest float on both sides and false.
  bool getMinEdgeDistances(const LinePosition& pos, float& left, float& right, float distance) const;
  // The vertex's own edges (the largest float without the arrays).
  float getVertexLeftDist(int i) const { return leftDistArray.size() ? leftDistArray[i] : kNotFound; }
  float getVertexRightDist(int i) const { return rightDistArray.size() ? rightDistArray[i] : kNotFound; }

  int getNumSpeedLimitZones() const { return speedLimits.size(); }
  // Zone k's value, with its distances.
  float getSpeedLimitZone(int k, float& first, float& second) const {
    first = speedLimits[k].first;
    second = speedLimits[k].second;
    return speedLimits[k].value;
  }
  // The curvature of largest magnitude, with its sign, at a and at each
  // vertex passed going the shorter way round towards b's segment.
  float getMaxCurvatureBetween(const LinePosition& a, const LinePosition& b) const;
  // The position's direction blended towards the mean of it and the
  // neighbouring segment's (that mean at fractions 0 and 1), not normalised.
  Math::Vector3 getDirection(const LinePosition& pos) const;

  // The flag byte of vertex i (0 without the array).
  int getVertexFlags(int i) const { return flagArray.size() ? flagArray[i] : 0; }
  int getNumObstacles() const { return obstacles.size(); }
  const ObstacleRecord& getObstacle(int i) const { return obstacles[i]; }

  QzArray<float> curvatureArray;
  QzArray<float> leftDistArray;
  QzArray<float> rightDistArray;
  QzArray<SpeedLimitZone> speedLimits;
  QzArray<ObstacleRecord> obstacles;
  QzArray<uint8_t> flagArray;

 private:
  // The array's value between the position's segment's vertices (vertex 0
  // after the last); the segment clamped to the vertices.
  float interpolate(const Array<float>& values, const LinePosition& pos) const {
    const int n = values.size();
    int i = pos.segment < 0 ? 0 : pos.segment >= n ? n - 1 : pos.segment;
    const int j = i + 1 < n ? i + 1 : 0;
    const float span = i < lengths.size() ? lengths[i] : 0.0f;
    const float x = span > 0.0f && i < distances.size() ? (pos.distance - distances[i]) / span : 0.0f;
    return (1.0f - x) * values[i] + x * values[j];
  }
  // The values interpolated at distance d on segment s.
  float interpolateAt(const Array<float>& values, int s, float d) const;
};

}  // namespace Driving
