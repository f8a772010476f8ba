// The view pass over small grids: the cells under the view triangle by the
// visibility lists or nearest first under the budget, what each cell adds,
// and the distance switches that the pass updates first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/Movable.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Box;
using Math::Vector3;

// Logs "name" each time the pass asks it to draw and adds its triangles to
// the pass's polygon count.
template <class S>
class Counted : public S {
 public:
  using S::S;
  void buildDrawingLists(Lumo::RenderState& rs) override {
    log->push_back(name);
    rs.triangleCount += triangles;
  }
  std::string name;
  std::vector<std::string>* log = nullptr;
  int32_t triangles = 10;
};

class CountedStatic : public Counted<scenetest::FakeStatic> {
 public:
  CountedStatic() : Counted(Box(), Vector3(), 0.0f) {}
};

class CountedMovable : public Sceno::Movable {
 public:
  void draw(Lumo::RenderState&) override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log = nullptr;
};

class ViewPassTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    rs_ = lumotest::freshRenderState();
    // 6 x 4 cells of 10 m, each with one static named after its cell.
    grid(6, 4, 10.0f);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) counted(cell(c, r), std::to_string(c) + "," + std::to_string(r), 1e6f);
    world_.viewDistance = 28.0f;
    world_.maxDrawPolys = 1000;
    camera_.fov = Math::Angle(3.14159265f / 3.0f);
    look({2, 1, 15}, {1, 0, 0});
  }
  void TearDown() override {
    dropMovables();
    ee::heapFree(movableBlock_);
    for (Sceno::DistanceSwitch* s : switches_) delete s;
    for (Geometry* g : geometries_) delete g;
    Sceno::GridCell::ignoreTopDrawFlag = 0;
    Sceno::GridCell::hideMovables = 0;
    Sceno::GridCell::staticInstancesHidden = 0;
    Sceno::GridCell::showCellTopGeos = 1;
    Sceno::GridCell::showCellBottomGeos = 1;
    Sceno::DistanceSwitch::superLODDisabled = 0;
    lumotest::dropRenderState(rs_);
    SceneTest::TearDown();
  }
  CountedStatic* counted(Sceno::GridCell* c, const std::string& name, float distance) {
    auto* s = new CountedStatic();
    statics_.push_back(s);
    s->name = name;
    s->log = &log_;
    s->distance = distance;
    c->staticGeometryList.append(s);
    return s;
  }
  // Cell (0, 0) holding only a low and a tall classified geometry and an
  // unclassified one, in that order.
  Sceno::GridCell* lowTallAndUnclassified() {
    Sceno::GridCell* home = cell(0, 0);
    home->staticGeometryList.clear();
    auto geo = [&](const char* name, uint32_t flags) {
      auto* g = new Counted<Sceno::StaticGeo>();
      statics_.push_back(g);
      g->name = name;
      g->log = &log_;
      g->setFlags(flags);
      g->setMaxDistanceSquared(1e6f);
      home->staticGeometryList.append(g);
    };
    geo("low", Sceno::GridCell::kClassified);
    geo("tall", Sceno::GridCell::kClassified | Sceno::GridCell::kTop);
    geo("unclassified", 0);
    return home;
  }
  void look(Vector3 p, Vector3 d) {
    camera_.setPosition(p);
    Math::Quaternion q;
    q.setRotationBetween(Vector3(0, 0, -1), d.normalize());
    camera_.setOrientation(q);
    rs_->setCamera(&camera_);
  }
  // The names the pass drew, in order.
  std::string pass() {
    log_.clear();
    ++frameGlobals.passCounter;
    rs_->triangleCount = 0;
    world_.buildDrawingLists(*rs_);
    std::string out;
    for (const std::string& n : log_) out += (out.empty() ? "" : " ") + n;
    return out;
  }
  // Lists in which the camera's cell (0, 1) sees `slots` (topOnly for
  // those in `tops`).
  void lists(const std::vector<int>& slots, const std::vector<int>& tops = {}, int from = 6) {
    world_.initVisibilityLists(nullptr, false);
    auto& l = *world_.visibilityLists;
    l.reserve(from, static_cast<int32_t>(slots.size()));
    for (size_t j = 0; j < slots.size(); ++j) {
      bool top = false;
      for (int t : tops) top = top || t == slots[j];
      l.setEntry(from, static_cast<int32_t>(j), slots[j], -1, top);
    }
    l.finish();
  }
  // The movables are made in one block, each after the last (rising
  // addresses) or each before it (falling addresses): the heap's layout,
  // which the cells' order must not follow.
  CountedMovable* movable(Sceno::GridCell* c, const std::string& name) {
    if (!movableBlock_)
      movableBlock_ = ee::heapMemalign(alignof(CountedMovable), kMovables * sizeof(CountedMovable));
    if (movables_.size() == kMovables) {
      ADD_FAILURE() << "the fixture makes at most " << kMovables << " movables";
      return nullptr;
    }
    const std::size_t slot = fallingAddresses_ ? kMovables - 1 - movables_.size() : movables_.size();
    auto* m = ::new (static_cast<char*>(movableBlock_) + slot * sizeof(CountedMovable)) CountedMovable();
    movables_.push_back(m);
    m->name = name;
    m->log = &log_;
    nodes_.push_back(std::make_unique<Sceno::MovableChainNode>());
    nodes_.back()->movable = m;
    c->insertMovable(nodes_.back().get());
    return m;
  }

  void dropMovables() {
    for (Sceno::GridCell* c : cells_) c->movableChain.next = nullptr;
    for (CountedMovable* m : movables_) m->~CountedMovable();
    movables_.clear();
    nodes_.clear();
  }

  std::unique_ptr<Lumo::RenderState> rs_;
  Camera camera_;
  bool fallingAddresses_ = false;
  std::vector<std::string> log_;
  static constexpr std::size_t kMovables = 8;
  void* movableBlock_ = nullptr;
  std::vector<CountedMovable*> movables_;
  std::vector<std::unique_ptr<Sceno::MovableChainNode>> nodes_;
  std::vector<Sceno::DistanceSwitch*> switches_;
  std::vector<Geometry*> geometries_;
};

// From (2, 15) along +x with 60 degrees over 28 m the triangle covers columns
// 0 to 2 of row 1 and 1 to 2 of rows 0 and 2; the camera's cell is (0, 1).
TEST_F(ViewPassTest, CellsUnderTheViewTriangleComeByTheListsOrNearestFirstUnderTheBudget) {
  struct Case {
    const char* name;
    std::vector<int> listed;  // slots the camera's cell sees; empty: no lists
    int32_t useLists;
    int32_t budget;
    const char* drawn;
  } const cases[] = {
      {"no lists: nearest first, ties by row then column", {}, 1, 1000,
       "0,1 1,1 1,0 1,2 2,1 2,0 2,2"},
      {"the budget is tested before each cell", {}, 1, 25, "0,1 1,1 1,0"},
      {"a budget of 0 draws nothing", {}, 1, 0, ""},
      {"lists: the listed cells under the triangle, in row order", {6, 13, 2, 5, 9, 3}, 1, 0, "2,0 0,1 1,2"},
      {"lists that leave out the camera's cell go nearest first", {7, 13}, 1, 25, "0,1 1,1 1,0"},
      {"lists switched off", {6, 13}, 0, 1000, "0,1 1,1 1,0 1,2 2,1 2,0 2,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.listed.empty()) {
      delete world_.visibilityLists;
      world_.visibilityLists = nullptr;
    } else {
      lists(c.listed);
    }
    world_.useVisibilityLists = c.useLists;
    world_.maxDrawPolys = c.budget;
    EXPECT_EQ(pass(), c.drawn);
  }
}

TEST_F(ViewPassTest, TheCameraDecidesWhatIsSeenAsDesigned) {
  lists({6, 7, 13, 14});
  EXPECT_EQ(pass(), "0,1 1,1 1,2 2,2");
  // Straight down or up no cell is drawn; a degree from there, the cells
  // under the heading.
  struct {
    float pitch;
    const char* drawn;
  } const pitches[] = {{-90.0f, ""}, {90.0f, ""}, {-89.0f, "0,1 1,1 1,2 2,2"}, {89.0f, "0,1 1,1 1,2 2,2"}};
  for (const auto& c : pitches) {
    SCOPED_TRACE(c.pitch);
    Math::Quaternion yaw, tilt, q;
    yaw.setRotationBetween(Vector3(0, 0, -1), Vector3(1, 0, 0));
    tilt.setRotationX(Math::Angle(c.pitch * 3.14159265f / 180.0f));
    camera_.setPosition({2, 20, 15});
    camera_.setOrientation(Math::Quaternion::multiply(q, yaw, tilt));
    EXPECT_EQ(pass(), c.drawn);
  }
  // Off the grid the lists keep the last cell, so cell (0, 1)'s list still
  // chooses among the cells under the new triangle.
  look({-5, 1, 15}, {1, 0, 0});
  EXPECT_EQ(pass(), "0,1 1,1 1,2");
  EXPECT_EQ(world_.visibilityLists->currentCell, 6);
}

TEST_F(ViewPassTest, ACellDrawsItsStaticsFarthestReachingFirstAndItsTopMovables) {
  Sceno::GridCell* home = cell(0, 1);
  home->staticGeometryList.clear();
  const Box unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
  for (auto [name, reach] : {std::pair{"far", 900.0f}, {"mid", 400.0f}, {"near", 100.0f}}) {
    CountedStatic* s = counted(home, name, reach);
    s->box = unit;
    s->centre = Vector3(5, 0, 15);
  }
  home->init();
  ASSERT_EQ(home->boundingSphere.getCentre(), Vector3(5, 0, 15));
  rs_->currentView = reinterpret_cast<View*>(&camera_);

  struct Case {
    const char* name;
    Vector3 camera;
    int32_t lod, skipWorld, hideMovables;
    float zoom;  // the first factor is 1 / zoom^2
    const char* drawn;
  } const cases[] = {
      // 25 m from the centre: (25 - 0)^2 = 625 reaches "far" only.
      {"cut off at the first static beyond reach", {5, 1, 40}, 1, 0, 0, 1.0f, "far"},
      {"no cut-off without the switch", {5, 1, 40}, 0, 0, 0, 1.0f, "far mid near"},
      {"inside the sphere everything is asked", {5, 0, 15}, 1, 0, 0, 1.0f, "far mid near"},
      {"the first factor scales the distance", {5, 1, 40}, 1, 0, 0, 1.3f, "far mid"},
      {"movables off", {5, 1, 40}, 0, 1, 0, 1.0f, "far mid near"},
      {"movables hidden", {5, 1, 40}, 0, 0, 1, 1.0f, "far mid near"},
  };
  // The movables draw in the order they were made, at rising or falling
  // addresses alike.
  for (bool falling : {false, true}) {
    SCOPED_TRACE(falling ? "falling addresses" : "rising addresses");
    dropMovables();
    fallingAddresses_ = falling;
    movable(home, "top");
    movable(home, "child")->topMovable = 0;
    movable(home, "here")->onlyInView = &camera_;
    movable(home, "elsewhere")->onlyInView = reinterpret_cast<Sceno::Movable*>(0x1);
    movable(home, "last");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      camera_.setPosition(c.camera);
      rs_->setCamera(&camera_);
      rs_->lodEnabled = c.lod;
      rs_->skipWorld = c.skipWorld;
      rs_->inverseZoomSquared = 1.0f / (c.zoom * c.zoom);
      Sceno::GridCell::hideMovables = c.hideMovables;
      log_.clear();
      home->buildDrawingLists(*rs_, false);
      std::string out;
      for (const std::string& n : log_) out += (out.empty() ? "" : " ") + n;
      const bool movables = !c.skipWorld && !c.hideMovables;
      EXPECT_EQ(out, std::string(c.drawn) + (movables ? " top here last" : ""));
    }
  }
  // A hidden cell neither draws nor stamps.
  home->setHidden(true);
  const int32_t stamp = home->passStamp;
  ++frameGlobals.passCounter;
  log_.clear();
  home->buildDrawingLists(*rs_, false);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(home->passStamp, stamp);
}

TEST_F(ViewPassTest, DrawAllDrawsEveryCellTopOnlyAndTopOnlySkipsClassifiedLowGeometry) {
  lowTallAndUnclassified();
  // A switch that would hide cell (1, 0) is not updated in a draw-all pass.
  auto* s = new Sceno::DistanceSwitch();
  switches_.push_back(s);
  geometries_.push_back(new Geometry());
  s->replacement = geometries_.back();
  s->switchDistance = 0.0f;
  s->cells.append(cell(1, 0));
  world_.addDistanceSwitch(s);

  rs_->cullingDisabled = 1;
  std::string all = pass();
  EXPECT_EQ(all.substr(0, 18), "tall unclassified ");
  EXPECT_EQ(std::count(all.begin(), all.end(), ' ') + 1, 2 + 23);
  EXPECT_EQ(s->level, Sceno::DistanceSwitch::kUnset);
  Sceno::GridCell::ignoreTopDrawFlag = 1;
  EXPECT_EQ(pass().substr(0, 22), "low tall unclassified ");
}

// The debug menu's switches: instances, top and low geometries each left
// out while their switch says so; unclassified geometry always drawn.
TEST_F(ViewPassTest, TheCellSwitchesLeaveOutInstancesAndTopOrLowGeometry) {
  Sceno::GridCell* home = lowTallAndUnclassified();
  auto* instance = new Counted<Sceno::StaticInstance>();
  statics_.push_back(instance);
  instance->name = "instance";
  instance->log = &log_;
  home->staticGeometryList.append(instance);
  struct Case {
    int32_t instancesHidden, top, bottom;
    const char* drawn;
  } cases[] = {
      {0, 1, 1, "low tall unclassified instance"},
      {1, 1, 1, "low tall unclassified"},
      {0, 0, 1, "low unclassified instance"},
      {0, 1, 0, "tall unclassified instance"},
      {1, 0, 0, "unclassified"},
  };
  for (const Case& c : cases) {
    Sceno::GridCell::staticInstancesHidden = c.instancesHidden;
    Sceno::GridCell::showCellTopGeos = c.top;
    Sceno::GridCell::showCellBottomGeos = c.bottom;
    log_.clear();
    ++frameGlobals.passCounter;
    home->buildDrawingLists(*rs_, false);
    std::string out;
    for (const std::string& n : log_) out += (out.empty() ? "" : " ") + n;
    EXPECT_EQ(out, c.drawn) << c.instancesHidden << c.top << c.bottom;
  }
}

using ViewPassDeathTest = ViewPassTest;

TEST_F(ViewPassDeathTest, AViewNeedingMoreThanTheQueueHoldsIsFatal) {
  grid(60, 60, 1.0f);
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 60; ++c) cell(c, r);
  world_.viewDistance = 200.0f;
  look({0.5f, 1, 30}, {1, 0, 0});
  camera_.fov = Math::Angle(2.5f);
  EXPECT_EXIT(pass(), ::testing::ExitedWithCode(ee::kHaltStatus),
              "the nearest-first queue holds 2000 cells, the view asks for [0-9]+");
}

TEST_F(ViewPassTest, DistanceSwitchesShowOneVersionAndChangeFlagsOnlyOnAChange) {
  auto* s = new Sceno::DistanceSwitch();
  switches_.push_back(s);
  geometries_.push_back(new Geometry());
  Geometry* replacement = geometries_.back();
  replacement->setCenter(0, 0, 0);
  geometries_.push_back(new Geometry());
  Geometry* detail = geometries_.back();
  s->replacement = replacement;
  s->switchDistance = 10.0f;
  s->cells.append(cell(2, 2));
  s->geometries.append(detail);
  struct Case {
    const char* name;
    Vector3 camera;
    int32_t disabled;
    int32_t level;
  } const cases[] = {
      {"exactly at the distance: near", {6, 0, 8}, 0, 2},
      {"beyond it: far", {6, 0, 8.01f}, 0, 1},
      {"disabled while far: near", {600, 0, 0}, 1, 2},
      {"enabled again: far", {600, 0, 0}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.setPosition(c.camera);
    rs_->setCamera(&camera_);
    Sceno::DistanceSwitch::superLODDisabled = c.disabled;
    s->update(*rs_);
    const bool far = c.level == 1;
    EXPECT_EQ(s->level, c.level);
    EXPECT_EQ(replacement->isHidden(), !far);
    EXPECT_EQ(detail->isHidden(), far);
    EXPECT_EQ(cell(2, 2)->hidden, far ? 1 : 0);
  }
  EXPECT_STREQ(Sceno::DistanceSwitch::menuText(), "Disable Super LOD");
  // Between changes the flags are left alone.
  detail->setHidden(false);
  s->update(*rs_);
  EXPECT_FALSE(detail->isHidden());
  // Without a replacement nothing changes.
  Sceno::DistanceSwitch none;
  none.cells.append(cell(3, 3));
  none.update(*rs_);
  EXPECT_EQ(none.level, Sceno::DistanceSwitch::kUnset);
  EXPECT_EQ(cell(3, 3)->hidden, 0);
}

TEST_F(ViewPassTest, AnAreaTakesTheCellsItCoversWholly) {
  grid(10, 10, 10.0f);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) cell(c, r);
  Base<Sceno::World>::instances.append(&world_);
  struct Case {
    const char* name;
    Vector3 a, b;
    int count;
    int firstCol, firstRow;
  } const cases[] = {
      {"columns 3 to 7, rows 1 to 3", {75, 0, 35}, {35, 0, 15}, 3, 4, 2},
      {"neighbouring cells", {35, 0, 35}, {45, 0, 55}, 0, 0, 0},
      {"reaching off the grid", {-5, 0, 5}, {55, 0, 55}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sceno::DistanceSwitch s;
    s.addCellsInArea(c.a, c.b);
    ASSERT_EQ(s.cells.size(), c.count);
    if (c.count) {
      EXPECT_EQ(s.cells[0], world_.getCellAt(c.firstCol, c.firstRow));
    }
  }
  Base<Sceno::World>::instances.clear();
}

}  // namespace
