// The world grid: cell arithmetic, growth, combining, cell preparation and
// the collision query's visits.
#include "lib/scene/World.h"

#include <cmath>
#include <limits>

#include "console/ee/Console.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneTestSupport.h"

namespace {

using Math::Vector3;
using scenetest::LoggingGeometry;

class WorldTest : public scenetest::SceneTest {};

TEST_F(WorldTest, CellArithmeticTruncatesAndBoundsTests) {
  // 4 x 3 cells of 10 m from (-20, -5).
  Sceno::World& w = grid(4, 3, 10.0f, -20.0f, -5.0f);
  // The only occupied slot, so getCell must return null for points that are inside the grid but in
  // another cell.
  Sceno::GridCell* c21 = cell(2, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Column and row are (x + 20) / 10 and (z + 5) / 10, cut toward zero: z = -300 gives -29.5, so
  // row -29. For the same reason x = -25 gives column 0 although it is off the grid, so the
  // coordinates alone cannot tell whether a point is inside. On the far edges isInside holds, yet
  // the column or row equals the count and there is no slot.
  struct Case {
    const char* what;
    Vector3 p;
    int col, row;
    bool inside;
    Sceno::GridCell* cell;
  } cases[] = {
      {"inside", {1, 0, 7}, 2, 1, true, c21},
      {"low corner", {-20, 0, -5}, 0, 0, true, nullptr},
      {"half a cell before the origin truncates to column 0", {-25, 0, 0}, 0, 0, false, nullptr},
      {"far x edge is inside, its column is the count", {20, 0, 0}, 4, 0, true, nullptr},
      {"far z edge", {0, 0, 25}, 2, 3, true, nullptr},
      {"off the grid", {500, 0, -300}, 52, -29, false, nullptr},
      {"far beyond the grid clamps, no overflow", {3e30f, 0, -3e30f}, 1000000000, -1000000000, false, nullptr},
      {"NaN", {nan, 0, 7}, Sceno::kOffGrid, 1, false, nullptr},
  };
  for (const Case& c : cases) {
    // Start values that no case expects, so an output left unwritten is noticed.
    int32_t col = -7, row = -7;
    w.getCellCoords(c.p, col, row);
    EXPECT_EQ(col, c.col) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(w.isInside(c.p), c.inside) << c.what;
    EXPECT_EQ(w.getCell(c.p), c.cell) << c.what;
  }
  // Columns must be checked on their own: as a plain index, (4, 0) would be 4, the slot of (0, 1),
  // and (-1, 1) would be 3, the slot of (3, 0).
  EXPECT_EQ(w.getCellAt(4, 0), nullptr);
  EXPECT_EQ(w.getCellAt(-1, 1), nullptr);
  // 4 * 3 = 12 is one past the last index.
  EXPECT_EQ(w.getCellByIndex(12), nullptr);
  EXPECT_EQ(w.getCellByIndex(2 + 1 * 4), c21);
  EXPECT_EQ(w.getCellIndex({1, 0, 7}), 6);

  // Quarter cells: (1, 7) is 2.1 cells along x and 1.2 along z.
  int32_t col, row, quarter;
  w.getHiResCellCoords({1, 0, 7}, col, row, quarter);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(quarter, 0 | (0 << 2));
  // (8, 3) is 2.8 cells along x and 0.8 along z. The fraction 0.8 times 4 is 3.2, so both quarters
  // are 3 and the combined number is 15, the highest.
  w.getHiResCellCoords({8, 0, 3}, col, row, quarter);
  EXPECT_EQ(quarter, 3 | (3 << 2));
}

TEST_F(WorldTest, SetGridCellPlacesTheCellAndRefusesSlotsOffTheGrid) {
  Sceno::World& w = grid(3, 2, 10.0f, 100.0f, 50.0f);
  Sceno::GridCell* c = cell(1, 1);
  Vector3 p(0, 0, 0);
  // The cell's local origin is its centre: 100 + 1.5 * 10 = 115 and 50 + 1.5 * 10 = 65.
  c->getToFloatMat().transformPoint(p);
  EXPECT_FLOAT_EQ(p.x, 115.0f);
  EXPECT_FLOAT_EQ(p.z, 65.0f);
  // Mesh coordinates are scaled differently by axis: x = 2000 adds 2 m to 115, while y = 300
  // becomes 3 m.
  Vector3 mesh(2000, 300, -1000);
  c->getToFloatMat().transformPoint(mesh);
  EXPECT_FLOAT_EQ(mesh.x, 117.0f);
  EXPECT_FLOAT_EQ(mesh.y, 3.0f);
  c->getToShortMat().transformPoint(mesh);
  // The tolerance is wide because floats near 117 lie about 0.0000076 apart, and the way back
  // multiplies that rounding by 1000.
  EXPECT_NEAR(mesh.x, 2000.0f, 1e-2);
  // The exit check runs its statement in a child process, so the halt does not end the test.
  // Columns run from 0 to 2, which makes 3 the first one refused.
  EXPECT_EXIT(w.setGridCell(3, 0, looseCell()), testing::ExitedWithCode(ee::kHaltStatus),
              "slot \\(3, 0\\) lies outside the grid of 3 x 2 cells");
}

TEST_F(WorldTest, GrowthAddsWholeCellsAndKeepsTheSlots) {
  // Columns and rows added in front move the origin and shift existing slots, so the last two
  // fields say where cell (1, 1) ends up. In the last case x = -15 adds two columns in front and x
  // = 31 one behind: 2 + 3 + 1 = 6. A low edge exactly on a cell border still gets one cell more:
  // z = -30 adds four rows, not three, giving an origin of -40 and 4 + 2 + 1 = 7 rows.
  struct Case {
    const char* what;
    float minX, minZ, maxX, maxZ;
    int cellsX, cellsZ;
    float originX, originZ;
    int oldCellCol, oldCellRow;
  } cases[] = {
      {"inside: nothing", 1, 1, 29, 19, 3, 2, 0, 0, 1, 1},
      {"0.1 m past the low x edge: one column in front", -0.1f, 1, 5, 5, 4, 2, -10, 0, 2, 1},
      {"25 m past the far z edge", 1, 1, 5, 45, 3, 5, 0, 0, 1, 1},
      {"both ways", -15, -30, 31, 21, 6, 7, -20, -40, 3, 5},
  };
  for (const Case& c : cases) {
    Sceno::World& w = grid(3, 2, 10.0f);
    Sceno::GridCell* old = cell(1, 1);
    w.ensureGridSize(c.minX, c.minZ, c.maxX, c.maxZ);
    EXPECT_EQ(w.getCellsX(), c.cellsX) << c.what;
    EXPECT_EQ(w.getCellsZ(), c.cellsZ) << c.what;
    EXPECT_FLOAT_EQ(w.getOriginX(), c.originX) << c.what;
    EXPECT_FLOAT_EQ(w.getOriginZ(), c.originZ) << c.what;
    EXPECT_EQ(w.getGridCells().size(), c.cellsX * c.cellsZ) << c.what;
    EXPECT_EQ(w.getCellAt(c.oldCellCol, c.oldCellRow), old) << c.what;
    // Together with the pointer check above, a count of one shows that the move neither lost the
    // cell nor left a second pointer to it in its old slot.
    int occupied = 0;
    for (Sceno::GridCell* s : w.getGridCells()) occupied += s != nullptr;
    EXPECT_EQ(occupied, 1) << c.what;
  }  // Far-off boxes do not grow the grid past its capacity.
  Sceno::World& w = grid(3, 2, 10.0f);
  // The distance is clamped before it is counted in cells, so 1e30 ends in a readable number and
  // the limit's message.
  EXPECT_EXIT(w.ensureGridSize(1, 1, 1e30f, 5), testing::ExitedWithCode(ee::kHaltStatus),
              "a grid of 1000004 x 2 cells is more than the 4096 a side");
  // Here each side is under 4096 and only the product is too large: 1024 cells are added in front
  // of both sides, and 1027 * 1026 = 1053702 exceeds 1048576.
  EXPECT_EXIT(w.ensureGridSize(-10230, -10230, 5, 5), testing::ExitedWithCode(ee::kHaltStatus),
              "a grid of 1027 x 1026 cells is more than the 4096 a side or 1048576 slots");
}

TEST_F(WorldTest, QueryCellsGrowsOnlyWhenAsked) {
  Sceno::World& w = grid(4, 4, 10.0f);
  int32_t c0, r0, c1, r1;
  // x = 40 lies on the far edge, which counts as inside, so the last column comes back as 4, one
  // past the last slot. Callers must allow for that.
  w.queryCells(Math::Box({5, 0, 12}, {40, 3, 18}), false, c0, r0, c1, r1);
  EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({0, 1, 4, 1}));
  // With growth off, a box that starts before the grid gives zeros throughout, even for the row,
  // which would otherwise be 1.
  w.queryCells(Math::Box({-5, 0, 12}, {8, 3, 18}), false, c0, r0, c1, r1);
  EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({0, 0, 0, 0}));
  EXPECT_EQ(w.getCellsX(), 4);
  // Growing adds a column in front and moves the origin to x = -10, so the same box now spans
  // columns 0 to 1.
  w.queryCells(Math::Box({-5, 0, 12}, {8, 3, 18}), true, c0, r0, c1, r1);
  EXPECT_EQ(w.getCellsX(), 5);
  EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({0, 1, 1, 1}));
}

TEST_F(WorldTest, OccupiedBoundsSpanTheOccupiedSlots) {
  Sceno::World& w = grid(8, 8, 10.0f, -40.0f, 0.0f);
  float x = 0, z = 0, size = -1;
  EXPECT_FALSE(w.getOccupiedBounds(x, z, size));
  // The bounds run between cell centres, not cell edges, so a single occupied cell has its own
  // centre and a size of 0.
  cell(3, 5);
  ASSERT_TRUE(w.getOccupiedBounds(x, z, size));
  EXPECT_FLOAT_EQ(x, -40.0f + 35.0f);
  EXPECT_FLOAT_EQ(z, 55.0f);
  EXPECT_FLOAT_EQ(size, 0.0f);
  // The occupied slots now span columns 3 to 7 and rows 1 to 5. The centres run from 35 to 75 m
  // past the origin in x, with their middle at 55, and from 15 to 55 in z, with their middle at
  // 35; both spans are 40.
  cell(7, 1);
  ASSERT_TRUE(w.getOccupiedBounds(x, z, size));
  EXPECT_FLOAT_EQ(x, -40.0f + 55.0f);
  EXPECT_FLOAT_EQ(z, 35.0f);
  EXPECT_FLOAT_EQ(size, 40.0f);
  // A grid wider than the old sentinels of 1000 columns.
  Sceno::World& wide = grid(1500, 1, 1.0f);
  cell(1200, 0);
  ASSERT_TRUE(wide.getOccupiedBounds(x, z, size));
  EXPECT_FLOAT_EQ(x, 1200.5f);
}

TEST_F(WorldTest, CellPreparationBoundsSortsAndSpheres) {
  // A cell without geometry has no valid box, and a radius of -1 marks its sphere as empty.
  Sceno::GridCell* empty = looseCell();
  empty->init();
  EXPECT_FALSE(empty->getBBox().isValid());
  EXPECT_FLOAT_EQ(empty->boundingSphere.getRadius(), -1.0f);

  Sceno::GridCell* one = looseCell();
  one->staticGeometryList.append(fakeStatic(Math::Box({0, 1, 0}, {2, 3, 4}), {1, 2, 3}, 50.0f));
  one->init();
  // The sphere encloses the statics' positions, not their boxes: one static gives a tiny radius,
  // although its box is up to 4 m long.
  EXPECT_FLOAT_EQ(one->boundingSphere.getRadius(), 1e-6f);
  EXPECT_FLOAT_EQ(one->getBBox().max.z, 4.0f);

  Sceno::GridCell* c = looseCell();
  auto* invalid = fakeStatic(Math::Box(), {0, 0, 0}, 10.0f);
  auto* near = fakeStatic(Math::Box({0, -2, 0}, {1, 1, 1}), {0, 0, 0}, 100.0f);
  auto* far = fakeStatic(Math::Box({-5, 0, 3}, {1, 8, 4}), {10, 0, 0}, 1e6f);
  auto* mid = fakeStatic(Math::Box({0, 0, 0}, {1, 1, 9}), {5, 0, 0}, 2500.0f);
  // The casts give the braced list one element type. The statics go in out of order; after init
  // their last arguments fall from 1e6 through 2500 and 100 to 10.
  for (Sceno::Static* s : {static_cast<Sceno::Static*>(invalid), static_cast<Sceno::Static*>(near),
                           static_cast<Sceno::Static*>(far), static_cast<Sceno::Static*>(mid)})
    c->staticGeometryList.append(s);
  c->init();
  const std::vector<Sceno::Static*> order(c->staticGeometryList.begin(), c->staticGeometryList.end());
  EXPECT_EQ(order, (std::vector<Sceno::Static*>{far, mid, near, invalid}));
  const Math::Box& b = c->getBBox();
  ASSERT_TRUE(b.isValid());
  // Each static supplies part of the union: far the lowest x and highest y, near the lowest y, mid
  // the highest z. The invalid box must add nothing.
  EXPECT_EQ(std::vector<float>({b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z}),
            std::vector<float>({-5, -2, 0, 1, 8, 9}));
  // The positions lie at x = 0, 5 and 10, so the enclosing radius is about 5.
  EXPECT_GT(c->boundingSphere.getRadius(), 4.9f);
  EXPECT_EQ(c->getNumberOfTriangles(), 8);
}

TEST_F(WorldTest, CellsMergeListsAndLinkMovablesInTheOrderTheyWereMade) {
  Sceno::GridCell* a = looseCell();
  Sceno::GridCell* b = looseCell();
  auto* s1 = fakeStatic(Math::Box(), {}, 1);
  a->staticGeometryList.append(s1);
  b->staticGeometryList.append(nullptr);
  auto* s2 = fakeStatic(Math::Box(), {}, 2);
  b->staticGeometryList.append(s2);
  b->collisionGeometryList.append(nullptr);
  Line* l = line({{0, 0, 0}, {1, 0, 0}});
  b->addLineVertex(l, 0, 1);
  ee::ConsoleCapture capture;
  a->merge(*b);
  EXPECT_EQ(capture.out(), "NULL grid cell ???\n");
  // The null static is dropped, whereas the null collision entry below is carried over and
  // counted.
  EXPECT_EQ(a->staticGeometryList.size(), 2);
  EXPECT_EQ(a->staticGeometryList[1], s2);
  EXPECT_EQ(a->collisionGeometryList.size(), 1);
  ASSERT_NE(a->getLineData(l), nullptr);
  // The merged cell gets a line record of its own, not a pointer to the other cell's.
  EXPECT_NE(a->getLineData(l), b->getLineData(l));
  EXPECT_EQ(a->lines[0].is2D, 1);

  // Linked last made first, a node of the same movable after the one there.
  Sceno::Movable* made[3] = {new Sceno::Movable(), new Sceno::Movable(), new Sceno::Movable()};
  Sceno::MovableChainNode n[4];
  // Maps each node to its movable: nodes 2 and 3 share made[1], and node 0 belongs to the one made
  // last, so neither insertion order nor its reverse gives the expected chain.
  const int of[4] = {2, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    n[i].movable = made[of[i]];
    a->insertMovable(&n[i]);
  }
  std::vector<Sceno::MovableChainNode*> chain;
  for (Sceno::MovableChainNode* at = a->movableChain.next; at; at = at->next) {
    // Holds for the first node only if its previous link points back at the cell's own chain head.
    EXPECT_EQ(at->previous->next, at);
    chain.push_back(at);
  }
  EXPECT_EQ(chain, (std::vector<Sceno::MovableChainNode*>{&n[1], &n[2], &n[3], &n[0]}));
  // The nodes end with this frame, before the cell that would unlink them.
  a->movableChain.next = nullptr;
  for (Sceno::Movable* m : made) delete m;
}

TEST_F(WorldTest, CombiningMergesTouchingWorldsAndWarnsOfOtherCellSizes) {
  // Combining works on the global list of worlds, which must hold just the ones appended here.
  BaseDescriptor::clearAll(false);
  auto* w0 = new Sceno::World();
  auto* w1 = new Sceno::World();
  w0->setGrid(2, 2, 10.0f, 0.0f, 0.0f);
  // Starts at x = 20, the first world's far edge, and z = 10, its second row. Slot 0 here
  // therefore becomes column 2, row 1 there.
  w1->setGrid(2, 1, 10.0f, 20.0f, 10.0f);
  Sceno::GridCell* own = looseCell();
  Sceno::GridCell* shared = looseCell();
  Sceno::GridCell* moved = looseCell();
  Sceno::GridCell* merged = looseCell();
  w0->gridCells[1 + 1 * 2] = shared;
  w0->gridCells[0] = own;
  w1->gridCells[0] = moved;
  w1->gridCells[1] = merged;
  moved->collisionGeometryList.append(nullptr);
  Base<Sceno::World>::instances.append(w0);
  Base<Sceno::World>::instances.append(w1);
  Sceno::World::combineWorlds();
  // The edge-to-edge world adds exactly its two columns.
  EXPECT_EQ(w0->getCellsX(), 4);
  EXPECT_EQ(w0->getCellsZ(), 2);
  EXPECT_EQ(w0->getCellAt(2, 1), moved);
  EXPECT_EQ(w0->getCellAt(3, 1), merged);
  EXPECT_EQ(w0->getCellAt(1, 1), shared);
  Vector3 centre;
  // The cell was stored without setGridCell, so its matrix must have been set while combining:
  // centre 20 + 5 and 10 + 5.
  moved->getToFloatMat().transformPoint(centre);
  EXPECT_FLOAT_EQ(centre.x, 25.0f);
  EXPECT_FLOAT_EQ(centre.z, 15.0f);
  EXPECT_EQ(w0->rowMin.size(), 2);

  // A world of another cell size is merged, with a warning.
  auto* w2 = new Sceno::World();
  w2->setGrid(1, 1, 5.0f, 0.0f, 0.0f);
  Sceno::GridCell* small = looseCell();
  w2->gridCells[0] = small;
  small->collisionGeometryList.append(nullptr);
  // Cuts the list back to the first world, so the second is not merged again.
  Base<Sceno::World>::instances.setSize(1);
  Base<Sceno::World>::instances.append(w2);
  ee::ConsoleCapture capture;
  Sceno::World::combineWorlds();
  EXPECT_NE(capture.out().find("has cells of 5 m where the first world's have 10 m"), std::string::npos)
      << capture.out();
  // The 5 m cell at the origin falls in the slot of the first world's cell there, whose list gains
  // the one entry.
  EXPECT_EQ(own->collisionGeometryList.size(), 1);
  // The list is emptied before the worlds are deleted, so it never holds pointers to freed worlds.
  Base<Sceno::World>::instances.release();
  delete w0;
  delete w1;
  delete w2;
}

TEST_F(WorldTest, CollideVisitsTheCellsUnderTheBoxColumnByColumn) {
  grid(4, 4, 10.0f);
  std::vector<std::string> log;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Leaves one slot null, which the query has to step over: "2,1" is missing from the second
      // case's visits.
      if (c == 2 && r == 1) continue;  // an empty slot
      const std::string name = std::to_string(c) + "," + std::to_string(r);
      cell(c, r)->collisionGeometryList.append(own(new LoggingGeometry(name, &log)));
    }
  // One geometry listed in two cells is tested in each.
  auto* bridge = own(new LoggingGeometry("bridge", &log));
  cell(0, 0)->collisionGeometryList.append(bridge);
  cell(1, 0)->collisionGeometryList.append(bridge);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vector3 from, to;
    std::vector<std::string> visits;
  } cases[] = {
      {"inside one cell", {31, 0, 31}, {39, 0, 32}, {"3,3"}},
      {"two columns, three rows", {11, 0, 1}, {21, 0, 25}, {"1,0", "bridge", "1,1", "1,2", "2,0", "2,2"}},
      {"left of and past the grid: clamped", {-5, 0, 35}, {400, 0, 36}, {"0,3", "1,3", "2,3", "3,3"}},
      {"a geometry in two cells", {1, 0, 1}, {12, 0, 2}, {"0,0", "bridge", "1,0", "bridge"}},
      {"beyond the far edge", {45, 0, 45}, {50, 0, 50}, {}},
      {"not a number", {nan, 0, 1}, {5, 0, 5}, {}},
  };
  for (const Case& c : cases) {
    log.clear();
    // The ray runs from one point to the other and is exactly as long as their distance, so its
    // box is the box between the two points.
    GroupCollisionData& q = query({{c.from, (c.to - c.from).normalize()}}, (c.to - c.from).length());
    world_.collide(q);
    EXPECT_EQ(log, c.visits) << c.what;
  }
  log.clear();
  // A query without rays has no box and must visit nothing.
  GroupCollisionData& none = query({}, 1.0f);
  world_.collide(none);
  EXPECT_TRUE(log.empty());
}

TEST_F(WorldTest, CollideFindsTheGroundOfTheCell) {
  grid(2, 1, 10.0f);
  cell(0, 0)->collisionGeometryList.append(floor(0, 0, 10, 10, 1.5f));
  cell(1, 0)->collisionGeometryList.append(floor(10, 0, 20, 10, 4.0f, 2));
  // Both rays start at y = 10 and reach 20 m, far enough for either floor, so distance cannot
  // explain the miss in the second cell.
  GroupCollisionData& q = query({{{5, 10, 5}, {0, -1, 0}}, {{15, 10, 5}, {0, -1, 0}}}, 20.0f);
  world_.collide(q);
  EXPECT_FLOAT_EQ(q.collisionDataList[0].hitPoint.y, 1.5f);
  // The second cell's geometry is above the query's type limit.
  EXPECT_LT(q.collisionDataList[1].hitDistance, 0.0f);
}

}  // namespace
