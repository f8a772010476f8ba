// The viewer's views: the camera set-up's level-of-detail values, the order
// of a view's drawing seen from its camera and hooks, the top view's
// cameras, the listener rules, the "View" script keys and the line colours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/Box.h"
#include "lib/sound/Listener.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "lib/viewer/tests/ViewerFixture.h"

namespace {

using ViewTest = ViewerTest;

// tan(half the vertical field of view) as a fraction of the nominal 60
// degrees' gives zoom, fade distance and texture bias.
TEST_F(ViewTest, TheCameraSetUpScalesDetailByTheZoomOfANarrowCamera) {
  struct Case {
    const char* name;
    float tangentRatio;
    float zoom;
    int bias;
  } cases[] = {
      {"nominal", 1.0f, 1.0f, 0},
      {"half the tangent", 0.5f, 2.0f, -16},
      {"a quarter", 0.25f, 4.0f, -32},
      // Wider: the zoom stays 1, the bias is not limited.
      {"twice the tangent", 2.0f, 1.0f, 16},
  };
  Viewer& v = make();
  for (const Case& c : cases) {
    OrbitCamera cam;
    cam.setAspectRatio(1.0f);
    cam.setFov(Math::Angle(2.0f * std::atan(std::tan(v.lodKNominalFOV * 0.5f) * c.tangentRatio)));
    View& view = *v.views[0];
    view.setCamera(&cam);
    Lumo::RenderState& rs = *v.renderState;
    view.setupCamera(rs, v);
    EXPECT_NEAR(rs.zoom, c.zoom, 1e-4f) << c.name;
    EXPECT_NEAR(rs.zoomSquared, c.zoom * c.zoom, 1e-3f) << c.name;
    EXPECT_NEAR(rs.inverseZoomSquared, 1.0f / (c.zoom * c.zoom), 1e-4f) << c.name;
    EXPECT_NEAR(rs.fadeFar, v.fadeFar * c.zoom, 1e-2f) << c.name;
    // Truncated toward zero: a rounding error may take one off.
    EXPECT_LE(std::abs(Texture::lodKBias - c.bias), 1) << c.name << ": " << Texture::lodKBias;
    EXPECT_EQ(cam.getFarClipping(), view.farClippingDistance) << c.name;
    EXPECT_EQ(rs.camera, &cam) << c.name;
    view.setCamera(&v.orbitCamera);
  }
  Texture::lodKBias = 0;
}

// What the pre-draw, world-pass and post-draw hooks see: the view current,
// its camera set up; with topView the render state's camera is still the
// view's, and the backdrop and glare passes (which set the far clipping to
// 10000 between the hooks) are left out. The sky switch of the render state
// leaves out the backdrop too. The world pass comes after the backdrop: a
// transparent item it queues is drawn with the world (the view's far
// clipping), one queued before the view with the backdrop.
TEST_F(ViewTest, TheHooksSeeTheViewSetUpAndTheTopViewKeepsTheViewsCamera) {
  struct Case {
    const char* name;
    int topView, hideSky, skipWorld;
    bool backdrop;
  } cases[] = {
      {"normal", 0, 0, 0, true},
      {"top view", 1, 0, 0, false},
      {"sky hidden", 0, 1, 0, false},
      {"render state's sky switch", 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    Viewer& v = make();
    v.topView = c.topView;
    v.hideSky = c.hideSky;
    v.renderState->skipWorld = c.skipWorld;
    v.topCamera.init(nullptr);
    v.topCamera.setBox(Math::Box(Math::Vector3(-50, -10, -50), Math::Vector3(50, 10, 50)));
    struct FarLog : OrbitCamera {
      std::string log;
      void setFarClipping(float d) override {
        log += std::to_string(static_cast<int>(d)) + " ";
        OrbitCamera::setFarClipping(d);
      }
    } cam;
    View& view = *v.views[0];
    view.setCamera(&cam);
    view.farClippingDistance = 750.0f;
    struct Seen {
      Viewer* v;
      FarLog* cam;
      std::string log;
    } seen{&v, &cam, ""};
    // Logs the far clipping it is drawn under.
    struct Item : TransparentItem {
      Item(FarLog* c, std::string* l) : cam(c), log(l) {}
      FarLog* cam;
      std::string* log;
      void drawTransparent(Lumo::RenderState&, const Array<int>&) override {
        *log += "drawn at " + std::to_string(static_cast<int>(cam->getFarClipping())) + " ";
      }
    } early(&cam, &seen.log), late(&cam, &seen.log);
    auto queue = [&](Item& item) {
      TransparentDrawList::Entry& e = v.renderState->transparentLists[0]->add();
      e = {&item, -1, nullptr, 0.0f};
    };
    auto pre = [&]() {
      seen.log += std::string("pre ") + (v.renderState->currentView == &view ? "current " : "") +
                  (v.renderState->camera == &cam ? "camera " : "");
      cam.log += "| ";
      queue(early);
      return 1;
    };
    auto world = [&]() {
      cam.log += "| ";
      seen.log += "world ";
      queue(late);
      return 1;
    };
    auto post = [&]() {
      cam.log += "| ";
      seen.log += "post";
      return 1;
    };
    v.preDrawHook = hook(pre);
    v.worldPassHook = hook(world);
    v.postDrawHook = hook(post);
    v.beginPass();
    view.render(*v.renderState, v);
    EXPECT_EQ(seen.log, c.backdrop ? "pre current camera drawn at 10000 world drawn at 750 post"
                                   : "pre current camera world drawn at 750 drawn at 750 post")
        << c.name;
    EXPECT_EQ(cam.log, c.backdrop ? "750 | 10000 750 | | " : "750 | | | ") << c.name;
    EXPECT_EQ(v.renderState->currentView, nullptr) << c.name << ": the previous view back";
    if (c.topView) {
      // The top camera drew: orthographic, looking straight down.
      EXPECT_EQ(v.topCamera.getProjectionMode(), 1);
      EXPECT_NEAR(v.topCamera.getDirection().y, -1.0f, 1e-5f);
    }
    view.setCamera(&v.orbitCamera);
    viewer.reset();
  }
}

TEST_F(ViewTest, TheCentredTopViewShowsTheRegionAheadOfTheViewCamera) {
  Viewer& v = make();
  v.topCamera.init(nullptr);
  // A diagonal of 100 m.
  v.topCamera.setBox(Math::Box(Math::Vector3(0, 0, 0), Math::Vector3(60, 0, 80)));
  v.topCamera.setCentred(1);
  OrbitCamera cam;
  cam.setFromEye({10, 2, 10}, Math::Angle(0.0f), Math::Angle(0.0f), Math::Angle::fromDegrees(60.0f));
  v.beginPass();
  v.topCamera.apply(*v.renderState, cam);
  const Math::Vector3 c = v.topCamera.getBox().getCentre();
  EXPECT_NEAR(c.x, 10.0f, 1e-4f);
  EXPECT_NEAR(c.z, 10.0f - 40.0f, 1e-4f);
  EXPECT_NEAR(v.topCamera.getBox().getSize().x, 60.0f, 1e-4f);
  EXPECT_EQ(v.renderState->camera, &cam);
}

TEST_F(ViewTest, OnlyTheCamerasOfActiveViewsHear) {
  Viewer& v = make();
  OrbitCamera a, b;
  a.enableListener(1);
  b.enableListener(1);
  Sound::Listener *la = a.getListener(), *lb = b.getListener();
  View view("player1");
  view.setCamera(&a);
  EXPECT_EQ(la->active, 1);
  view.setCamera(&b);
  EXPECT_EQ(la->active, 0);
  EXPECT_EQ(lb->active, 1);
  view.setActive(0);
  EXPECT_EQ(lb->active, 0);
  view.setCamera(&a);
  EXPECT_EQ(la->active, 0) << "an inactive view's new camera stays deaf";
  view.setActive(1);
  EXPECT_EQ(la->active, 1);
  // A camera without a listener is fine either way.
  view.setCamera(&v.orbitCamera);
  EXPECT_EQ(la->active, 0);
  delete la;
  delete lb;
}

// Keys the script does not set keep their defaults; one it gives something
// that is not a fraction (a text, or past 1) keeps its default too, logged.
TEST_F(ViewTest, TheScriptSetsTheRectangleAndUnreadableValuesKeepTheirDefaults) {
  Viewer& v = make(
      "View left; left.viewportPosX = 0.0; left.viewportWidth = 0.5; left.farClippingDistance = 900.0;\n"
      "View right; right.viewportPosX = 0.5; right.viewportWidth = \"wide\"; right.viewportHeight = 2.0;\n");
  // The text is refused where the script gives it; the height is the View's to check.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], "viewer.drv(2): viewportWidth: wide is not a number");
  View left("left");
  EXPECT_FLOAT_EQ(left.viewportWidth, 0.5f);
  EXPECT_FLOAT_EQ(left.farClippingDistance, 900.0f);
  EXPECT_FLOAT_EQ(left.viewportHeight, 1.0f);
  EXPECT_EQ(left.getViewport().pixelWidth, v.window->getWidth() / 2);
  ee::ConsoleCapture capture;
  View right("right");
  EXPECT_FLOAT_EQ(right.viewportPosX, 0.5f);
  EXPECT_FLOAT_EQ(right.viewportWidth, 1.0f);
  EXPECT_FLOAT_EQ(right.viewportHeight, 1.0f);
  EXPECT_EQ(right.getViewport().pixelX, v.window->getWidth() / 2);
  EXPECT_EQ(right.getViewport().pixelWidth, v.window->getWidth());
  EXPECT_NE(capture.out().find("View 'right': viewportHeight 2 is not from 0 to 1; it stays 1"), std::string::npos)
      << capture.out();
}

TEST(ViewLinesTest, ALinesColourComesFromTheWholePrefixOfItsName) {
  struct Case {
    const char* name;
    float r, g, b;
  } cases[] = {
      {"RacingLine0", 1, 1, 0}, {"RacingLine_Main", 1, 1, 0}, {"ResetLine0", 0, 1, 1},
      {"MapLine1", 0, 0, 1},    {"Racing", 1, 1, 1},          {"racingline0", 1, 1, 1},
      {"XRacingLine0", 1, 1, 1},
  };
  for (const Case& c : cases) {
    const float* got = View::lineColour(c.name);
    EXPECT_EQ(got[0], c.r) << c.name;
    EXPECT_EQ(got[1], c.g) << c.name;
    EXPECT_EQ(got[2], c.b) << c.name;
    EXPECT_EQ(got[3], 1.0f) << c.name;
  }
}

}  // namespace
