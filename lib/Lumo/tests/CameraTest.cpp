// The camera: its derived fields, its QZ record as the content builder writes
// it, and what apply puts into the transform stack and the render state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/tests/RowVector.h"
#include "tools/scenebuild/SceneFile.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

constexpr float kPi = 3.14159265f;



TEST(Camera, ANewCameraDerivesItsFieldsFromSixtyDegrees) {
  Camera c;
  EXPECT_FLOAT_EQ(c.fov, 1.0471976f);
  EXPECT_NEAR(c.vfov, 1.0471976f, 1e-6f);
  EXPECT_NEAR(c.halfWidth, 0.57735f, 1e-5f);
  EXPECT_NEAR(c.halfHeight, 0.57735f, 1e-5f);
  c.saveFov();
  c.setFov(Math::Angle(kPi / 6));
  EXPECT_NEAR(c.halfWidth, std::tan(kPi / 12), 1e-6f);
  c.restoreFov();
  EXPECT_FLOAT_EQ(c.fov, 1.0471976f);
  EXPECT_NEAR(c.vfov, 1.0471976f, 1e-6f);
}

TEST(Camera, DirectionsFollowTheOrientation) {
  Camera c;
  c.setOrientation(Math::Quaternion().setRotationY(Math::Angle(kPi / 2)));
  struct {
    Math::Vector3 got, expected;
  } cases[] = {{c.getDirection(), {-1, 0, 0}}, {c.getUp(), {0, 1, 0}}, {c.getRight(), {0, 0, -1}}};
  for (const auto& k : cases)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(k.got[i], k.expected[i], 1e-6f);
}

class CameraLoad : public testing::Test {
 protected:
  void SetUp() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  void load(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    Qz::addMemoryFile("cameras.qz", bytes_.data(), bytes_.size());
    ee::ConsoleCapture quiet;
    QzIn in;
    in.open("cameras.qz");
    BaseDescriptor::reserveAll();
    in.load();
    QzIn::initAll();
    ASSERT_FALSE(in.failed()) << in.error();
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(CameraLoad, RecordsOfTheBuilderLoadAndTheirVfovGivesWayAtTheNextUpdate) {
  scenebuild::SceneFile file;
  scenebuild::CameraDesc a;
  a.name = "ortho";
  a.projectionMode = 1;
  a.vfov = 0.5f;
  a.aspectRatio = 2.0f;
  a.nearClipping = 0.5f;
  a.farClipping = 300.0f;
  a.position = {1, 2, 3};
  a.orientation = {0, 0.70710677f, 0, 0.70710677f};
  scenebuild::addCamera(file, a);
  scenebuild::CameraDesc b;
  b.name = "plain";
  scenebuild::addCamera(file, b);
  load(file.bytes());
  ASSERT_EQ(Base<Camera>::count(), 2);
  Camera* c = Base<Camera>::find("ortho");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getProjectionMode(), 1);
  EXPECT_FLOAT_EQ(c->vfov, 0.5f);
  EXPECT_FLOAT_EQ(c->getAspectRatio(), 2.0f);
  EXPECT_FLOAT_EQ(c->getNearClipping(), 0.5f);
  EXPECT_FLOAT_EQ(c->getFarClipping(), 300.0f);
  EXPECT_EQ(c->getPosition(), Math::Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(c->getOrientation().y, 0.70710677f);
  EXPECT_EQ(c->getLight(), nullptr);
  c->setAspectRatio(2.0f);
  EXPECT_NEAR(c->vfov, 2.0f * std::atan(0.57735f / 2.0f), 1e-5f);
  EXPECT_NE(Base<Camera>::find("plain"), nullptr);
}

class CameraApply : public testing::Test {
 protected:
  void SetUp() override {
    rs = lumotest::freshRenderState();
    rs->viewport = &viewport;
  }
  void TearDown() override { lumotest::dropRenderState(rs); }
  void pixels(int w, int h) {
    viewport.pixelWidth = w;
    viewport.pixelHeight = h;
  }
  const Math::Matrix4& projection() { return rs->transformStack->projection->top(); }

  Lumo::Viewport viewport;
  std::unique_ptr<Lumo::RenderState> rs;
};

TEST_F(CameraApply, AspectComesFromTheViewportUnderBothStandards) {
  struct {
    int w, h, pal;
  } cases[] = {{640, 448, 0}, {640, 512, 1}, {320, 448, 0}};
  const float expected[] = {1.4285714f, 1.4285714f, 0.71428573f};
  for (int i = 0; i < 3; ++i) {
    frameGlobals.palMode = cases[i].pal;
    pixels(cases[i].w, cases[i].h);
    Camera c;
    c.apply(*rs);
    EXPECT_NEAR(c.getAspectRatio(), expected[i], 1e-6f) << i;
    EXPECT_NEAR(c.halfHeight / c.halfWidth, 1.0f / expected[i], 1e-5f) << i;
  }
}

TEST_F(CameraApply, FrustumFollowsTheViewWindowAndTheZoom) {
  pixels(100, 100);
  Camera c;
  c.apply(*rs);
  float hw = std::tan(c.fov * 0.5f) * 0.75f;
  EXPECT_NEAR(c.frustumWidth, 2 * hw, 1e-6f);
  EXPECT_FLOAT_EQ(at(projection(), 2, 0), 0.0f);  // symmetric
  EXPECT_NEAR(at(projection(), 0, 0), 0.75f / hw, 1e-5f);

  c.setWindow(0.5f, 1.0f, 0.0f, 1.0f);
  c.apply(*rs);
  EXPECT_NEAR(c.frustumWidth, hw, 1e-6f);
  EXPECT_NEAR(at(projection(), 2, 0), 1.0f, 1e-5f);  // (r + l) / (r - l) with l = 0

  c.setWindow(0, 1, 0, 1);
  rs->zoom = 2.0f;
  c.apply(*rs);
  EXPECT_NEAR(c.frustumWidth, 4 * hw, 1e-5f);
  EXPECT_NEAR(at(projection(), 3, 2), -2.0f * 1000.0f * 1.5f / (1000.0f - 1.5f), 1e-3f);
  EXPECT_NEAR(c.fov, 1.0471976f, 1e-7f);
}

TEST_F(CameraApply, ViewMatrixBringsTheWorldIntoCameraSpace) {
  pixels(100, 100);
  Camera c;
  c.setPosition(Math::Vector3(1, 2, 3));
  c.setOrientation(Math::Quaternion().setRotationY(Math::Angle(kPi / 2)));
  c.apply(*rs);
  // Five units ahead of the camera lies at (0, 0, -5); one unit to its right at (1, 0, 0).
  Math::Vector3 ahead = c.getPosition() + c.getDirection() * 5.0f;
  Math::Vector4 v = rowTimes(Math::Vector4(ahead, 1.0f), rs->transformStack->view->top());
  EXPECT_NEAR(v.x, 0.0f, 1e-5f);
  EXPECT_NEAR(v.y, 0.0f, 1e-5f);
  EXPECT_NEAR(v.z, -5.0f, 1e-5f);
  Math::Vector3 right = c.getPosition() + c.getRight();
  v = rowTimes(Math::Vector4(right, 1.0f), rs->transformStack->view->top());
  EXPECT_NEAR(v.x, 1.0f, 1e-5f);
  EXPECT_EQ(rs->camera, &c);
  EXPECT_NEAR(rs->cameraDirection.x, -1.0f, 1e-6f);
}

TEST_F(CameraApply, OrthographicModeIgnoresTheZoom) {
  pixels(200, 100);
  Camera c;
  c.setProjectionMode(1);
  rs->zoom = 3.0f;
  c.apply(*rs);
  float h = std::tan(c.fov * 0.5f);
  EXPECT_NEAR(at(projection(), 0, 0), 1.0f / h, 1e-5f);
  EXPECT_NEAR(at(projection(), 1, 1), 2.0f / h, 1e-5f);
  EXPECT_NEAR(at(projection(), 3, 2), -(1000.0f + 0.75f) / (1000.0f - 0.75f), 1e-6f);
  EXPECT_FLOAT_EQ(at(projection(), 3, 3), 1.0f);
}

TEST_F(CameraApply, ViewBoxFramesTheBoxForOrthographicCamerasOnly) {
  Math::Box box(Math::Vector3(-1, -2, -1), Math::Vector3(3, 2, 1));
  Camera perspective;
  perspective.setViewBox(box);
  EXPECT_EQ(perspective.getPosition(), Math::Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(perspective.fov, 1.0471976f);

  Camera ortho;
  ortho.setProjectionMode(1);
  ortho.setViewBox(box);
  // Looking down -z at the box: centred on (1, 0), 4 wide and 4 high.
  EXPECT_NEAR(ortho.getPosition().x, 1.0f, 1e-5f);
  EXPECT_NEAR(ortho.getPosition().y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::tan(ortho.fov * 0.5f), 2.0f, 1e-5f);
  pixels(100, 100);
  ortho.apply(*rs);
  Math::Matrix4 vp;
  vp.setProduct(projection(), rs->transformStack->view->top());
  Math::Vector4 corner = rowTimes(Math::Vector4(3, 2, 0, 1), vp);
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
}

}  // namespace
