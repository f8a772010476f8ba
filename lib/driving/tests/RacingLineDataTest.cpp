// Racing-line data read from a hand-made QZ file with every array, and the
// queries on it: interpolation, edges across the lap's end, speed-limit
// zones, obstacles, the read faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/driving/RacingLineData.h"
#include "tools/qzwriter/QzWriter.h"

namespace {

using Driving::RacingLineData;
// Writes a racing line into an in-memory QZ file, loads it and queries the result; a second
// fixture builds a longer line straight from vertices. The per-vertex arrays run parallel to the
// vertices, so a query takes the values at both ends of a segment and interpolates by distance.
// Positions are made by hand from a segment and a distance that must agree. The console is
// captured around loads and some queries, because faults are reported there. The constant is what
// edge queries give when they have no value.
constexpr float kLargest = Line::kNotFound;

// The bytes are taken as they lie in memory, so the records in the file have the layout of the
// structures they are copied from.
std::vector<uint8_t> bytesOf(const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + n);
}

// A closed square of side 10 (vertices at distances 0, 10, 20, 30, 40, the
// last on the first), with every array. Fields may be broken by `edit`.
struct Fixture {
  // One value for each vertex; the fifth repeats the first because vertex 4 lies on vertex 0.
  std::vector<float> curvature{0.1f, 0.2f, 0.3f, 0.4f, 0.1f};
  std::vector<float> left{1, 2, 3, 4, 1};
  std::vector<float> right{5, 6, 7, 8, 5};
  // The element sizes and the flag count are kept apart from the data, so a test can make the file
  // declare something that its contents do not match. A zone is three floats, 12 bytes.
  int32_t zoneSize = 12;
  int32_t obstacleSize = 52;
  int32_t flagCount = 5;
  std::vector<uint8_t> flags{1, 2 | 8, 2, 4, 1};

  std::vector<uint8_t> file() const {
    QzWriter::File f;
    QzWriter::Block& b = f.block("Driving::RacingLineData", 0);
    // The fields must be declared in the order in which the object's values are written below:
    // vertices, the two bools, then the six arrays. Moving one without the other shifts everything
    // after it.
    for (const char* field : {"vertexArray"}) b.field("QzArray", field);
    b.field("bool", "closed").field("bool", "shortcut");
    for (const char* field :
         {"curvatureArray", "leftDistArray", "rightDistArray", "speedLimits", "obstacles", "flagArray"})
      b.field("QzArray", field);
    QzWriter::Bytes& o = b.object({"RacingLine0", "RacingLine0"});
    // An array starts with its count and its element size, here 5 elements of 16 bytes, and the
    // elements follow.
    o.i32(5).i32(16).vec(0, 0, 0).vec(10, 0, 0).vec(10, 0, 10).vec(0, 0, 10).vec(0, 0, 0);
    o.boolean(true).boolean(false);
    o.floatArray(curvature).floatArray(left).floatArray(right);
    // A zone is its value followed by two distances. The first distance is the larger one in both
    // zones, and reading must not swap them.
    const float zones[2][3] = {{2.0f, 25.0f, 15.0f}, {2.01f, 38.0f, 31.0f}};
    o.array(2, zoneSize, bytesOf(zones, sizeof zones));
    Driving::ObstacleRecord obstacle(2, 0.5f, 1.5f, (const float[][2]){{1, 2}, {3, 4}});
    o.array(1, obstacleSize, bytesOf(&obstacle, sizeof obstacle));
    o.array(flagCount, 1, flags);
    return f.bytes();
  }
};

class RacingLineDataFile : public testing::Test {
 protected:
  // The console's error stream of the load.
  std::string load(const std::vector<uint8_t>& bytes) {
    // addMemoryFile is given a pointer and a size, so the bytes are kept in a member that lives as
    // long as the test and not in the caller's temporary.
    data = bytes;
    // Some tests load several times. Objects and memory files of the previous load have to go
    // first, or RacingLine0 and line.qz would exist twice.
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    Qz::addMemoryFile("line.qz", data.data(), data.size());
    // The capture starts before the file is opened, so the returned text covers opening, loading
    // and initialising.
    ee::ConsoleCapture capture;
    QzIn in;
    in.open("line.qz");
    // Space is reserved once the file is open and before the objects are read; initAll comes last,
    // when their data is in place.
    BaseDescriptor::reserveAll();
    in.load();
    QzIn::initAll();
    return capture.err();
  }
  RacingLineData* line() { return Base<RacingLineData>::find("RacingLine0"); }
  // Nothing is checked or derived here: the caller must give a segment that contains the distance,
  // and param keeps its default unless a test needs it.
  static LinePosition at(int segment, float distance, float param = 0.0f) {
    LinePosition p;
    p.segment = segment;
    p.distance = distance;
    p.param = param;
    return p;
  }

  std::vector<uint8_t> data;
};

TEST_F(RacingLineDataFile, EveryArrayIsReadAsItStands) {
  ASSERT_EQ(load(Fixture().file()), "");
  RacingLineData* l = line();
  ASSERT_NE(l, nullptr);
  // The repeated corner counts as a vertex, so there are five vertices but four sides of 10.
  EXPECT_EQ(l->getNumVertices(), 5);
  EXPECT_EQ(l->getLength(), 40.0f);
  // The racing lines are lines too.
  ASSERT_EQ(Base<Line>::findMatchingWithGroups("RacingLine*").size(), 1);
  EXPECT_EQ(static_cast<Line*>(l), Base<Line>::findMatchingWithGroups("RacingLine*")[0]);

  EXPECT_EQ(l->curvatureArray.size(), 5);
  EXPECT_EQ(l->curvatureArray[3], 0.4f);
  EXPECT_EQ(l->getVertexLeftDist(2), 3.0f);
  EXPECT_EQ(l->getVertexRightDist(2), 7.0f);
  EXPECT_EQ(l->getVertexFlags(1), 2 | 8);

  // A value of 2 is a factor, 2.01 a limit in miles per hour.
  ASSERT_EQ(l->getNumSpeedLimitZones(), 2);
  float first = 0, second = 0;
  EXPECT_EQ(l->getSpeedLimitZone(0, first, second), 2.0f);
  EXPECT_EQ(first, 25.0f);
  EXPECT_EQ(second, 15.0f);
  EXPECT_TRUE(l->speedLimits[0].isFactor());
  EXPECT_EQ(l->getSpeedLimitZone(1, first, second), 2.01f);
  EXPECT_EQ(second, 31.0f);
  EXPECT_FALSE(l->speedLimits[1].isFactor());

  ASSERT_EQ(l->getNumObstacles(), 1);
  const Driving::ObstacleRecord& o = l->getObstacle(0);
  EXPECT_EQ(o.count, 2);
  EXPECT_EQ(o.x[1], 3.0f);
  EXPECT_EQ(o.z[1], 4.0f);
  EXPECT_EQ(o.values[0], 0.5f);
  EXPECT_EQ(o.values[1], 1.5f);
  // The record has room for more points than it uses; those past count are 0.
  EXPECT_EQ(o.x[2], 0.0f);
}

TEST_F(RacingLineDataFile, PerVertexValuesInterpolateAlongTheSegment) {
  ASSERT_EQ(load(Fixture().file()), "");
  RacingLineData* l = line();
  // Position 12.5 is a quarter of the way along segment 1, so the curvature is 0.2 + 0.25 * 0.1 =
  // 0.225. The param of all these positions is 0, so the values can only come from the distance.
  struct Case {
    int segment;
    float distance, curvature, left, right;
  } cases[] = {{0, 0, 0.1f, 1, 5}, {0, 5, 0.15f, 1.5f, 5.5f}, {1, 12.5f, 0.225f, 2.25f, 6.25f},
               {3, 40, 0.1f, 1, 5}, {2, 20, 0.3f, 3, 7}};
  for (const Case& c : cases) {
    const LinePosition p = at(c.segment, c.distance);
    EXPECT_FLOAT_EQ(l->getCurvature(p), c.curvature) << c.distance;
    EXPECT_FLOAT_EQ(l->getLeftDist(p), c.left) << c.distance;
    EXPECT_FLOAT_EQ(l->getRightDist(p), c.right) << c.distance;
    float left = 0, right = 0;
    EXPECT_TRUE(l->getEdgeDistances(p, left, right));
    EXPECT_FLOAT_EQ(left, c.left);
    EXPECT_FLOAT_EQ(right, c.right);
  }
  // After the last vertex the next one is vertex 0: on an open line its last
  // segment runs back to the first vertex.
  l->setClosed(false);
  // All the arrays used below lose the repeated corner together, since each must keep one value
  // for each vertex. Line::init then works on the changed vertices.
  l->vertexArray.setSize(4);
  l->curvatureArray.setSize(4);
  l->leftDistArray.setSize(4);
  l->rightDistArray.setSize(4);
  l->Line::init();
  // Position 35 is halfway from vertex 3 to vertex 0, which gives (0.4 + 0.1) / 2 = 0.25 and, for
  // the left edge, (4 + 1) / 2 = 2.5.
  EXPECT_FLOAT_EQ(l->getCurvature(at(3, 35)), 0.25f);
  EXPECT_FLOAT_EQ(l->getLeftDist(at(3, 35)), 2.5f);
}

TEST_F(RacingLineDataFile, EmptyArraysGiveTheirNotFoundValues) {
  Fixture f;
  // The right edge array stays filled, to show that each array is judged on its own.
  f.curvature.clear();
  f.left.clear();
  f.flagCount = 0;
  f.flags.clear();
  ASSERT_EQ(load(f.file()), "");
  RacingLineData* l = line();
  const LinePosition p = at(1, 15);
  // Without an array the curvature is the one the base class gives for the same position.
  EXPECT_EQ(l->getCurvature(p), l->Line::getCurvature(p));
  EXPECT_EQ(l->getLeftDist(p), kLargest);
  EXPECT_FLOAT_EQ(l->getRightDist(p), 6.5f);
  float left = 0, right = 0;
  // One missing edge makes the whole query fail, and both results become the largest value even
  // though the right distance is known.
  EXPECT_FALSE(l->getEdgeDistances(p, left, right));
  EXPECT_EQ(left, kLargest);
  EXPECT_EQ(right, kLargest);
  // Missing edge data fails without a message, unlike a stretch that is too long.
  ee::ConsoleCapture quiet;
  EXPECT_FALSE(l->getMinEdgeDistances(p, left, right, 5.0f));
  EXPECT_EQ(quiet.out(), "");
  EXPECT_EQ(l->getVertexFlags(2), 0);
}

TEST_F(RacingLineDataFile, ArraysThatDoNotFitAreFaultsOfTheFile) {
  struct Case {
    const char* what;
    // Each case breaks one thing in an otherwise valid file, so its message can come from that
    // fault alone.
    void (*edit)(Fixture&);
    const char* message;
  } cases[] = {
      {"zone size", [](Fixture& f) { f.zoneSize = 16; }, "has elements of 16 bytes where the class's have 12"},
      {"obstacle size", [](Fixture& f) { f.obstacleSize = 48; }, "has elements of 48 bytes where the class's have 52"},
      {"flags past the data", [](Fixture& f) { f.flagCount = 100000; }, "runs past the end of the data"},
      {"short curvature", [](Fixture& f) { f.curvature.pop_back(); },
       "racing line 'RacingLine0' has 4 values in curvatureArray for its 5 vertices"},
      {"long right edges", [](Fixture& f) { f.right.push_back(9); },
       "racing line 'RacingLine0' has 6 values in rightDistArray for its 5 vertices"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the earlier edits out.
    Fixture f;
    c.edit(f);
    const std::string err = load(f.file());
    EXPECT_NE(err.find("QzIn - 'line.qz' at data byte "), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

TEST_F(RacingLineDataFile, MaxCurvatureAndDirectionAlongTheLine) {
  ASSERT_EQ(load(Fixture().file()), "");
  RacingLineData* l = line();
  // A negative value with the largest magnitude shows that curvatures are compared by size and
  // returned with their sign.
  l->curvatureArray[2] = -0.9f;
  // The shorter way round: forward from 12 to 31 passes vertex 2 (-0.9);
  // forward from 2 to 21 passes vertex 1 only; backward from 5 to 35 passes
  // vertex 4 (0.1) but not vertex 3 (0.4), where the end's segment starts,
  // so the start's own value (0.15) is the largest.
  EXPECT_FLOAT_EQ(l->getMaxCurvatureBetween(at(1, 12), at(3, 31)), -0.9f);
  EXPECT_FLOAT_EQ(l->getMaxCurvatureBetween(at(0, 2), at(2, 21)), 0.2f);
  EXPECT_FLOAT_EQ(l->getMaxCurvatureBetween(at(0, 5), at(3, 35)), 0.15f);
  // No vertex lies between 15 and 18, so the result is the value at the first position.
  EXPECT_FLOAT_EQ(l->getMaxCurvatureBetween(at(1, 15), at(1, 18)), l->getCurvature(at(1, 15)));

  // Segment 1 runs +z; at its middle its own direction, at its ends the mean
  // with the segment behind (+x) or ahead (-x).
  LinePosition p = at(1, 15, 0.5f);
  // at() leaves the direction unset, but getDirection needs the segment's own one for the cases
  // below.
  p.direction.set(0, 0, 1);
  Math::Vector3 d = l->getDirection(p);
  EXPECT_FLOAT_EQ(d.x, 0.0f);
  EXPECT_FLOAT_EQ(d.z, 1.0f);
  p.param = 0.0f;
  d = l->getDirection(p);
  // The mean of (1, 0, 0) and (0, 0, 1) is (0.5, 0, 0.5). It is not scaled back to length 1, so a
  // caller must not take it for a unit vector.
  EXPECT_FLOAT_EQ(d.x, 0.5f);
  EXPECT_FLOAT_EQ(d.z, 0.5f);
  p.param = 1.0f;
  d = l->getDirection(p);
  EXPECT_FLOAT_EQ(d.x, -0.5f);
  EXPECT_FLOAT_EQ(d.z, 0.5f);
}

// A square lap of 1000 m, a vertex every 10 m (101, the last on the first),
// with edges that tell the vertices apart.
class RacingLineEdgeLap : public testing::Test {
 protected:
  RacingLineEdgeLap() {
    for (int i = 0; i <= 100; ++i) {
      // The remainder puts vertex 100 back on vertex 0, while the edge arrays below use the plain
      // index. The two coinciding vertices therefore differ: their left distances are 100 and 200.
      const float s = static_cast<float>(i % 100) * 10.0f, side = 250.0f;
      // The leg picks the side of the square and t is the way along it. At s = 260 the leg is 1
      // and t is 10, so the vertex is at x 250, z 10.
      const int leg = static_cast<int>(s / side);
      const float t = s - static_cast<float>(leg) * side;
      const float xs[] = {t, side, side - t, 0}, zs[] = {0, t, side, side - t};
      line.addVertex({xs[leg], 0, zs[leg]});
      line.leftDistArray.append(left(i));
      line.rightDistArray.append(right(i));
    }
    line.setClosed(true);
    // init comes after the last vertex and after setClosed, so that it sees the finished lap.
    line.Line::init();
  }
  // Left grows with the index and right shrinks, so the two minima lie at opposite ends of a
  // stretch, and a vertex missed at either end changes a result.
  static float left(int i) { return 100.0f + static_cast<float>(i); }
  static float right(int i) { return 300.0f - 2.0f * static_cast<float>(i); }
  LinePosition at(float distance) {
    LinePosition p;
    // The cast rounds down, so 985 lies in segment 98, which starts at vertex 98.
    p.segment = static_cast<int>(distance / 10.0f);
    p.distance = distance;
    return p;
  }
  RacingLineData line;
};

TEST_F(RacingLineEdgeLap, MinimumEdgesForwardAndBackwardAcrossTheLapsEnd) {
  ASSERT_EQ(line.getLength(), 1000.0f);
  // Forward from 985 over 30 m ends 15 m into the next lap and passes vertices 99, 100, 0 and 1.
  // The left minimum, 100, comes from vertex 0 and the right one, also 100, from vertex 100, so
  // both of the coinciding vertices must be visited.
  struct Case {
    float from, distance;
    std::vector<float> lefts, rights;
  } cases[] = {
      // Forward: the vertices inside the stretch only.
      {15, 30, {left(2), left(3), left(4)}, {right(2), right(3), right(4)}},
      {985, 30, {left(99), left(100), left(0), left(1)}, {right(99), right(100), right(0), right(1)}},
      {12, 5, {kLargest}, {kLargest}},
      // Backward from 5 over 20 m: 5 down to 0, then 1000 down to 985, with
      // the values interpolated at both ends.
      {5, -20,
       {(left(0) + left(1)) / 2, left(0), left(100), left(99), (left(98) + left(99)) / 2},
       {(right(0) + right(1)) / 2, right(0), right(100), right(99), (right(98) + right(99)) / 2}},
      {55, -10, {(left(5) + left(6)) / 2, left(5), (left(4) + left(5)) / 2},
       {(right(5) + right(6)) / 2, right(5), (right(4) + right(5)) / 2}},
  };
  for (const Case& c : cases) {
    float l = 0, r = 0;
    ee::ConsoleCapture quiet;
    // The stretch from 12 to 17 contains no vertex. That still counts as success with the largest
    // value on both sides, so a true result does not promise a real distance.
    EXPECT_TRUE(line.getMinEdgeDistances(at(c.from), l, r, c.distance)) << c.from << ' ' << c.distance;
    EXPECT_FLOAT_EQ(l, *std::min_element(c.lefts.begin(), c.lefts.end())) << c.from << ' ' << c.distance;
    EXPECT_FLOAT_EQ(r, *std::min_element(c.rights.begin(), c.rights.end())) << c.from << ' ' << c.distance;
    EXPECT_EQ(quiet.out(), "");
  }
}

TEST_F(RacingLineEdgeLap, AStretchOfALapOrMoreForwardFailsWithItsMessage) {
  // The limit is included: a distance equal to the lap's length of 1000 already fails.
  for (float d : {1000.0f, 2500.0f}) {
    ee::ConsoleCapture capture;
    float l = 0, r = 0;
    EXPECT_FALSE(line.getMinEdgeDistances(at(100), l, r, d));
    EXPECT_EQ(l, kLargest);
    EXPECT_EQ(r, kLargest);
    // The message shows the distance as a whole number, hence the cast before to_string, which
    // would add decimals to a float.
    EXPECT_EQ(capture.out(), "RacingLineData::getMinEdgeDistances(): distAhead=" + std::to_string(static_cast<int>(d)) + "\n");
  }
}

}  // namespace
