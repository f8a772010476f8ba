// The statics' own parts over a geometry: hidden state, boxes, centres,
// drawing once per pass under their own placement, the instances' distance
// test, the cells' top classification and the point lights of the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Box;
using Math::Matrix4;
using Math::Vector3;

// What a draw saw: the model matrix and the level distance handed to it.
struct Drawn {
  Matrix4 model;
  float lodDistance;
  bool lodDistanceSet;
};

// A drawable whose draw only records what it saw.
template <class G>
class Recording : public G {
 public:
  void draw(Lumo::RenderState& rs) override {
    log.push_back({rs.transformStack->model->top(), this->lodDistance, this->getFlag(Geometry::kLodDistanceValid)});
    this->setFlag(Geometry::kLodDistanceValid, false);
  }
  std::vector<Drawn> log;
};

Box box(Vector3 lo, Vector3 hi) { return Box(lo, hi); }

bool near(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class StaticTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    rs_ = lumotest::freshRenderState();
    Sceno::GridCell::setTopCalculation(false, -1.0f);
  }
  void TearDown() override {
    for (DrawTriMesh* m : meshes_) delete m;
    Base<PointLight>::instances.clear();
    for (PointLight* l : lights_) delete l;
    Sceno::GridCell::setTopCalculation(false, -1.0f);
    lumotest::dropRenderState(rs_);
    SceneTest::TearDown();
  }
  // A static geometry with a box whose first level holds one mesh of the layer.
  Sceno::StaticGeo* staticGeo(Box b, uint8_t layer) {
    auto* g = new Sceno::StaticGeo();
    statics_.push_back(g);
    g->bbox = b;
    meshes_.push_back(new DrawTriMesh());
    meshes_.back()->setLayer(layer);
    g->lod[0].triMeshes.append(meshes_.back());
    return g;
  }
  PointLight* light(Vector3 p, bool triggered = false) {
    lights_.push_back(new PointLight());
    lights_.back()->setPosition(p);
    lights_.back()->setTriggered(triggered ? 1 : 0);
    Base<PointLight>::instances.append(lights_.back());
    return lights_.back();
  }
  std::unique_ptr<Lumo::RenderState> rs_;
  std::vector<DrawTriMesh*> meshes_;
  std::vector<PointLight*> lights_;
};

TEST_F(StaticTest, GeometryStaticsAnswerFromTheirGeometry) {
  Sceno::Static base;
  EXPECT_TRUE(base.isHidden());
  EXPECT_FALSE(base.getBBox().isValid());
  EXPECT_EQ(base.getMaxDistanceSquared(), -1.0f);
  EXPECT_EQ(base.getNumberOfTriangles(), -1);

  Sceno::StaticGeo geo;
  Sceno::StaticNoClipGeo noClip;
  Matrix4 moved = Matrix4::identity;
  moved.setPosition(10, 20, 30);
  for (Sceno::StaticGeo* g : {&geo, static_cast<Sceno::StaticGeo*>(&noClip)}) {
    g->setCenter(1, 2, 3);
    g->setMaxDistanceSquared(400.0f);
    g->bbox = box({0, 0, 0}, {1, 2, 3});
    Sceno::Static& s = *g;
    EXPECT_FALSE(s.isHidden());
    s.setHidden(true);
    EXPECT_TRUE(g->getFlag(Geometry::kHidden));
    EXPECT_TRUE(s.isHidden());
    EXPECT_EQ(s.getBBox().max, Vector3(1, 2, 3));
    EXPECT_EQ(s.getMaxDistanceSquared(), 400.0f);
  }
  // The plain kind's centre moves with the matrix, the one with its own
  // placement ignores it.
  EXPECT_EQ(static_cast<Sceno::Static&>(geo).getCenter(moved), Vector3(11, 22, 33));
  EXPECT_EQ(static_cast<Sceno::Static&>(noClip).getCenter(moved), Vector3(1, 2, 3));
}

TEST_F(StaticTest, AnInstanceBoundsItsGeometryInWorldUnits) {
  Geometry shared;
  shared.bbox = box({0, 0, 0}, {2, 1, 4});
  Sceno::StaticInstance a, b, none;
  a.setInstance(&shared);
  b.setInstance(&shared);
  // A quarter turn about y (x goes to -z), then 100 m along x.
  Matrix4 world = Matrix4().setRotationY(3.14159265f / 2);
  world.setPosition(100, 0, 0);
  a.setTransform(world);
  Matrix4 lifted = Matrix4::identity;
  lifted.setPosition(0, 5, 0);
  b.setTransform(lifted);
  const Box first = a.getBBox();
  const Box second = b.getBBox();
  EXPECT_TRUE(near(first.min, Vector3(100, 0, -2)) && near(first.max, Vector3(104, 1, 0))) << first;
  // Each call has a box of its own.
  EXPECT_EQ(second.min, Vector3(0, 5, 0));
  EXPECT_EQ(first.max.y, 1.0f);
  // An instance without a geometry bounds, counts and draws nothing.
  EXPECT_FALSE(none.getBBox().isValid());
  EXPECT_EQ(none.getNumberOfTriangles(), 0);
  none.buildDrawingLists(*rs_);
  EXPECT_EQ(none.passStamp, -1);
}

TEST_F(StaticTest, PlacedStaticsDrawOncePerPassUnderTheirOwnMatrix) {
  Recording<Sceno::StaticNoClipGeo> noClip;
  noClip.transform.setPosition(7, 8, 9);
  Recording<Geometry> shared;
  Sceno::StaticInstance instance;
  instance.setInstance(&shared);
  Matrix4 world = Matrix4::identity;
  world.setPosition(30, 0, 40);
  instance.setTransform(world);
  // The cell's matrix on the stack is replaced, not multiplied.
  Matrix4 cell = Matrix4::identity;
  cell.setPosition(1000, 0, 0);
  rs_->transformStack->model->push(cell);
  frameGlobals.passCounter = 5;
  for (int i = 0; i < 2; ++i) {
    noClip.buildDrawingLists(*rs_);
    instance.buildDrawingLists(*rs_);
  }
  ASSERT_EQ(noClip.log.size(), 1u);
  EXPECT_EQ(noClip.log[0].model, noClip.transform);
  ASSERT_EQ(shared.log.size(), 1u);
  EXPECT_EQ(shared.log[0].model, instance.transform);
  // The geometry picks its level by the instance's own distance.
  EXPECT_TRUE(shared.log[0].lodDistanceSet);
  EXPECT_FLOAT_EQ(shared.log[0].lodDistance, 2500.0f);
  EXPECT_EQ(rs_->transformStack->model->top(), cell);
  frameGlobals.passCounter = 6;
  noClip.buildDrawingLists(*rs_);
  EXPECT_EQ(noClip.log.size(), 2u);
}

TEST_F(StaticTest, AnInstanceDrawsOnlyWithinItsDistanceAndWhileShown) {
  Recording<Geometry> shared;
  Sceno::StaticInstance instance;
  instance.setInstance(&shared);
  Matrix4 world = Matrix4::identity;
  world.setPosition(30, 0, 40);
  instance.setTransform(world);
  rs_->inverseZoomSquared = 2.0f;
  rs_->lodScale = 0.5f;
  struct Case {
    const char* what;
    float maxDistanceSquared;
    bool hidden;
    bool drawn;
    bool stamped;
  } cases[] = {
      {"inside", 2501.0f, false, true, true},
      {"exactly at the limit", 2500.0f, false, false, true},
      {"beyond", 100.0f, false, false, true},
      {"at the default limit", 1e20f, false, true, true},
      {"hidden", 1e20f, true, false, false},
  };
  int pass = 10;
  for (const Case& c : cases) {
    shared.log.clear();
    frameGlobals.passCounter = ++pass;
    instance.passStamp = -1;
    instance.setMaxDistanceSquared(c.maxDistanceSquared);
    instance.setHidden(c.hidden);
    instance.buildDrawingLists(*rs_);
    EXPECT_EQ(shared.log.size(), c.drawn ? 1u : 0u) << c.what;
    EXPECT_EQ(instance.passStamp, c.stamped ? pass : -1) << c.what;
  }
  // Shown again within the same pass, it draws in that pass.
  instance.setHidden(false);
  instance.buildDrawingLists(*rs_);
  EXPECT_EQ(shared.log.size(), 1u);
}

TEST_F(StaticTest, CellsClassifyTheirTopGeometryOverTheGround) {
  grid(2, 1, 10.0f);
  Sceno::GridCell* c = cell(0, 0);
  Sceno::StaticGeo* road = staticGeo(box({0, 1, 0}, {10, 1.1f, 10}), 1);
  Sceno::StaticGeo* wall = staticGeo(box({0, 1, 0}, {1, 3, 10}), 0);
  Sceno::StaticGeo* atHeight = staticGeo(box({2, 1, 2}, {3, 6, 3}), 0);
  Sceno::StaticGeo* tower = staticGeo(box({5, 1, 5}, {6, 30, 6}), 0);
  for (Sceno::Static* s : {static_cast<Sceno::Static*>(road), static_cast<Sceno::Static*>(wall),
                           static_cast<Sceno::Static*>(atHeight), static_cast<Sceno::Static*>(tower)})
    c->staticGeometryList.append(s);
  const auto bits = [](Sceno::StaticGeo* g) { return g->getFlags() & (Sceno::GridCell::kClassified | Sceno::GridCell::kTop); };
  const uint32_t kClassified = Sceno::GridCell::kClassified, kTop = Sceno::GridCell::kClassified | Sceno::GridCell::kTop;

  // Off by default: nothing is marked.
  c->init();
  for (Sceno::StaticGeo* g : {road, wall, atHeight, tower}) EXPECT_EQ(bits(g), 0u);
  EXPECT_EQ(c->getBBox().max.y, 30.0f);

  // h = the ground's lowest y (1) + 5; a top exactly at h is not above it.
  Sceno::GridCell::setTopCalculation(false, 5.0f);
  c->init();
  EXPECT_EQ(bits(road), kClassified);
  EXPECT_EQ(bits(wall), kClassified);
  EXPECT_EQ(bits(atHeight), kClassified);
  EXPECT_EQ(bits(tower), kTop);

  // Classified geometry keeps its marks unless forced.
  Sceno::GridCell::setTopCalculation(false, 0.5f);
  c->init();
  EXPECT_EQ(bits(wall), kClassified);
  Sceno::GridCell::setTopCalculation(true, 0.5f);
  c->init();
  EXPECT_EQ(bits(road), kClassified);
  EXPECT_EQ(bits(wall), kTop);

  // Without ground (no mesh of a layer other than 0) nothing is classified.
  Sceno::GridCell* bare = cell(1, 0);
  Sceno::StaticGeo* lone = staticGeo(box({0, 0, 0}, {1, 50, 1}), 0);
  bare->staticGeometryList.append(lone);
  bare->init();
  EXPECT_EQ(bits(lone), 0u);
}

TEST_F(StaticTest, PointLightsGoToTheCellUnderThem) {
  grid(2, 2, 10.0f, -10.0f, 0.0f);
  Sceno::GridCell* a = cell(0, 0);
  Sceno::GridCell* b = cell(1, 1);
  PointLight* inA = light({-5, 3, 5});
  PointLight* inB = light({5, 3, 15}, true);
  PointLight* alsoB = light({9, 0, 19});
  light({5, 3, 5});        // over the empty slot (1, 0)
  light({50, 3, 5});       // off the grid
  light({NAN, 0, 5});      // nowhere
  world_.linkPointLights();
  EXPECT_EQ(std::vector<PointLight*>(a->getPointLights().begin(), a->getPointLights().end()),
            std::vector<PointLight*>({inA}));
  EXPECT_EQ(std::vector<PointLight*>(b->getPointLights().begin(), b->getPointLights().end()),
            std::vector<PointLight*>({inB, alsoB}));
  // Unlinking takes out the triggered ones only.
  world_.unlinkPointLights();
  EXPECT_EQ(std::vector<PointLight*>(b->getPointLights().begin(), b->getPointLights().end()),
            std::vector<PointLight*>({alsoB}));
  EXPECT_EQ(a->getPointLights().size(), 1);
}

}  // namespace
