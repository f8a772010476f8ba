// The viewer's pre-render pairs: one drawing pass for each pair, in the
// order added, before the views (the default view's pass comes after); none while the switches are off; a pair
// gone with its movable or its world; and the car's dynamic reflection
// texture that the scene host puts into its reflection painters and
// registers with the viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "lib/viewer/Viewer.h"
#include "tools/sceneview/SceneHost.h"

namespace {

using Math::Vector3;

// Which pass reached a cell's static, and from where the pass looked.
struct Visit {
  int32_t pass;
  int cameraX;
  bool operator==(const Visit&) const = default;
};

class PreRenderPairs : public scenetest::SceneTest {
 protected:
  // Logs each pass that draws it once.
  struct Logged : scenetest::FakeStatic {
    explicit Logged(std::vector<Visit>* l) : FakeStatic(Math::Box(), Vector3(), 1e9f), log(l) {}
    void buildDrawingLists(Lumo::RenderState& rs) override {
      const Visit v{frameGlobals.passCounter, static_cast<int>(std::lround(rs.camera->getPosition().x))};
      if (log->empty() || !(log->back() == v)) log->push_back(v);
    }
    std::vector<Visit>* log;
  };

  void SetUp() override {
    SceneTest::SetUp();
    // A row of 40 cells of 10 m, a logging static in each.
    grid(40, 1, 10.0f);
    for (int x = 0; x < 40; ++x) {
      statics_.push_back(new Logged(&log_));
      cell(x, 0)->staticGeometryList.append(statics_.back());
    }
    Base<Sceno::World>::instances.append(&world_);
    ee::setClockMode(ee::ClockMode::Virtual);
    viewer_ = std::make_unique<Viewer>(nullptr, 3);
    viewer_->window->open(0);
    viewer_->window->attachRenderState(*viewer_->renderState);
    // One frame a run.
    viewer_->updateHook = {[](void*) { return 0; }, nullptr};
  }
  void TearDown() override {
    viewer_.reset();
    ee::setClockMode(ee::ClockMode::Real);
    for (Sceno::Movable* m : movables_) delete m;
    for (ImageTexture* t : targets_) delete t;
    Base<Sceno::World>::instances.clear();
    SceneTest::TearDown();
  }
  Sceno::Movable* movable(float x) {
    auto* m = new Sceno::Movable();
    m->setBBox(Math::Box(Vector3(-2, 0, -1), Vector3(2, 1.5f, 1)));
    Math::Matrix4 at = Math::Matrix4::identity;
    at.setPosition(Vector3(x, 0, 5));
    m->setWorldTransform(at, false);
    movables_.push_back(m);
    return m;
  }
  ImageTexture* target() {
    auto* t = new ImageTexture();
    t->format = ImageTexture::RGBA_8888;
    t->setImage(0, 64, 64, nullptr, 0);
    targets_.push_back(t);
    return t;
  }
  // One frame of the viewer; the visits its passes logged.
  std::vector<Visit> frame() {
    log_.clear();
    viewer_->run(-1);
    return log_;
  }
  static std::vector<int> cameraXs(const std::vector<Visit>& visits) {
    std::vector<int> xs;
    for (const Visit& v : visits) xs.push_back(v.cameraX);
    return xs;
  }
  std::vector<Sceno::Movable*> listed() const {
    std::vector<Sceno::Movable*> out;
    for (const Viewer::PreRenderPair& p : viewer_->getPreRenderList()) out.push_back(p.movable);
    return out;
  }

  std::vector<Visit> log_;
  std::vector<Sceno::Movable*> movables_;
  std::vector<ImageTexture*> targets_;
  std::unique_ptr<Viewer> viewer_;
};

TEST_F(PreRenderPairs, EachPairGetsAPassOfItsOwnInTheOrderAddedUnlessTheSwitchesSayNo) {
  struct Case {
    const char* name;
    int dynamicReflectionDraw;
    bool noDraw;
    std::vector<int> cameraXs;
  };
  const Case cases[] = {
      // The default view's own pass follows, from the orbit camera at x = -8.66.
      {"both on", 1, false, {60, 250, 60, -9}},
      {"dynamic reflections off", 0, false, {-9}},
      {"no drawing", 1, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Sceno::Movable *a = movable(60.0f), *b = movable(250.0f);
    ImageTexture *t1 = target(), *t2 = target(), *t3 = target();
    viewer_->addPreRenderMovable(a, t1);
    viewer_->addPreRenderMovable(b, t2);
    viewer_->addPreRenderMovable(a, t3);
    // Nothing without a movable or a target.
    viewer_->addPreRenderMovable(nullptr, t1);
    viewer_->addPreRenderMovable(b, nullptr);
    ASSERT_EQ(listed(), (std::vector<Sceno::Movable*>{a, b, a}));
    viewer_->dynamicReflectionDraw = k.dynamicReflectionDraw;
    viewer_->noDraw = k.noDraw;
    const int32_t before = frameGlobals.passCounter;
    const std::vector<Visit> visits = frame();
    EXPECT_EQ(cameraXs(visits), k.cameraXs);
    // A pass apiece, each counted.
    for (std::size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i].pass, before + 1 + int32_t(i)) << i;
    const bool drawn = k.dynamicReflectionDraw && !k.noDraw;
    for (ImageTexture* t : {t1, t2, t3}) EXPECT_EQ(t->renderTargetPage >= 0, drawn);
    // And again the next frame.
    EXPECT_EQ(cameraXs(frame()), k.cameraXs);
    viewer_->removePreRenderMovable(a);
    viewer_->removePreRenderMovable(b);
    EXPECT_FALSE(Sceno::Movable::movableDrawingSuppressed);
  }
}

TEST_F(PreRenderPairs, APairGoesWithItsMovableOrTheWorldItWasAddedIn) {
  struct Case {
    const char* name;
    int gone;  // 0: a removed, 1: a deleted, 2: the world gone
    std::vector<int> cameraXs;
    int listed;
  };
  const Case cases[] = {
      // Then the default view's pass.
      {"removed", 0, {250, -9}, 1},
      {"movable deleted", 1, {250, -9}, 1},
      {"world gone", 2, {}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (Base<Sceno::World>::instances.empty()) Base<Sceno::World>::instances.append(&world_);
    Sceno::Movable *a = movable(60.0f), *b = movable(250.0f), *c = movable(100.0f);
    viewer_->addPreRenderMovable(a, target());
    viewer_->addPreRenderMovable(b, target());
    viewer_->addPreRenderMovable(a, target());
    if (k.gone == 0) viewer_->removePreRenderMovable(a);
    if (k.gone == 1) {
      delete a;
      std::erase(movables_, a);
    }
    if (k.gone == 2) {
      Base<Sceno::World>::instances.clear();
      // One added with no world stays.
      viewer_->addPreRenderMovable(c, target());
    }
    EXPECT_EQ(cameraXs(frame()), k.cameraXs);
    EXPECT_EQ(static_cast<int>(viewer_->getPreRenderList().size()), k.listed);
    EXPECT_EQ(listed()[0], k.gone == 2 ? c : b);
    for (Sceno::Movable* m : {a, b, c}) viewer_->removePreRenderMovable(m);
  }
}

// A car of two movables, their meshes under reflection painters and a plain one.
class DynamicReflection : public PreRenderPairs {
 protected:
  void SetUp() override {
    PreRenderPairs::SetUp();
    // As loading gives the classes their identities and lists the painters.
    Base<DynamicReflectLitPainter>::descriptor.classId = 41;
    Base<SimplePainter>::descriptor.classId = 38;
    Base<DynamicReflectLitPainter>::instances.append(&body_);
    Base<DynamicReflectLitPainter>::instances.append(&roof_);
    paint_.format = placeholder_.format = ImageTexture::RGBA_8888;
    body_.setTexture(0, &placeholder_, 0);
    body_.setTexture(1, &paint_, 0);
    roof_.setTexture(0, &placeholder_, 0);
    roof_.setTexture(1, &paint_, 0);
    plain_.setTexture(&paint_);
    car_ = movable(60.0f);
    Sceno::Movable* roof = movable(60.0f);
    car_->addChild(roof);
    for (auto [owner, painter] : {std::pair<Geometry*, Painter*>{car_, &body_}, {car_, &plain_}, {roof, &roof_}}) {
      meshes_.push_back(std::make_unique<DrawTriMesh>());
      meshes_.back()->setPainter(painter);
      owner->lod[0].triMeshes.append(meshes_.back().get());
    }
  }
  void TearDown() override {
    car_->removeChild(car_->getChild(0));
    PreRenderPairs::TearDown();
    meshes_.clear();
    Base<DynamicReflectLitPainter>::instances.clear();
    Base<DynamicReflectLitPainter>::descriptor.classId = -1;
    Base<SimplePainter>::descriptor.classId = -1;
  }
  DynamicReflectLitPainter body_, roof_;
  SimplePainter plain_;
  ImageTexture paint_, placeholder_;
  Sceno::Movable* car_ = nullptr;
  std::vector<std::unique_ptr<DrawTriMesh>> meshes_;
};

TEST_F(DynamicReflection, TheCarsReflectionPaintersTakeItsTextureAndTheCarIsPreRendered) {
  {
    sceneview::SceneHost host{sceneview::SceneHost::Settings()};
    host.setViewer(viewer_.get());
    ImageTexture* reflection = host.addDynamicReflection(car_, "car1");
    ASSERT_NE(reflection, nullptr);
    EXPECT_STREQ(reflection->getName(), "car1_dynaRef");
    EXPECT_EQ(reflection->getWidth(0), 256);
    EXPECT_EQ(reflection->getHeight(0), 256);
    EXPECT_EQ(reflection->memoryPriority, 7);
    for (DynamicReflectLitPainter* p : {&body_, &roof_}) {
      EXPECT_EQ(p->getTexture(0), reflection);
      EXPECT_EQ(p->getTexture(1), &paint_);
    }
    EXPECT_EQ(plain_.getTexture(0), &paint_);
    ASSERT_EQ(viewer_->getPreRenderList().size(), 1);
    EXPECT_EQ(viewer_->getPreRenderList()[0].movable, car_);
    EXPECT_EQ(viewer_->getPreRenderList()[0].target, reflection);
    EXPECT_EQ(cameraXs(frame()), (std::vector<int>{60, -9}));
    EXPECT_GE(reflection->renderTargetPage, 0);
    // A movable without such a painter gets none.
    EXPECT_EQ(host.addDynamicReflection(movable(100.0f), "car2"), nullptr);
    EXPECT_EQ(viewer_->getPreRenderList().size(), 1);
  }
  // The painters get their own slot back with the host.
  for (DynamicReflectLitPainter* p : {&body_, &roof_}) EXPECT_EQ(p->getTexture(0), &placeholder_);
}

TEST_F(DynamicReflection, NoPainterIsTakenWhileTheClassIsNotLoaded) {
  Base<DynamicReflectLitPainter>::descriptor.classId = -1;
  Base<SimplePainter>::descriptor.classId = -1;
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  host.setViewer(viewer_.get());
  EXPECT_EQ(host.addDynamicReflection(car_, "car1"), nullptr);
  EXPECT_EQ(plain_.getTexture(0), &paint_);
  EXPECT_TRUE(viewer_->getPreRenderList().empty());
}

}  // namespace
