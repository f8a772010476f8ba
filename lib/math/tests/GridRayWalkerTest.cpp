#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/math/GridRayWalker.h"

namespace {

using Math::GridRayWalker;
using Math::Vector2;

// The cells a walk visits, as "u,v u,v ...".
std::string visit(GridRayWalker& w) {
  std::string cells;
  for (int guard = 0; guard < 100 && !w.isFinished(); ++guard) {
    if (!cells.empty()) cells += ' ';
    cells += std::to_string(w.cellU) + "," + std::to_string(w.cellV);
    w.step();
  }
  return cells;
}

GridRayWalker grid4() {
  GridRayWalker w;
  w.setGrid(4, 4, 0, 0, 1, 1);
  return w;
}

TEST(GridRayWalker, Segments) {
  struct Case {
    const char* name;
    Vector2 a, b;
    int clip;
    const char* cells;
  } cases[] = {
      {"inside one cell", {0.2f, 0.2f}, {0.7f, 0.6f}, 1, "0,0"},
      {"along u", {0.5f, 0.5f}, {3.5f, 0.5f}, 1, "0,0 1,0 2,0 3,0"},
      {"along v, backwards", {2.5f, 3.5f}, {2.5f, 1.5f}, 1, "2,3 2,2 2,1"},
      {"through corners", {0.5f, 0.5f}, {2.5f, 2.5f}, 1, "0,0 1,0 1,1 2,1 2,2"},
      {"shallow", {0.5f, 0.2f}, {3.5f, 1.2f}, 1, "0,0 1,0 2,0 2,1 3,1"},
      {"clipped at the far edge", {2.5f, 0.5f}, {9.5f, 0.5f}, 1, "2,0 3,0"},
      {"unclipped past the far edge", {2.5f, 0.5f}, {6.5f, 0.5f}, 0, "2,0 3,0 4,0 5,0 6,0"},
      {"unclipped below zero", {0.5f, 0.5f}, {-2.0f, 0.5f}, 0, "0,0 -1,0 -2,0"},
      {"from left of the grid", {-1.0f, 0.5f}, {2.5f, 0.5f}, 1, "0,0 1,0 2,0"},
      {"from beyond the far v edge", {1.5f, 6.0f}, {1.5f, 1.5f}, 1, "1,3 1,2 1,1"},
      {"from left, pointing away", {-1.0f, 0.5f}, {-3.0f, 0.5f}, 1, ""},
      {"from beyond the far edge, pointing away", {5.0f, 0.5f}, {6.0f, 0.5f}, 1, ""},
      {"equal points", {1.5f, 1.5f}, {1.5f, 1.5f}, 1, ""},
  };
  for (const Case& c : cases) {
    GridRayWalker w = grid4();
    w.start(c.a, c.b, c.clip);
    EXPECT_EQ(visit(w), c.cells) << c.name;
  }
}

TEST(GridRayWalker, StartOntoTheGrid) {
  GridRayWalker w = grid4();
  // From the left, pointing in: column 0 at the crossing, travelled = the distance.
  EXPECT_EQ(w.start(Vector2(-2, 0.5f), Vector2(1, 0), 1, 10), 0);
  EXPECT_EQ(w.cellU, 0);
  EXPECT_FLOAT_EQ(w.positionU, 0.0f);
  EXPECT_FLOAT_EQ(w.travelled, 2.0f);
  EXPECT_FLOAT_EQ(w.nextU, 3.0f);

  // Beyond the far u edge, pointing back: just inside the last column.
  EXPECT_EQ(w.start(Vector2(5, 0.5f), Vector2(-1, 0), 1, 10), 0);
  EXPECT_EQ(w.cellU, 3);
  EXPECT_FLOAT_EQ(w.positionU, 3.999f);
  EXPECT_FLOAT_EQ(w.travelled, 1.001f);

  // Beyond the far v edge: the inset is 0.01.
  EXPECT_EQ(w.start(Vector2(0.5f, 5), Vector2(0, -1), 1, 10), 0);
  EXPECT_EQ(w.cellV, 3);
  EXPECT_FLOAT_EQ(w.positionV, 3.99f);
  EXPECT_FLOAT_EQ(w.travelled, 1.01f);

  // Exactly on the far edge: not moved, one past the last column.
  EXPECT_EQ(w.start(Vector2(4, 0.5f), Vector2(-1, 0), 1, 10), 0);
  EXPECT_EQ(w.cellU, 4);
  EXPECT_FLOAT_EQ(w.travelled, 0.0f);

  // Off the grid in u and pointing away: finished at once, whatever v does.
  EXPECT_EQ(w.start(Vector2(-1, 0.5f), Vector2(-0.6f, 0.8f), 1, 10), 1);
  EXPECT_TRUE(w.out);
  // A start that the length cannot bring onto the grid.
  EXPECT_EQ(w.start(Vector2(-5, 0.5f), Vector2(1, 0), 1, 3), 1);
}

TEST(GridRayWalker, BoundariesAndAxisParallelWalks) {
  GridRayWalker w = grid4();
  w.start(Vector2(1.0f, 2.0f), Vector2(0, 1), 1, 10);
  EXPECT_EQ(w.cellU, 1);  // a boundary belongs to the cell above it
  EXPECT_EQ(w.cellV, 2);
  EXPECT_FLOAT_EQ(w.nextU, 1e10f);
  w.start(Vector2(-0.5f, 0.5f), Vector2(1, 0), 0, 10);
  EXPECT_EQ(w.cellU, 0);  // truncation toward zero without clipping
  EXPECT_FLOAT_EQ(w.nextU, 1.5f);

  // A walk along u never steps in v.
  w.start(Vector2(0.5f, 1.5f), Vector2(1, 0), 0, 20);
  EXPECT_FLOAT_EQ(w.nextV, 1e10f);
  for (int i = 0; i < 10; ++i) w.step();
  EXPECT_EQ(w.cellV, 1);
  EXPECT_EQ(w.cellU, 10);
  EXPECT_FLOAT_EQ(w.positionU, 10.0f);

  // A corner crossing steps u, then v with no distance.
  w.start(Vector2(0.5f, 0.5f), Vector2(0.70710678f, 0.70710678f), 1, 10);
  w.step();
  float afterU = w.travelled;
  w.step();
  EXPECT_EQ(w.cellU, 1);
  EXPECT_EQ(w.cellV, 1);
  EXPECT_FLOAT_EQ(w.travelled, afterU);
}

TEST(GridRayWalker, OffsetGridAndLargerCells) {
  GridRayWalker w;
  w.setGrid(3, 2, -10, 100, 4, 4);
  w.start(Vector2(-9, 101), Vector2(1, 106), 1);
  EXPECT_EQ(visit(w), "0,0 1,0 1,1 2,1");
  // The last step left the grid; a finished walk does not step.
  EXPECT_EQ(w.cellU, 3);
  w.step();
  EXPECT_EQ(w.cellU, 3);
  EXPECT_EQ(w.cellV, 1);
}

TEST(GridRayWalker, ClippedWalkEndsOnLeavingEitherSide) {
  GridRayWalker w = grid4();
  w.start(Vector2(0.5f, 3.5f), Vector2(0, 1), 1, 100);
  EXPECT_FALSE(w.isFinished());
  w.step();
  EXPECT_TRUE(w.isFinished());
  EXPECT_EQ(w.cellV, 4);
  w.start(Vector2(0.5f, 0.5f), Vector2(0, -1), 1, 100);
  w.step();
  EXPECT_TRUE(w.isFinished());
  EXPECT_EQ(w.cellV, -1);
}

TEST(GridRayWalker, ExtremeInputsStayDefined) {
  GridRayWalker w = grid4();
  // Far outside without clipping: the cell number saturates and the counters wrap
  // (meaningless cells, but no undefined arithmetic).
  w.start(Vector2(3e9f, 0.5f), Vector2(1, 0), 0, 3);
  EXPECT_EQ(w.cellU, INT32_MAX);
  visit(w);
  w.start(Vector2(NAN, 0.5f), Vector2(1, 0), 1, 3);
  visit(w);
}

}  // namespace
