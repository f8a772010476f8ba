// The viewer's marker boxes share the depth buffer with the meshes: a box in
// front of a mesh covers it, a box behind it stays hidden, whichever of the
// two is drawn first.
#include <gtest/gtest.h>

#include <memory>

#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/math/Box.h"
#include "tools/sceneview/WorldPicture.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// A green square of two triangles across the view at z = 0, seen from z = 1000.
void drawSquare(Lumo::RenderState& rs) {
  static const Math::Vector4 positions[6] = {{-500, -500, 0, 1}, {500, -500, 0, 1}, {500, 500, 0, 1},
                                             {-500, -500, 0, 1}, {500, 500, 0, 1},  {-500, 500, 0, 1}};
  // The lowest byte is red, so each vertex has no red, full green, no blue and 0x80 alpha.
  static const uint32_t colours[6] = {0x8000FF00u, 0x8000FF00u, 0x8000FF00u,
                                      0x8000FF00u, 0x8000FF00u, 0x8000FF00u};
  rs.setTexturing(0);
  Im::drawRawMesh(rs, 3, 6, positions, false, nullptr, false, colours, false, nullptr, false, nullptr, nullptr,
                  nullptr, false, false);
}

// Each case draws a red box and the green square in a given order and reads one pixel that both
// cover. The camera stands at z = 1000, so a larger z is nearer: the box from 200 to 300 lies
// before the square at 0, the one from -300 to -200 behind it. The expected colour follows boxZ
// alone, whatever boxFirst says.
TEST(WorldPicture, ABoxAndAMeshMeetInTheDepthBuffer) {
  // Reset before the runner is built, because its constructor writes palMode into these globals.
  frameGlobals = FrameGlobals();
  ee::ConsoleCapture quiet;
  lumotest::Display display;
  display.attachWindow = true;
  lumotest::FrameRunner runner(display);
  Im::init(Im::kDefaultBufferSize, false);
  Camera camera;
  camera.setPosition({0.0f, 0.0f, 1000.0f});
  camera.setFarClipping(5000.0f);
  const struct {
    const char* what;
    float boxZ;  // the near face of a box 100 deep
    bool boxFirst;
    bool boxShows;
  } cases[] = {
      {"box in front, drawn after", 300.0f, false, true},
      {"box in front, drawn first", 300.0f, true, true},
      {"box behind, drawn after", -200.0f, false, false},
      {"box behind, drawn first", -200.0f, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Math::Box box(Math::Vector3(-100.0f, -100.0f, c.boxZ - 100.0f), Math::Vector3(100.0f, 100.0f, c.boxZ));
    // frame() swaps before it sends its packet, so after one call the display can still hold the
    // previous case. The swap of the second, identical frame brings up this case's picture.
    for (int f = 0; f < 2; ++f)
      ASSERT_TRUE(runner.frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Im::beginFrame();
        Lumo::Viewport viewport;
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        camera.apply(rs);
        rs.transformStack->model->load(Math::Matrix4::identity);
        if (c.boxFirst) sceneview::drawBox(rs, box, 200, 0, 0);
        drawSquare(rs);
        // The square must be flushed before the box call below, or the drawn-after cases would not
        // test that order.
        Im::flush(rs);
        if (!c.boxFirst) sceneview::drawBox(rs, box, 200, 0, 0);
      })) << runner.fault();
    gs::Picture shown;
    ASSERT_TRUE(lumotest::displayedPicture(shown));
    // The middle of the 640 by 448 window, where x = y = 0 lands; box and square both cross it.
    const lumotest::Rgb centre = lumotest::pixelAt(shown, 320, 224);
    if (c.boxShows) {
      EXPECT_GT(int(centre.r), 50);
      EXPECT_EQ(int(centre.g), 0);
    } else {
      EXPECT_EQ(int(centre.r), 0);
      EXPECT_GT(int(centre.g), 200);
    }
  }
  frameGlobals = FrameGlobals();
}

}  // namespace
