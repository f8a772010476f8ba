// The drivers' handle on a racing line: the choice by grid position, the
// smoothed samples against a reference computed here, the look-ups, the
// checks of the line set, and the builder's circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/RacingLine.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Driving::RacingLineData;

// The reference: the curvature array interpolated at every lineStep from 0,
// then the circular mean of the 35 raw samples around each.
std::vector<double> smoothedReference(const RacingLineData& line, float step) {
  const int n = static_cast<int>(line.getLength() / step) + 1;
  std::vector<double> raw(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s) {
    const double d = static_cast<double>(s) * step;
    int i = 0;
    while (i + 2 < line.getNumVertices() && line.getDistance(i + 1) <= d) ++i;
    const double x = (d - line.getDistance(i)) / line.getSegmentLength(i);
    raw[static_cast<std::size_t>(s)] = (1 - x) * line.curvatureArray[i] + x * line.curvatureArray[i + 1];
  }
  std::vector<double> smooth(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s) {
    double sum = 0;
    for (int j = s - 17; j <= s + 17; ++j) sum += raw[static_cast<std::size_t>(((j % n) + n) % n)];
    smooth[static_cast<std::size_t>(s)] = sum / 35;
  }
  return smooth;
}

// Lines made in the test: straight from the origin along +x with a vertex
// every `spacing` metres, curvature k(i) per vertex, flags i mod 16.
RacingLineData* addLine(const char* name, int vertices, float spacing, float (*k)(int)) {
  auto* line = new RacingLineData();
  line->setName(name);
  for (int i = 0; i < vertices; ++i) {
    line->addVertex({static_cast<float>(i) * spacing, 0, 0});
    line->curvatureArray.append(k(i));
    line->flagArray.append(static_cast<uint8_t>(i % 16));
  }
  line->Line::init();
  Base<RacingLineData>::instances.append(line);
  return line;
}

float spikeNearTheEnd(int i) { return i == 98 ? 35.0f : 0.0f; }
float wavy(int i) { return 0.01f * std::sin(0.3f * static_cast<float>(i)); }

class RacingLineScript : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    BaseDescriptor::clearAll(true);
    RacingLine::lineNames.clear();
  }
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    RacingLine::lineNames.clear();
    ConfigFileTest::TearDown();
  }
};

TEST_F(RacingLineScript, GridPositionsChooseLinesClampedToTheList) {
  addLine("lineA", 11, 10, wavy);
  addLine("lineB", 11, 10, wavy);
  addLine("lineC", 11, 10, wavy);
  ASSERT_TRUE(runScript("RacingLine::lineNames = { \"lineA\", \"lineB\", \"lineC\" };\n"
                        "RacingLine racingLine;\n"
                        "racingLine.lineStep = 2.5;\n"
                        "RacingLine backwards;\n"
                        "backwards.forward = true;\n")
                  .empty());
  struct Case {
    int index;
    const char* line;
  } cases[] = {{-1, "lineA"}, {0, "lineA"}, {1, "lineB"}, {2, "lineC"}, {3, "lineC"}, {40, "lineC"}};
  for (const Case& c : cases) {
    RacingLine r;
    r.init("racingLine", c.index);
    ASSERT_NE(r.getLine(), nullptr);
    EXPECT_STREQ(r.getLine()->getName(), c.line) << c.index;
    EXPECT_EQ(r.getLineStep(), 2.5f);
    EXPECT_FALSE(r.isForward());
    // 100 m at 2.5 m: 41 samples, the last at 100 m.
    EXPECT_EQ(r.getNumSamples(), 41);
  }
  RacingLine b;
  b.init("backwards", 0);
  EXPECT_TRUE(b.isForward());
  EXPECT_EQ(b.getLineStep(), 1.0f);
  EXPECT_EQ(b.getNumSamples(), 101);
}

TEST_F(RacingLineScript, SamplesAreTheCircularMeanOfThirtyFiveRawSamples) {
  for (auto k : {wavy, spikeNearTheEnd}) {
    BaseDescriptor::clearAll(true);
    RacingLineData* line = addLine("line", 101, 10, k);
    RacingLine::lineNames = {"line"};
    RacingLine r;
    const rt::vector<float> returned = r.init("racingLine", 0);
    // 1000 m at 1 m: 1001 samples.
    ASSERT_EQ(r.getNumSamples(), 1001);
    ASSERT_EQ(returned.size(), 1001u);
    const std::vector<double> reference = smoothedReference(*line, 1.0f);
    for (int s = 0; s < 1001; ++s) {
      EXPECT_NEAR(r.getSample(s), reference[static_cast<std::size_t>(s)], 1e-6) << s;
      EXPECT_EQ(returned[static_cast<std::size_t>(s)], r.getSample(s));
    }
  }
  // The spike at vertex 98 (980 m) reaches sample 0 round the lap's end:
  // raw samples 984 .. 1000 see it, 17 of them, and so do 0 .. 17.
  RacingLine r;
  r.init("racingLine", 0);
  EXPECT_GT(r.getSample(0), 0.0f);
  EXPECT_GT(r.getSample(5), 0.0f);
  EXPECT_EQ(r.getSample(50), 0.0f);
}

TEST_F(RacingLineScript, LookUpsBySampleFlagsAndDistance) {
  RacingLineData* line = addLine("line", 11, 10, wavy);
  RacingLine::lineNames = {"line"};
  RacingLine r;
  r.init("racingLine", 0);
  ASSERT_EQ(r.getNumSamples(), 101);

  LinePosition p;
  p.segment = 2;
  p.distance = 25.25f;
  EXPECT_FLOAT_EQ(r.getSampledCurvature(p), r.getSample(25) * 0.75f + r.getSample(26) * 0.25f);
  p.distance = 100.0f;
  p.segment = 9;
  // The last sample's partner is sample 0.
  EXPECT_FLOAT_EQ(r.getSampledCurvature(p), r.getSample(100));

  // The next vertex's flags from the middle of a segment on; vertex 0 after the last.
  struct FlagCase {
    int segment;
    float param;
    int flags;
  } flags[] = {{3, 0.0f, 3}, {3, 0.49f, 3}, {3, 0.5f, 4}, {3, 0.99f, 4}, {10, 0.7f, 0}, {9, 0.5f, 10}};
  for (const FlagCase& c : flags) {
    p.segment = c.segment;
    p.param = c.param;
    EXPECT_EQ(r.getFlags(p), c.flags) << c.segment << ' ' << c.param;
  }

  // Distances against the stepping direction by default, wrapped into half a lap.
  EXPECT_FLOAT_EQ(r.getDist(30, 10), 20.0f);
  EXPECT_FLOAT_EQ(r.getDist(10, 30), -20.0f);
  EXPECT_FLOAT_EQ(r.getDist(5, 95), 10.0f);
  EXPECT_FLOAT_EQ(r.getDist(95, 5), -10.0f);
  r.forward = true;
  EXPECT_FLOAT_EQ(r.getDist(10, 30), 20.0f);
  EXPECT_FLOAT_EQ(r.getDist(95, 5), 10.0f);

  // Points ahead in the stepping direction.
  p.segment = 4;
  p.distance = 45.0f;
  p.point.set(45, 0, 0);
  EXPECT_FLOAT_EQ(r.getPointAhead(p, 10).x, 55.0f);
  r.forward = false;
  EXPECT_FLOAT_EQ(r.getPointAhead(p, 10).x, 35.0f);
  (void)line;

  // The tangent point: with forward set none; within the position's segment
  // the moved point; else the vertex between that a line from q, or from q
  // mirrored through the position, meets most nearly along its segment.
  p.segment = 5;
  p.distance = 55.0f;
  p.point.set(55, 0, 0);
  const Math::Vector3 q(0, 0, 10);
  r.forward = true;
  EXPECT_FLOAT_EQ(r.getTangentPoint(p, q, 3).x, 0.0f);
  r.forward = false;
  EXPECT_FLOAT_EQ(r.getTangentPoint(p, q, 3).x, 52.0f);
  const Math::Vector3 t = r.getTangentPoint(p, q, 20);
  EXPECT_FLOAT_EQ(t.x, 40.0f);
  EXPECT_FLOAT_EQ(t.z, 0.0f);
}

TEST_F(RacingLineScript, MaxSampledCurvatureWalksTheSteppingDirection) {
  addLine("line", 11, 10, [](int i) { return i == 3 ? -0.5f : i == 7 ? 0.25f : 0.0f; });
  RacingLine::lineNames = {"line"};
  RacingLine r;
  r.init("racingLine", 0);
  LinePosition a, b;
  a.segment = 4;
  a.distance = 50.0f;
  b.segment = 2;
  b.distance = 20.0f;
  // Backward from 50 to 20 passes the dip around 30 m.
  float peak = 0.0f;
  for (int s = 20; s <= 50; ++s)
    if (std::fabs(r.getSample(s)) > std::fabs(peak)) peak = r.getSample(s);
  EXPECT_FLOAT_EQ(r.getMaxSampledCurvature(a, b), peak);
  EXPECT_LT(peak, 0.0f);
  // Forward from 50 to 20 goes round the lap: 50 .. 100, 0 .. 20.
  r.forward = true;
  float round = 0.0f;
  for (int s = 50; s <= 100; ++s)
    if (std::fabs(r.getSample(s)) > std::fabs(round)) round = r.getSample(s);
  for (int s = 0; s <= 20; ++s)
    if (std::fabs(r.getSample(s)) > std::fabs(round)) round = r.getSample(s);
  EXPECT_FLOAT_EQ(r.getMaxSampledCurvature(a, b), round);
}

TEST_F(RacingLineScript, NoListOrAnUnknownNameLeavesNoLineAndSaysSo) {
  addLine("line", 11, 10, wavy);
  struct Case {
    std::vector<const char*> names;
    const char* message;
  } cases[] = {{{}, "RacingLine 'racingLine': lineNames names no racing line"},
               {{"nothing"}, "RacingLine 'racingLine': lineNames[0] 'nothing' finds no racing line"}};
  for (const Case& c : cases) {
    RacingLine::lineNames.clear();
    for (const char* n : c.names) RacingLine::lineNames.push_back(n);
    ee::ConsoleCapture capture;
    RacingLine r;
    EXPECT_TRUE(r.init("racingLine", 0).empty());
    EXPECT_EQ(r.getLine(), nullptr);
    EXPECT_EQ(r.getNumSamples(), 0);
    EXPECT_NE(capture.out().find(c.message), std::string::npos) << capture.out();
    LinePosition p;
    EXPECT_EQ(r.getFlags(p), 0);
    EXPECT_EQ(r.getSampledCurvature(p), 0.0f);
  }
  // A later name that finds no line is reported by the check of the set.
  RacingLine::lineNames = {"line", "missing"};
  ee::ConsoleCapture capture;
  EXPECT_FALSE(RacingLine::checkLineSet());
  EXPECT_NE(capture.out().find("lineNames[1] 'missing' finds no racing line"), std::string::npos);
}

TEST_F(RacingLineScript, ALineSetThatDiffersIsFatal) {
  addLine("main", 11, 10, wavy);
  addLine("lane", 11, 10, wavy);
  addLine("short", 10, 10, wavy);
  RacingLineData* bent = addLine("bent", 11, 10, wavy);
  bent->setVertex(6, {60, 0, 5});
  bent->Line::init();
  RacingLine::lineNames = {"main", "lane"};
  EXPECT_TRUE(RacingLine::checkLineSet());
  RacingLine::lineNames = {"main", "lane", "short"};
  EXPECT_EXIT(RacingLine::checkLineSet(), testing::ExitedWithCode(70),
              "racing line 'short' has 10 vertices where the race line 'main' has 11");
  RacingLine::lineNames = {"main", "bent"};
  EXPECT_EXIT(RacingLine::checkLineSet(), testing::ExitedWithCode(70),
              "vertex 6 of racing line 'bent' lies 61.18.* m along it where vertex 6 of the race line 'main' lies 60 m");
}

// The builder's circuit, loaded and snapped as the scene's set-up does.
class RacingLineSampleCircuit : public RacingLineScript {
 protected:
  void SetUp() override {
    RacingLineScript::SetUp();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
    bytes_ = file.bytes();
    ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes_), "");
    Sceno::World::combineWorlds();
    ASSERT_NE(Sceno::World::getWorld(), nullptr);
    Sceno::World::getWorld()->snapLines("*", 0.25f);
  }
  void TearDown() override {
    Qz::removeAllMemoryFiles();
    RacingLineScript::TearDown();
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(RacingLineSampleCircuit, OneSmoothedSamplePerMetreAndALineSetThatAgrees) {
  ASSERT_TRUE(runScript("RacingLine::lineNames = { \"RacingLine0\", \"RacingLine1\", \"RacingLine2\" };\n"
                        "RacingLine racingLine;\n")
                  .empty());
  ASSERT_TRUE(RacingLine::checkLineSet());
  // The offset lines keep to the main line's distances within centimetres.
  const RacingLineData* main = Base<RacingLineData>::find("RacingLine0");
  for (const char* name : {"RacingLine1", "RacingLine2"}) {
    const RacingLineData* lane = Base<RacingLineData>::find(name);
    ASSERT_EQ(lane->getNumVertices(), main->getNumVertices());
    float worst = 0.0f;
    for (int i = 0; i < main->getNumVertices(); ++i)
      worst = std::max(worst, std::fabs(lane->getDistance(i) - main->getDistance(i)));
    EXPECT_LT(worst, 0.1f) << name;
  }
  for (int grid = 0; grid < 3; ++grid) {
    RacingLine r;
    r.init("racingLine", grid);
    const RacingLineData* line = r.getLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->curvatureArray.size(), line->getNumVertices());
    EXPECT_EQ(r.getNumSamples(), static_cast<int>(line->getLength()) + 1);
    const std::vector<double> reference = smoothedReference(*line, 1.0f);
    for (int s = 0; s < r.getNumSamples(); ++s)
      ASSERT_NEAR(r.getSample(s), reference[static_cast<std::size_t>(s)], 1e-6) << line->getName() << " " << s;
  }
  // The circuit is driven clockwise seen from above (+x, then towards +z):
  // every corner bends right, on the main line 51.5 m round its middle.
  RacingLine r;
  r.init("racingLine", 0);
  float peak = 0.0f;
  for (int s = 0; s < r.getNumSamples(); ++s) peak = std::min(peak, r.getSample(s));
  EXPECT_NEAR(peak, -1.0f / 51.5f, 0.001f);
}

TEST_F(RacingLineSampleCircuit, EdgesFlagsAndZonesOfTheMainLine) {
  RacingLine::lineNames = {"RacingLine0"};
  RacingLine r;
  r.init("racingLine", 0);
  const RacingLineData* line = r.getLine();
  ASSERT_NE(line, nullptr);
  // 1.5 m left of the centre of a road 12 m wide.
  EXPECT_FLOAT_EQ(line->getVertexLeftDist(0), 4.5f);
  EXPECT_FLOAT_EQ(line->getVertexRightDist(0), 7.5f);
  int straights = 0, corners = 0;
  for (int i = 0; i < line->getNumVertices(); ++i) {
    const int f = line->getVertexFlags(i);
    EXPECT_NE(f & RacingLineData::kStraight, f & RacingLineData::kCorner ? RacingLineData::kStraight : 0) << i;
    straights += (f & RacingLineData::kStraight) != 0;
    corners += (f & RacingLineData::kCorner) != 0;
    // Every corner turns right: pass on the right (the inside), and a
    // corner's outside is the left.
    EXPECT_FALSE(f & RacingLineData::kPassLeft) << i;
    EXPECT_EQ((f & RacingLineData::kOutsideLeft) != 0, (f & RacingLineData::kCorner) != 0) << i;
  }
  EXPECT_GT(straights, 0);
  EXPECT_GT(corners, 0);
  ASSERT_EQ(line->getNumSpeedLimitZones(), 2);
  float first, second;
  EXPECT_TRUE(line->speedLimits[0].isFactor());
  EXPECT_FALSE(line->speedLimits[1].isFactor());
  EXPECT_GT(line->getSpeedLimitZone(1, first, second), 2.0f);
  EXPECT_GT(first, second);

  // The nearest point to a spot 2 m beside the start of the line, searched
  // in the world's cells over the whole lap, then within 20 m.
  LinePosition pos;
  pos.clear();
  const Math::Vector3& v = line->getVertex(3);
  const float d = r.findNearest({v.x, v.y, v.z + 2.0f}, pos);
  EXPECT_NEAR(d, 2.0f, 0.05f);
  EXPECT_NEAR(pos.distance, line->getDistance(3), 1.0f);
  const float again = r.findNearest({v.x, v.y, v.z - 1.0f}, pos);
  EXPECT_NEAR(again, 1.0f, 0.05f);
}

}  // namespace
