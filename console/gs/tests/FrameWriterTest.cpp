#include "console/gs/FrameWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/gs/Display.h"

namespace gs {
namespace {

std::string tempPath(const std::string& name) {
  return testing::TempDir() + "drav_frames_" + std::to_string(::getpid()) + "_" + name;
}

Picture noise(int32_t width, int32_t height, uint32_t seed, bool opaque) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int32_t i = 0; i < width * height; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Runs of one colour, as a rendered picture has, between single pixels.
    uint32_t c = (i / 7) % 3 ? seed >> 8 : 0x00405060u;
    p.pixels.push_back(opaque ? c | 0xFF000000u : c ^ (seed << 24));
  }
  return p;
}

// What is written reads back pixel for pixel, opaque or not, at any size.
TEST(FrameWriter, PngFilesReadBackExactly) {
  const struct {
    const char* name;
    Picture picture;
  } cases[] = {
      {"opaque 640x448", noise(640, 448, 1, true)},
      {"with alpha, odd size", noise(33, 17, 2, false)},
      {"one pixel", noise(1, 1, 3, true)},
      {"one column", noise(1, 300, 4, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = tempPath("round.png"), error;
    ASSERT_TRUE(writePng(path, c.picture, error)) << error;
    Picture back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_EQ(back.width, c.picture.width);
    EXPECT_EQ(back.height, c.picture.height);
    EXPECT_TRUE(back.pixels == c.picture.pixels);
    std::remove(path.c_str());
  }
  std::string error;
  EXPECT_FALSE(writePng(tempPath("empty.png"), Picture(), error));
  EXPECT_NE(error.find("empty.png"), std::string::npos) << error;
}

// Pictures queued in a row are all written, each to its file, while the
// caller goes on with a buffer of an earlier picture.
TEST(FrameWriter, WritesEveryPictureQueued) {
  FrameWriter writer(3);
  std::vector<Picture> sent;
  std::string error;
  Picture picture;
  for (int i = 0; i < 20; ++i) {
    picture = noise(64 + i, 40, uint32_t(i), true);
    sent.push_back(picture);
    EXPECT_FALSE(writer.sameAsLast(picture));
    ASSERT_TRUE(writer.write(tempPath(std::to_string(i) + ".png"), picture, error)) << error;
    EXPECT_TRUE(writer.sameAsLast(sent.back()));
  }
  ASSERT_TRUE(writer.finish(error)) << error;
  for (int i = 0; i < 20; ++i) {
    std::string path = tempPath(std::to_string(i) + ".png");
    Picture back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_TRUE(back.pixels == sent[std::size_t(i)].pixels) << i;
    std::remove(path.c_str());
  }
}

// A folder that cannot be written: the fault names the file, is told once,
// nothing more is queued, and finishing says it failed.
TEST(FrameWriter, AFaultIsToldOnceAndEndsTheWriting) {
  FrameWriter writer(2);
  const std::string folder = tempPath("missing-folder");
  std::vector<std::string> told;
  bool refused = false;
  for (int i = 0; i < 50 && !refused; ++i) {
    Picture picture = noise(16, 16, uint32_t(i), true);
    std::string error;
    refused = !writer.write(folder + "/frame" + std::to_string(i) + ".png", picture, error);
    if (!error.empty()) told.push_back(error);
    if (!refused) usleep(2000);
  }
  EXPECT_TRUE(refused);
  std::string error;
  EXPECT_FALSE(writer.finish(error));
  if (!error.empty()) told.push_back(error);
  Picture picture = noise(16, 16, 0, true);
  EXPECT_FALSE(writer.write(folder + "/later.png", picture, error));
  if (!error.empty()) told.push_back(error);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(folder + "/frame0.png"), std::string::npos) << told[0];
}

}  // namespace
}  // namespace gs
