// Batches from the builder drawn through the painter's batch call, in frames
// as the viewer runs them, on the program's window: a textured quad, a
// triangle across the near plane and a second pass through an output-only
// entry. Pictures are written as PNG files in the test's temporary directory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/tests/TestPictures.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"
#include "tools/testsupport/StripBatch.h"
#include "tools/testsupport/Vu1Inspector.h"

namespace {

namespace Vu1 = Lumo::Vu1;

using lumotest::Corner;
using lumotest::stripBatch;

// A 400 x 400 quad at the origin with the texture once across it.
const std::vector<Corner> kQuad = {
    {-200, -200, 0, 0, 4096}, {-200, 200, 0, 0, 0}, {200, -200, 0, 4096, 4096}, {200, 200, 0, 4096, 0}};

// A camera at z = 1000 looking down -z at the origin, frames on the window.
class PainterDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    lumotest::Display display;
    display.attachWindow = true;
    runner_ = std::make_unique<lumotest::FrameRunner>(display);
    camera.setPosition({0.0f, 0.0f, 1000.0f});
    camera.setFarClipping(5000.0f);
  }
  void TearDown() override {
    runner_.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    frameGlobals = FrameGlobals();
  }

  void load(const scenebuild::SceneFile& file) {
    bytes_ = file.bytes();
    Qz::addMemoryFile("painter.qz", bytes_.data(), bytes_.size());
    QzIn in;
    in.open("painter.qz");
    BaseDescriptor::reserveAll();
    in.load();
    ASSERT_FALSE(in.failed()) << in.error();
    QzIn::initAll();
  }

  // Frames of the same drawing after the viewport (cleared black) and the
  // camera, the program loaded as the viewer loads it; then the displayed
  // picture, written as `name`.png.
  gs::Picture show(const std::string& name, const std::function<void(Lumo::RenderState&)>& draw, int frames = 2) {
    for (int f = 0; f < frames; ++f) {
      EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Lumo::Viewport viewport;
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        camera.apply(rs);
        rs.appendVu1(Vu1::kMatrix, rs.transformStack->getModelViewProjection().m, 4);
        draw(rs);
      })) << runner_->fault();
      afterFrame();
    }
    gs::Picture shown;
    EXPECT_TRUE(lumotest::displayedPicture(shown));
    std::string error;
    EXPECT_TRUE(gs::writePng(testpictures::path("painter-" + name + ".png"), shown,
                             error))
        << error;
    return shown;
  }
  std::function<void()> afterFrame = [] {};

  ImageTexture* texture(const scenebuild::ImageDesc& image) { return Base<ImageTexture>::find(image.name.c_str()); }
  void bind(Lumo::RenderState& rs, ImageTexture* t) {
    rs.textureContextMode = 2;
    t->bind(rs);
  }

  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
  std::vector<uint8_t> bytes_;
  Camera camera;
};

// The screen position (pixels from the top left) of a point of the plane z = 0.
void project(Camera& camera, float x, float y, double& px, double& py) {
  double h = std::tan(double(camera.fov) * 0.5) * 1000.0, v = std::tan(double(camera.vfov) * 0.5) * 1000.0;
  px = 320.0 + 320.0 * x / h;
  py = 224.0 - 224.0 * y / v;
}

TEST_F(PainterDrawTest, ACheckerboardQuadThroughTheDispatcherShowsItsPaletteColoursAroundItsCentre) {
  scenebuild::SceneFile file;
  scenebuild::ImageDesc checker = scenebuild::checkerImage();
  scenebuild::addImageTexture(file, checker);
  load(file);
  ImageTexture* t = texture(checker);
  ASSERT_NE(t, nullptr);
  DrawDataEntry quad = stripBatch(kQuad);
  gs::Picture shown = show("checker", [&](Lumo::RenderState& rs) {
    bind(rs, t);
    Painter::callBatch(*rs.currentPacket, quad, Vu1::kDispatcher);
  });
  double left, top, right, bottom;
  project(camera, -200, 200, left, top);
  project(camera, 200, -200, right, bottom);
  int checked = 0;
  for (int y = int(top) + 4; y < int(bottom) - 4; ++y)
    for (int x = int(left) + 4; x < int(right) - 4; ++x) {
      double u = (x + 0.5 - left) / (right - left) * checker.width, v = (y + 0.5 - top) / (bottom - top) * checker.height;
      // Only pixels well inside a square of the board: the filtered sampling
      // blends neighbouring texels, and where texel centres lie is the GS's.
      double su = std::fmod(u, 8.0), sv = std::fmod(v, 8.0);
      if (su < 1.5 || su > 6.5 || sv < 1.5 || sv > 6.5) continue;
      uint32_t c = checker.palette[checker.pixels[std::size_t(v) * checker.width + std::size_t(u)]];
      lumotest::Rgb want{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}, got = lumotest::pixelAt(shown, x, y);
      ASSERT_NEAR(got.r, want.r, 4) << x << "," << y;
      ASSERT_NEAR(got.g, want.g, 4) << x << "," << y;
      ASSERT_NEAR(got.b, want.b, 4) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(lumotest::pixelAt(shown, 10, 10), (lumotest::Rgb{0, 0, 0})) << "outside the quad";
}

TEST_F(PainterDrawTest, ATriangleAcrossTheNearPlaneDrawsAsAClippedFan) {
  // A floor under the camera from far in front to behind it.
  DrawDataEntry floor = stripBatch({{-300, -150, -2000, 0, 0}, {300, -150, -2000, 0, 0}, {0, -150, 1500, 0, 0}}, 200);
  lumotest::Vu1Inspector vu1;
  std::vector<uint32_t> handed;
  afterFrame = [&] { handed.push_back(vu1.word(Vu1::kCounters, 1)); };
  gs::Picture shown = show("near", [&](Lumo::RenderState& rs) {
    rs.setTexturing(0);
    Painter::callBatch(*rs.currentPacket, floor, Vu1::kDispatcher);
  });
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1], handed[0] + 1) << "one triangle handed to the clipper a frame";
  // The floor reaches the bottom edge of the screen, right at the near plane.
  for (int x : {300, 320, 340}) EXPECT_EQ(lumotest::pixelAt(shown, x, 446), (lumotest::Rgb{200, 200, 200})) << x;
  EXPECT_EQ(lumotest::pixelAt(shown, 320, 100), (lumotest::Rgb{0, 0, 0})) << "above the horizon";
}

TEST_F(PainterDrawTest, ASecondPassThroughAnOutputOnlyEntryDrawsWhatASinglePassWithItsTextureDraws) {
  scenebuild::SceneFile file;
  scenebuild::ImageDesc checker = scenebuild::checkerImage(), stripes = scenebuild::stripesImage();
  scenebuild::addImageTexture(file, checker);
  scenebuild::addImageTexture(file, stripes);
  load(file);
  ImageTexture *first = texture(checker), *second = texture(stripes);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  DrawDataEntry quad = stripBatch(kQuad);
  gs::Picture single = show("single", [&](Lumo::RenderState& rs) {
    bind(rs, second);
    Painter::callBatch(*rs.currentPacket, quad, Vu1::kDispatcher);
  });
  gs::Picture twoPasses = show("two-passes", [&](Lumo::RenderState& rs) {
    bind(rs, first);
    Painter::callBatch(*rs.currentPacket, quad, Vu1::kDispatcher);
    Painter::callProgram(*rs.currentPacket, Vu1::kEnd);
    bind(rs, second);
    Painter::callBatch(*rs.currentPacket, quad, Vu1::kFillPass);
  });
  lumotest::PictureDiff d = lumotest::comparePictures(twoPasses, single, 0);
  EXPECT_TRUE(d.matches()) << d.describe(twoPasses, single);
}

// What the lightning and the lens glare ask of VU1: with colour scaling on,
// the dispatcher goes through the scaling entry, and the GS gets each
// channel as (c - offset) x scale + offset, at least 0 and at most 255.
TEST_F(PainterDrawTest, ColourScalingOnTheRenderStateReachesTheGsThroughTheDispatcher) {
  struct Case {
    const char* name;
    uint8_t grey;
    int32_t on;
    float scale, offset;
    uint8_t shown;
  } const cases[] = {
      {"scaling off", 128, 0, 1.99f, 32.0f, 128},
      {"a lightning's pulse", 128, 1, 1.99f, 32.0f, 223},
      {"between pulses", 100, 1, 1.0f, 32.0f, 100},
      {"a scale below 1 under a large offset", 20, 1, 0.5f, 60.0f, 40},
      {"below 0 held at 0", 20, 1, 1.99f, 100.0f, 0},
      {"a bright colour held at 255", 200, 1, 1.99f, 32.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawDataEntry quad = stripBatch(kQuad, c.grey);
    gs::Picture shown = show("colour-scale", [&](Lumo::RenderState& rs) {
      rs.setTexturing(0);
      rs.setColorScaling(c.on);
      rs.setColorScale(Math::Vector3(c.scale, c.scale, c.scale));
      rs.setColorOffset(Math::Vector3(c.offset, c.offset, c.offset));
      Painter::callBatch(*rs.currentPacket, quad, Vu1::kDispatcher);
      rs.setColorScaling(0);
    });
    EXPECT_EQ(lumotest::pixelAt(shown, 320, 224), (lumotest::Rgb{c.shown, c.shown, c.shown}));
  }
}

}  // namespace
