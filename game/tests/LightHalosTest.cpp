// The lamp halos' occlusion test: the query bounds, the brightness from the
// depth words, and a lamp's queries over frames by parity, answered one
// frame late (a window whose answers the test writes), with the ray
// fallback when no answer came or the camera cut; lamps the camera cannot
// see.
#include "game/LightHalos.h"

#include <gtest/gtest.h>

#include "game/Car.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"

namespace {

TEST(LightHalosTest, QueriesStayInsideTheConsoleScreen) {
  struct Case {
    int x, y;
    bool fits;
  } cases[] = {{0, 0, true},    {507, 0, true},   {508, 0, false},  {-1, 0, false},
               {0, 444, true},  {0, 445, false},  {0, -1, false},   {507, 444, true},
               {600, 100, false}};  // on the wider window, off the console's
  for (const Case& c : cases) EXPECT_EQ(LightHalos::queryFits(c.x, c.y), c.fits) << c.x << "," << c.y;
}

TEST(LightHalosTest, BrightnessIsTheShareOfWordsBelowTheExpectedDepth) {
  const uint32_t expected = LightHalos::expectedDepth(0x3200);
  EXPECT_EQ(expected, 0x3200u + 0x190u);
  struct Case {
    int below;
    float visible;
  } cases[] = {{12, 1.0f}, {6, 0.5f}, {1, 1.0f / 12.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    uint32_t words[LightHalos::kQueryStride * LightHalos::kQueryHeight];
    for (int k = 0; k < 12; ++k)
      // The high byte is not depth; a word at the expected depth is covered.
      words[k] = (k < c.below ? 0x100u : expected) | 0xAB000000u;
    EXPECT_NEAR(LightHalos::visibleFraction(words, expected), c.visible, 1e-6f) << c.below;
  }
}

class LampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int q = 0; q < 2; ++q) {
      vis.buffers[q] = words[q];
      vis.queries[q].destination = words[q];
    }
  }
  void TearDown() override {
    for (Lumo::PixelQuery& q : vis.queries) window.cancelPixelQuery(q);
  }
  // The window's answer at the swap that ends `frame`: the words, stamped
  // with the next frame.
  void answer(int32_t frame, uint32_t word) {
    const int p = frame & 1;
    for (uint32_t& w : words[p]) w = word;
    vis.queries[p].result = frame + 1;
  }
  bool pending(int p) const {
    for (Lumo::PixelQuery* q : window.pixelQueries)
      if (q == &vis.queries[p]) return true;
    return false;
  }

  Lumo::Window& window = Lumo::Window::instance();
  HaloVisibility vis;
  uint32_t words[2][12] = {};
  uint32_t issued[2] = {};
  uint32_t depth[2] = {};
};

TEST_F(LampTest, AnswersAreReadOneFrameLateByParity) {
  // Frame 10 issues query 0; nothing to read yet, and nothing was issued
  // before: hidden without a ray.
  LightHalos::Reading r = LightHalos::testLamp(vis, issued, depth, 10, false, 100, 50, 0x4000, window);
  EXPECT_TRUE(r.occluded);
  EXPECT_FALSE(r.needsRay);
  EXPECT_EQ(issued[0], 1u);
  EXPECT_TRUE(pending(0));
  EXPECT_EQ(vis.queries[0].kind, 2);
  EXPECT_EQ(vis.queries[0].width, LightHalos::kQueryStride);
  EXPECT_EQ(depth[0], LightHalos::expectedDepth(0x4000));

  struct Case {
    const char* what;
    bool answered, cut;
    uint32_t word;
    bool occluded, ray;
    float visible;
  } cases[] = {
      {"clear", true, false, 0x100, false, false, 1.0f},
      {"covered", true, false, 0x8000, true, false, 0.0f},
      {"no answer", false, false, 0, true, true, 0.0f},
      {"camera cut", true, true, 0x100, true, true, 0.0f},
  };
  int32_t frame = 10;
  for (const Case& c : cases) {
    if (c.answered) answer(frame, c.word);
    ++frame;
    r = LightHalos::testLamp(vis, issued, depth, frame, c.cut, 100, 50, 0x4000, window);
    EXPECT_EQ(r.occluded, c.occluded) << c.what;
    EXPECT_EQ(r.needsRay, c.ray) << c.what;
    EXPECT_NEAR(r.visible, c.visible, 1e-6f) << c.what;
    EXPECT_TRUE(pending(frame & 1)) << c.what;
  }

  // Off the screen: no query this frame, and next frame no ray either.
  ++frame;
  r = LightHalos::testLamp(vis, issued, depth, frame, false, 510, 50, 0x4000, window);
  EXPECT_EQ(issued[frame & 1], 0u);
  ++frame;
  r = LightHalos::testLamp(vis, issued, depth, frame, false, 100, 50, 0x4000, window);
  EXPECT_TRUE(r.occluded);
  EXPECT_FALSE(r.needsRay);
}

TEST_F(LampTest, AnAnswerOfAnotherFrameIsStale) {
  LightHalos::testLamp(vis, issued, depth, 20, false, 10, 10, 0x4000, window);
  answer(18, 0x100);  // stamped 19: not the frame reading it
  const LightHalos::Reading r = LightHalos::testLamp(vis, issued, depth, 21, false, 10, 10, 0x4000, window);
  EXPECT_TRUE(r.needsRay);
  EXPECT_EQ(r.visible, 0.0f);
}

// A lamp placed in the world and projected through a camera at the origin
// looking down -z (near plane 0.75 away, far plane 1000) on a full-height 640 x 448 screen;
// the window answers whatever query was asked with a clear block.
TEST(ProjectedLampTest, ALampTheCameraCannotSeeAsksNothingAndIsHidden) {
  Lumo::Window window;
  window.targetHeight = 448;
  window.offsetX = 2048 - 320;
  window.offsetY = 2048 - 224;
  window.bottomY = 2048 + 224;
  Lumo::RenderState rs;
  rs.window = &window;
  Lumo::Viewport viewport;
  viewport.apply(rs, 0, 0, 0);
  Camera camera;
  camera.apply(rs);

  const struct {
    const char* what;
    Math::Vector3 lamp;
    bool asks, shown;
  } cases[] = {
      {"ahead", Math::Vector3(0.5f, 0.2f, -10), true, true},
      {"behind the camera", Math::Vector3(0.5f, 0.2f, 10), false, false},
      {"behind, off to the side", Math::Vector3(-30, 2, 1), false, false},
      {"nearer than the near plane", Math::Vector3(0.1f, 0, -0.5f), false, false},
      {"short of the far plane", Math::Vector3(0.5f, 0.2f, -900), true, true},
      {"beyond the far plane", Math::Vector3(0.5f, 0.2f, -1010), false, false},
      {"far beyond it, off to the side", Math::Vector3(-900, 50, -3000), false, false},
  };
  for (const auto& c : cases) {
    HaloVisibility vis;
    uint32_t words[2][12] = {};
    for (int q = 0; q < 2; ++q) {
      vis.buffers[q] = words[q];
      vis.queries[q].destination = words[q];
    }
    uint32_t issued[2] = {}, depth[2] = {};
    const int32_t frame = 40;
    LightHalos::Reading r = LightHalos::testLamp(vis, issued, depth, frame, false, rs, c.lamp, window);
    EXPECT_EQ(issued[0] == 1, c.asks) << c.what;
    EXPECT_EQ(r.x >= 0, c.asks) << c.what;
    for (Lumo::PixelQuery* q : window.pixelQueries) {
      if (q != &vis.queries[0]) continue;
      for (uint32_t& w : words[0]) w = 0x100;
      q->result = frame + 1;
    }
    window.cancelPixelQuery(vis.queries[0]);
    r = LightHalos::testLamp(vis, issued, depth, frame + 1, false, rs, c.lamp, window);
    EXPECT_EQ(!r.occluded, c.shown) << c.what;
    EXPECT_EQ(r.answered, c.asks) << c.what;
    EXPECT_FALSE(r.needsRay) << c.what;
    for (Lumo::PixelQuery& q : vis.queries) window.cancelPixelQuery(q);
  }
}

}  // namespace
