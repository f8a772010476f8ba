// The viewer draws the loaded geometries: a geometry of three coloured levels
// placed at several distances shows the level its distance chooses, and
// nothing beyond its last far bound; a combined draw matches the item-by-item
// one; transparent parts blend from back to front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Display.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/sceneview/SceneView.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

std::string temp(const std::string& name) { return ::testing::TempDir() + std::to_string(getpid()) + "-" + name; }

// A square of 4000 mesh units (4 m at the default scale) facing +z at depth z,
// in one colour (alpha 128 opaque).
scenebuild::BatchDesc square(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 128, int16_t z = 0) {
  const int16_t positions[] = {-2000, -2000, z, 2000, -2000, z, -2000, 2000, z, 2000, 2000, z};
  uint8_t colours[16];
  for (int v = 0; v < 4; ++v) {
    colours[4 * v] = r;
    colours[4 * v + 1] = g;
    colours[4 * v + 2] = b;
    colours[4 * v + 3] = a;
  }
  PainterVU1Data builder(PainterVU1Data::kColours, 0);
  PainterVU1Data::Strip strip;
  strip.count = 4;
  strip.positions = positions;
  strip.colours = colours;
  builder.addStrip(strip);
  builder.closeBatch();
  const DrawDataEntry& e = builder.entries()[0];
  const uint8_t* data = ee::fromGuest<uint8_t>(e.address);
  scenebuild::BatchDesc batch;
  batch.data.assign(data, data + e.qwc * 16);
  batch.triangles = static_cast<int16_t>(e.triangles);
  batch.vertices = static_cast<int16_t>(e.vertices);
  return batch;
}

// A camera at the origin looking down -z, and the geometry "lod": green up to
// 20 m, yellow to 60 m, red to 100 m, without fog.
std::string writeLodScene() {
  scenebuild::SceneFile file;
  scenebuild::CameraDesc camera;
  camera.name = "eye";
  camera.farClipping = 1000.0f;
  scenebuild::addCamera(file, camera);
  int32_t painter = scenebuild::addSimplePainter(file, {"flat", {}, {}});
  scenebuild::GeometryDesc lod;
  lod.name = "lod";
  lod.flags = 0x08;  // levels on, no fog
  const uint8_t colours[3][3] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
  const float bounds[4] = {0.0f, 20.0f, 60.0f, 100.0f};
  for (int level = 0; level < 3; ++level) {
    scenebuild::DrawTriMeshDesc mesh;
    mesh.name = "level" + std::to_string(level);
    mesh.batches.push_back(square(colours[level][0], colours[level][1], colours[level][2]));
    mesh.painter = {"SimplePainter", painter};
    lod.lods[level].push_back({"DrawTriMesh", scenebuild::addDrawTriMesh(file, mesh)});
    lod.lodNearSquare[level] = bounds[level] * bounds[level];
    lod.lodFarSquare[level] = bounds[level + 1] * bounds[level + 1];
  }
  scenebuild::addGeometry(file, lod);
  // "glass": one transparent mesh of two half-transparent parts 2 m apart,
  // the near one red, the far one green, each a batch with its centre.
  scenebuild::DrawTriMeshDesc parts;
  parts.name = "glass";
  parts.flags = 0x04;  // transparent
  parts.batches = {square(255, 0, 0, 32, 1000), square(0, 255, 0, 32, -1000)};
  parts.centers = {{0, 0, 1000}, {0, 0, -1000}};
  parts.painter = {"SimplePainter", painter};
  scenebuild::GeometryDesc glass;
  glass.name = "glass";
  glass.flags = 0;
  glass.lods[0].push_back({"DrawTriMesh", scenebuild::addDrawTriMesh(file, parts)});
  scenebuild::addGeometry(file, glass);
  // "combined": the green level as a mesh that its painter draws combined.
  scenebuild::DrawTriMeshDesc combinedMesh;
  combinedMesh.name = "combined";
  combinedMesh.flags = 0x20;
  combinedMesh.batches.push_back(square(0, 255, 0));
  combinedMesh.painter = {"SimplePainter", painter};
  scenebuild::GeometryDesc combined;
  combined.name = "combined";
  combined.flags = 0;
  combined.lods[0].push_back({"DrawTriMesh", scenebuild::addDrawTriMesh(file, combinedMesh)});
  scenebuild::addGeometry(file, combined);
  std::string path = temp("lod.qz");
  std::vector<uint8_t> bytes = file.bytes();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// One frame of the scene with one placement.
gs::Picture pictureOf(const std::string& scene, const char* place) {
  std::string out = temp("lod.png");
  sceneview::Options options;
  std::string error;
  EXPECT_TRUE(sceneview::parseOptions({"--view", "0,0,1,1,0,0,0", "--place", place, "--output", out, scene}, options,
                                      error))
      << error;
  {
    ee::ConsoleCapture capture;
    EXPECT_EQ(sceneview::run(options), 0) << capture.err();
  }
  frameGlobals = FrameGlobals();
  gs::Picture picture;
  if (!gs::readPng(out, picture, error)) ADD_FAILURE() << error;
  std::remove(out.c_str());
  return picture;
}

lumotest::Rgb centreOf(const std::string& scene, const char* place) {
  gs::Picture picture = pictureOf(scene, place);
  if (picture.width == 0) return {};
  return lumotest::pixelAt(picture, picture.width / 2, picture.height / 2);
}

TEST(SceneDraw, TransparentPartsBlendFarFirst) {
  std::string scene = writeLodScene();
  lumotest::Rgb got = centreOf(scene, "glass,0,0,-10");
  // Red over (green over black) at the parts' coverage a: red is 255 a, green
  // 255 a (1 - a); the other order would give the colours swapped.
  double a = got.r / 255.0;
  EXPECT_GT(a, 0.1);
  EXPECT_LT(a, 0.9);
  EXPECT_NEAR(got.g, 255.0 * a * (1.0 - a), 2.0);
  EXPECT_NEAR(got.b, 0, 2);
  std::remove(scene.c_str());
}

TEST(SceneDraw, TheDistanceChoosesTheLevel) {
  std::string scene = writeLodScene();
  const struct {
    const char* place;
    lumotest::Rgb centre;
  } cases[] = {
      {"lod,0,0,-10", {0, 255, 0}},
      {"lod,0,0,-50", {255, 255, 0}},
      {"lod,0,0,-80", {255, 0, 0}},
      {"lod,0,0,-150", {0, 0, 0}},
      {"nothing,0,0,-10", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    lumotest::Rgb got = centreOf(scene, c.place);
    EXPECT_NEAR(got.r, c.centre.r, 2);
    EXPECT_NEAR(got.g, c.centre.g, 2);
    EXPECT_NEAR(got.b, c.centre.b, 2);
  }
  std::remove(scene.c_str());
}

TEST(SceneDraw, ACombinedDrawShowsWhatItemByItemShows) {
  std::string scene = writeLodScene();
  gs::Picture single = pictureOf(scene, "lod,0,0,-10");
  gs::Picture combined = pictureOf(scene, "combined,0,0,-10");
  lumotest::PictureDiff d = lumotest::comparePictures(combined, single, 0);
  EXPECT_TRUE(d.matches()) << d.describe(combined, single);
  EXPECT_EQ(lumotest::pixelAt(combined, combined.width / 2, combined.height / 2), (lumotest::Rgb{0, 255, 0}));
  std::remove(scene.c_str());
}

}  // namespace
