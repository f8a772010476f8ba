// The builder's glossy car in the viewer: the viewer's pre-render pair of the
// car renders its reflection texture before the view, and the mirror roof shows, texel for
// texel, what that pass drew; both change as the car drives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/gs/Gs.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneLoad.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "tools/scenebuild/ReflectionScene.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/sceneview/ReflectionDemo.h"
#include "tools/sceneview/SceneDraw.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using Roof = scenebuild::ReflectionRoof;
using Map = scenebuild::ReflectionRoofMap;

struct Rgb {
  int r, g, b;
};

// One point of the roof: where it shows on the screen, and the texel of the
// reflection texture it lies at.
struct RoofPoint {
  int screenX, screenY;
  float texelX, texelY;
};

class ReflectionDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.beginSetUp();
    bytes_ = scenebuild::buildScene(*scenebuild::findScene("reflection"));
    ASSERT_EQ(scenetest::loadScene("reflection.qz", bytes_), "");
    host_.finishSetUp();
    ee::setClockMode(ee::ClockMode::Virtual);
    viewer_ = std::make_unique<Viewer>(nullptr, 3);
    viewer_->window->width = 640;
    viewer_->window->setFrameMode(1);
    viewer_->window->open(0);
    viewer_->window->attachRenderState(*viewer_->renderState);
    viewer_->renderState->setColorMask(1, 1, 1, 1);
    sceneview::startScene(*viewer_->renderState);
    host_.setViewer(viewer_.get());
    std::string error;
    ASSERT_TRUE(demo_.start(*viewer_->renderState, host_, error)) << error;
  }
  void TearDown() override {
    viewer_.reset();
    ee::setClockMode(ee::ClockMode::Real);
    BaseDescriptor::clearAll(true);
  }

  // Frames 0 to `last` through the viewer's loop, the last one displayed;
  // the roof's points in the last.
  std::vector<RoofPoint> runTo(int last) {
    struct Run {
      ReflectionDemoTest* test;
      int frame, last;
      std::vector<RoofPoint> points;
    } run{this, -1, last, {}};
    viewer_->updateHook = {[](void* r) {
                             Run& run = *static_cast<Run*>(r);
                             run.test->demo_.step(++run.frame);
                             return run.frame < run.last ? 1 : 0;
                           },
                           &run};
    View& view = *viewer_->views[0];
    view.setCamera(demo_.camera());
    viewer_->preDrawHook = {[](void* r) {
                              Run& run = *static_cast<Run*>(r);
                              if (run.frame == run.last) run.points = run.test->roofPoints(*run.test->viewer_->renderState);
                              return 1;
                            },
                            &run};
    viewer_->run(-1);
    // The loop draws one frame behind: the last two go out and show in turn.
    viewer_->window->swap();
    viewer_->sendFrame();
    viewer_->window->swap();
    EXPECT_EQ(dma::channel(1).sync(), 0);
    return run.points;
  }
  // A grid of points inside the roof's top, kept off its edges.
  std::vector<RoofPoint> roofPoints(Lumo::RenderState& rs) {
    std::vector<RoofPoint> out;
    MatrixStack& model = *rs.transformStack->model;
    model.push(Math::Matrix4::identity);
    model.markChanged();
    const Math::Vector3 at = demo_.car()->worldPosition;
    for (int i = 1; i < 8; ++i)
      for (int j = 1; j < 6; ++j) {
        const float x = Roof::kX0 + (Roof::kX1 - Roof::kX0) * float(i) / 8.0f;
        const float z = Roof::kZ0 + (Roof::kZ1 - Roof::kZ0) * float(j) / 6.0f;
        RoofPoint p{};
        Lumo::Window::instance().worldToScreen(rs, Math::Vector4(at.x + x, at.y + Roof::kY, at.z + z, 1.0f), p.screenX,
                                               p.screenY, 0, 0);
        p.texelX = (Map::kS0 + Map::kSPerMetreZ * z) * 256.0f - 0.5f;
        p.texelY = (Map::kT0 + Map::kTPerMetreX * x) * 256.0f - 0.5f;
        out.push_back(p);
      }
    model.pop();
    model.markChanged();
    return out;
  }
  Rgb texel(int x, int y) const {
    const ImageTexture& t = *demo_.texture();
    const uint32_t c = gs::consoleGs().memory().readPixel(gs::PSMCT32, uint32_t(t.renderTargetPage) * 32, 4,
                                                          uint32_t(std::clamp(x, 0, 255)), uint32_t(std::clamp(y, 0, 255)));
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
  }
  // The screen pixel lies within the colours of the texels round its place:
  // a pixel spans two texels of the roof, and its centre lies up to half a
  // pixel off the point.
  bool showsTexel(const gs::Picture& shown, const RoofPoint& p) const {
    const lumotest::Rgb s = lumotest::pixelAt(shown, p.screenX, p.screenY);
    Rgb lo{255, 255, 255}, hi{0, 0, 0};
    const int x0 = int(std::floor(p.texelX)) - 2, y0 = int(std::floor(p.texelY)) - 2;
    for (int y = y0; y <= y0 + 5; ++y)
      for (int x = x0; x <= x0 + 5; ++x) {
        const Rgb c = texel(x, y);
        lo = {std::min(lo.r, c.r), std::min(lo.g, c.g), std::min(lo.b, c.b)};
        hi = {std::max(hi.r, c.r), std::max(hi.g, c.g), std::max(hi.b, c.b)};
      }
    constexpr int kSlack = 4;
    return s.r >= lo.r - kSlack && s.r <= hi.r + kSlack && s.g >= lo.g - kSlack && s.g <= hi.g + kSlack &&
           s.b >= lo.b - kSlack && s.b <= hi.b + kSlack;
  }
  std::vector<Rgb> texels() const {
    std::vector<Rgb> all;
    for (int y = 0; y < 256; y += 4)
      for (int x = 0; x < 256; x += 4) all.push_back(texel(x, y));
    return all;
  }

  sceneview::SceneHost host_{sceneview::SceneHost::Settings()};
  std::vector<uint8_t> bytes_;
  std::unique_ptr<Viewer> viewer_;
  sceneview::ReflectionDemo demo_;
};

TEST_F(ReflectionDemoTest, TheMirrorRoofShowsWhatThePreRenderDrewAndBothFollowTheCar) {
  struct Stop {
    int frame;
    std::vector<RoofPoint> points;
    gs::Picture shown;
    std::vector<Rgb> texels;
  };
  std::vector<Stop> stops;
  for (int frame : {2, 22}) {
    Stop s{frame, runTo(frame), {}, {}};
    ASSERT_TRUE(lumotest::displayedPicture(s.shown));
    s.texels = texels();
    int matching = 0;
    for (const RoofPoint& p : s.points) {
      ASSERT_GE(p.screenX, 0);
      ASSERT_LT(p.screenX, s.shown.width);
      matching += showsTexel(s.shown, p);
    }
    // The roof's whole inside, but for a few pixels on sharp edges.
    EXPECT_GE(matching, int(s.points.size()) * 9 / 10) << "frame " << frame;
    stops.push_back(std::move(s));
  }
  // 30 m on, other buildings stand round the car: the texture and the roof
  // both show something else.
  int texelsChanged = 0;
  for (std::size_t i = 0; i < stops[0].texels.size(); ++i) {
    const Rgb a = stops[0].texels[i], b = stops[1].texels[i];
    texelsChanged += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
  }
  EXPECT_GT(texelsChanged, int(stops[0].texels.size()) / 10);
  int roofChanged = 0;
  for (std::size_t i = 0; i < stops[0].points.size(); ++i) {
    const RoofPoint &p = stops[0].points[i], &q = stops[1].points[i];
    const lumotest::Rgb a = lumotest::pixelAt(stops[0].shown, p.screenX, p.screenY);
    const lumotest::Rgb b = lumotest::pixelAt(stops[1].shown, q.screenX, q.screenY);
    roofChanged += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
  }
  EXPECT_GT(roofChanged, int(stops[0].points.size()) / 5);
}

}  // namespace
