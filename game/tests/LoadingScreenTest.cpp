// The loading screen: the bar over time and with the data read, PAL, the
// image's name and its layout on the screen, images that cannot be used.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/gs/Gs.h"
#include "console/gs/Screen.h"
#include "console/kernel/FrontEndImage.h"
#include "game/Launch.h"
#include "game/LoadingScreen.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Window.h"
#include "lib/viewer/ColorFade.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace {

class LoadingScreenTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ee::setClockMode(ee::ClockMode::Virtual);
    palMode = 0;
    Psx2::IO::setCurrentDirectory("/data/Config/sample");
  }
  void TearDown() override {
    palMode = 0;
    frameGlobals.palMode = 0;
    ee::setClockMode(ee::ClockMode::Real);
    PlatformTest::TearDown();
  }
  // A loading image: colour i is (i, 255 - i, 7, 128); row r holds
  // index r / 4, except that the rows at the top and bottom of the screen
  // hold markers.
  std::string image(const std::string& name, std::size_t bytes = LoadingScreen::kFileBytes) {
    std::vector<uint8_t> data(bytes, 0);
    // The colour table as the GS keeps it: entries 8 to 15 and 16 to 23 of
    // each 32 change places.
    for (int p = 0; p < 256 && 4 * p + 3 < static_cast<int>(bytes); ++p) {
      const int i = (p & ~0x18) | (p & 0x08) << 1 | (p & 0x10) >> 1;
      data[4 * p] = static_cast<uint8_t>(i);
      data[4 * p + 1] = static_cast<uint8_t>(255 - i);
      data[4 * p + 2] = 7;
      data[4 * p + 3] = 128;
    }
    for (int r = 0; r < 512; ++r)
      for (int c = 0; c < 512; ++c) {
        const std::size_t at = 1024 + static_cast<std::size_t>(r) * 512 + static_cast<std::size_t>(c);
        if (at < bytes) data[at] = static_cast<uint8_t>(r == 511 ? 250 : r == 64 ? 251 : r < 64 ? 252 : r / 4);
      }
    const std::string path = tree.path("data/data/Config/LSCREEN/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
    return "../LSCREEN/" + name;
  }
  static uint32_t colourOf(int index) {
    return uint32_t(index) | uint32_t(255 - index) << 8 | uint32_t(7) << 16;
  }
  // The frame just drawn, as 0x00BBGGRR.
  std::vector<uint32_t> frame(Lumo::Window& w) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w.getWidth() * w.getHeight()));
    w.readPixels(pixels.data());
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  const uint8_t red[4] = {255, 0, 0, 128};
  const uint8_t none[4] = {0, 0, 0, 0};
};

TEST_F(LoadingScreenTest, TheBarFillsWithTimeAndStaysFull) {
  const struct {
    float duration;
    int pal;
    int frames;
    int32_t width, pixels;
  } rows[] = {
      {20.0f, 0, 0, 194, 0},    {20.0f, 0, 600, 194, 97}, {20.0f, 0, 1200, 194, 194},
      {20.0f, 0, 5000, 194, 194}, {20.0f, 1, 500, 194, 97}, {20.0f, 1, 1000, 194, 194},
      {0.0f, 0, 0, 194, 194},   // no duration: full at once
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.duration << " s, " << r.frames << " frames, pal " << r.pal);
    palMode = r.pal;
    LoadingScreen screen;
    screen.show(10, 400, r.width, 9, red, none, false, false);
    screen.duration = r.duration;
    screen.startFrame = Lumo::Window::instance().getFrameCount() - r.frames;
    LoadingScreen::onSwap(0, &screen);
    EXPECT_EQ(screen.fill, r.pixels * 16);
  }
}

TEST_F(LoadingScreenTest, TheDataReadMovesTheBarAheadAndStartsTheAnimation) {
  LoadingScreen screen;
  screen.show(10, 400, 194, 9, red, none, false, false);
  EXPECT_EQ(screen.fill, -1);
  screen.addProgress(300);  // nothing expected yet
  EXPECT_EQ(screen.fill, -1);
  EXPECT_FALSE(screen.animating);
  screen.bytesExpected = 1000;
  const struct {
    int32_t bytes, pixels;
  } rows[] = {{200, 97}, {-400, 97}, {450, 106}, {5000, 194}};
  for (const auto& r : rows) {
    screen.addProgress(r.bytes);
    EXPECT_EQ(screen.fill, r.pixels * 16) << r.bytes;
    EXPECT_TRUE(screen.animating);
  }
  screen.stopAnimation();
  EXPECT_FALSE(screen.animating);
}

TEST_F(LoadingScreenTest, PalScalesTheBarsRowAndHeight) {
  for (int pal : {0, 1}) {
    palMode = pal;
    LoadingScreen screen;
    screen.show(10, 422, 194, 9, red, none, false, false);
    EXPECT_EQ(screen.barY, pal ? 482 : 422);
    EXPECT_EQ(screen.barHeight, pal ? 10 : 9);
  }
}

TEST_F(LoadingScreenTest, TheImageNameComesFromTheClockOrTheTimeBase) {
  const uint8_t clock37[8] = {0, 0x25, 0, 0, 0, 0, 0, 0};
  const uint8_t clock13[8] = {0, 13, 0, 0, 0, 0, 0, 0};
  const struct {
    const uint8_t* clock;
    uint64_t timeBase;
    const char* name;
  } rows[] = {{clock37, 5, "../LSCREEN/LS0A.LS"},
              {clock13, 0, "../LSCREEN/LS0E.LS"},
              {nullptr, 14, "../LSCREEN/LS01.LS"},
              {nullptr, 14 * 1000 + 8, "../LSCREEN/LS09.LS"}};
  for (const auto& r : rows)
    EXPECT_EQ(LoadingScreen::imageName(LoadingScreen::chooseImage(r.clock, r.timeBase)), r.name);
}

// Row 511 at the top, row 64 at the bottom, rows 0 to 63 not shown; the bar
// over the image in its colour.
TEST_F(LoadingScreenTest, TheImageIsShownUpsideDownWithoutItsFirstRowsAndTheBarOverIt) {
  const std::string name = image("LS0A.LS");
  LoadingScreen screen;
  screen.showImage(name.c_str());
  EXPECT_FALSE(screen.imageFailed);
  screen.show(100, 400, 200, 8, red, none, false, true);
  screen.fill = 50 * 16;
  screen.draw(0.5f, nullptr);
  Lumo::Window& w = Lumo::Window::instance();
  ASSERT_EQ(w.getWidth(), 512);
  ASSERT_EQ(w.getHeight(), 448);
  const std::vector<uint32_t> px = frame(w);
  auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * 512 + x)]; };
  EXPECT_EQ(at(5, 0), colourOf(250));
  EXPECT_EQ(at(500, 447), colourOf(251));
  EXPECT_EQ(at(5, 1), colourOf(510 / 4));
  EXPECT_EQ(at(5, 200), colourOf((511 - 200) / 4));
  EXPECT_EQ(at(120, 403), 0x0000FFu);
  EXPECT_EQ(at(149, 406), 0x0000FFu);
  EXPECT_NE(at(149, 407), 0x0000FFu);
  EXPECT_EQ(at(151, 403), colourOf((511 - 403) / 4));
  for (uint32_t p : px) EXPECT_NE(p, colourOf(252));
}

// After a packed set-up the screen shows what the front end left in GS
// memory, loading nothing: the stand-in front end's picture is where the
// loading screen looks, in a 448-line window and in PAL's 512 lines.
TEST_F(LoadingScreenTest, ThePictureTheFrontEndLeftIsShownWithoutLoading) {
  image("LS07.LS");
  Lumo::Window& w = Lumo::Window::instance();
  for (int pal : {0, 1}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    palMode = pal;
    frameGlobals.palMode = pal;
    w.width = 512;
    w.height = 448;
    w.init(0);
    ASSERT_EQ(w.getHeight(), pal ? 512 : 448);
    std::string fault;
    ASSERT_TRUE(
        kernel::layFrontEndImage(tree.path("data/data/Config/LSCREEN/LS07.LS"), gs::consoleGs().memory(), fault))
        << fault;
    LoadingScreen screen;
    screen.show(100, 400, 200, 8, red, none, false, true);
    screen.fill = 50 * 16;
    screen.draw(0.5f, nullptr);
    EXPECT_FALSE(screen.imageFailed);
    const std::vector<uint32_t> px = frame(w);
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * 512 + x)]; };
    const int bottom = w.getHeight() - 1;
    EXPECT_EQ(at(5, 0), colourOf(250));
    EXPECT_EQ(at(500, bottom), colourOf(251));
    if (!pal) {
      EXPECT_EQ(at(5, 200), colourOf((511 - 200) / 4));
    }
    // The picture behind the bar, over the whole screen.
    for (int y : {100, 300, bottom - 20}) EXPECT_NE(at(5, y), 0u) << "row " << y << " is black";
    EXPECT_EQ(at(120, screen.barY + 3), 0x0000FFu);
    EXPECT_NE(at(400, screen.barY + 3), 0u) << "beside the bar";
  }
  frameGlobals.palMode = 0;
  w.width = 512;
  w.height = 448;
  w.init(0);
}

// A missing image, a short one and a long one: each reported once by name,
// the screen black with its bar.
TEST_F(LoadingScreenTest, AnImageThatCannotBeUsedLeavesTheScreenBlack) {
  const struct {
    std::string name;
    const char* fault;
  } rows[] = {
      {"../LSCREEN/LS03.LS", "cannot be opened"},
      {image("LS04.LS", LoadingScreen::kFileBytes - 1), "is not a loading image of 263168 bytes"},
      {image("LS05.LS", LoadingScreen::kFileBytes + 1), "is not a loading image of 263168 bytes"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    LoadingScreen screen;
    ee::ConsoleCapture log;
    EXPECT_EQ(screen.loadImage(r.name.c_str(), nullptr, nullptr), -1);
    const std::string text = log.out() + log.err();
    EXPECT_NE(text.find(r.name + " " + r.fault), std::string::npos) << text;
    EXPECT_EQ(text.find(r.name), text.rfind(r.name)) << text;
    EXPECT_TRUE(screen.imageFailed);
    screen.show(100, 400, 200, 8, red, none, false, true);
    screen.fill = 200 * 16;
    screen.draw(1.0f, nullptr);
    const std::vector<uint32_t> px = frame(Lumo::Window::instance());
    EXPECT_EQ(px[5], 0u);
    EXPECT_EQ(px[static_cast<std::size_t>(403 * 512 + 250)], 0x0000FFu);
  }
}

// The fade over the screen to its end, then the window for the race.
TEST_F(LoadingScreenTest, CloseRunsTheTransitionThenSizesTheWindow) {
  Lumo::Window& w = Lumo::Window::instance();
  const struct {
    int pal;
    int32_t viewerWidth, viewerHeight;
    int32_t width, height;
  } rows[] = {{0, 0, 0, 512, 448}, {1, 0, 0, 512, 512}, {0, 640, 448, 640, 448}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.viewerWidth + r.pal);
    palMode = r.pal;
    LoadingScreen screen;
    screen.show(10, 400, 194, 9, red, none, true, false);
    if (r.viewerWidth) {
      w.width = r.viewerWidth;
      w.height = r.viewerHeight;
    }
    FadeOut fade;
    fade.setDuration(0.25f);
    fade.start();
    const int32_t before = screen.frameCount;
    screen.close(&fade);
    EXPECT_FALSE(screen.animating);
    EXPECT_FALSE(fade.isActive());
    EXPECT_EQ(screen.fill, 194 * 16);
    EXPECT_GE(screen.frameCount - before, 14);  // a quarter of a second of frames
    EXPECT_EQ(w.getWidth(), r.width);
    EXPECT_EQ(w.getHeight(), r.height);
    w.width = 512;
    w.height = 448;
    w.init(0);
  }
}

}  // namespace
