/*
 * Measures a poly-line once and then answers position queries from those measurements.
 * Initialisation fills the segment lengths and the running distances, and the queries treat the
 * line as empty until both match the vertex count. The nearest-point calls share one search that
 * picks a vertex and then refines the result on the segments touching it. The position it fills is
 * what advancing, curvature and smoothed direction take as input, so a caller normally searches
 * first and then moves along the line.
 */
#include "lib/Lumo/Line.h"

#include <cmath>

#include "console/ee/Console.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/util/ErrorStream.h"

namespace {

using Math::Vector3;

constexpr float kLargest = Line::kNotFound;

Vector3 normalised(Vector3 v) { return v.normalize(); }

// With ground set the height difference is dropped, which makes this a distance in the x-z plane.
float distanceSquared(const Vector3& a, const Vector3& b, bool ground) {
  float dx = a.x - b.x, dy = ground ? 0.0f : a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void setNotFound(LinePosition& pos) {
  pos.segment = -1;
  pos.point.set(kLargest, kLargest, kLargest);
  pos.direction.set(0.0f, -1.0f, 0.0f);
  pos.param = -1.0f;
  pos.distance = kLargest;
}

// The signed reciprocal radius of the circle through a, b and c (ground
// plane), whose sides run along da and db; 0 when they are parallel.
float circleCurvature(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& da, const Vector3& db) {
  // na and nb are the sides turned by a right angle in the ground plane, so they run along the
  // perpendicular bisectors, which cross at the centre of the circle. For a = (0, 0), b = (2, 0),
  // c = (2, 2) in x and z, det is -1, s is -1 and the centre is (1, 1). The radius is then 1.414
  // and the curvature +0.707.
  const Vector3 na(da.z, 0.0f, -da.x), nb(db.z, 0.0f, -db.x);
  const float det = nb.x * na.z - na.x * nb.z;
  if (std::fabs(det) < 1e-6f) return 0.0f;
  const Vector3 ma = (a + b) * 0.5f, mb = (b + c) * 0.5f;
  const Vector3 d = mb - ma;
  const float s = (nb.x * d.z - nb.z * d.x) / det;
  const Vector3 centre = ma + na * s;
  float k = 1.0f / (b - centre).length();
  // The sign is that of the turn from da to db: +x followed by +z gives a positive value.
  if (db.z * da.x - db.x * da.z < 0.0f) k = -k;
  return k;
}

}  // namespace

Line::~Line() {
  vertexArray.release();
  lengths.release();
  distances.release();
}

Qz::FieldList Line::fields() {
  return {Qz::field("vertexArray", &vertexArray), Qz::field("closed", &closed), Qz::field("shortcut", &shortcut)};
}

// Must run again after vertices are added or moved, since the queries rely on the stored
// measurements. Vertices at x = 0, 3 and 7 give lengths 3, 4, 7 and distances 0, 3, 7.
void Line::init() {
  const int n = vertexArray.size();
  if (n >= 1) {
    lengths.reserve(n);
    lengths.setSize(n);
    distances.reserve(n);
    distances.setSize(n);
    distances[0] = 0.0f;
    for (int i = 0; i + 1 < n; ++i) {
      lengths[i] = (vertexArray[i + 1] - vertexArray[i]).length();
      distances[i + 1] = distances[i] + lengths[i];
    }
    // This closing length, from the last vertex back to the first, is not part of getLength, which
    // stops at the last vertex.
    lengths[n - 1] = (vertexArray[n - 1] - vertexArray[0]).length();
  } else {
    lengths.clear();
    distances.clear();
  }
  bounds.setEmpty();
  for (int i = 0; i < n; ++i) bounds.add(vertexArray[i]);
  // A line keeps its bit when it is initialised again. The counter goes up before the shift, so
  // the first line gets 2 and the 31st gets the top bit; the next one takes the counter to 32 and
  // stays at 0.
  if (indexBit == 0 && indexCounter < 32) {
    ++indexCounter;
    if (indexCounter < 32) indexBit = static_cast<int32_t>(1u << indexCounter);
  }
  if (n < 2)
    LOG_MESSAGE(LOG_WARNING, "Line '" << (getName() ? getName() : "") << "' has " << n
                                      << (n == 1 ? " vertex" : " vertices") << ": a line needs at least two");
}

// Adding a vertex makes the sizes differ, which turns the queries off until init has run; moving
// one with setVertex does not.
int Line::count() const { return distances.size() == vertexArray.size() ? vertexArray.size() : 0; }

float Line::getLength() const {
  const int n = count();
  return n ? distances[n - 1] : 0.0f;
}

int Line::getDirAndPos(Vector3& direction, Vector3& point, float d) const {
  const int n = count();
  if (n < 2) {
    ee::consoleOut() << "Line::getDirAndPos() - NO LINE !!!\n";
    return 0;
  }
  const float length = getLength();
  if (d < 0.0f || d > length) {
    ee::consoleOut() << "Line::getDirAndPos() - d out of range d=" << d << " len=" << length << "\n";
    return 0;
  }
  for (int j = 1; j < n; ++j) {
    // Written as a negation so that a NaN distance, which passes the range test above, matches no
    // vertex and ends in the final return of 0.
    if (!(d <= distances[j])) continue;
    direction = normalised(vertexArray[j] - vertexArray[j - 1]);
    const float span = distances[j] - distances[j - 1];
    // h is the share of the earlier vertex. With distances 0, 3, 7 and d = 4, j is 2 and h is 3/4,
    // so the point lies a quarter of the way from vertex 1 to vertex 2.
    const float h = span > 0.0f ? (distances[j] - d) / span : 0.0f;
    point = vertexArray[j] * (1.0f - h) + vertexArray[j - 1] * h;
    return 1;
  }
  return 0;
}

// The shared search behind the nearest-point calls. With ground set, pos is an input too: its
// distance on entry is the middle of the window. Null candidates mean every vertex.
float Line::nearest(const Vector3& p, const Array<int>* candidates, LinePosition& pos, int normalise, bool ground,
                    float window) const {
  const int n = count();
  if (n < 2) {
    setNotFound(pos);
    return kLargest;
  }
  const float length = getLength();
  const float expected = pos.distance;
  float best = kLargest;
  int b = -1;
  auto consider = [&](int i) {
    // Candidate indices outside the line are skipped.
    if (i < 0 || i >= n) return;
    if (ground) {
      // The second test looks across the lap's join. On a length of 100 with 98 expected, a vertex
      // at 1 has a gap of 97, but 100 - 97 = 3 lies within a window of 5.
      const float gap = std::fabs(distances[i] - expected);
      if (!(gap < window || length - gap < window)) return;
    }
    const float d2 = distanceSquared(p, vertexArray[i], ground);
    if (d2 < best) {
      best = d2;
      b = i;
    }
  };
  if (candidates) {
    for (int j = candidates->size() - 1; j >= 0; --j) consider((*candidates)[j]);
  } else {
    for (int i = n - 1; i >= 0; --i) consider(i);
  }
  if (b < 0) {
    setNotFound(pos);
    return kLargest;
  }

  // The point of segment s nearest to p; its squared distance.
  auto onSegment = [&](int s, float& param, Vector3& point) {
    const Vector3& a = vertexArray[s];
    const Vector3 edge = vertexArray[s + 1] - a;
    const Vector3 to = p - a;
    const float num = ground ? to.x * edge.x + to.z * edge.z : to.dot(edge);
    const float den = ground ? edge.x * edge.x + edge.z * edge.z : edge.lengthSquared();
    // The point is held to the segment's ends while param is left as it falls. A zero-length
    // segment gives param 0 and so its first vertex.
    param = den > 0.0f ? num / den : 0.0f;
    if (param < 0.0f)
      point = a;
    else if (param > 1.0f)
      point = vertexArray[s + 1];
    else
      point = a + edge * param;
    if (ground) point.y = 0.0f;
    return distanceSquared(p, point, ground);
  };
  float result = kLargest;
  int segment = -1;
  float param = 0.0f;
  Vector3 point;
  // An end vertex has one segment to try, the others have two. The closing stretch from the last
  // vertex to the first is not tried.
  if (b > 0) {
    result = onSegment(b - 1, param, point);
    segment = b - 1;
  }
  if (b < n - 1) {
    float param2;
    Vector3 point2;
    const float result2 = onSegment(b, param2, point2);
    if (result2 < result || segment < 0) {
      result = result2;
      segment = b;
      param = param2;
      point = point2;
    }
  }
  pos.segment = segment;
  pos.param = param;
  pos.point = point;
  pos.direction = vertexArray[next(segment)] - vertexArray[segment];
  // Uses the unclamped param, so the distance can run past the segment: with a length of 4 and a
  // param of -0.25 on segment 0 it is -1, while the point is vertex 0.
  pos.distance = distances[segment] + lengths[segment] * param;
  if (!normalise) return result;
  pos.direction.normalize();
  return std::sqrt(result);
}

float Line::getNearestPoint(const Vector3& p, const Array<int>& candidates, LinePosition& pos, int normalise) const {
  return nearest(p, &candidates, pos, normalise, false, kLargest);
}

float Line::getNearestPoint(const Vector3& p, LinePosition& pos, int normalise) const {
  return nearest(p, nullptr, pos, normalise, false, kLargest);
}

float Line::getNearestPoint(const Vector3& p, const Array<int>& candidates, Vector3& point) const {
  LinePosition pos;
  const float result = nearest(p, &candidates, pos, 1, false, kLargest);
  point = pos.point;
  return result;
}

float Line::getNearestPoint(const Vector3& p, Vector3& point) const {
  LinePosition pos;
  const float result = nearest(p, nullptr, pos, 1, false, kLargest);
  point = pos.point;
  return result;
}

float Line::getNearestPointInWindow(const Vector3& p, const Array<int>& candidates, LinePosition& pos, int normalise,
                                    float window) const {
  return nearest(p, &candidates, pos, normalise, true, window);
}

float Line::getNearestPointInWindow(const Vector3& p, LinePosition& pos, int normalise) const {
  // A window of the largest float admits every vertex at a finite distance, which leaves just the
  // ground-plane measurement.
  return nearest(p, nullptr, pos, normalise, true, kLargest);
}

float Line::getNearestPointOnAllLines(const Vector3& p, Line*& line, LinePosition& pos, int normalise) {
  // The limit is in the units of the result: 1000000 units with normalise set, but 1000 units
  // without it, as the results are then squared. Lines with fewer than two vertices return the
  // largest float and so drop out.
  float best = 1000000.0f;
  for (Line* candidate : Base<Line>::instances) {
    LinePosition fresh;
    fresh.clear();
    const float result = candidate->getNearestPoint(p, fresh, normalise);
    if (result < best) {
      best = result;
      line = candidate;
      pos = fresh;
    }
  }
  return best;
}

float Line::getNearestVertex(const Vector3& p, Vector3& point, Vector3& direction, float& distance) const {
  const int n = count();
  if (n < 2) {
    ee::consoleOut() << "Line::getNearest() - NO LINE !!!\n";
    return 0.0f;
  }
  // Compared with squared distances, so vertices 100000 units away or more are not found.
  float best = 1e10f;
  int b = -1;
  for (int i = 0; i < n; ++i) {
    const float d2 = distanceSquared(p, vertexArray[i], false);
    if (d2 < best) {
      best = d2;
      b = i;
    }
  }
  if (b < 0) {
    ee::consoleOut() << "Line::getNearestVertex - No nearest point !!!\n";
    return 0.0f;
  }
  point = vertexArray[b];
  direction = normalised(vertexArray[next(b)] - vertexArray[b]);
  distance = distances[b];
  return std::sqrt(best);
}

float Line::getCurvature(const LinePosition& pos) const {
  const int n = count();
  const int a = pos.segment;
  if (n < 2 || a < 0 || a >= n) return 0.0f;
  // The line is taken as a lap whose last vertex repeats the first.
  auto wrap = [n](int i) {
    while (i < 0) i += n - 1;
    while (i > n - 1) i -= n - 1;
    return i;
  };
  // The segment's two vertices with one neighbour on either side. With n = 5 and segment 0 the
  // indices are 3, 0, 1, 2: vertex 4 lies where vertex 0 does, so the one before the start is 3.
  Vector3 q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = vertexArray[wrap(a - 1 + k)];
    q[k].y = 0.0f;
  }
  const Vector3 d1 = normalised(q[1] - q[0]), d2 = normalised(q[2] - q[1]), d3 = normalised(q[3] - q[2]);
  const float k1 = circleCurvature(q[0], q[1], q[2], d1, d2);
  const float k2 = circleCurvature(q[1], q[2], q[3], d2, d3);
  // Taken from the distance and not from param, because advance updates the first and leaves the
  // second.
  const float t = lengths[a] > 0.0f ? (pos.distance - distances[a]) / lengths[a] : 0.0f;
  return k1 * (1.0f - t) + k2 * t;
}

float Line::getMaxCurvature(const LinePosition& from, const LinePosition& to) const {
  const int n = count();
  if (n < 2 || from.segment < 0 || from.segment >= n || to.segment < 0 || to.segment >= n) return 0.0f;
  // Within one segment the curvature at the start position stands for the whole stretch.
  if (from.segment == to.segment) return getCurvature(from);
  const float half = getLength() * 0.5f;
  const float ahead = to.distance - from.distance;
  // On a length of 100, going from 90 to 10 gives ahead = -80; 80 is more than half, so the walk
  // goes forward over the join, 20 units instead of 80.
  const bool forward = (ahead >= 0.0f && ahead < half) || (ahead < 0.0f && -ahead > half);
  LinePosition at = from;
  float result = 0.0f;
  do {
    const float k = getCurvature(at);
    if (std::fabs(k) > std::fabs(result)) result = k;
    at.segment = forward ? next(at.segment) : (at.segment == 0 ? n - 1 : at.segment - 1);
    // After the first sample each one sits on a segment's first vertex. The walk stops on reaching
    // the target's segment without sampling it. The result keeps its sign, though sizes are
    // compared.
    at.distance = distances[at.segment];
  } while (at.segment != to.segment);
  return result;
}

void Line::advance(LinePosition& pos, float delta) const {
  const int n = count();
  const float length = getLength();
  if (n < 2 || !(length > 0.0f) || !std::isfinite(delta)) return;
  // A not-found position has segment -1, so the index is brought into range before it is used.
  int s = pos.segment < 0 ? 0 : (pos.segment >= n ? n - 1 : pos.segment);
  // Many laps at once: whole laps first, so that the walk stays short.
  if (!(std::fabs(delta) < 64.0f * length)) delta = std::fmod(delta, length);
  float distance = pos.distance + delta;
  if (!(std::fabs(distance) < 64.0f * length)) distance = std::fmod(distance, length);
  if (delta >= 0.0f) {
    // With vertices every 25 units and a length of 100, moving 20 on from 90 gives 110: the walk
    // passes the last vertex, enters segment 0 and takes off the length, leaving 10. A distance
    // exactly on a vertex stays with the segment before it.
    for (;;) {
      const int after = next(s);
      if (!(distances[after] < distance)) break;
      s = after;
      if (s == 0) distance -= length;
    }
  } else {
    // Starting from the last vertex lets the loop walk down to the right segment. From segment 0
    // it would stop at once, even for a distance further along the line.
    if (s == 0 && distance > 0.0f) s = n - 1;
    while (distance < distances[s]) {
      if (--s < 0) {
        s = n - 1;
        distance += length;
      }
    }
  }
  const float g = lengths[s] > 0.0f ? (distance - distances[s]) / lengths[s] : 0.0f;
  const Vector3& a = vertexArray[s];
  const Vector3& b = vertexArray[next(s)];
  pos.segment = s;
  pos.distance = distance;
  pos.point = a * (1.0f - g) + b * g;
  pos.direction = normalised(b - a);
}

// Expects a unit direction in the position: a raw segment vector would outweigh the unit vector it
// is blended with. At param 0 the result is the segment's own direction, at 1 the next one's.
Vector3 Line::getSmoothDirection(const LinePosition& pos) const {
  const int n = count();
  if (n < 2 || pos.segment < 0 || pos.segment >= n) return pos.direction;
  const int k = next(pos.segment);
  const int after = next(k);
  return normalised(pos.direction * (1.0f - pos.param) +
                    normalised(vertexArray[after] - vertexArray[k]) * pos.param);
}

void Line::draw(Lumo::RenderState& rs, const Math::Vector4& colour) {
  rs.setTexturing(0);
  rs.setBlending(0);
  rs.setAlphaTestEnable(0);
  Im::begin(rs, Im::LINE_STRIP);
  Im::color(rs, colour);
  // Reads the vertices directly, so a line is drawn even before it has been measured. The strip
  // ends at the last vertex, with no closing edge.
  for (int i = 0; i < vertexArray.size(); ++i) {
    const Math::Vector3& v = vertexArray[i];
    alignas(16) const Math::Vector4 p(v.x, v.y, v.z, 1.0f);
    Im::vertex(rs, p);
  }
  Im::end(rs);
}
