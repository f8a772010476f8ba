// The camera flight along a line: points along closed and open lines, the
// looking direction, and the scene host's camera step moving it frame by frame.
#include "tools/sceneview/LineFlight.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Line.h"
#include "tools/sceneview/SceneHost.h"

namespace {

using Math::Vector3;

// A 10 m square at height 1, not repeating its first vertex.
void square(Line& line, bool closed) {
  for (const Vector3& v : {Vector3(0, 1, 0), Vector3(10, 1, 0), Vector3(10, 1, 10), Vector3(0, 1, 10)})
    line.addVertex(v);
  line.setClosed(closed);
}

void expectNear(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST(LineFlight, PointsWrapRoundAClosedLineAndHoldAtTheEndsOfAnOpenOne) {
  Line closed, open;
  square(closed, true);
  square(open, false);
  const sceneview::LineFlight::Settings settings;
  const sceneview::LineFlight round(closed, settings), through(open, settings);
  EXPECT_FLOAT_EQ(round.length(), 40.0f);
  EXPECT_FLOAT_EQ(through.length(), 30.0f);
  const struct {
    float distance;
    Vector3 closed, open;
  } cases[] = {
      {0.0f, {0, 1, 0}, {0, 1, 0}},      {5.0f, {5, 1, 0}, {5, 1, 0}},      {15.0f, {10, 1, 5}, {10, 1, 5}},
      {35.0f, {0, 1, 5}, {0, 1, 10}},    {45.0f, {5, 1, 0}, {0, 1, 10}},    {-5.0f, {0, 1, 5}, {0, 1, 0}},
      {80.0f, {0, 1, 0}, {0, 1, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    expectNear(round.pointAt(c.distance), c.closed, "closed");
    expectNear(through.pointAt(c.distance), c.open, "open");
  }

  Line none, one;
  one.addVertex(Vector3(3, 4, 5));
  expectNear(sceneview::LineFlight(none, settings).position(), Vector3(0, settings.height, 0), "no vertex");
  sceneview::LineFlight still(one, settings);
  still.advance(10.0f);
  expectNear(still.position(), Vector3(3, 4 + settings.height, 5), "one vertex");
}

TEST(LineFlight, ABackwardFlightGoesTowardsFallingDistance) {
  Line closed, open;
  square(closed, true);
  square(open, false);
  sceneview::LineFlight::Settings settings;
  settings.backward = true;
  settings.speed = 5.0f;
  settings.lookAhead = 2.0f;
  sceneview::LineFlight round(closed, settings), through(open, settings);
  round.advance(1.0f);
  through.advance(1.0f);
  // 5 m back from the start: round the closed square's end, held at the open one's start.
  EXPECT_FLOAT_EQ(round.distance(), 35.0f);
  EXPECT_FLOAT_EQ(through.distance(), 0.0f);
  expectNear(round.target(), Vector3(0, 1 + settings.lookHeight, 7), "looking further back");
  round.advance(8.0f);
  EXPECT_FLOAT_EQ(round.distance(), 35.0f);
}

TEST(LineFlight, TheCameraLooksAlongTheDirectionWithoutRoll) {
  const Vector3 directions[] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {3, 1, -4}, {-2, -1, 5}, {0.5f, 0, 0.5f}};
  Camera camera;
  for (const Vector3& d : directions) {
    camera.setOrientation(sceneview::LineFlight::lookAlong(d));
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
    expectNear(camera.getDirection(), Vector3(d.x / length, d.y / length, d.z / length), "direction");
    EXPECT_NEAR(camera.getRight().y, 0.0f, 1e-5);
    EXPECT_GT(camera.getUp().y, 0.0f);
  }
}

// The host's camera step: the first frame at the start, each later one on by
// the last frame's time at the flight's speed, round the lap.
TEST(LineFlight, TheHostFliesTheCameraFrameByFrame) {
  Line line;
  square(line, true);
  Camera camera;
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  sceneview::LineFlight::Settings settings;
  settings.speed = 12.0f;
  settings.lookAhead = 5.0f;
  host.fly(&camera, line, settings);
  frameGlobals.frameTime = 0.5f;
  const Vector3 expected[] = {{0, 1, 0}, {6, 1, 0}, {10, 1, 2}, {10, 1, 8}, {6, 1, 10}};
  for (const Vector3& at : expected) {
    host.frame();
    expectNear(camera.getPosition(), Vector3(at.x, at.y + settings.height, at.z), "position");
  }
  // At (6, 1, 10) heading along -x, looking at (1, 1 + lookHeight, 10).
  const Vector3 d = camera.getDirection();
  EXPECT_LT(d.x, -0.9f);
  EXPECT_NEAR(d.z, 0.0f, 1e-5);
  frameGlobals = FrameGlobals();
}

}  // namespace
