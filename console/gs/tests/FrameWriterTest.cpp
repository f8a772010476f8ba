#include "console/gs/FrameWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/Registers.h"

namespace gs {
namespace {

std::string tempPath(const std::string& name) {
  static const std::string dir = testdir::make("frames");
  return dir + "/" + name;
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

// Rows that repeat the one above with a little noise, or shade down the
// picture: rows the encoder takes less the row above.
Picture shaded(int32_t width, int32_t height, uint32_t seed) {
  Picture p = noise(width, height, seed, true);
  for (int32_t y = 1; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& c = p.pixels[std::size_t(y * width + x)];
      const uint32_t above = p.pixels[std::size_t((y - 1) * width + x)];
      c = y % 50 < 25 ? (above + (x % 9 == 0 ? (c & 0x030303u) : 0)) | 0xFF000000u : 0xFF000000u | uint32_t(y * 3);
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
      {"rows like the one above, and shading", shaded(203, 160, 5)},
      {"opaque but for the last pixel", [] {
         Picture p = noise(65, 40, 6, true);
         p.pixels.back() &= 0x7FFFFFFFu;
         return p;
       }()},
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
// caller goes on with a buffer of an earlier picture; with onlyChanged, one
// equal to the picture before it is left out.
TEST(FrameWriter, WritesEachPictureQueuedThatChanged) {
  FrameWriter writer(3);
  std::vector<Picture> sent;
  std::vector<bool> expectWritten;
  std::string error;
  for (int i = 0; i < 24; ++i) {
    // Pictures 4 to 7 repeat picture 3; 12 is 11 written again without the check.
    const int shown = i >= 4 && i <= 7 ? 3 : i == 12 ? 11 : i;
    Picture picture = noise(64 + shown, 40, uint32_t(shown), true);
    sent.push_back(picture);
    expectWritten.push_back(shown == i || i == 12);
    ASSERT_TRUE(writer.write(tempPath(std::to_string(i) + ".png"), picture, i != 12, error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;
  for (int i = 0; i < 24; ++i) {
    std::string path = tempPath(std::to_string(i) + ".png");
    Picture back;
    std::string readError;
    EXPECT_EQ(readPng(path, back, readError), bool(expectWritten[std::size_t(i)])) << i;
    if (expectWritten[std::size_t(i)]) {
      EXPECT_TRUE(back.pixels == sent[std::size_t(i)].pixels) << i;
    }
    std::remove(path.c_str());
  }
}

// Both circuits show the 640x448 buffer at `page` (the second a line down).
void showBuffer(Gs& gs, uint32_t page) {
  gs.writePrivileged(PMODE, 0x03 | 0x20 | 0x80 << 8);
  gs.writePrivileged(DISPFB1, uint64_t(page) | uint64_t(10) << 9);
  gs.writePrivileged(DISPLAY1, uint64_t(636) | uint64_t(50) << 12 | uint64_t(3) << 23 | uint64_t(2559) << 32 |
                                   uint64_t(447) << 44);
  gs.writePrivileged(DISPFB2, uint64_t(page) | uint64_t(10) << 9 | uint64_t(1) << 43);
  gs.writePrivileged(DISPLAY2, uint64_t(640) | uint64_t(50) << 12 | uint64_t(3) << 23 | uint64_t(2559) << 32 |
                                   uint64_t(447) << 44);
}

void showFirstBuffer(Gs& gs) { showBuffer(gs, 0); }

// The GS's displayed picture queued as it stands is read out by the writer:
// the same pixels as reading it out here, though the memory changes after.
TEST(FrameWriter, ReadsOutTheDisplayAsItWasQueued) {
  Gs gs;
  showFirstBuffer(gs);
  uint8_t* bytes = gs.memory().bytes();
  uint32_t seed = 7;
  for (uint32_t i = 0; i < 2 * 640 * 448 * 4; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = uint8_t(seed >> 23);
  }
  Picture expected;
  ASSERT_TRUE(readDisplay(gs, expected));
  std::string path = tempPath("display.png"), error;
  {
    FrameWriter writer(2);
    ASSERT_TRUE(writer.writeDisplay(path, gs, true, error)) << error;
    std::memset(bytes, 0, 640 * 448 * 4);
    ASSERT_TRUE(writer.finish(error)) << error;
  }
  Picture back;
  ASSERT_TRUE(readPng(path, back, error)) << error;
  EXPECT_EQ(back.width, expected.width);
  EXPECT_TRUE(back.pixels == expected.pixels);
  std::remove(path.c_str());
}

// Full-screen sprites into the 640x448 buffer at `page` (it takes 140 pages),
// each of its own colour, enough to keep the bands busy when the picture is
// queued; the last is `colour`.
void drawSprites(Gs& gs, uint32_t page, uint32_t sprites, uint32_t colour) {
  gs.writeRegister(PRMODECONT, 1);
  gs.writeRegister(FRAME_1, uint64_t(page) | uint64_t(10) << 16 | uint64_t(PSMCT32) << 24);
  gs.writeRegister(TEST_1, 0);
  gs.writeRegister(SCISSOR_1, uint64_t(639) << 16 | uint64_t(447) << 48);
  gs.writeRegister(XYOFFSET_1, 0);
  gs.writeRegister(PRIM, kSprite);
  for (uint32_t i = 0; i < sprites; ++i) {
    gs.writeRegister(RGBAQ, 0x80000000u | (i + 1 == sprites ? colour : i * 0x010305u));
    gs.writeRegister(XYZ2, 0);
    gs.writeRegister(XYZ2, uint64_t(640 * 16) | uint64_t(448 * 16) << 16);
  }
}

// The picture written is the one shown when it was queued, whatever comes
// after while the bands are still drawing it: drawing into the shown buffer
// (one buffer), an image sent into it, the caller taking the memory, drawing
// into the other buffer, or the GS going before the writer finishes.
TEST(FrameWriter, TheDisplayIsWrittenAsQueuedWhileTheBandsStillDraw) {
  const struct {
    const char* name;
    void (*after)(std::unique_ptr<Gs>& gs);
  } cases[] = {
      {"drawing into the shown buffer", [](std::unique_ptr<Gs>& gs) { drawSprites(*gs, 0, 3, 0x00FF00); }},
      {"an image into the shown buffer",
       [](std::unique_ptr<Gs>& gs) {
         gs->writeRegister(BITBLTBUF, uint64_t(10) << 48 | uint64_t(PSMCT32) << 56);
         gs->writeRegister(TRXPOS, 0);
         gs->writeRegister(TRXREG, uint64_t(640) | uint64_t(448) << 32);
         gs->writeRegister(TRXDIR, 0);
         std::vector<uint64_t> image(640 * 448 / 2, 0x00FF000000FF0000ull);
         gs->writeImage(image.data(), image.size());
       }},
      {"the memory taken", [](std::unique_ptr<Gs>& gs) { std::memset(gs->memory().bytes(), 0, 640 * 448 * 4); }},
      {"drawing into the other buffer", [](std::unique_ptr<Gs>& gs) { drawSprites(*gs, 140, 3, 0x00FF00); }},
      {"the GS gone", [](std::unique_ptr<Gs>& gs) { gs.reset(); }},
  };
  Gs reference;
  showFirstBuffer(reference);
  drawSprites(reference, 0, 40, 0x0000FF);
  Picture expected;
  ASSERT_TRUE(readDisplay(reference, expected));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gs = std::make_unique<Gs>();
    gs->setThreads(4);
    showFirstBuffer(*gs);
    drawSprites(*gs, 0, 40, 0x0000FF);
    std::string path = tempPath("held.png"), error;
    FrameWriter writer(2);
    ASSERT_TRUE(writer.writeDisplay(path, *gs, false, error)) << error;
    c.after(gs);
    ASSERT_TRUE(writer.finish(error)) << error;
    Picture back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_TRUE(back.pixels == expected.pixels);
    std::remove(path.c_str());
  }
}

// Two buffers drawn in turn, each shown and queued: every picture written is
// the one shown when it was queued, though the next but one frame draws over
// it before anything else would copy it.
TEST(FrameWriter, FramesDrawnIntoTwoBuffersInTurnAreEachWrittenAsShown) {
  constexpr int kFrames = 7;
  std::vector<Picture> expected(kFrames);
  Gs reference;
  for (int f = 0; f < kFrames; ++f) {
    const uint32_t page = f % 2 ? 140 : 0;
    drawSprites(reference, page, 3, 0x102030u * uint32_t(f + 1));
    showBuffer(reference, page);
    ASSERT_TRUE(readDisplay(reference, expected[std::size_t(f)]));
  }
  Gs gs;
  gs.setThreads(4);
  std::string error;
  FrameWriter writer(2);
  for (int f = 0; f < kFrames; ++f) {
    const uint32_t page = f % 2 ? 140 : 0;
    drawSprites(gs, page, 30, 0x102030u * uint32_t(f + 1));
    gs.settlePages(0, 280);  // a GS that keeps up: the frame is drawn before it is shown
    showBuffer(gs, page);
    ASSERT_TRUE(writer.writeDisplay(tempPath("turn" + std::to_string(f) + ".png"), gs, false, error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;
  for (int f = 0; f < kFrames; ++f) {
    const std::string path = tempPath("turn" + std::to_string(f) + ".png");
    Picture back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_TRUE(back.pixels == expected[std::size_t(f)].pixels) << "frame " << f;
    std::remove(path.c_str());
  }
}

// Holds placed one after another faster than the front end takes the
// drawing between them (more than it keeps on their way, and more than the
// rasteriser keeps at once): each captures the pages as drawn by the writes
// before it and none after, each once, in the order placed.
TEST(FrameWriter, HoldsPlacedAheadOfTheFrontEndEachCaptureTheirOwnDrawing) {
  struct FirstPixel final : Rasterizer::PageHold {
    std::vector<uint32_t>* seen = nullptr;
    void capture(const LocalMemory& memory) override {
      uint32_t pixel;
      std::memcpy(&pixel, memory.bytes(), 4);
      seen->push_back(pixel & 0xFFFFFFu);
    }
  };
  constexpr int kHolds = 40;
  std::vector<uint32_t> seen;
  std::vector<FirstPixel> holds(kHolds);
  Gs gs;
  gs.setThreads(4);
  const uint32_t first[2] = {0, 0}, count[2] = {140, 0};
  for (int i = 0; i < kHolds; ++i) {
    holds[std::size_t(i)].seen = &seen;
    drawSprites(gs, 0, 4, 0x010203u * uint32_t(i + 1));
    gs.holdPages(first, count, &holds[std::size_t(i)]);
  }
  gs.releasePages();
  ASSERT_EQ(seen.size(), std::size_t(kHolds));
  for (int i = 0; i < kHolds; ++i) EXPECT_EQ(seen[std::size_t(i)], 0x010203u * uint32_t(i + 1)) << "hold " << i;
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
    refused = !writer.write(folder + "/frame" + std::to_string(i) + ".png", picture, false, error);
    if (!error.empty()) told.push_back(error);
    if (!refused) usleep(2000);
  }
  EXPECT_TRUE(refused);
  std::string error;
  EXPECT_FALSE(writer.finish(error));
  if (!error.empty()) told.push_back(error);
  Picture picture = noise(16, 16, 0, true);
  EXPECT_FALSE(writer.write(folder + "/later.png", picture, false, error));
  if (!error.empty()) told.push_back(error);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(folder + "/frame0.png"), std::string::npos) << told[0];
}

// Pictures queued back to back, the first slow to encode: a later one fails
// first, but the fault told is still the first picture's.
TEST(FrameWriter, TheFaultToldIsTheFirstPicturesEvenWhenALaterOneFailsFirst) {
  for (int round = 0; round < 5; ++round) {
    FrameWriter writer(8);
    const std::string folder = tempPath("missing-folder-" + std::to_string(round));
    std::vector<std::string> told;
    for (int i = 0; i < 16; ++i) {
      Picture picture = i == 0 ? noise(640, 448, 7u, false) : noise(8, 8, uint32_t(i), true);
      std::string error;
      const bool queued = writer.write(folder + "/frame" + std::to_string(i) + ".png", picture, false, error);
      if (!error.empty()) told.push_back(error);
      if (!queued) break;
    }
    std::string error;
    EXPECT_FALSE(writer.finish(error));
    if (!error.empty()) told.push_back(error);
    ASSERT_EQ(told.size(), 1u) << "round " << round;
    EXPECT_NE(told[0].find(folder + "/frame0.png"), std::string::npos) << "round " << round << ": " << told[0];
  }
}

}  // namespace
}  // namespace gs
