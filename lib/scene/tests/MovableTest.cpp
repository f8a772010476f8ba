// Movables: world transforms and cached bounds, cell links, the relink queue,
// drawing once per pass, fades, children and cloning.
#include "lib/scene/Movable.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Box;
using Math::Matrix4;
using Math::Vector3;
using Sceno::Movable;

// The arguments run row by row with the translation in the fourth column, while the stored array
// keeps the x translation in m[12]. The scale touches the axes alone, so translateScale(10, 0, 0,
// 2) takes the point (1, 0, 0) to (12, 0, 0).
Matrix4 translateScale(float x, float y, float z, float s = 1.0f) {
  return Matrix4(s, 0, 0, x, 0, s, 0, y, 0, 0, s, z, 0, 0, 0, 1);
}

std::string text(const Box& b) {
  // An invalid box becomes one word, so its corner values take no part in a comparison. %g keeps
  // six significant digits, which hides smaller rounding differences.
  if (!b.isValid()) return "empty";
  char out[160];
  std::snprintf(out, sizeof out, "%g %g %g / %g %g %g", b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z);
  return out;
}

// Records the model matrix at every draw.
class RecordingMesh : public DrawTriMesh {
 public:
  explicit RecordingMesh(std::vector<Matrix4>* l) : log(l) {}
  // Stores a copy of the top matrix and does not call the base draw, so later pops change no entry
  // and the log's length is the number of draw calls.
  void draw(Lumo::RenderState& rs) override { log->push_back(rs.transformStack->model->top()); }
  std::vector<Matrix4>* log;
};

// Counts its clones; each clone counts into the same counter.
class CountingPainter : public Painter {
 public:
  explicit CountingPainter(int* c) : clones(c) {}
  // The caller owns the new painter. It is not entered in the fixture's painters_, so a test that
  // clones has to hand it over for deletion.
  Painter* clone() override {
    ++*clones;
    return new CountingPainter(clones);
  }
  int* clones;
};

// Each test gets a world of 16 cells and a fresh render state. movable() queues a movable,
// relink() works the queue off into the cell chains and cellsOf() reads the chains back, so a test
// can tell queued from linked. The lists of movables and worlds and the VU0 switch are global, so
// TearDown has to put them back.
class MovableTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    rs_ = lumotest::freshRenderState();
    Math::Box::useVu0 = true;
    // 4 x 4 cells of 10 m from the origin, every cell present.
    grid(4, 4, 10.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) cell(c, r);
    Base<Sceno::World>::instances.append(&world_);
  }
  void TearDown() override {
    // The mesh lists are emptied before the first movable goes, which leaves the meshes to
    // meshes_. The loop after this one takes element 0 each time because deleting a movable
    // removes it from this same list.
    for (Movable* m : Movable::getAllMovables()) {
      for (auto& level : m->lod) level.triMeshes.setSize(0);
    }
    while (!Movable::getAllMovables().empty()) delete Movable::getAllMovables()[0];
    // Meshes go before the painters they point at. A painter shared by several meshes stands in
    // painters_ once and so is deleted once.
    for (DrawTriMesh* mesh : meshes_) delete mesh;
    for (Painter* p : painters_) delete p;
    Base<Sceno::World>::instances.clear();
    Base<Movable>::instances.clear();
    Math::Box::useVu0 = false;
    lumotest::dropRenderState(rs_);
    SceneTest::TearDown();
  }

  // An enabled top movable with its own box, placed and queued.
  Movable* movable(const Box& box, const Matrix4& local = Matrix4::identity, bool enabled = true) {
    // The fields are filled before init(), which places the movable and queues it. TearDown
    // deletes whatever a test leaves alive.
    auto* m = new Movable();
    m->bbox = box;
    m->enabled = enabled ? 1 : 0;
    m->transformMatrix = local;
    m->setLodRange(0, 0.0f, 1.0e6f);
    m->init();
    return m;
  }
  RecordingMesh* mesh(Movable* m, Painter* painter = nullptr) {
    // The mesh draws into draws_ and is deleted through meshes_. Appending keeps the order of
    // calls, so a movable's second mesh is its getTriMesh(0, 1).
    auto* mesh = new RecordingMesh(&draws_);
    mesh->setPainter(painter);
    meshes_.push_back(mesh);
    m->lod[0].triMeshes.append(mesh);
    return mesh;
  }
  CountingPainter* painter() {
    // The painters share the one counter, so clones_ is a total over them.
    painters_.push_back(new CountingPainter(&clones_));
    return static_cast<CountingPainter*>(painters_.back());
  }
  void relink() { Movable::updateCellChainsAll(*rs_); }
  // The cells whose chains hold the movable, column-major, as "(c,r)".
  std::string cellsOf(const Movable* m) {
    // Compares the owner of each chain node, so a movable linked twice in a cell would show twice.
    // Slots without a cell are passed over, since one test removes a cell. Each entry is five
    // characters long, which the border test uses to turn the text into a count.
    std::string out;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        for (const Sceno::MovableChainNode* n = world_.getCellAt(c, r) ? world_.getCellAt(c, r)->getMovableChain().next : nullptr; n;
             n = n->next)
          if (Movable::ownerOf(n) == m) out += "(" + std::to_string(c) + "," + std::to_string(r) + ")";
    return out;
  }

  std::unique_ptr<Lumo::RenderState> rs_;
  std::vector<Matrix4> draws_;
  std::vector<DrawTriMesh*> meshes_;
  std::vector<Painter*> painters_;
  int clones_ = 0;
};

TEST_F(MovableTest, WorldTransformsAndTreeBoxesFollowTheParent) {
  const Box unit({-1, -1, -1}, {1, 1, 1});
  Movable* parent = movable(unit, translateScale(10, 0, 0, 2));
  Movable* child = movable(unit, translateScale(0, 0, 5), false);
  parent->addChild(child);
  // Brings the world values up to date before they are read. The parent's scale doubles the
  // child's offset of 5 to z 10, and its box of half size 1 becomes one of half size 2 around (10,
  // 0, 10).
  child->updateWorldTransform(true, true, Movable::kWholeTree);

  EXPECT_EQ(child->topMovable, 0);
  EXPECT_EQ(child->parent, parent);
  EXPECT_EQ(child->worldPosition, Vector3(10, 0, 10));
  EXPECT_EQ(text(*child->getBBox()), "8 -2 8 / 12 2 12");
  // The tree box is in the parent's own space, where the child covers z 4 to 6. The world box
  // below is the same range scaled by 2, z -2 to 12.
  EXPECT_EQ(text(parent->computeTreeBBox()), "-1 -1 -1 / 1 1 6");
  EXPECT_EQ(text(*parent->getBBox()), "8 -2 -2 / 12 2 12");

  // Moving the child makes the parent's boxes stale and then wider.
  child->setTransform(translateScale(0, 0, 10));
  // No update is called in between, so getBBox itself has to notice the stale box. The child now
  // covers z 9 to 11 in the parent's space, and 11 times 2 gives 22.
  EXPECT_EQ(text(*parent->getBBox()), "8 -2 -2 / 12 2 22");

  // Meshes are drawn in thousandths: the draw matrix scales the axes only.
  mesh(parent);
  parent->draw(*rs_);
  ASSERT_EQ(draws_.size(), 1u);
  // Scale 2 times 0.001 gives 0.002, and the translation stays 10. worldRotation must still hold 2
  // afterwards, since the thousandths belong to the draw matrix alone.
  EXPECT_FLOAT_EQ(draws_[0].m[0], 0.002f);
  EXPECT_FLOAT_EQ(draws_[0].m[12], 10.0f);
  EXPECT_EQ(parent->worldRotation.m[0], 2.0f);

  // Removing makes the child a top movable again and the parent's box its own.
  parent->removeChild(child);
  // Removing a child that is no longer listed must change nothing.
  parent->removeChild(child);
  EXPECT_EQ(child->topMovable, 1);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_EQ(parent->getChildCount(), 0);
  EXPECT_EQ(parent->getChild(0), nullptr);
  EXPECT_EQ(text(parent->computeTreeBBox()), "-1 -1 -1 / 1 1 1");
}

// Deleting a node leaves no pointer to it: its parent forgets it, its
// children become top movables of their own that still place themselves.
TEST_F(MovableTest, DeletingANodeUnlinksItFromItsParentAndChildren) {
  const Box unit({-1, -1, -1}, {1, 1, 1});
  // While attached, the leaf would stand at (10, 0, 10). On its own it stands at (0, 0, 5), so its
  // position tells whether the old parents still count.
  Movable* root = movable(unit, translateScale(10, 0, 0));
  Movable* middle = movable(unit, translateScale(0, 0, 5), false);
  Movable* leaf = movable(unit, translateScale(0, 0, 5), false);
  Movable* sibling = movable(unit, Matrix4::identity, false);
  root->addChild(middle);
  root->addChild(sibling);
  middle->addChild(leaf);

  delete middle;
  ASSERT_EQ(root->getChildCount(), 1);
  // The sibling moves from index 1 to 0: the list closes the gap and keeps no empty entry.
  EXPECT_EQ(root->getChild(0), sibling);
  EXPECT_EQ(leaf->parent, nullptr);
  EXPECT_EQ(leaf->topMovable, 1);
  leaf->updateWorldTransform(true, true, Movable::kWholeTree);
  EXPECT_EQ(leaf->worldPosition, Vector3(0, 0, 5));
  // The sibling has the same unit box at the root's origin, so the tree box shrinks to the root's
  // own once middle's subtree is out of it.
  EXPECT_EQ(text(root->computeTreeBBox()), "-1 -1 -1 / 1 1 1");

  delete root;
  EXPECT_EQ(sibling->parent, nullptr);
  sibling->updateWorldTransform(true, true, Movable::kWholeTree);
  EXPECT_EQ(sibling->worldPosition, Vector3(0, 0, 0));

  // A node whose parent does not list it (as a clone's) outlives that
  // parent: its deletion reads nothing of the deleted one (the sanitizer
  // build reports any read).
  Movable* owner = movable(unit, Matrix4::identity, false);
  Movable* stray = movable(unit, Matrix4::identity, false);
  // Sets the link from one side only. The owner's child list does not name stray, so deleting the
  // owner cannot clear this pointer through that list.
  stray->parent = owner;
  const int living = Movable::getAllMovables().size();
  delete owner;
  delete stray;
  EXPECT_EQ(Movable::getAllMovables().size(), living - 2);
}

TEST_F(MovableTest, OnlyPlainChildrenWidenTheTreeBox) {
  const Box unit({-1, -1, -1}, {1, 1, 1});
  struct Case {
    const char* what;
    bool animated, excluded;
    Box own;
    // Expected box in the parent's space, where the child's unit box at z 5 covers 4 to 6.
    const char* tree;
  } const cases[] = {
      {"a plain child widens", false, false, unit, "-1 -1 -1 / 1 1 6"},
      {"an animated child does not", true, false, unit, "-1 -1 -1 / 1 1 1"},
      {"an excluded child does not", false, true, unit, "-1 -1 -1 / 1 1 1"},
      {"a parent without a box takes the child's", false, false, Box(), "-1 -1 4 / 1 1 6"},
  };
  for (const Case& c : cases) {
    Movable* parent = movable(c.own);
    Movable* child = movable(unit, translateScale(0, 0, 5));
    // The flags are set before the first computeTreeBBox, so the result does not depend on a plain
    // field write making a cached box stale.
    child->animated = c.animated;
    child->excludeFromBounds = c.excluded;
    parent->addChild(child);
    EXPECT_EQ(text(parent->computeTreeBBox()), c.tree) << c.what;
  }
}

TEST_F(MovableTest, OrientedBoundsShrinkAndLiftTheTreeBox) {
  struct Case {
    const char* what;
    float lift, scale;
    // Expected values in world space. The box has half sizes 1, 0.5, 1, each taken at 95 percent.
    // A lift of 0.1 raises the centre by 0.1 and cuts the half height by 0.1: the top stays at
    // 0.975 while the bottom goes from 0.025 to 0.225.
    Vector3 centre, half;
  } const cases[] = {
      {"no lift", 0.0f, 1.0f, {20, 0.5f, 0}, {0.95f, 0.475f, 0.95f}},
      {"lifted", 0.1f, 1.0f, {20, 0.6f, 0}, {0.95f, 0.375f, 0.95f}},
      {"a lift beyond the half height is ignored", 0.6f, 1.0f, {20, 0.5f, 0}, {0.95f, 0.475f, 0.95f}},
      {"scaled twice", 0.0f, 2.0f, {20, 1, 0}, {1.9f, 0.95f, 1.9f}},
  };
  for (const Case& c : cases) {
    Movable* m = movable(Box({-1, 0, -1}, {1, 1, 1}), translateScale(20, 0, 0, c.scale));
    m->boundsBottomLift = c.lift;
    const Math::OrientedBox& b = m->getWorldBounds();
    // The scaled centre is carried by the unit axes and the translation.
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(b.worldCentre[a], c.centre[a], 1e-5f) << c.what << " axis " << a;
      EXPECT_NEAR(b.halfExtents[a], c.half[a], 1e-5f) << c.what << " axis " << a;
    }
    // The scale has to go into the half sizes and leave the axes at length 1, or it would count
    // again when axes and sizes are multiplied.
    EXPECT_NEAR(b.worldAxes[0].length(), 1.0f, 1e-6f) << c.what;
  }
}

TEST_F(MovableTest, CellLinksAtBordersAndCorners) {
  struct Case {
    const char* what;
    Box box;
    const char* cells;
    // First column, first row, last column, last row, held to -1 to 4, one step outside the grid.
    // A box starting at x -15 would fall in column -2 and gives -1; one at 50 gives 4. The empty
    // box has its last index below its first and so covers no cell.
    int16_t range[4];
  } const cases[] = {
      {"inside one cell", Box({12, 0, 12}, {18, 1, 18}), "(1,1)", {1, 1, 1, 1}},
      {"across the x border", Box({8, 0, 12}, {12, 1, 18}), "(0,1)(1,1)", {0, 1, 1, 1}},
      {"on a corner", Box({8, 0, 8}, {12, 1, 12}), "(0,0)(0,1)(1,0)(1,1)", {0, 0, 1, 1}},
      {"2 x 3 cells keep the first four, column by column", Box({8, 0, 5}, {12, 1, 25}), "(0,0)(0,1)(0,2)(1,0)",
       {0, 0, 1, 2}},
      {"partly off the grid", Box({-15, 0, 12}, {5, 1, 18}), "(0,1)", {-1, 1, 0, 1}},
      {"wholly off the grid", Box({50, 0, 12}, {60, 1, 18}), "", {4, 1, 4, 1}},
      {"at the grid's far corner", Box({35, 0, 35}, {45, 1, 45}), "(3,3)", {3, 3, 4, 4}},
      {"far beyond the grid", Box({-3e30f, 0, 0}, {3e30f, 1, 1}), "(0,0)(1,0)(2,0)(3,0)", {-1, 0, 4, 0}},
      {"an empty box", Box(), "", {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    Movable* m = movable(c.box);
    relink();
    EXPECT_EQ(cellsOf(m), c.cells) << c.what;
    // The range keeps the full extent even where the links stop at four: the 2 x 3 box reaches
    // column 1, row 2, but only the first cell of column 1 is linked.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->cellRange[i], c.range[i]) << c.what << " " << i;
    EXPECT_EQ(m->linkedCellCount(), static_cast<int>(std::string(c.cells).size() / 5)) << c.what;
    delete m;
    // Only the pointer's value is compared with the chain owners; the deleted movable is not read.
    EXPECT_EQ(cellsOf(m), "") << c.what << ": deleting unlinks";
  }
  // A cell that goes first unlinks its movables; the movable's other links
  // still come undone.
  Movable* m = movable(Box({8, 0, 8}, {12, 1, 12}));
  relink();
  EXPECT_EQ(m->linkedCellCount(), 4);
  Sceno::GridCell* c00 = world_.getCellAt(0, 0);
  // The cell leaves the world and the fixture's list before it is deleted, so neither keeps a
  // pointer to it.
  world_.gridCells[0] = nullptr;
  std::erase(cells_, c00);
  delete c00;
  EXPECT_EQ(m->linkedCellCount(), 3);
  // With false the relink happens within the call. The box moves to 28 to 32 on both axes, around
  // the corner at 30, so four cells are linked again.
  m->setTransform(translateScale(20, 0, 20), false);
  EXPECT_EQ(cellsOf(m), "(2,2)(2,3)(3,2)(3,3)");
}

TEST_F(MovableTest, RelinkQueueTakesAMovableOnceAndRelinksAtTheViewPass) {
  Movable* m = movable(Box({12, 0, 12}, {18, 1, 18}));
  Movable* other = movable(Box({2, 0, 2}, {3, 1, 3}));
  // Entries go in at the head, so the movable made last comes first.
  EXPECT_EQ(Movable::getRelinkQueue(), other);
  EXPECT_EQ(other->relinkNext, m);
  EXPECT_EQ(cellsOf(m), "") << "queued, not linked";
  relink();
  EXPECT_EQ(Movable::getRelinkQueue(), nullptr);
  EXPECT_FALSE(m->queued);
  EXPECT_EQ(cellsOf(m), "(1,1)");

  m->setTransform(translateScale(10, 0, 0));
  // Only the last transform counts at the pass: 12 to 18 plus 20 lies in column 3, where the first
  // one would have given column 2.
  m->setTransform(translateScale(20, 0, 0));
  EXPECT_EQ(Movable::getRelinkQueue(), m);
  EXPECT_EQ(m->relinkNext, nullptr) << "in the queue once";
  EXPECT_EQ(cellsOf(m), "(1,1)") << "until the view pass";
  relink();
  EXPECT_EQ(cellsOf(m), "(3,1)");

  // Unqueued, the relink is at once.
  m->setTransform(translateScale(0, 0, 10), false);
  EXPECT_EQ(Movable::getRelinkQueue(), nullptr);
  EXPECT_EQ(cellsOf(m), "(1,2)");

  // A disabled movable keeps its cells and does not follow its box until it
  // is enabled again.
  m->setEnabled(false);
  m->setTransform(translateScale(-10, 0, -10));
  relink();
  EXPECT_EQ(cellsOf(m), "(1,2)");
  // No relink() follows, so setEnabled has to catch up by itself. The box now covers 2 to 8 on
  // both axes, which is cell (0,0).
  m->setEnabled(true);
  EXPECT_EQ(cellsOf(m), "(0,0)");

  // Suspended placement: the same, until the next placement after the flag
  // is cleared.
  m->placementSuspended = 1;
  m->setTransform(translateScale(20, 0, 0));
  relink();
  m->setTransform(translateScale(20, 0, 20), false);
  EXPECT_EQ(cellsOf(m), "(0,0)");
  // Clearing the flag moves nothing. The last suspended transform would have led to (3,3), so
  // (3,1) shows that the placement after the flag is the one used.
  m->placementSuspended = 0;
  m->setTransform(translateScale(20, 0, 0), false);
  EXPECT_EQ(cellsOf(m), "(3,1)");

  // A child is no top movable: it leaves the cells and the queue passes it by.
  other->addChild(m);
  // addChild undoes the links at once, without waiting for a pass.
  EXPECT_EQ(cellsOf(m), "");
  m->setTransform(translateScale(20, 0, 20));
  EXPECT_EQ(Movable::getRelinkQueue(), nullptr);
}

TEST_F(MovableTest, DrawsOncePerPassAndSkipsWhatIsOff) {
  Movable* m = movable(Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
  Movable* child = movable(Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
  m->addChild(child);
  mesh(m);
  mesh(child);
  struct Case {
    const char* what;
    // Takes the parent first and the child second.
    void (*set)(Movable&, Movable&);
    size_t draws;
  } const cases[] = {
      {"the tree", [](Movable&, Movable&) {}, 2},
      {"a hidden child", [](Movable&, Movable& c) { c.setHidden(true); }, 1},
      {"a hidden parent hides the tree", [](Movable& p, Movable&) { p.setHidden(true); }, 0},
      {"a disabled top movable", [](Movable& p, Movable&) { p.enabled = 0; }, 0},
      {"a disabled child still draws", [](Movable&, Movable& c) { c.enabled = 0; }, 2},
      {"suppressed", [](Movable&, Movable&) { Movable::movableDrawingSuppressed = true; }, 0},
      {"culled in view", [](Movable& p, Movable&) { p.cullToView = 1; }, 2},
      {"culled out of view",
       [](Movable& p, Movable&) {
         p.cullToView = 1;
         p.setTransform(translateScale(5, 0, 0));
       },
       0},
  };
  for (const Case& c : cases) {
    // The same two movables serve all cases, so whatever a case changed is put back first. The
    // static suppression flag is cleared right after the draws, before another case can see it.
    m->setHidden(false);
    child->setHidden(false);
    m->enabled = child->enabled = 1;
    m->cullToView = 0;
    m->setTransform(Matrix4::identity);
    m->drawnThisFrame = 0;
    c.set(*m, *child);
    draws_.clear();
    // A movable draws once per value of this counter. Without the step, the second case would find
    // everything drawn already.
    ++frameGlobals.passCounter;
    // Reached through two cells in one pass.
    m->draw(*rs_);
    // This call has to add nothing: the whole tree gives 2 draws, not 4.
    m->draw(*rs_);
    Movable::movableDrawingSuppressed = false;
    EXPECT_EQ(draws_.size(), c.draws) << c.what;
    // The mark follows an actual draw, so a hidden, disabled, suppressed or culled top movable
    // keeps 0.
    EXPECT_EQ(m->drawnThisFrame, c.draws > 0 ? 1 : 0) << c.what;
  }
  m->drawAlways = 0;
  m->updateDecals(*rs_);
  EXPECT_EQ(m->drawnThisFrame, 0);
  EXPECT_EQ(rs_->transformStack->model->topIndex, 0) << "every push popped";
}

TEST_F(MovableTest, BoxRoutinesOnVu0AgreeWithSoftware) {
  // Takes (x, y) to (x + y, x - y). In the third case the corner (1.5, 0.7) goes to (2.2, 0.8) and
  // (1.5, -0.7) to (0.8, 2.2): each corner is outside, yet no single side has all of them beyond
  // it.
  const Matrix4 shear(1, 1, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const Matrix4 mixed(0.5f, 0.25f, -1, 3, 2, 1, 0.5f, -2, -0.75f, 0, 1.5f, 7, 0, 0, 0, 1);
  // The last row makes w equal to z, so the box at z -9 to -8 has a negative w at its corners and
  // the one at 3 to 4 a positive w.
  const Matrix4 perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 1, 0);
  struct Case {
    const char* what;
    Box box;
    const Matrix4* m;
  } const cases[] = {
      {"unit, identity", Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), &Matrix4::identity},
      {"beyond +x", Box({2, -0.5f, -0.5f}, {3, 0.5f, 0.5f}), &Matrix4::identity},
      {"by turns beyond +x and +y", Box({1.5f, -0.7f, 0}, {1.6f, 0.7f, 0.5f}), &shear},
      {"mixed", Box({-1, 0, 2}, {3, 1, 5}), &mixed},
      {"behind the eye", Box({-1, -1, -9}, {1, 1, -8}), &perspective},
      {"in front of the eye", Box({-1, -1, 3}, {1, 1, 4}), &perspective},
      {"a point", Box({1, 2, 3}, {1, 2, 3}), &mixed},
      {"empty", Box(), &mixed},
  };
  for (const Case& c : cases) {
    // transform works in place, so each path gets its own copy. The switch is off for the software
    // run alone and must be on again for the next case.
    Box onVu0 = c.box, inSoftware = c.box;
    onVu0.transform(*c.m);
    Math::Box::useVu0 = false;
    inSoftware.transform(*c.m);
    Math::Box::useVu0 = true;
    EXPECT_EQ(text(onVu0), text(inSoftware)) << c.what;
    if (!c.box.isValid()) continue;
    EXPECT_EQ(Movable::boxInView(c.box, *c.m), Movable::boxInViewSoftware(c.box, *c.m)) << c.what;
  }
  // Agreement alone would let both routines be wrong together, so two plain answers are fixed: a
  // box within 0.5 of the origin is in view, one at x 2 to 3 is not.
  EXPECT_EQ(Movable::boxInViewSoftware(cases[0].box, Matrix4::identity), 1);
  EXPECT_EQ(Movable::boxInViewSoftware(cases[1].box, Matrix4::identity), 0);
}

TEST_F(MovableTest, CloneCopiesTheTreeAndSharesClonedPainters) {
  CountingPainter* body = painter();
  CountingPainter* glass = painter();
  Movable* car = movable(Box({-1, 0, -2}, {1, 1, 2}), translateScale(12, 0, 12));
  Movable* wheel = movable(Box({-0.3f, 0, -0.3f}, {0.3f, 0.6f, 0.3f}), translateScale(1, 0, 1));
  Movable* window = movable(Box(), Matrix4::identity);
  car->setName("car");
  wheel->setName("wheel");
  car->addChild(wheel);
  car->addChild(window);
  mesh(car, body);
  mesh(car, glass);
  mesh(wheel, body);
  mesh(window, glass);
  Base<Movable>::instances.append(car);
  // Empties the queue, so that finding the copy queued later is the clone's doing.
  relink();

  Movable* copy = car->clone();
  // Four meshes use these two painters, so cloning mesh by mesh would count 4.
  EXPECT_EQ(clones_, 2) << "one clone per painter";
  ASSERT_EQ(copy->getChildCount(), 2);
  Movable* wheelCopy = copy->getChild(0);
  EXPECT_NE(wheelCopy, wheel);
  EXPECT_EQ(wheelCopy->parent, copy);
  EXPECT_EQ(wheelCopy->topMovable, 0);
  EXPECT_STREQ(copy->getName(), "car");
  EXPECT_STREQ(wheelCopy->getName(), "wheel");
  EXPECT_EQ(Base<Movable>::find("car"), car) << "the first of the name";
  Painter* bodyCopy = copy->getTriMesh(0, 0)->getPainter();
  EXPECT_NE(bodyCopy, body);
  EXPECT_EQ(wheelCopy->getTriMesh(0, 0)->getPainter(), bodyCopy);
  // The copies share painters in the same pattern as the originals: the window's copy uses the
  // glass clone of the car copy's second mesh.
  EXPECT_EQ(copy->getChild(1)->getTriMesh(0, 0)->getPainter(), copy->getTriMesh(0, 1)->getPainter());
  EXPECT_EQ(car->getTriMesh(0, 0)->getPainter(), body) << "the original keeps its painters";
  EXPECT_EQ(copy->familyData, nullptr);

  // The copy joins the cells through its own updates; the original stays.
  EXPECT_EQ(cellsOf(copy), "");
  EXPECT_TRUE(copy->queued);
  relink();
  EXPECT_EQ(cellsOf(copy), "(1,1)");
  EXPECT_EQ(cellsOf(car), "(1,1)");
  copy->setTransform(translateScale(32, 0, 32));
  relink();
  EXPECT_EQ(cellsOf(copy), "(3,3)");
  EXPECT_EQ(cellsOf(car), "(1,1)");
  EXPECT_EQ(wheelCopy->worldPosition, Vector3(33, 0, 33));

  const int all = Movable::getAllMovables().size();
  // The copy is listed ahead of its two children, which makes it third from the end.
  EXPECT_EQ(Movable::getAllMovables()[all - 3], copy);
  for (int i = 0; i < 2; ++i) {
    // Hands the cloned painters to the fixture for deletion. The children's meshes reach each
    // clone exactly once, body through the wheel and glass through the window; adding the car
    // copy's meshes would delete them twice.
    auto& meshes = copy->getChild(i)->lod[0].triMeshes;
    for (DrawTriMesh* mesh : meshes) painters_.push_back(mesh->getPainter());
  }
}

TEST_F(MovableTest, FadesPropsAndReset) {
  Movable* root = movable(Box({0, 0, 0}, {1, 1, 1}));
  Movable* a = movable(Box(), Matrix4::identity, false);
  Movable* b = movable(Box(), Matrix4::identity, false);
  root->addChild(a);
  a->addChild(b);
  // The second argument says whether the value goes down the tree. With true it reaches b, two
  // levels below.
  root->setFaded(1, false);
  EXPECT_EQ(a->isFaded(), 0);
  root->setFaded(1, true);
  root->setFadeAlpha(40, true);
  EXPECT_EQ(b->isFaded(), 1);
  EXPECT_EQ(b->getFadeAlpha(), 40);
  a->setFadeAlpha(128, false);
  EXPECT_EQ(b->getFadeAlpha(), 40);

  // A prop enables its pieces except the fragments.
  b->fragment = 1;
  a->prop = 1;
  // init() runs again because it passes the enabling on to the children. b was made disabled, so
  // the 1 further down comes from the prop.
  a->init();
  EXPECT_EQ(b->enabled, 0);
  b->fragment = 0;
  a->init();
  EXPECT_EQ(b->enabled, 1);
  b->animated = 1;
  // The search goes upward only: the flag on b says nothing about its parent.
  EXPECT_FALSE(a->hasAnimatedAncestor());
  a->animated = 1;
  EXPECT_TRUE(b->hasAnimatedAncestor());

  Sceno::FamilyData family;
  family.root = root;
  family.lightingStamp = 7;
  // The family lives on the test's stack and the movables until TearDown, so these pointers are
  // set back to null at the end.
  a->familyData = b->familyData = &family;
  b->fragment = 1;
  // The movable asked must itself be the fragment, hence the opposite answer the other way round.
  EXPECT_TRUE(b->isFragmentOfSameFamily(a));
  EXPECT_FALSE(a->isFragmentOfSameFamily(b));
  EXPECT_FALSE(a->familyHasFragments()) << "b is a's child, not the root's";
  // Fills the cached box and bounds, so that resetAll has something to clear. A negative radius
  // afterwards marks bounds not yet computed.
  root->getBBox();
  root->getWorldBounds();
  Movable::resetAll();
  EXPECT_FALSE(root->treeBox.isValid());
  EXPECT_FALSE(root->worldBox.isValid());
  EXPECT_LT(root->worldBounds.getRadius(), 0.0f);
  EXPECT_EQ(family.lightingStamp, -1);
  // The reset leaves bbox alone, so the next request can build the box from it again.
  EXPECT_EQ(text(*root->getBBox()), "0 0 0 / 1 1 1");
  a->familyData = b->familyData = nullptr;
}

}  // namespace
