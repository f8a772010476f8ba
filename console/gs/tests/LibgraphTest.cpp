// The graphics library calls over the console's GS: video reset, double
// buffers with their clears, half-pixel offsets, vertical blanks on the
// virtual clock, frames written headless, image read-back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/gs/Libgraph.h"
#include "console/gs/Screen.h"

namespace gs {
namespace {

// Starts each test on the virtual clock with no window and no frame directory, and puts the real
// clock back afterwards. It resets neither the GS nor the frame and cycle counts, so tests compare
// those counts with a value read earlier.
class LibgraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::setClockMode(ee::ClockMode::Virtual);
    setFrameDirectory("");
    setWindowEnabled(false);
  }
  void TearDown() override {
    setFrameDirectory("");
    ee::setClockMode(ee::ClockMode::Real);
  }
};

TEST_F(LibgraphTest, DoubleBufferSwapShowsOneBufferAndDrawsTheOther) {
  sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  sceGsDBuffDc db;
  sceGsSetDefDBuffDc(&db, 0, 640, 224, SCE_GS_ZGREATER, 0x31, 1);
  db.clear0.rgbaq = 0x3F80000080B4B4B4ull;
  db.clear1.rgbaq = 0x3F80000080102030ull;
  Gs& gs = consoleGs();
  // FRAME, ZBUF and DISPFB count bases in pages of 8192 bytes, while readPixel counts blocks of
  // 256 bytes, hence pages * 32 below. The buffers start at pages 0 and 70 and depth at page 140.
  const uint32_t pages = 640 * 224 * 4 / 8192;  // 70

  // Swap 0 shows page 0 and clears page 70 with clear0; swap 1 shows page 70 and clears page 0
  // with clear1.
  sceGsSwapDBuffDc(&db, 0);
  EXPECT_EQ(bits(gs.readPrivileged(DISPFB2), 0, 9), 0u);
  EXPECT_EQ(bits(gs.readRegister(FRAME_1), 0, 9), pages);
  EXPECT_EQ(bits(gs.readRegister(FRAME_2), 0, 9), pages);
  EXPECT_EQ(bits(gs.readRegister(ZBUF_1), 0, 9), 2 * pages);
  // The far corner shows that the clear covers the whole buffer. The pixel is the low half of
  // rgbaq; the high half is Q, 1.0f.
  EXPECT_EQ(gs.memory().readPixel(PSMCT32, pages * 32, 10, 639, 223), 0x80B4B4B4u);
  EXPECT_EQ(gs.memory().readPixel(PSMCT32, pages * 32, 10, 320, 224), 0u);  // one buffer only

  sceGsSwapDBuffDc(&db, 1);
  EXPECT_EQ(bits(gs.readPrivileged(DISPFB2), 0, 9), pages);
  EXPECT_EQ(bits(gs.readRegister(FRAME_1), 0, 9), 0u);
  EXPECT_EQ(gs.memory().readPixel(PSMCT32, 0, 10, 5, 5), 0x80102030u);
  // The depth test of the environment is back after the clear.
  EXPECT_EQ(bits(gs.readRegister(TEST_1), 17, 2), uint32_t(SCE_GS_ZGREATER));

  // The displayed frame-mode picture has the full 448 lines.
  Picture picture;
  ASSERT_TRUE(readDisplay(gs, picture));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 448);
  // The buffer shown is the one cleared by the first swap. It has only 224 lines, so row 447 must
  // come from one of those.
  EXPECT_EQ(picture.pixels[447 * 640 + 639], 0xFFB4B4B4u);
}

TEST_F(LibgraphTest, HalfOffsetMovesDrawingHalfAPixelDown) {
  sceGsDrawEnv1 env;
  sceGsSetDefDrawEnv(&env, 0, 640, 224, SCE_GS_ZGEQUAL, 0x31);
  sceGsSetHalfOffset(&env, 2048, 2048, 1);
  // Offsets are in sixteenths of a pixel: x is 1728 * 16 = 27648, and y is 1936 * 16 + 8 = 30984,
  // where the 8 is the half pixel asked for by the last argument.
  EXPECT_EQ(env.xyoffset1, uint64_t((2048 - 320) * 16) | uint64_t((2048 - 112) * 16 + 8) << 32);
  sceGsDrawEnv2 env2;
  sceGsSetDefDrawEnv2(&env2, 0, 640, 448, SCE_GS_ZGEQUAL, 0x31);
  sceGsSetHalfOffset2(&env2, 2048, 2048, 0);
  EXPECT_EQ(env2.xyoffset2, uint64_t((2048 - 320) * 16) | uint64_t((2048 - 224) * 16) << 32);
}

TEST_F(LibgraphTest, VerticalBlanksAdvanceTheClockAndTheField) {
  sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_PAL, SCE_GS_FIELD);
  uint64_t before = ee::cycleCount();
  int f0 = sceGsSyncV(0);
  int f1 = sceGsSyncV(0);
  EXPECT_NE(f0, f1);
  // Two PAL fields of a fiftieth of a second each. Only the difference counts, since the clock is
  // not set back to zero.
  EXPECT_EQ(ee::cycleCount() - before, 2 * ee::kCyclesPerSecond / 50);
  sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
  before = ee::cycleCount();
  sceGsSyncV(0);
  EXPECT_EQ(ee::cycleCount() - before, ee::kCyclesPerSecond / 60);
  EXPECT_EQ(sceGsSyncPath(0, 0), 0);
}

TEST_F(LibgraphTest, FramesAreWrittenHeadlessAfterEachSwap) {
  std::string dir = testdir::make("gs-frames");
  setFrameDirectory(dir);
  sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  sceGsDBuffDc db;
  sceGsSetDefDBuffDc(&db, 0, 640, 224, SCE_GS_ZGEQUAL, 0x31, 1);
  // Earlier tests may have presented frames, so both the count and the file name are worked out
  // from this value.
  uint32_t first = framesPresented();
  sceGsSwapDBuffDc(&db, 0);
  sceGsSyncV(0);
  sceGsSyncV(0);  // nothing changed: no new frame
  sceGsSwapDBuffDc(&db, 1);
  sceGsSyncV(0);
  EXPECT_EQ(framesPresented(), first + 2);
  // Has to come before the read, so that the PNG is on disk when readPng opens it.
  flushFrames();
  char name[64];
  std::snprintf(name, sizeof name, "/frame%05u.png", first + 1);
  Picture picture;
  std::string error;
  ASSERT_TRUE(readPng(dir + name, picture, error)) << error;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 448);
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(LibgraphTest, StoreImageReadsBackPackedPixels) {
  Gs& gs = consoleGs();
  for (uint32_t x = 0; x < 4; ++x) {
    gs.memory().writePixel(PSMCT32, 64, 1, 10 + x, 3, 0x11223300u + x);
    // Base 640 lies well past the 32-bit pixels at base 64, so the two sets do not overwrite each
    // other.
    gs.memory().writePixel(PSMCT16, 640, 1, 10 + x, 3, 0xA000u + x);
  }
  sceGsStoreImage si;
  uint32_t words[4] = {};
  sceGsSetDefStoreImage(&si, 64, 1, 0, 10, 3, 4, 1);
  EXPECT_EQ(sceGsExecStoreImage(&si, words), 0);
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(words[x], 0x11223300u + x);
  // Four 16-bit pixels take 8 bytes with no gaps, so halves[1] must be 0xA001, not padding.
  uint16_t halves[4] = {};
  sceGsSetDefStoreImage(&si, 640, 1, PSMCT16, 10, 3, 4, 1);
  sceGsExecStoreImage(&si, halves);
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(halves[x], 0xA000u + x);
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

TEST_F(LibgraphTest, WindowShowsFramesThroughSdl) {
  // SDL's dummy video driver stands in for a display server.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setWindowEnabled(true);
  sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  sceGsDBuffDc db;
  sceGsSetDefDBuffDc(&db, 0, 640, 224, SCE_GS_ZGEQUAL, 0x31, 1);
  sceGsSwapDBuffDc(&db, 0);
  // Read after the swap, so the one new frame is put down to sceGsSyncV alone.
  uint32_t before = framesPresented();
  ee::ConsoleCapture capture;
  sceGsSyncV(0);
  EXPECT_EQ(framesPresented(), before + 1);
  EXPECT_EQ(capture.err(), "");
  setWindowEnabled(false);
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

// A recorder in front of the console's GS takes the library's own register
// writes and its vertical-blank waits: the replay draws the same clear.
TEST_F(LibgraphTest, RecorderInFrontOfTheGsTakesTheLibrarysWritesAndWaits) {
  std::string stream = testdir::make("libgraph") + "/libgraph.gsstream";
  Gs& live = consoleGs();
  // Kept so that the sink in use before the test can be put back.
  gif::GsSink* before = gif::gsSink();
  {
    GsRecorder recorder(live, stream);
    gif::setGsSink(&recorder);
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
    sceGsDBuffDc db;
    sceGsSetDefDBuffDc(&db, 0, 640, 224, SCE_GS_ZGREATER, 0x31, 1);
    db.clear0.rgbaq = 0x3F80000080112233ull;
    sceGsSwapDBuffDc(&db, 0);
    sceGsSyncV(0);
    // Must come before the ASSERT, which returns from the test on failure: the recorder is
    // destroyed with this block, and the sink would be left pointing at it.
    gif::setGsSink(before);
    ASSERT_TRUE(recorder.close()) << recorder.error();
  }
  static Gs replayed;
  ReplayStats stats;
  std::string error;
  ASSERT_TRUE(replayStream(stream, replayed, stats, error)) << error;
  // Matches the single sceGsSyncV call made while recording.
  EXPECT_EQ(stats.vblanks, 1u);
  EXPECT_GE(stats.registers, 20u);  // two drawing environments and the clear
  // The first swap clears the buffer at page 70, block 2240. The mask drops alpha and leaves the
  // colour of clear0.
  EXPECT_EQ(replayed.memory().readPixel(PSMCT32, 70 * 32, 10, 5, 5) & 0xFFFFFF, 0x112233u);
  std::remove(stream.c_str());
}

}  // namespace
}  // namespace gs
