// A poly-line of world positions read from a scene file (racing and reset
// lines, lighting lines, mini-map lines), and the queries made on it.
//
// Distances run along the line from vertex 0 and wrap at its length, the
// distance of the last vertex: a lap of a circuit ends on a vertex at its first
// one, and its length is the lap length. A line needs two vertices; one with
// fewer is reported when it is initialised, and its queries give their
// not-found results.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Box.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace Lumo {
class RenderState;
}

// Where a query left off on a line.
struct LinePosition {
  // The segment from vertex `segment` to the next; -1 after a windowed search
  // that found nothing.
  int32_t segment = 0;
  float distance = 0.0f;
  // 0 at the segment's first vertex, 1 at its second; not clamped.
  float param = 0.0f;
  Math::Vector3 point;
  // The segment's direction, unit or raw as the query says.
  Math::Vector3 direction;

  // Segment, distance and param to 0; point and direction stay.
  void clear() {
    segment = 0;
    distance = 0.0f;
    param = 0.0f;
  }
};

class Line : public Registered<Line> {
 public:
  static constexpr const char* qzName = "Line";
  // The result of a search that finds nothing: the largest float.
  static constexpr float kNotFound = 3.4028235e38f;

  ~Line() override;

  // Debug drawing: a line strip through the vertices in one colour, with
  // texturing, blending and the alpha test off.
  virtual void draw(Lumo::RenderState& rs, const Math::Vector4& colour);

  Qz::FieldList fields();
  // Lengths, distances, bounds and the index bit. Runs again when the scene
  // moves the vertices.
  void init();

  int getNumVertices() const { return vertexArray.size(); }
  // The distance of the last vertex.
  float getLength() const;
  float getDistance(int i) const { return distances[i]; }
  float getSegmentLength(int i) const { return lengths[i]; }
  const Math::Vector3& getVertex(int i) const { return vertexArray[i]; }
  void setVertex(int i, const Math::Vector3& v) { vertexArray[i] = v; }
  void addVertex(const Math::Vector3& v) { vertexArray.append(v); }
  bool isClosed() const { return closed; }
  void setClosed(bool on) { closed = on; }
  bool isShortcut() const { return shortcut; }
  void setShortcut(bool on) { shortcut = on; }
  int32_t getIndexBit() const { return indexBit; }
  const Math::Box& getBounds() const { return bounds; }

  // The point and direction at distance d: 1, or 0 (reported on the console)
  // when d is outside the line; the outputs then stay.
  int getDirAndPos(Math::Vector3& direction, Math::Vector3& point, float d) const;

  // The nearest point of the line to p: the nearest vertex (the highest index,
  // or the entry latest in the candidate list, wins a tie), then the nearer of
  // its two segments (the earlier wins a tie). Returns the distance and a unit
  // direction with normalise set, else the squared distance and the raw
  // segment vector. Candidates are vertex indices.
  float getNearestPoint(const Math::Vector3& p, const Array<int>& candidates, LinePosition& pos, int normalise) const;
  float getNearestPoint(const Math::Vector3& p, LinePosition& pos, int normalise) const;
  // The same, the point alone (its distance is returned).
  float getNearestPoint(const Math::Vector3& p, const Array<int>& candidates, Math::Vector3& point) const;
  float getNearestPoint(const Math::Vector3& p, Math::Vector3& point) const;

  // As getNearestPoint, measured in the ground plane (x and z; the point gets
  // y = 0), over the vertices whose distance lies within `window` of the
  // position's distance on entry, around the lap. Without a vertex there the
  // position is the not-found one (segment -1) and kNotFound is returned.
  float getNearestPointInWindow(const Math::Vector3& p, const Array<int>& candidates, LinePosition& pos,
                                int normalise, float window) const;
  float getNearestPointInWindow(const Math::Vector3& p, LinePosition& pos, int normalise) const;

  // The nearest point over every line of this class itself (not of derived
  // classes): the best result below 1000000; the outputs stay when none is.
  static float getNearestPointOnAllLines(const Math::Vector3& p, Line*& line, LinePosition& pos, int normalise);

  // The nearest vertex: its point, the unit direction to the next vertex and
  // its distance; returns the distance to it (0, reported, when none).
  float getNearestVertex(const Math::Vector3& p, Math::Vector3& point, Math::Vector3& direction,
                         float& distance) const;

  // The signed curvature at the position, in the ground plane: the reciprocal
  // radius of the circles through the segment's neighbouring vertices, blended
  // along the segment; positive when turning from +x towards +z.
  float getCurvature(const LinePosition& pos) const;
  // The curvature of largest magnitude from `from` to `to`, walking the shorter
  // way round.
  float getMaxCurvature(const LinePosition& from, const LinePosition& to) const;

  // Moves the position by delta along the line, wrapping at the ends; point and
  // unit direction follow, param stays.
  void advance(LinePosition& pos, float delta) const;
  // The position's unit direction blended towards the next segment's.
  Math::Vector3 getSmoothDirection(const LinePosition& pos) const;

  // Starts the index bits over (for loaders that start over).
  static void resetIndexCounter() { indexCounter = 0; }

  QzArray<Math::Vector3> vertexArray;
  // length i = |v(i+1) - v(i)|; the last from the last vertex to the first.
  Array<float> lengths;
  // distance i = the distance from vertex 0 to vertex i.
  Array<float> distances;
  Math::Box bounds;
  bool closed = false;
  bool shortcut = false;
  // A power of two per line for the first 31 lines initialised, then 0.
  int32_t indexBit = 0;

 private:
  // The vertices the queries use: none until init has measured them.
  int count() const;
  int next(int i) const { return i + 1 < vertexArray.size() ? i + 1 : 0; }
  float nearest(const Math::Vector3& p, const Array<int>* candidates, LinePosition& pos, int normalise,
                bool ground, float window) const;

  static inline int32_t indexCounter = 0;
};
