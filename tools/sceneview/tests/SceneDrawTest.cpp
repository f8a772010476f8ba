// The viewer draws the loaded geometries: a geometry of three coloured levels
// placed at several distances shows the level its distance chooses, and
// nothing beyond its last far bound; a combined draw matches the item-by-item
// one; transparent parts blend from back to front; a loaded world places its
// statics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/sceneview/SceneView.h"
#include "tools/sceneview/tests/ViewerRun.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using viewertest::temp;

// One frame of the builder's level-of-detail scene with one placement.
gs::Picture pictureOf(const char* place) {
  return viewertest::picture({"--scene", "lod", "--view", "0,0,1,1,0,0,0", "--place", place}, "lod", false);
}

lumotest::Rgb centreOf(const char* place) {
  gs::Picture picture = pictureOf(place);
  if (picture.width == 0) return {};
  return lumotest::pixelAt(picture, picture.width / 2, picture.height / 2);
}

TEST(SceneDraw, TransparentPartsBlendFarFirst) {
  lumotest::Rgb got = centreOf("glass,0,0,-10");
  // Red over (green over black) at the parts' coverage a: red is 255 a, green
  // 255 a (1 - a); the other order would give the colours swapped.
  double a = got.r / 255.0;
  EXPECT_GT(a, 0.1);
  EXPECT_LT(a, 0.9);
  EXPECT_NEAR(got.g, 255.0 * a * (1.0 - a), 2.0);
  EXPECT_NEAR(got.b, 0, 2);
}

TEST(SceneDraw, TheDistanceChoosesTheLevel) {
  const struct {
    const char* place;
    lumotest::Rgb centre;
  } cases[] = {
      {"lodNear,0,0,-10", {0, 255, 0}},
      {"lodNear,0,0,-50,0.005", {255, 255, 0}},
      {"lodNear,0,0,-80,0.008", {255, 0, 0}},
      {"lodNear,0,0,-150,0.015", {0, 0, 0}},
      {"nothing,0,0,-10", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    lumotest::Rgb got = centreOf(c.place);
    EXPECT_NEAR(got.r, c.centre.r, 2);
    EXPECT_NEAR(got.g, c.centre.g, 2);
    EXPECT_NEAR(got.b, c.centre.b, 2);
  }
}

TEST(SceneDraw, ACombinedDrawShowsWhatItemByItemShows) {
  gs::Picture single = pictureOf("lodNear,0,0,-10");
  gs::Picture combined = pictureOf("combined,0,0,-10");
  lumotest::PictureDiff d = lumotest::comparePictures(combined, single, 0);
  EXPECT_TRUE(d.matches()) << d.describe(combined, single);
  EXPECT_EQ(lumotest::pixelAt(combined, combined.width / 2, combined.height / 2), (lumotest::Rgb{0, 255, 0}));
}

// A world of two cells that both list one instance of a red square placed
// 2 m right of the origin, and a camera 10 m back: the square shows where the
// instance puts it, not where the shared geometry's own frame would.
TEST(SceneDraw, AWorldPlacesItsStatics) {
  scenebuild::SceneFile file;
  scenebuild::CameraDesc eye;
  eye.name = "eye";
  eye.position = {0.0f, 0.0f, 10.0f};
  scenebuild::addCamera(file, eye);
  const scenebuild::NamedRef flat{"SimplePainter", scenebuild::addSimplePainter(file, {"flat", {}, {}})};
  scenebuild::QuadMesh square;
  const uint8_t red[3] = {255, 0, 0};
  square.quad({{-1000, -1000, 0}, 0, 0}, {{1000, -1000, 0}, 0, 0}, {{1000, 1000, 0}, 0, 0},
              {{-1000, 1000, 0}, 0, 0}, red);
  scenebuild::GeometryDesc g;
  g.name = "square";
  g.flags = 0;
  g.lods[0].push_back({"DrawTriMesh", scenebuild::addDrawTriMesh(file, square.mesh("square", flat, false))});
  g.boxMin = {-1, -1, 0};
  g.boxMax = {1, 1, 0};
  g.boxValid = true;
  scenebuild::StaticInstanceDesc instance;
  instance.name = "placedSquare";
  instance.instance = {"Geometry", scenebuild::addGeometry(file, g)};
  instance.world[12] = 2.0f;
  const int32_t placed = scenebuild::addStaticInstance(file, instance);
  scenebuild::WorldDesc world{"world", 2, 1, 10.0f, -10.0f, -5.0f, {}};
  for (float x : {-5.0f, 5.0f})
    world.cells.push_back(scenebuild::addGridCell(
        file, {"cell" + std::to_string(world.cells.size()), x, 0.0f, {{"Sceno::StaticInstance", placed}}, {}, {}}));
  scenebuild::addWorld(file, world);
  const std::string qz = temp("world.qz"), out = temp("world.png");
  {
    const std::vector<uint8_t> bytes = file.bytes();
    std::ofstream(qz, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  sceneview::Options options;
  std::string error;
  ASSERT_TRUE(sceneview::parseOptions({"--view", "0,0,1,1,0,0,0", "--output", out, qz}, options, error)) << error;
  {
    ee::ConsoleCapture capture;
    EXPECT_EQ(sceneview::run(options), 0) << capture.err();
  }
  frameGlobals = FrameGlobals();
  gs::Picture picture;
  ASSERT_TRUE(gs::readPng(out, picture, error)) << error;
  std::remove(qz.c_str());
  std::remove(out.c_str());
  int left = 0, right = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (lumotest::pixelAt(picture, x, y).r > 200) ++(x < picture.width / 2 ? left : right);
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 1000);
  EXPECT_EQ(lumotest::pixelAt(picture, picture.width / 2, picture.height / 2), (lumotest::Rgb{0, 0, 0}));
}

}  // namespace
