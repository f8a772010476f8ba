// Ribbons: spacing and sliding, texture-coordinate splits, breaks, the ring's
// wrap, the box pool and its exhaustion, cell culling in the draw, texture
// grouping, and the fading ribbon's strips, parity copies and colour tables.
#include "lib/scene/DynamicGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

using Math::Vector3;
using Sceno::DynamicGeometry;
using Sceno::FadingDynamicGeometry;

const Vector3 kAlongX(1, 0, 0), kUp(0, 1, 0);

class DynamicGeometryTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    frameGlobals = FrameGlobals();
    DynamicGeometry::resetPool();
    // 4 x 1 cells of 10 m.
    grid(4, 1, 10.0f);
    for (int c = 0; c < 4; ++c) cell(c, 0);
    Base<Sceno::World>::instances.append(&world_);
  }
  void TearDown() override {
    Base<Sceno::World>::instances.clear();
    SceneTest::TearDown();
  }
  // Points along x at the given positions, each moving along x on flat ground.
  static void walk(DynamicGeometry& g, const std::vector<float>& xs, int spacing = 0) {
    for (float x : xs) g.addPoint(Vector3(x, 0, 5), kAlongX, kUp, spacing);
  }
  // The vertex counts of the strips the ribbon's draw leaves in the batch,
  // in a pass that drew the cells of the given columns.
  std::vector<int> drawnStrips(DynamicGeometry& g, const std::vector<int>& drawnCells = {}) {
    std::vector<int> strips;
    inPass(drawnCells, [&](Lumo::RenderState& rs) {
      Im::state().flushAtEnd = false;
      g.draw(rs);
      const Im::State& s = Im::state();
      for (int i = 0; i < s.stripCount; ++i) strips.push_back(s.stripLengths[i]);
      Im::flush(rs);
      Im::state().flushAtEnd = true;
    });
    return strips;
  }
  // One frame whose drawing pass drew the cells of the given columns.
  void inPass(const std::vector<int>& drawnCells, const std::function<void(Lumo::RenderState&)>& draw) {
    ee::ConsoleCapture quiet;
    lumotest::FrameRunner runner;
    Im::init(Im::kDefaultBufferSize, false);
    runner.frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      Im::beginFrame();
      ++frameGlobals.passCounter;
      for (int col : drawnCells) world_.getCellAt(col, 0)->passStamp = frameGlobals.passCounter;
      draw(rs);
    });
  }
};

TEST_F(DynamicGeometryTest, PointsAdvanceByTheSpacingRuleElseTheNewestSlides) {
  struct Case {
    int spacing;
    float step;
    int points;
  } cases[] = {{0, 0.9f, 2}, {0, 1.0f, 3}, {1, 0.04f, 2}, {1, 0.05f, 3}, {1, 0.9f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << " step " << c.step);
    DynamicGeometry g(60);
    // The second point always advances, however near.
    walk(g, {0.0f, 0.01f, 0.01f + c.step}, c.spacing);
    ASSERT_EQ(g.count(), c.points);
    const Sceno::RibbonPoint& newest = g.point(g.getHead());
    EXPECT_FLOAT_EQ(newest.left.x, 0.01f + c.step);
    EXPECT_FLOAT_EQ(newest.left.z, 5.0f - 0.175f);
    EXPECT_FLOAT_EQ(newest.right.z, 5.0f + 0.175f);
    // Sliding adds the distance moved to v; advancing measures from the previous point.
    EXPECT_NEAR(newest.v, -31.0f + (0.01f + c.step) / 0.4f, 1e-4f);
  }
}

TEST_F(DynamicGeometryTest, CoordinatesPastThirtyOneSplitIntoTwoCoincidentPoints) {
  struct Case {
    std::vector<float> xs;
    float splitV, copyV;
  } cases[] = {
      // v grows by 2.5 a metre from -31: the 26th point would reach 31.5.
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, 31.5f, -30.5f},
      // One long step reduces by several multiples of 62.
      {{0, 200}, 469.0f, -27.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xs.size());
    DynamicGeometry g(60);
    walk(g, c.xs);
    ASSERT_EQ(g.count(), int(c.xs.size()) + 1);
    const Sceno::RibbonPoint& copy = g.point(g.getHead());
    const Sceno::RibbonPoint& split = g.point(g.getHead() - 1);
    EXPECT_FLOAT_EQ(split.v, c.splitV);
    EXPECT_TRUE(split.breakAfter);
    EXPECT_FLOAT_EQ(copy.v, c.copyV);
    EXPECT_FALSE(copy.breakAfter);
    EXPECT_EQ(copy.left.x, split.left.x);
    EXPECT_EQ(copy.right.z, split.right.z);
    ASSERT_EQ(copy.box, split.box);
    EXPECT_EQ(copy.box->references, g.count());
    // The next point, however near, leaves the copy on the split: the two
    // strips meet.
    const float x = c.xs.back() + 0.5f;
    walk(g, {x});
    ASSERT_EQ(g.count(), int(c.xs.size()) + 2);
    EXPECT_EQ(g.point(g.getHead() - 1).left.x, split.left.x);
    EXPECT_EQ(g.point(g.getHead()).left.x, x);
    // After it the spacing rule holds again.
    walk(g, {x + 0.5f});
    EXPECT_EQ(g.count(), int(c.xs.size()) + 2);
  }
}

TEST_F(DynamicGeometryTest, AfterABreakTheRibbonRestartsWithANewBoxOnlyForALongJump) {
  struct Case {
    int fade;
    float jump;
    bool newBox;
  } cases[] = {{0, 4.9f, false}, {0, 5.0f, true}, {1, 5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.fade << " jump " << c.jump);
    DynamicGeometry g(60);
    g.setFade(c.fade);
    walk(g, {0, 1, 2});
    g.breakRibbon();
    // Past a break even a point that near advances.
    walk(g, {2.0f + c.jump});
    ASSERT_EQ(g.count(), 4);
    const Sceno::RibbonPoint& restart = g.point(3);
    EXPECT_FLOAT_EQ(restart.v, -31.0f);
    EXPECT_TRUE(g.point(2).breakAfter);
    if (c.fade) {
      EXPECT_EQ(restart.box, nullptr);
      continue;
    }
    EXPECT_EQ(restart.box != g.point(2).box, c.newBox);
    EXPECT_EQ(DynamicGeometry::freeBoxes(), DynamicGeometry::kPoolBoxes - (c.newBox ? 2 : 1));
  }
}

TEST_F(DynamicGeometryTest, AFullRingKeepsTheNewestPointsAndClearReturnsTheBoxes) {
  DynamicGeometry g(4);
  walk(g, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(g.count(), 4);
  EXPECT_EQ(g.getTail(), 2);
  EXPECT_EQ(g.getHead(), 1);
  EXPECT_FLOAT_EQ(g.point(g.getTail()).left.x, 2.0f);
  EXPECT_FLOAT_EQ(g.point(g.getHead()).left.x, 5.0f);
  // The lost points gave back their references to the shared box.
  EXPECT_EQ(g.point(0).box->references, 4);
  const Math::Box& b = g.point(0).box->bounds;
  EXPECT_FLOAT_EQ(b.min.x, 0.0f);
  EXPECT_FLOAT_EQ(b.max.x, 5.0f);
  g.breakRibbon();
  walk(g, {30});
  EXPECT_EQ(g.point(g.getHead()).box->cellRange[0], 3);
  EXPECT_EQ(DynamicGeometry::freeBoxes(), DynamicGeometry::kPoolBoxes - 2);
  g.clear();
  EXPECT_EQ(g.count(), 0);
  EXPECT_EQ(DynamicGeometry::freeBoxes(), DynamicGeometry::kPoolBoxes);
}

TEST_F(DynamicGeometryTest, AnEmptyPoolDropsFirstPointsOnceReportedAndSharesThePreviousBox) {
  ee::ConsoleCapture console;
  std::vector<std::unique_ptr<DynamicGeometry>> holders;
  for (int i = 0; i < DynamicGeometry::kPoolBoxes; ++i) {
    holders.push_back(std::make_unique<DynamicGeometry>(2));
    walk(*holders.back(), {float(i % 40)});
  }
  ASSERT_EQ(DynamicGeometry::freeBoxes(), 0);
  DynamicGeometry late(8), later(8);
  walk(late, {1});
  walk(later, {1});
  EXPECT_EQ(late.count(), 0);
  EXPECT_EQ(later.count(), 0);
  const std::string out = console.out();
  EXPECT_EQ(out.rfind("NULL Dynamic Bounding Box for list of size 1\nRecovered by rejecting Dynamic Geometry point\n", 0),
            0u)
      << out;
  EXPECT_EQ(out.find("NULL", 1), std::string::npos) << out;
  EXPECT_NE(out.find("DynamicGeometry::allocator"), std::string::npos) << out;
  // A ribbon that has a box keeps using it past a break.
  DynamicGeometry& first = *holders.front();
  walk(first, {1});
  first.breakRibbon();
  walk(first, {30});
  EXPECT_EQ(first.point(first.getHead()).box, first.point(first.getTail()).box);
  // Boxes come back when ribbons let go of them.
  holders.back()->clear();
  walk(late, {1});
  EXPECT_EQ(late.count(), 1);
}

TEST_F(DynamicGeometryTest, StretchesInCellsThePassDidNotDrawAreSkipped) {
  // Cell 0 holds points 1 to 4, then a break; cell 3 holds the last three.
  DynamicGeometry g(60);
  walk(g, {1, 2, 3, 4});
  g.breakRibbon();
  walk(g, {35, 36, 37});
  struct Case {
    std::vector<int> drawnCells;
    std::vector<int> strips;
  } cases[] = {
      {{0, 3}, {8, 6}},
      {{0}, {8, 2}},
      {{3}, {6}},
      // The newest point is always emitted.
      {{}, {2}},
      {{1, 2}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.drawnCells));
    EXPECT_EQ(drawnStrips(g, c.drawnCells), c.strips);
  }
}

TEST_F(DynamicGeometryTest, ALoneOrFadingRibbonDrawsEveryPoint) {
  DynamicGeometry lone(8), faded(8);
  walk(lone, {1});
  EXPECT_TRUE(drawnStrips(lone).empty());
  faded.setFade(1);
  walk(faded, {1, 2, 3});
  EXPECT_EQ(drawnStrips(faded), std::vector<int>{6});
}

TEST_F(DynamicGeometryTest, DrawingAllRibbonsPutsTheirStripsInOneBatchAndRestoresTheState) {
  DynamicGeometry first(8), second(8);
  walk(first, {1, 2});
  walk(second, {5, 6, 7});
  inPass({0}, [&](Lumo::RenderState& rs) {
    rs.transformStack->model->push(Math::Matrix4(2.0f));
    // Without a texture change nothing is sent between the ribbons: the last
    // strip is still pending when the second ribbon's draw returns.
    struct Peek : DynamicGeometry {
      Peek() : DynamicGeometry(2) {}
      void draw(Lumo::RenderState&) override {
        const Im::State& s = Im::state();
        strips.assign(s.stripLengths, s.stripLengths + s.stripCount);
        flushAtEnd = s.flushAtEnd;
      }
      std::vector<int> strips;
      bool flushAtEnd = true;
    } peek;
    DynamicGeometry::drawAll(rs);
    EXPECT_EQ(peek.strips, (std::vector<int>{4, 6}));
    EXPECT_FALSE(peek.flushAtEnd);
    EXPECT_TRUE(Im::state().flushAtEnd);
    EXPECT_EQ(rs.depthWrite[rs.currentContext], 1);
    EXPECT_EQ(rs.transformStack->model->top().m[0], 1.0f);
    rs.transformStack->model->pop();
  });
}

// A ribbon whose texture is only a name: sorting compares, never binds.
class NamedTexture : public DynamicGeometry {
 public:
  explicit NamedTexture(Texture* t) : DynamicGeometry(2) { texture = t; }
};

TEST_F(DynamicGeometryTest, SortingGroupsRibbonsByTextureInOrderOfFirstAppearance) {
  alignas(16) static char names[3][16];
  Texture* a = reinterpret_cast<Texture*>(names[0]);
  Texture* b = reinterpret_cast<Texture*>(names[1]);
  Texture* c = reinterpret_cast<Texture*>(names[2]);
  std::vector<std::unique_ptr<DynamicGeometry>> ribbons;
  for (Texture* t : {a, b, a, c, b, a}) ribbons.push_back(std::make_unique<NamedTexture>(t));
  DynamicGeometry::sortByTexture();
  std::vector<Texture*> order;
  for (DynamicGeometry* g : DynamicGeometry::all()) order.push_back(g->getTexture());
  EXPECT_EQ(order, (std::vector<Texture*>{a, a, a, b, b, c}));
  // Ribbons of one texture keep their order.
  EXPECT_EQ(DynamicGeometry::all()[1], ribbons[2].get());
  EXPECT_EQ(DynamicGeometry::all()[2], ribbons[5].get());
}

TEST_F(DynamicGeometryTest, FadingStripsFollowBreaksSplitsAndLostPoints) {
  FadingDynamicGeometry g(4);
  g.setFade(1);
  struct Step {
    float x;
    bool breakBefore;
    std::vector<int> strips;
  } steps[] = {
      {0, false, {2}},      {1, false, {4}},       {2, false, {6}},    {10, true, {6, 2}},
      {11, false, {4, 4}},  {12, false, {2, 6}},   {13, false, {8}},   {13.5f, false, {8}},
      {40, false, {6, 2}},  // a split: v reaches 44
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    if (s.breakBefore) g.breakRibbon();
    g.addPoint(Vector3(s.x, 0, 5), kAlongX, kUp, 0);
    const Array<int32_t>& lengths = g.getStripLengths();
    EXPECT_EQ(std::vector<int>(lengths.begin(), lengths.end()), s.strips);
  }
  g.clear();
  EXPECT_TRUE(g.getStripLengths().empty());
}

TEST_F(DynamicGeometryTest, FadingArraysOfTheOtherParityCatchUpBeforeTheNextWrite) {
  FadingDynamicGeometry g(4);
  g.setFade(1);
  g.addPoint(Vector3(0, 0, 5), kAlongX, kUp, 0);
  EXPECT_FLOAT_EQ(g.positions(0)[0].z, 4825.0f);
  EXPECT_FLOAT_EQ(g.positions(0)[1].z, 5175.0f);
  EXPECT_FLOAT_EQ(g.texCoords(0)[1].x, 1.0f);
  EXPECT_FLOAT_EQ(g.texCoords(0)[1].y, -31.0f);
  EXPECT_FLOAT_EQ(g.positions(1)[0].z, 0.0f);
  DynamicGeometry::flipParity();
  ASSERT_EQ(DynamicGeometry::getParity(), 1);
  g.addPoint(Vector3(2, 0, 5), kAlongX, kUp, 0);
  // Entry 0 copied over from parity 0, entry 1 written in parity 1 only.
  EXPECT_FLOAT_EQ(g.positions(1)[0].z, 4825.0f);
  EXPECT_FLOAT_EQ(g.positions(1)[2].x, 2000.0f);
  EXPECT_FLOAT_EQ(g.positions(0)[2].x, 0.0f);
  DynamicGeometry::flipParity();
  g.addPoint(Vector3(2.5f, 0, 5), kAlongX, kUp, 0);
  EXPECT_FLOAT_EQ(g.positions(0)[2].x, 2500.0f);
  EXPECT_FLOAT_EQ(g.texCoords(0)[2].y, -31.0f + 2.5f / 0.4f);
  // Two points in one frame: both reach the other parity at its next write.
  g.addPoint(Vector3(4, 0, 5), kAlongX, kUp, 0);
  g.addPoint(Vector3(6, 0, 5), kAlongX, kUp, 0);
  DynamicGeometry::flipParity();
  g.addPoint(Vector3(6.5f, 0, 5), kAlongX, kUp, 0);
  EXPECT_FLOAT_EQ(g.positions(1)[2].x, 2500.0f);
  EXPECT_FLOAT_EQ(g.positions(1)[4].x, 4000.0f);
  EXPECT_FLOAT_EQ(g.positions(1)[6].x, 6500.0f);
}

TEST_F(DynamicGeometryTest, FadingRibbonsShareColourTablesFromTheirConstruction) {
  FadingDynamicGeometry a(4), b(4), c(4);
  // Made at construction with the default ramp.
  ASSERT_NE(a.getColourTable(), nullptr);
  EXPECT_EQ(a.getColourTable(), b.getColourTable());
  c.setFadePoints(0);
  c.addPoint(Vector3(0, 0, 0), kAlongX, kUp, 0);
  const Sceno::FadeColourTable* t = c.getColourTable();
  ASSERT_NE(t, a.getColourTable());
  EXPECT_EQ(t->fadePoints, 1);
  // n = 4, one fading point: 0.15 / 3 a point, then the last reaches 0.35.
  const uint32_t alphas[] = {6, 12, 19, 44};
  ASSERT_EQ(t->colours.size(), 8);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(t->colours[2 * k] >> 24, alphas[k]) << k;
    EXPECT_EQ(t->colours[2 * k + 1], t->colours[2 * k]);
    EXPECT_EQ(t->colours[2 * k] & 0xFFFFFF, 0u);
  }
  // Default ramp: 0.15 for the first point, then thirds of 0.2.
  const Sceno::FadeColourTable* d = a.getColourTable();
  const uint32_t defaults[] = {19, 27, 36, 44};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d->colours[2 * k] >> 24, defaults[k]) << k;
  // Another ring size needs its own table.
  FadingDynamicGeometry wide(6);
  EXPECT_NE(wide.getColourTable(), d);
  EXPECT_EQ(wide.getColourTable()->colours.size(), 12);
}

// A fading ribbon given its texture after construction, as the car does; the
// texture is only a name (the colour tables test it for null).
class TexturedFading : public FadingDynamicGeometry {
 public:
  TexturedFading(int32_t n, Texture* t) : FadingDynamicGeometry(n) { texture = t; }
};

TEST_F(DynamicGeometryTest, ATexturedFadingRibbonsRampLeavesItsTextureAsItIs) {
  alignas(16) static char name[16];
  FadingDynamicGeometry plain(10);
  TexturedFading wet(10, reinterpret_cast<Texture*>(name)), wetToo(10, reinterpret_cast<Texture*>(name));
  for (FadingDynamicGeometry* g : {static_cast<FadingDynamicGeometry*>(&plain), static_cast<FadingDynamicGeometry*>(&wet),
                                   static_cast<FadingDynamicGeometry*>(&wetToo)}) {
    g->setFade(1);
    g->addPoint(Vector3(0, 0, 0), kAlongX, kUp, 1);
  }
  const Sceno::FadeColourTable* black = plain.getColourTable();
  const Sceno::FadeColourTable* grey = wet.getColourTable();
  ASSERT_NE(black, grey);
  EXPECT_EQ(wetToo.getColourTable(), grey);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(black->colours[k] & 0xFFFFFF, 0u) << k;
    EXPECT_EQ(grey->colours[k] & 0xFFFFFF, 0x808080u) << k;
    EXPECT_EQ(grey->colours[k] >> 24, black->colours[k] >> 24) << k;
  }
}

}  // namespace
