// A driver's handle on its racing line: the line chosen by the car's grid
// position from the class-wide list lineNames, the stepping direction, and
// a smoothed curvature profile sampled every lineStep metres.
//
// Script class "RacingLine": lineNames (static, a list of strings, by grid
// position - 1; the first also names the race line), forward (bool) and
// lineStep (float, m). Every line of lineNames must have the first line's
// vertex count and vertex distances (within kDistanceTolerance), since a
// car's position on the race line is used unchanged on its own line.
#pragma once

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Line.h"
#include "lib/config/ConfigObject.h"
#include "lib/driving/RacingLineData.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class RacingLine : public ConfigObject {
 public:
  // How far a line's vertex distances may stray from the first line's.
  static constexpr float kDistanceTolerance = 0.5f;
  // Samples averaged on each side of a sample by the smoothing.
  static constexpr int kSmoothingHalfWidth = 17;

  RacingLine() = default;
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Configures this object from the script object `objectName` (lineStep 1,
  // forward off unless it says otherwise), takes the line of lineNames[index]
  // (the index clamped to the list) and samples its smoothed curvature. The
  // samples are returned, the caller's copy. An empty list, or a name that
  // finds no line, is reported and leaves no line (and no samples); a line
  // set whose lines differ is a fatal error.
  rt::vector<float> init(const char* objectName, int index);
  // Every name of lineNames finds a racing line, with the first one's vertex
  // count and distances: false, reported, when a name finds none or the list
  // is empty; a fatal error naming both lines and the vertex when they differ.
  static bool checkLineSet();

  Driving::RacingLineData* getLine() const { return line; }
  bool isForward() const { return forward; }
  float getLineStep() const { return lineStep; }
  int getNumSamples() const { return static_cast<int>(samples.size()); }
  float getSample(int i) const { return samples[static_cast<std::size_t>(i)]; }

  // The flag byte at the position: vertex i's, or the next vertex's from
  // the middle of the segment on; 0 without flags.
  int getFlags(const LinePosition& pos) const;
  // The samples at the distance, blended.
  float getSampledCurvature(const LinePosition& pos) const;
  // Of the samples at a and b (blended) and every whole sample between them
  // in the stepping direction, the one of largest magnitude, with its sign.
  float getMaxSampledCurvature(const LinePosition& a, const LinePosition& b) const;
  // b - a in the stepping direction, brought into [-length / 2, length / 2].
  float getDist(float a, float b) const;
  // The nearest point of the line to p within 20 m of the position's
  // distance (the whole line when it is 0): the world's windowed search on
  // the first world; the distance from the line.
  float findNearest(const Math::Vector3& p, LinePosition& pos) const;
  // The position's point moved by the distance in the stepping direction.
  Math::Vector3 getPointAhead(const LinePosition& pos, float distance) const;
  // The vertex behind the position (x metres back) that a line from q
  // touches most nearly; the zero vector with forward set or when none is.
  Math::Vector3 getTangentPoint(const LinePosition& pos, const Math::Vector3& q, float x) const;
  // count samples of the line's curvature from distance `from` to `to`.
  void sampleCurvature(float from, float to, int count, float* out) const;

  // The line's edges and speed-limit zones.
  bool getMinEdgeDistances(const LinePosition& pos, float& left, float& right, float distance) const {
    return line->getMinEdgeDistances(pos, left, right, distance);
  }
  bool getEdgeDistances(const LinePosition& pos, float& left, float& right) const {
    return line->getEdgeDistances(pos, left, right);
  }
  float getVertexLeftDist(int i) const { return line->getVertexLeftDist(i); }
  float getVertexRightDist(int i) const { return line->getVertexRightDist(i); }
  int getNumSpeedLimitZones() const { return line->getNumSpeedLimitZones(); }
  float getSpeedLimitZone(int k, float& first, float& second) const {
    return line->getSpeedLimitZone(k, first, second);
  }

  static rt::vector<rt::string> lineNames;

  bool forward = false;
  float lineStep = 1.0f;

 private:
  // The sample pair at a distance and the fraction between them.
  void samplesAt(float distance, int& s, int& next, float& fraction) const;

  Driving::RacingLineData* line = nullptr;
  rt::vector<float> samples;
  // Every vertex of the line, for a search without a world.
  Array<int> allVertices;
};
