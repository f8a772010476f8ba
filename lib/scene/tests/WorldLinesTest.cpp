// Lines in the world: registration in the cells, the nearest-point queries
// with their neighbour search and ties, and snapping onto the road.
#include <cfloat>
#include <cmath>

#include "lib/scene/World.h"
#include "lib/scene/tests/SceneTestSupport.h"

namespace {

using Math::Vector3;

class WorldLinesTest : public scenetest::SceneTest {
 protected:
  std::vector<int> indices(int col, int row, const Line* l) {
    Array<int32_t>* list = nullptr;
    world_.getCellLineData(l, col, row, list);
    return list ? std::vector<int>(list->begin(), list->end()) : std::vector<int>{-1};
  }
};

TEST_F(WorldLinesTest, RegistrationRecordsEachSegmentInTheCellsItCrosses) {
  grid(3, 3, 10.0f);
  // An open square path through the middle cells, closed back to its start.
  Line* l = line({{5, 0, 5}, {25, 0, 5}, {25, 0, 25}, {5, 0, 25}}, true);
  world_.initLine(l, 1);
  EXPECT_EQ(indices(0, 0, l), std::vector<int>({0}));
  EXPECT_EQ(indices(1, 0, l), std::vector<int>({0}));
  EXPECT_EQ(indices(2, 0, l), std::vector<int>({0, 1}));
  EXPECT_EQ(indices(2, 2, l), std::vector<int>({1, 2}));
  EXPECT_EQ(indices(0, 2, l), std::vector<int>({2}));
  // The closing segment from the last vertex to the first is not registered.
  EXPECT_EQ(indices(0, 1, l), std::vector<int>({-1}));
  EXPECT_EQ(world_.getCellAt(1, 1), nullptr);
  EXPECT_EQ(world_.getCellAt(0, 0)->lines[0].is2D, 1);
  // A line that leaves the grid grows it.
  Line* out = line({{5, 0, 5}, {45, 0, 5}});
  world_.initLine(out, 0);
  EXPECT_EQ(world_.getCellsX(), 5);
  EXPECT_EQ(indices(4, 0, out), std::vector<int>({0}));
  EXPECT_EQ(world_.getCellAt(0, 0)->lines[1].is2D, 0);
  // No cell there: the slot is left alone.
  Array<int32_t> marker;
  Array<int32_t>* slot = &marker;
  EXPECT_EQ(world_.getCellLineData(l, 1, 1, slot), nullptr);
  EXPECT_EQ(slot, &marker);
}

TEST_F(WorldLinesTest, NearestPointSearchesTheNeighboursOnlyWhenTheyCouldBeNearer) {
  grid(3, 3, 50.0f);
  // Two lines along x: one through the home cell (1, 1), 0.5 m from the
  // position; one in the cell below, 20 m from it.
  Line* home = line({{55, 0, 75.5f}, {95, 0, 75.5f}});
  Line* low = line({{55, 0, 45}, {95, 0, 45}});
  world_.initLine(home, 0);
  world_.initLine(low, 0);
  struct Case {
    const char* what;
    Vector3 p;
    float distance;
    const Line* found;
  } cases[] = {
      {"the home cell's segment, 0.5 m away", {75, 0, 75}, 0.5f, home},
      {"0.2 m from the low-z border: the row below is searched", {75, 0, 50.2f}, 5.2f, low},
      {"the low-z line seen from the row below it", {75, 0, 44}, 1.0f, low},
  };
  for (const Case& c : cases) {
    LinePosition pos;
    Line* which = nullptr;
    const float d = world_.getNearestLine(c.p, pos, which, true);
    EXPECT_NEAR(d, c.distance, 1e-4) << c.what;
    EXPECT_EQ(which, c.found) << c.what;
    EXPECT_NEAR(pos.direction.length(), 1.0f, 1e-5) << c.what;
  }
  // The same line query, squared without the finish switch.
  LinePosition pos;
  pos.clear();
  EXPECT_NEAR(world_.getNearestPointOnLine({75, 0, 75}, home, pos, false), 0.25f, 1e-4);
  EXPECT_NEAR(pos.direction.length(), 40.0f, 1e-4);
}

TEST_F(WorldLinesTest, NothingFoundAndTies) {
  grid(4, 4, 10.0f);
  Line* racing = line({{1, 0, 5}, {39, 0, 5}});
  world_.initLine(racing, 1);
  Line* first = line({{1, 0, 25}, {9, 0, 25}});
  Line* second = line({{1, 0, 27}, {9, 0, 27}});
  world_.initLine(first, 0);
  world_.initLine(second, 0);

  // Racing lines are no reset lines; an empty neighbourhood gives -1.
  LinePosition pos;
  pos.clear();
  Line* which = nullptr;
  EXPECT_FLOAT_EQ(world_.getNearestLine({20, 0, 5}, pos, which, true), -1.0f);
  EXPECT_EQ(which, nullptr);
  EXPECT_EQ(pos.direction.x, 0.0f);

  // Two reset lines at the same distance in one cell: the later one.
  EXPECT_NEAR(world_.getNearestLine({5, 0, 26}, pos, which, true), 1.0f, 1e-5);
  EXPECT_EQ(which, second);

  // A line with no data near the position: 1e20, 1e10 finished, the record
  // untouched and never NaN.
  LinePosition untouched;
  untouched.clear();
  EXPECT_FLOAT_EQ(world_.getNearestPointOnLine({35, 0, 35}, first, untouched, false), 1e20f);
  EXPECT_FLOAT_EQ(world_.getNearestPointOnLine({35, 0, 35}, first, untouched, true), 1e10f);
  EXPECT_FLOAT_EQ(world_.getNearestPointOnLineWindowed({35, 0, 35}, first, untouched, true, 5.0f), 1e10f);
  EXPECT_EQ(untouched.segment, 0);
  EXPECT_FALSE(std::isnan(untouched.direction.x));

  // Over several lines: an empty list gives -1, equal distances the first.
  Array<Line*> lines;
  EXPECT_FLOAT_EQ(world_.getNearestPointOnLines({5, 0, 26}, lines, pos, true), -1.0f);
  lines.append(second);
  lines.append(first);
  Line* best = nullptr;
  EXPECT_NEAR(world_.getNearestPointOnLines({5, 0, 26}, lines, pos, true, &best), 1.0f, 1e-5);
  EXPECT_EQ(best, second);
  lines.release();
}

TEST_F(WorldLinesTest, WindowedQueryKeepsToVerticesNearTheDistance) {
  grid(2, 1, 100.0f);
  // A hairpin: out along z = 10, back along z = 14.
  Line* l = line({{10, 0, 10}, {50, 0, 10}, {90, 0, 10}, {90, 0, 14}, {50, 0, 14}});
  world_.initLine(l, 1);
  LinePosition pos;
  pos.clear();
  pos.distance = 40.0f;
  // Nearer to the way back, but only the way out is inside the window; of two
  // segments equally near, the earlier.
  EXPECT_NEAR(world_.getNearestPointOnLineWindowed({50, 0, 13}, l, pos, true, 30.0f), 3.0f, 1e-4);
  EXPECT_EQ(pos.segment, 0);
  pos.clear();
  pos.distance = 84.0f;
  EXPECT_NEAR(world_.getNearestPointOnLineWindowed({50, 0, 13}, l, pos, true, 10.0f), 1.0f, 1e-4);
  EXPECT_EQ(pos.segment, 3);
}

TEST_F(WorldLinesTest, SnappingPutsEachVertexOnTheNearerDrivableSurface) {
  grid(2, 1, 10.0f);
  // A road at y = 0 under a bridge at y = 3 over x in [0, 10]; a wall (type 2)
  // at y = 1 over x in [10, 20] above a road at y = -2; nothing beyond.
  cell(0, 0)->collisionGeometryList.append(floor(0, 0, 10, 10, 0.0f));
  cell(0, 0)->collisionGeometryList.append(floor(0, 0, 10, 10, 3.0f));
  cell(1, 0)->collisionGeometryList.append(floor(10, 0, 20, 10, 1.0f, 2));
  cell(1, 0)->collisionGeometryList.append(floor(10, 0, 20, 10, -2.0f));
  Line* l = line({{2, 1, 5}, {4, 1.5f, 5}, {6, 2.9f, 5}, {15, 0, 5}, {30, 0, 5}});
  l->setName("RacingLine0");
  Base<Line>::instances.append(l);
  world_.snapLines("Racing*", 0.25f);
  Base<Line>::instances.clear();
  const float expected[] = {0.25f, 0.25f, 3.25f, -1.75f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(l->getVertex(i).y, expected[i], 1e-5) << "vertex " << i;
  // The line was measured again.
  EXPECT_NEAR(l->getDistance(4) - l->getDistance(3), std::sqrt(15.0f * 15.0f + 1.75f * 1.75f), 1e-3);
}

}  // namespace
