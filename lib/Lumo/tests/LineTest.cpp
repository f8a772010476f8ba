// Lines and line positions: measuring, nearest points, curvature, moving.
#include "lib/Lumo/Line.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/scenebuild/WorldWriters.h"

namespace {

using Math::Vector3;

// An L of two stretches of 10, with its vertices at distances 0, 10 and 20. The last vertex
// differs from the first, so treating it as closed adds an edge from (10, 0, 10) back to the
// origin.
const std::vector<Vector3> kBend = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
// A lap of length 20: its last vertex is its first.
const std::vector<Vector3> kSquareLap = {{0, 0, 0}, {5, 0, 0}, {5, 0, 5}, {0, 0, 5}, {0, 0, 0}};

void expectVector(const Vector3& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// Leaves point and direction as constructed. It suits methods that work from the segment and the
// distance or parameter; a test that needs the other fields sets them afterwards.
LinePosition at(int segment, float distance, float param = 0) {
  LinePosition p;
  p.segment = segment;
  p.distance = distance;
  p.param = param;
  return p;
}

// Offers two ways to get a line: `loadLines` goes through a file and the loader, `made` builds one
// in code. Both end with initialisation, which measures the vertices; the queries rely on those
// lengths.
class LineTest : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    // The first line initialised in a test gets bit 2 because of this reset; without it the bits
    // would depend on the tests run earlier.
    Line::resetIndexCounter();
  }
  // Lines read from one file and initialised, as the loader leaves them.
  void loadLines(const std::vector<std::pair<std::string, std::vector<Vector3>>>& lines) {
    scenebuild::SceneFile file;
    for (const auto& [name, vertices] : lines) {
      scenebuild::LineDesc line{name, {}, true, false};
      for (const Vector3& v : vertices) line.vertices.push_back({v.x, v.y, v.z});
      scenebuild::addLine(file, line);
    }
    addFile("lines.qz", file.bytes());
    readers_ = load({"lines.qz"});
    // Even lines with too few vertices must load without an error. They are reported by the
    // initialisation below, not by the reader.
    ASSERT_EQ(errors_, "");
    ee::ConsoleCapture capture;
    QzIn::initAll();
    // Output and error text are joined so that a test can look for a message without depending on
    // which stream carried it.
    initOutput_ = capture.out() + capture.err();
  }
  // The name must belong to a loaded line, because the result is dereferenced.
  Line& line(const char* name) {
    Line* l = Base<Line>::find(name);
    EXPECT_NE(l, nullptr) << name;
    return *l;
  }
  // A line made in code.
  Line& made(const std::vector<Vector3>& vertices) {
    // Lines are held by pointer so that the references handed out stay valid when the vector
    // grows; a vector of lines would move them.
    own_.push_back(std::make_unique<Line>());
    for (const Vector3& v : vertices) own_.back()->addVertex(v);
    ee::ConsoleCapture quiet;
    own_.back()->init();
    return *own_.back();
  }

  std::vector<std::unique_ptr<QzIn>> readers_;
  std::vector<std::unique_ptr<Line>> own_;
  Array<int> empty_;
  std::string initOutput_;
};

// The distance of a vertex is the sum of the segment lengths before it. The length of a line is
// the distance of its last vertex, 20 for both, so the closing edge of the bend is not part of it
// even though the line is marked closed.
TEST_F(LineTest, LoadingMeasuresTheLine) {
  loadLines({{"bend", kBend}, {"lap", kSquareLap}});
  Line& bend = line("bend");
  ASSERT_EQ(bend.getNumVertices(), 3);
  EXPECT_TRUE(bend.isClosed());
  EXPECT_FALSE(bend.isShortcut());
  EXPECT_EQ(bend.getDistance(1), 10.0f);
  EXPECT_EQ(bend.getDistance(2), 20.0f);
  EXPECT_EQ(bend.getLength(), 20.0f);
  // The last length closes the line back to vertex 0.
  EXPECT_FLOAT_EQ(bend.getSegmentLength(2), std::sqrt(200.0f));
  EXPECT_TRUE(bend.getBounds().isValid());
  expectVector(bend.getBounds().max, 10, 0, 10, "bounds");
  EXPECT_EQ(line("lap").getLength(), 20.0f);
  // The last vertex of the lap repeats the first, so the edge that closes it has length 0.
  EXPECT_EQ(line("lap").getSegmentLength(4), 0.0f);
  EXPECT_EQ(bend.getIndexBit(), 2);
  EXPECT_EQ(line("lap").getIndexBit(), 4);
}

TEST_F(LineTest, IndexBitsRunOutAfterThe31st) {
  std::vector<Line*> lines;
  for (int i = 0; i < 33; ++i) lines.push_back(&made(kBend));
  EXPECT_EQ(lines[0]->getIndexBit(), 2);
  EXPECT_EQ(lines[1]->getIndexBit(), 4);
  EXPECT_EQ(lines[30]->getIndexBit(), INT_MIN);
  EXPECT_EQ(lines[31]->getIndexBit(), 0);
  EXPECT_EQ(lines[32]->getIndexBit(), 0);
  // A second initialisation keeps the bit.
  lines[1]->init();
  EXPECT_EQ(lines[1]->getIndexBit(), 4);
}

// Distance 15 is 5 into the second segment, so (10, 0, 5). Exactly on vertex 1, at 10, the
// direction is still that of the segment which ends there. Both ends of the line are in range; 25
// and -1 are not.
TEST_F(LineTest, PointAtADistance) {
  Line& bend = made(kBend);
  struct Case {
    float d;
    int ok;
    Vector3 point, direction;
  } const cases[] = {
      {15, 1, {10, 0, 5}, {0, 0, 1}}, {0, 1, {0, 0, 0}, {1, 0, 0}},     {10, 1, {10, 0, 0}, {1, 0, 0}},
      {20, 1, {10, 0, 10}, {0, 0, 1}}, {25, 0, {7, 7, 7}, {7, 7, 7}}, {-1, 0, {7, 7, 7}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    // The sevens show that a distance out of range leaves both outputs untouched, so a caller has
    // to look at the return value before using them.
    Vector3 point(7, 7, 7), direction(7, 7, 7);
    ee::ConsoleCapture capture;
    EXPECT_EQ(bend.getDirAndPos(direction, point, c.d), c.ok) << c.d;
    expectVector(point, c.point.x, c.point.y, c.point.z, "point at " + std::to_string(c.d));
    expectVector(direction, c.direction.x, c.direction.y, c.direction.z, "direction at " + std::to_string(c.d));
    if (!c.ok) {
      EXPECT_NE(capture.out().find("Line::getDirAndPos() - d out of range d="), std::string::npos);
    }
  }
  ee::ConsoleCapture capture;
  Vector3 point, direction;
  bend.getDirAndPos(direction, point, 25);
  EXPECT_EQ(capture.out(), "Line::getDirAndPos() - d out of range d=25 len=20\n");
}

// The search first picks the nearest vertex, then compares the segments on either side of it. For
// (5, 3, 1), vertices 0 and 1 are both at a squared distance of 35; taking vertex 1 brings in
// segments 0 and 1, and segment 0 wins with 9 + 1 = 10.
TEST_F(LineTest, NearestPoint) {
  Line& bend = made(kBend);
  Array<int> onlyLast;
  onlyLast.append(2);
  Array<int> withStray;
  withStray.append(9);
  withStray.append(-1);
  withStray.append(2);
  struct Case {
    const char* what;
    Vector3 p;
    const Array<int>* candidates;
    // When 0, the result is the squared distance and the direction is the raw segment vector, such
    // as (10, 0, 0). When 1, both are brought to real units: the root of 10 and (1, 0, 0).
    int normalise;
    float result;
    int segment;
    // The parameter and the distance are not clamped to the segment although the point is: for
    // (12, 0, -2) they are 1.2 and 12, while the point stays at vertex 1, whose distance is 10.
    float param, distance;
    Vector3 point, direction;
  } const cases[] = {
      // Vertices 0 and 1 tie: the higher index wins; its earlier segment is nearer.
      {"tie of vertices", {5, 3, 1}, nullptr, 0, 10, 0, 0.5f, 5, {5, 0, 0}, {10, 0, 0}},
      {"normalised", {5, 3, 1}, nullptr, 1, std::sqrt(10.0f), 0, 0.5f, 5, {5, 0, 0}, {1, 0, 0}},
      // Equally near the end of segment 0 and the start of segment 1: the
      // earlier, with its parameter unclamped.
      {"tie of segments", {12, 0, -2}, nullptr, 0, 8, 0, 1.2f, 12, {10, 0, 0}, {10, 0, 0}},
      {"on the second segment", {11, 0, 4}, nullptr, 1, 1, 1, 0.4f, 14, {10, 0, 4}, {0, 0, 1}},
      {"only the last vertex", {5, 3, 1}, &onlyLast, 0, 34, 1, 0.1f, 11, {10, 0, 1}, {0, 0, 10}},
      {"stray candidates left out", {5, 3, 1}, &withStray, 0, 34, 1, 0.1f, 11, {10, 0, 1}, {0, 0, 10}},
  };
  for (const Case& c : cases) {
    LinePosition pos;
    float r = c.candidates ? bend.getNearestPoint(c.p, *c.candidates, pos, c.normalise)
                           : bend.getNearestPoint(c.p, pos, c.normalise);
    EXPECT_FLOAT_EQ(r, c.result) << c.what;
    EXPECT_EQ(pos.segment, c.segment) << c.what;
    EXPECT_FLOAT_EQ(pos.param, c.param) << c.what;
    EXPECT_FLOAT_EQ(pos.distance, c.distance) << c.what;
    expectVector(pos.point, c.point.x, c.point.y, c.point.z, c.what);
    expectVector(pos.direction, c.direction.x, c.direction.y, c.direction.z, c.what);
  }
  Vector3 point;
  // The form that returns just a point gives the real distance, not the squared one.
  EXPECT_FLOAT_EQ(bend.getNearestPoint(Vector3(5, 3, 1), point), std::sqrt(10.0f));
  expectVector(point, 5, 0, 0, "point only");
  onlyLast.release();
  withStray.release();
}

// An out-and-back lap of length 100: vertices at distances 0, 3, 50, 97, 100;
// the ones at 3 and 97 share a place.
const std::vector<Vector3> kOutAndBack = {{0, 0, 0}, {3, 0, 0}, {50, 0, 0}, {3, 0, 0}, {0, 0, 0}};

// The window selects vertices by their distance along the lap from the expected place, counted
// across the lap's end: from 0, the vertex at 97 is 3 away. It does not bound the result: around
// 50 only vertex 2 qualifies, but its segment 1 is nearest at distance 3.
TEST_F(LineTest, NearestPointInAWindowAroundTheLap) {
  Line& lap = made(kOutAndBack);
  Array<int> all, backwards;
  // Vertices 1 and 3 share a place, so the order of candidates decides between them. In this
  // ascending list vertex 3 wins, in the reversed list vertex 1: of equals, the one nearer the end
  // of the list is kept.
  for (int i = 0; i < 5; ++i) all.append(i);
  for (int i = 4; i >= 0; --i) backwards.append(i);
  struct Case {
    const char* what;
    float expected, window;
    const Array<int>* candidates;
    float result;
    int segment;
    float distance;
  } const cases[] = {
      // Around 0 the window takes 97 (across the lap's end) and 3 but not 50;
      // of the two equally near, the one scanned first stays.
      {"around 0", 0, 5, &all, 1, 2, 97},
      {"around 0, candidates the other way", 0, 5, &backwards, 1, 0, 3},
      {"around 50", 50, 5, &all, 1, 1, 3},
      {"around 98", 98, 2, &all, 1, 2, 97},
      {"no vertex in the window", 25, 1, &all, Line::kNotFound, -1, Line::kNotFound},
      {"no candidates", 0, 5, &empty_, Line::kNotFound, -1, Line::kNotFound},
  };
  for (const Case& c : cases) {
    LinePosition pos;
    // The position is input as well as output: its distance says where on the lap to look, and the
    // call then overwrites it.
    pos.distance = c.expected;
    // Far above the line: heights do not count.
    float r = lap.getNearestPointInWindow(Vector3(3, 100, 1), *c.candidates, pos, 1, c.window);
    EXPECT_FLOAT_EQ(r, c.result) << c.what;
    EXPECT_EQ(pos.segment, c.segment) << c.what;
    EXPECT_FLOAT_EQ(pos.distance, c.distance) << c.what;
    // A failed search fills the position with marks that cannot be mistaken for a place: segment
    // -1, parameter -1, a direction pointing down, and `kNotFound` in the point and distance.
    if (c.segment < 0) {
      expectVector(pos.direction, 0, -1, 0, c.what);
      EXPECT_EQ(pos.param, -1.0f) << c.what;
      EXPECT_EQ(pos.point.x, Line::kNotFound) << c.what;
    } else {
      expectVector(pos.point, 3, 0, 0, c.what);
    }
  }
  // Without candidates: every vertex, any distance; the squared ground distance.
  LinePosition pos;
  // Without a window this far-off distance must have no influence on the search.
  pos.distance = 1e6f;
  EXPECT_FLOAT_EQ(lap.getNearestPointInWindow(Vector3(20, 9, 2), pos, 0), 4);
  EXPECT_EQ(pos.segment, 2);
  expectVector(pos.point, 20, 0, 0, "windowless");
  expectVector(pos.direction, -47, 0, 0, "windowless");
  // Vertices 1 and 3 tie again and the higher index wins, which leads to segment 2, running back
  // from x = 50. The point at x = 20 is 30 into it: 50 + 30 = 80.
  EXPECT_FLOAT_EQ(pos.distance, 80);
  all.release();
  backwards.release();
}

TEST_F(LineTest, NearestPointOnAllLinesAndNearestVertex) {
  loadLines({{"bend", kBend}, {"lap", kSquareLap}});
  Line* found = nullptr;
  LinePosition pos;
  // The lap passes (2, 0, 5), 1 away, and the bend passes (2, 0, 0), 4 away. Like the search on
  // one line, the next call without normalising returns the squared distance, 2 * 2 = 4.
  EXPECT_FLOAT_EQ(Line::getNearestPointOnAllLines(Vector3(2, 0, 4), found, pos, 1), 1);
  EXPECT_EQ(found, &line("lap"));
  EXPECT_EQ(pos.segment, 2);
  EXPECT_FLOAT_EQ(Line::getNearestPointOnAllLines(Vector3(12, 0, 7), found, pos, 0), 4);
  EXPECT_EQ(found, &line("bend"));
  // Nothing within 1000000: the outputs stay.
  pos.segment = 42;
  EXPECT_EQ(Line::getNearestPointOnAllLines(Vector3(2e6f, 0, 0), found, pos, 1), 1000000.0f);
  EXPECT_EQ(found, &line("bend"));
  EXPECT_EQ(pos.segment, 42);

  Line& bend = line("bend");
  struct Case {
    Vector3 p;
    float result;
    Vector3 point, direction;
    float distance;
  } const cases[] = {
      {{9, 0, 1}, std::sqrt(2.0f), {10, 0, 0}, {0, 0, 1}, 10},
      // After the last vertex comes vertex 0.
      {{10, 0, 11}, 1, {10, 0, 10}, {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}, 20},
  };
  for (const Case& c : cases) {
    Vector3 point, direction;
    float distance = -1;
    // The direction is that of the edge leaving the vertex, not the one arriving: (0, 0, 1) at
    // vertex 1 of the bend. The last vertex uses the closing edge, (-10, 0, -10), normalised.
    EXPECT_FLOAT_EQ(bend.getNearestVertex(c.p, point, direction, distance), c.result);
    expectVector(point, c.point.x, c.point.y, c.point.z, "vertex");
    expectVector(direction, c.direction.x, c.direction.y, c.direction.z, "vertex direction");
    EXPECT_EQ(distance, c.distance);
  }
  ee::ConsoleCapture capture;
  Vector3 point, direction;
  float distance;
  // Here a failure gives 0 and a message, unlike the other searches, which return a large value. A
  // caller cannot treat 0 as a very near vertex without further checks.
  EXPECT_EQ(bend.getNearestVertex(Vector3(1e6f, 0, 0), point, direction, distance), 0.0f);
  EXPECT_EQ(capture.out(), "Line::getNearestVertex - No nearest point !!!\n");
}

// Vertices on a circle of radius 10 about the origin, every 30 degrees,
// turning from +x towards +z when `counter`, else the other way.
std::vector<Vector3> arc(bool counter) {
  std::vector<Vector3> v;
  for (int i = 0; i < 5; ++i) {
    float a = (counter ? 1.0f : -1.0f) * static_cast<float>(i) * 3.14159265f / 6;
    // Each vertex is 2 higher than the one before, so a curvature that took height into account
    // would not come out as 1 / 10.
    v.push_back(Vector3(10 * std::cos(a), 2.0f * static_cast<float>(i), 10 * std::sin(a)));
  }
  return v;
}

// The curvature is 1 over the radius of a circle through three neighbouring vertices, measured on
// the ground. It is positive when the line turns from +x towards +z and negative the other way. A
// lap takes its missing neighbours from across its end.
TEST_F(LineTest, SignedCurvature) {
  Line& left = made(arc(true));
  Line& right = made(arc(false));
  // The middle vertex is 5 higher than the rest, yet the line is straight on the ground and must
  // give 0.
  Line& straight = made({{0, 0, 0}, {1, 0, 1}, {2, 5, 2}, {3, 0, 3}, {4, 0, 4}});
  Line& lap = made(kSquareLap);
  // Through three corners of the 5 x 5 square: radius 2.5 sqrt 2.
  const float corner = 1.0f / (2.5f * std::sqrt(2.0f));
  struct Case {
    const char* what;
    Line* line;
    LinePosition pos;
    float curvature;
  } const cases[] = {
      {"towards +z", &left, at(1, left.getDistance(1) + 2), 0.1f},
      {"the other way", &right, at(1, right.getDistance(1) + 2), -0.1f},
      {"collinear on the ground", &straight, at(1, 2), 0},
      {"a lap's first segment reaches back past the end", &lap, at(0, 2.5f), corner},
      {"a lap's last segment reaches round to vertex 1", &lap, at(3, 17), corner},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.line->getCurvature(c.pos), c.curvature, 1e-4) << c.what;
  // Along a segment the two circles blend: here the first is straight.
  Line& kink = made({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 5}, {40, 0, 20}});
  const float end = kink.getCurvature(at(1, kink.getDistance(2)));
  EXPECT_GT(end, 0.01f);
  EXPECT_EQ(kink.getCurvature(at(1, kink.getDistance(1))), 0.0f);
  // Segment 1 is 10 long. Its start has curvature 0, and 2.5 along it a linear blend reaches a
  // quarter of the value at its end. The place in the segment comes from the distance; the
  // parameter stays 0 throughout.
  EXPECT_NEAR(kink.getCurvature(at(1, kink.getDistance(1) + 2.5f)), end / 4, 1e-6);
}

// The walk collects the curvature at the vertices it passes and returns the one of largest size
// with its sign. The vertex it ends on is not counted: neither 0 to 4 nor 6 to 4 picks up vertex
// 4.
TEST_F(LineTest, LargestCurvatureBetweenTwoPositions) {
  // A lap whose sharpest corner is vertex 4 (0.149) and next vertex 0 (0.141).
  Line& lap = made({{0, 0, 0}, {10, 0, 0}, {20, 0, 1}, {30, 0, 3}, {31, 0, 10}, {20, 0, 12}, {0, 0, 10}, {0, 0, 0}});
  // The start of a segment is its vertex, so this is the curvature of the circle centred on that
  // vertex and its two neighbours.
  auto k = [&](int segment) { return lap.getCurvature(at(segment, lap.getDistance(segment))); };
  int sharp = 1;
  for (int s = 1; s < 7; ++s)
    if (std::fabs(k(s)) > std::fabs(k(sharp))) sharp = s;
  // The table below rests on vertex 4 being the sharpest, so the test stops if a change to the
  // shape makes that untrue.
  ASSERT_EQ(sharp, 4);
  struct Case {
    const char* what;
    int from, to;
    bool throughSharp;
  } const cases[] = {
      {"forward over the corner", 3, 5, true},
      {"forward, short of it", 0, 4, false},
      {"backward over it", 5, 3, true},
      {"backward from after it", 6, 4, false},
      // Ahead by more than half the lap: the walk goes back through 0.
      {"the short way round", 1, 6, false},
  };
  for (const Case& c : cases) {
    // From vertex 1, at 10, to vertex 6, at about 68.6, is 58.6 ahead on a lap of about 78.6.
    // Going back through 0 takes only 20, so vertex 4 is not passed.
    float r = lap.getMaxCurvature(at(c.from, lap.getDistance(c.from)), at(c.to, lap.getDistance(c.to)));
    if (c.throughSharp)
      EXPECT_EQ(r, k(4)) << c.what;
    else
      EXPECT_LT(std::fabs(r), std::fabs(k(4))) << c.what;
  }
  // Both positions lie on segment 2, so there is no vertex between them and the curvature at the
  // first one is returned.
  EXPECT_EQ(lap.getMaxCurvature(at(2, 22), at(2, 25)), lap.getCurvature(at(2, 22)));
}

// Distances wrap by the lap's length of 20: 2 - 45 = -43, and three laps more give 17, which is 2
// into segment 3. On a vertex the segment depends on the way of travel: arriving at 5 forwards
// stays on segment 0, backwards on segment 1.
TEST_F(LineTest, AdvanceWrapsBothWays) {
  loadLines({{"lap", kSquareLap}});
  Line& lap = line("lap");
  struct Case {
    const char* what;
    int segment;
    float distance, delta;
    int endSegment;
    float endDistance;
    Vector3 point, direction;
  } const cases[] = {
      {"+25 from the start", 0, 0, 25, 0, 5, {5, 0, 0}, {1, 0, 0}},
      {"-5 from 2", 0, 2, -5, 3, 17, {0, 0, 3}, {0, 0, -1}},
      {"+45, two laps", 0, 0, 45, 0, 5, {5, 0, 0}, {1, 0, 0}},
      {"-45 from 2", 0, 2, -45, 3, 17, {0, 0, 3}, {0, 0, -1}},
      {"forward onto a vertex stays before it", 0, 1, 4, 0, 5, {5, 0, 0}, {1, 0, 0}},
      {"backward onto a vertex stays after it", 1, 7, -2, 1, 5, {5, 0, 0}, {0, 0, 1}},
      {"within a segment", 2, 11, 1.5f, 2, 12.5f, {2.5f, 0, 5}, {-1, 0, 0}},
      {"backward within segment 0", 0, 4, -1, 0, 3, {3, 0, 0}, {1, 0, 0}},
      {"across the end", 3, 19, 3, 0, 2, {2, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    LinePosition pos = at(c.segment, c.distance, 0.25f);
    lap.advance(pos, c.delta);
    EXPECT_EQ(pos.segment, c.endSegment) << c.what;
    EXPECT_FLOAT_EQ(pos.distance, c.endDistance) << c.what;
    expectVector(pos.point, c.point.x, c.point.y, c.point.z, c.what);
    expectVector(pos.direction, c.direction.x, c.direction.y, c.direction.z, c.what);
    // `advance` updates segment, distance, point and direction but not the parameter. Code that
    // reads the parameter afterwards, such as `getSmoothDirection`, would still see the old one.
    EXPECT_EQ(pos.param, 0.25f) << c.what;
  }
  // A line of length 0 leaves the position as it is.
  Line& point = made({{1, 1, 1}, {1, 1, 1}});
  LinePosition pos = at(0, 0.5f, 0.5f);
  pos.point.set(9, 9, 9);
  point.advance(pos, 3);
  EXPECT_EQ(pos.distance, 0.5f);
  expectVector(pos.point, 9, 9, 9, "length 0");
}

// Blends the position's own direction with that of the next segment by the parameter and
// normalises the result: halfway, (0.5, 0, 0.5) becomes (0.707, 0, 0.707), and at 1 the next
// segment's direction is reached.
TEST_F(LineTest, SmoothDirectionTurnsTowardsTheNextSegment) {
  Line& lap = made(kSquareLap);
  struct Case {
    int segment;
    float param;
    Vector3 direction, result;
  } const cases[] = {
      {0, 0, {1, 0, 0}, {1, 0, 0}},
      {0, 0.5f, {1, 0, 0}, {std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
      {1, 1, {0, 0, 1}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    LinePosition pos = at(c.segment, 0, c.param);
    // The current direction is taken from the position, so the caller must have filled it in
    // beforehand.
    pos.direction = c.direction;
    Vector3 d = lap.getSmoothDirection(pos);
    expectVector(d, c.result.x, c.result.y, c.result.z, "smooth");
  }
}

// Such lines stay in the scene after being reported, so every query has to cope with them. Each is
// called here and must return its own failure value without touching outputs such as the sevens or
// the distance of 5.
TEST_F(LineTest, ALineOfFewerThanTwoVerticesIsReportedAndFindsNothing) {
  loadLines({{"dot", {{1, 2, 3}}}, {"empty", {}}});
  EXPECT_NE(initOutput_.find("Line 'dot' has 1 vertex: a line needs at least two"), std::string::npos)
      << initOutput_;
  EXPECT_NE(initOutput_.find("Line 'empty' has 0 vertices"), std::string::npos) << initOutput_;
  for (const char* name : {"dot", "empty"}) {
    Line& l = line(name);
    ee::ConsoleCapture capture;
    Vector3 point(7, 7, 7), direction(7, 7, 7);
    EXPECT_EQ(l.getDirAndPos(direction, point, 0), 0) << name;
    expectVector(point, 7, 7, 7, name);
    LinePosition pos;
    EXPECT_EQ(l.getNearestPoint(Vector3(1, 2, 3), pos, 1), Line::kNotFound) << name;
    EXPECT_EQ(pos.segment, -1) << name;
    EXPECT_EQ(l.getNearestPointInWindow(Vector3(1, 2, 3), pos, 1), Line::kNotFound) << name;
    float distance = 5;
    EXPECT_EQ(l.getNearestVertex(Vector3(1, 2, 3), point, direction, distance), 0.0f) << name;
    EXPECT_EQ(distance, 5.0f) << name;
    LinePosition still = at(0, 0.5f);
    l.advance(still, 2);
    EXPECT_EQ(still.distance, 0.5f) << name;
    EXPECT_EQ(l.getCurvature(at(0, 0)), 0.0f) << name;
    EXPECT_EQ(l.getMaxCurvature(at(0, 0), at(0, 0)), 0.0f) << name;
    EXPECT_NE(capture.out().find("Line::getDirAndPos() - NO LINE !!!\n"), std::string::npos) << name;
    EXPECT_NE(capture.out().find("Line::getNearest() - NO LINE !!!\n"), std::string::npos) << name;
  }
  // Nearest over all lines passes them by.
  Line* found = nullptr;
  LinePosition pos;
  // Neither short line can be chosen, even though the only vertex of 'dot' lies exactly at the
  // query point.
  EXPECT_EQ(Line::getNearestPointOnAllLines(Vector3(1, 2, 3), found, pos, 1), 1000000.0f);
  EXPECT_EQ(found, nullptr);
}

// A cleared position names the start of segment 0, which differs from the segment -1 that a failed
// search leaves. Point and direction keep their old values and do not match the cleared distance
// until a query fills them.
TEST(LinePosition, ClearKeepsPointAndDirection) {
  LinePosition pos = at(3, 7.5f, 0.5f);
  pos.point.set(1, 2, 3);
  pos.direction.set(0, 1, 0);
  pos.clear();
  EXPECT_EQ(pos.segment, 0);
  EXPECT_EQ(pos.distance, 0.0f);
  EXPECT_EQ(pos.param, 0.0f);
  expectVector(pos.point, 1, 2, 3, "point");
  expectVector(pos.direction, 0, 1, 0, "direction");
}

}  // namespace
