// The builder's lit scene as the viewer draws it: the loaded directional
// light becomes the default light group and its half vector follows the
// view's camera; the ball facing the light takes the ambient, the diffuse
// light and the highlight, its rim less; the floor, lit edge-on, shows the
// ambient alone; beyond 20 m the ball shows the diffuse light only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"
#include "tools/sceneview/tests/ViewerRun.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// 0.2 global ambient x material ambient 1, light diffuse 1 x material diffuse
// 0.5, light specular 1 x material specular 0.2, on the 0 to 127 scale.
constexpr double kAmbient = 0.2 * 127, kDiffuse = 0.5 * 127, kHighlight = 0.2 * 127;

// Grey level at a point of the ball's disc, x in radii from its centre (the
// screen's centre); the radius is where the centre row turns black.
struct Disc {
  const gs::Picture& picture;
  int radius = 0;
  explicit Disc(const gs::Picture& p) : picture(p) {
    const int cx = p.width / 2, cy = p.height / 2;
    while (radius < cx && lumotest::pixelAt(p, cx - radius - 1, cy).r > 0) ++radius;
  }
  int at(float x) const {
    lumotest::Rgb c = lumotest::pixelAt(picture, picture.width / 2 + int(std::lround(x * float(radius))), picture.height / 2);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
    return c.r;
  }
};

TEST(LitScene, TheBallIsLitTowardsTheCameraAndTheFloorShowsTheAmbient) {
  gs::Picture near = viewertest::picture({"--scene", "lit"}, "lit-near");
  ASSERT_GT(near.width, 0);
  Disc ball(near);
  ASSERT_GT(ball.radius, 50) << "the ball fills the middle of the screen";
  const int centre = ball.at(0), half = ball.at(-0.5f), rim = ball.at(-0.95f);
  EXPECT_NEAR(centre, kAmbient + kDiffuse + kHighlight, 3) << "the highlight where the normal faces the light";
  EXPECT_NEAR(half, kAmbient + kDiffuse * std::sqrt(0.75), 3) << "no highlight below N.H 0.95";
  EXPECT_GT(half, rim);
  EXPECT_GT(rim, kAmbient);
  for (int x : {20, near.width / 2, near.width - 20})
    EXPECT_NEAR(lumotest::pixelAt(near, x, near.height - 10).r, kAmbient, 2) << "floor at " << x;
  EXPECT_EQ(lumotest::pixelAt(near, 10, 10), (lumotest::Rgb{0, 0, 0})) << "the sky is the view's clear colour";

  // The ball alone 29.5 m from the camera: the far entry, no ambient and no highlight.
  gs::Picture far = viewertest::picture({"--scene", "lit", "--place", "ball,0,0,-25"}, "lit-far");
  ASSERT_GT(far.width, 0);
  Disc distant(far);
  ASSERT_GT(distant.radius, 5);
  EXPECT_NEAR(distant.at(0), kDiffuse, 2);
  EXPECT_EQ(lumotest::pixelAt(far, far.width / 2, far.height - 10), (lumotest::Rgb{0, 0, 0})) << "no floor placed";
}

}  // namespace
