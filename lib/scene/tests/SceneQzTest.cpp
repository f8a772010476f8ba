// The scene-graph classes read from QZ files: worlds, cells with their lines,
// triggers named by cells, and the faults of broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/MovableBillboardWriter.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/WorldWriters.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using namespace scenebuild;

// Each test writes a scene into memory, loads it through loadScene and checks either the objects
// made or the error text, which is empty for a good file. Loaded objects and memory files are
// global, so TearDown removes both while bytes_ is still alive.
class SceneQzTest : public testing::Test {
 protected:
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  std::string load(const std::string& name, SceneFile& file) {
    // Kept in the fixture because the bytes have to outlive the load.
    bytes_ = file.bytes();
    return scenetest::loadScene(name, bytes_);
  }
  std::vector<uint8_t> bytes_;
};

// A line, a floor shape, a trigger and a 2 x 1 world whose first cell lists
// both shapes and the line.
void scene(SceneFile& file, CellLineDesc lineEntry, int32_t worldSlots = 2) {
  // The numbers in the descriptions count objects of one class in the order they are added, so the
  // line, the cell, the shape and the trigger are each number 0 of their own class.
  addLine(file, {"RacingLine0", {{0, 0, 5}, {10, 0, 5}, {20, 0, 5}}});
  // The shape and the trigger are both built on this one mesh.
  const int32_t mesh = addTriMesh(file, {"floor", {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}}, {{{0, 1, 2, 3}}}});
  addCollisionGeometry(file, {"floorShape", mesh, 0, -1});
  addTrigger(file, {"start@0", mesh, 0, -1, true});
  GridCellDesc cell{"cell0", 5, 5, {}, {{"CollisionGeometry", 0}, {"Sceno::Trigger", 0}}, {lineEntry}};
  addGridCell(file, cell);
  std::vector<int32_t> cells = {0, -1};
  // Slot 0 names the cell and -1 leaves a slot empty. With worldSlots 1 the list is cut to {0},
  // too short for the 2 x 1 grid, as one of the broken files needs.
  cells.resize(static_cast<std::size_t>(worldSlots), -1);
  addWorld(file, {"world", 2, 1, 10.0f, 0.0f, 0.0f, cells});
}

TEST_F(SceneQzTest, AWorldItsCellsAndTheirLinesAndTriggersLoad) {
  SceneFile file;
  scene(file, {0, {0, 1}, 7});
  EXPECT_EQ(load("track.qz", file), "");
  Sceno::World* w = Sceno::World::getWorld();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->getCellsX(), 2);
  EXPECT_FLOAT_EQ(w->invCellSize, 0.1f);
  Sceno::GridCell* c = w->getCellAt(0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(w->getCellAt(1, 0), nullptr);
  Line* line = Base<Line>::find("RacingLine0");
  ASSERT_EQ(c->lines.size(), 1);
  // The file holds a number for the line, which loading has to turn into the pointer.
  EXPECT_EQ(c->lines[0].line, line);
  EXPECT_EQ(c->lines[0].is2D, 1);
  EXPECT_EQ(std::vector<int>(c->lines[0].vertexIndices.begin(), c->lines[0].vertexIndices.end()),
            std::vector<int>({0, 1}));
  // The lines may be initialised after the cells: combining prepares the
  // cells again.
  Sceno::World::combineWorlds();
  // The cell has a single line, so the mask is just that line's bit.
  EXPECT_EQ(c->lineMask, line->getIndexBit());
  ASSERT_EQ(c->collisionGeometryList.size(), 2);
  Sceno::Trigger* t = Base<Sceno::Trigger>::find("start@0");
  ASSERT_NE(t, nullptr);
  // The entries keep the file's order, shape before trigger. The list holds base-class pointers,
  // hence the cast.
  EXPECT_EQ(c->collisionGeometryList[1], static_cast<CollisionGeometry*>(t));
  EXPECT_TRUE(t->getIgnoreCollision());
  EXPECT_EQ(Base<Sceno::Trigger>::findMatching("start@*").size(), 1);
}

TEST_F(SceneQzTest, AMovableTreeLoadsParentedAndJoinsTheCellsAtTheViewPass) {
  SceneFile file;
  addGridCell(file, {"cell0", 5, 5, {}, {}, {}});
  addGridCell(file, {"cell1", 15, 5, {}, {}, {}});
  addWorld(file, {"world", 2, 1, 10.0f, 0.0f, 0.0f, {0, 1}});
  // A breakable gate across both cells: a post and a fragment.
  MovableDesc gate;
  gate.geometry.name = "gate";
  gate.geometry.boxMin = {-3, 0, -1};
  gate.geometry.boxMax = {3, 2, 1};
  gate.geometry.boxValid = true;
  // Elements 12 and 14 are the x and z translation. At (10, 5) the box covers x 7 to 13, across
  // the border at 10, and z 4 to 6, within row 0, which gives the range 0, 0, 1, 0 below.
  gate.transform[12] = 10;
  gate.transform[14] = 5;
  gate.prop = true;
  gate.mass = 40;
  // These numbers follow the order of the addMovable calls: gate 0, post 1, shard 2.
  gate.children = {1, 2};
  MovableDesc post, shard;
  post.geometry.name = "post";
  post.transform[12] = 2;
  post.topMovable = shard.topMovable = false;
  // Both pieces are written as disabled, so an enabled post after the load can only come from the
  // gate being a prop.
  post.enabled = shard.enabled = false;
  shard.geometry.name = "shard";
  shard.fragment = true;
  addMovable(file, gate);
  addMovable(file, post);
  addMovable(file, shard);
  ASSERT_EQ(load("gate.qz", file), "");

  Sceno::Movable* g = Base<Sceno::Movable>::find("gate");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->getChildCount(), 2);
  Sceno::Movable* p = g->getChild(0);
  EXPECT_STREQ(p->getName(), "post");
  EXPECT_EQ(p->parent, g);
  EXPECT_EQ(g->getChild(1)->parent, g);
  EXPECT_EQ(p->enabled, 1) << "a prop enables its pieces";
  EXPECT_EQ(g->getChild(1)->enabled, 0) << "but not its fragments";
  EXPECT_EQ(g->mass, 40.0f);
  EXPECT_EQ(p->worldPosition, Math::Vector3(12, 0, 5));
  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState();
  // The gate joins the cells in this call, so the checks on links and chains have to come after
  // it.
  Sceno::Movable::updateCellChainsAll(*rs);
  EXPECT_EQ(g->linkedCellCount(), 2);
  const int16_t range[4] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g->cellRange[i], range[i]) << i;
  EXPECT_EQ(Sceno::Movable::ownerOf(Sceno::World::getWorld()->getCellAt(1, 0)->getMovableChain().next), g);
  lumotest::dropRenderState(rs);
}

// Movables whose children do not form trees are refused, each fault named
// with the file and the movables, and the load ends.
TEST_F(SceneQzTest, ChildrenThatDoNotFormTreesAreRefused) {
  // Messages name a ring from child to parent: with m1 holding m2, m2 holding m3 and m3 holding
  // m1, it reads 'm1', 'm3', 'm2'. Here m0 stands outside the ring, so a search from the first
  // movable alone would miss it.
  struct Case {
    std::vector<std::vector<int32_t>> children;  // of movables m0, m1, ...
    bool billboardParent;                        // a set of billboards "b" claims m0 as well
    const char* message;
  } cases[] = {
      {{{0}}, false, "movable 'm0' is its own child"},
      {{{1}, {0}}, false, "movables 'm0', 'm1' are each a child of the next, the last of the first"},
      {{{}, {2}, {3}, {1}}, false, "movables 'm1', 'm3', 'm2' are each a child of the next"},
      {{{2}, {2}, {}}, false, "movable 'm2' is a child of both 'm0' and 'm1'"},
      {{{}, {0}}, true, "movable 'm0' is a child of both 'm1' and 'b'"},
  };
  for (const Case& c : cases) {
    SceneFile file;
    for (std::size_t i = 0; i < c.children.size(); ++i) {
      MovableDesc m;
      m.geometry.name = "m" + std::to_string(i);
      m.children = c.children[i];
      addMovable(file, m);
    }
    // A billboard set names its children by the same movable numbers, so m0 gets a second parent
    // of another class, and the check has to cover both classes.
    if (c.billboardParent) {
      MovableBillboardDesc b;
      b.movable.geometry.name = "b";
      b.movable.children = {0};
      addMovableBillboard(file, b);
    }
    const std::string errors = load("cycle.qz", file);
    EXPECT_NE(errors.find("'cycle.qz' at data byte"), std::string::npos) << c.message << ": " << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

TEST_F(SceneQzTest, BrokenWorldsAndLinesAreReportedWithTheFile) {
  struct Case {
    const char* what;
    // The fourth value is the number of bytes per index and the fifth the count the file
    // announces, 5000 where only two are given.
    CellLineDesc entry;
    int32_t worldSlots;
    const char* message;
  } cases[] = {
      {"indices of 2 bytes", {0, {0, 1}, 1, 2}, 2, "entry 0 of a cell's lines has indices of 2 bytes"},
      {"more indices than the file holds", {0, {0, 1}, 1, 4, 5000}, 2, "announces 5000 indices"},
      {"a world with too few cell references", {0, {0}, 1}, 1, "1 cell references where its grid of 2 x 1"},
  };
  for (const Case& c : cases) {
    SceneFile file;
    // Each case breaks one thing: the bad line entries come with the full two slots, the short
    // world with a sound entry.
    scene(file, c.entry, c.worldSlots);
    const std::string errors = load("broken.qz", file);
    EXPECT_NE(errors.find("'broken.qz' at data byte"), std::string::npos) << c.what << ": " << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
  }
  // Grids too large to set up, origins that are no numbers.
  struct Bad {
    // A grid of 0 x 100000 has no cells in total, so a limit on the product would let it through;
    // the limit a side catches it. Ordinary range comparisons with a NaN origin come out false, so
    // it needs a check of its own.
    WorldDesc world;
    const char* message;
  } bad[] = {
      {{"huge", 0, 100000, 10.0f, 0, 0, {}}, "a grid of 0 x 100000 cells, more than 4096 a side"},
      {{"lost", 1, 1, 10.0f, std::nanf(""), 0, {-1}}, "has its origin at (nan, 0)"},
  };
  for (const Bad& b : bad) {
    SceneFile file;
    addWorld(file, b.world);
    const std::string errors = load("broken.qz", file);
    EXPECT_NE(errors.find(b.message), std::string::npos) << errors;
  }
}

// A second world is combined into the first one's grid: one that would
// stretch it past its capacity is refused at load; one within it loads.
TEST_F(SceneQzTest, ASecondWorldFarFromTheFirstIsRefused) {
  struct Case {
    // The first world starts at 0 with cells of 10 m. A second one at 10220 ends at 10240, which
    // makes 1024 x 1024 = 1048576 slots, exactly the limit; at 10230 it is 1025 x 1025 = 1050625.
    // From z -40970 up to 20 there are 40990 / 10 = 4099 rows. An origin of 1e30 gives 1e29
    // columns, far past an integer's range.
    float originX, originZ;
    const char* message;  // null: loads
  } cases[] = {
      {1e30f, 0, "world 'far' at (1e+30, 0) would grow the first world 'near' to a grid of 1e+29 x 2 cells"},
      {0, -40970, "to a grid of 2 x 4099 cells, more than 4096 a side or 1048576 slots"},
      {10230, 10230, "to a grid of 1025 x 1025 cells"},
      {10220, 10220, nullptr},
  };
  for (const Case& c : cases) {
    SceneFile file;
    addGridCell(file, {"cell0", 5, 5, {}, {}, {}});
    addWorld(file, {"near", 2, 2, 10.0f, 0.0f, 0.0f, {0, -1, -1, -1}});
    addWorld(file, {"far", 2, 2, 10.0f, c.originX, c.originZ, {-1, -1, -1, -1}});
    const std::string errors = load("worlds.qz", file);
    if (!c.message) {
      EXPECT_EQ(errors, "");
      // Combining stretches the first world's grid to the second one's far corner, and getWorld()
      // then shows the 1024 columns.
      Sceno::World::combineWorlds();
      EXPECT_EQ(Sceno::World::getWorld()->getCellsX(), 1024);
      continue;
    }
    EXPECT_NE(errors.find("'worlds.qz' at data byte"), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

}  // namespace
