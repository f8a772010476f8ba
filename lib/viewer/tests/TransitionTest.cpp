// The screen transitions: their timing on the virtual clock, the registers
// they send, the frame loop's handling of the active one, and what the
// software GS shows of a fade and a dissolve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <memory>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "lib/platform/Packet.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/CrossDissolve.h"
#include "lib/viewer/tests/ViewerFixture.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

constexpr uint64_t kFrameCycles = ee::kCyclesPerSecond / 60;
constexpr uint8_t kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08, kTex1_1 = 0x14,
                  kTexa = 0x3B, kTexflush = 0x3F, kAlpha1 = 0x42;

uint64_t xyz(int32_t x, int32_t y, uint32_t z) {
  return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}

// The virtual clock with the time base from 0: the counter at its next
// wrap, then the reset; a transition's times are then exact.
void startVirtualTimeBase() {
  ee::setClockMode(ee::ClockMode::Virtual);
  ee::advanceCycles((uint64_t(1) << 32) - ee::readCycleCounter());
  TimeBase::reset();
}

class TransitionTiming : public WithRenderState {
 protected:
  void SetUp() override {
    WithRenderState::SetUp();
    Im::init(Im::kDefaultBufferSize, false);
    startVirtualTimeBase();
  }
  void TearDown() override {
    ee::setClockMode(ee::ClockMode::Real);
    WithRenderState::TearDown();
  }
  // A frame: the drawing into a fresh packet, then a frame period.
  void frame(Transition& t) {
    rs->swapPackets();
    Im::beginFrame();
    t.draw(*rs);
    ee::advanceCycles(kFrameCycles);
  }
};

// A fade-in of 0.25 s drawn at 60 frames a second: opaque at its first
// drawing, half way after 0.125 s, and the frame past its end draws it clear
// and ends it. A fade-out runs the other way and ends opaque.
TEST_F(TransitionTiming, AFadeStepsItsAlphaOverItsDurationAndEndsOnTheFramePastIt) {
  struct Case {
    const char* name;
    std::unique_ptr<ColorFade> fade;
    float first, half, last;
  };
  std::vector<Case> cases;
  cases.push_back({"in", std::make_unique<FadeIn>(), 1.0f, 0.5f, 0.0f});
  cases.push_back({"out", std::make_unique<FadeOut>(), 0.0f, 0.5f, 1.0f});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFade& fade = *c.fade;
    fade.setDuration(0.25f);
    fade.setColor(Math::Vector3(0.2f, 0.4f, 0.6f));
    ASSERT_EQ(fade.start(), 1);
    std::vector<float> alphas;
    while (fade.isActive() && alphas.size() < 40) {
      frame(fade);
      alphas.push_back(fade.colour.w);
      EXPECT_FLOAT_EQ(fade.colour.x, 0.2f);
      EXPECT_FLOAT_EQ(fade.colour.z, 0.6f);
    }
    // 0.25 s is 15 frames: the frame at t = 1 (or, rounded past it, the
    // one after) ends it.
    ASSERT_GE(alphas.size(), 16u);
    ASSERT_LE(alphas.size(), 17u);
    EXPECT_FLOAT_EQ(alphas[0], c.first);
    for (std::size_t k = 0; k + 1 < alphas.size(); ++k)
      EXPECT_NEAR(alphas[k], c.first + (c.last - c.first) * float(k) / 15.0f, 1e-4f) << "frame " << k;
    EXPECT_NEAR(alphas[7] + (alphas[8] - alphas[7]) / 2.0f, c.half, 1e-4f) << "0.125 s in";
    EXPECT_FLOAT_EQ(alphas.back(), c.last);
    EXPECT_FLOAT_EQ(fade.progress, 1.0f);
    // Inactive, it draws nothing and keeps its last colour.
    const uint32_t before = rs->currentPacket->totalBytes();
    fade.draw(*rs);
    EXPECT_EQ(rs->currentPacket->totalBytes(), before);
    EXPECT_FLOAT_EQ(fade.colour.w, c.last);
  }
}

// Starting again restarts from t = 0 at the next drawing, and the time base
// reset shortly before a start is no reason to take the start time again: a
// start time in the first second still times the transition.
TEST_F(TransitionTiming, ARestartAndAStartInTheFirstSecondAfterTheResetTimeFromTheNextDrawing) {
  ee::advanceCycles(kFrameCycles * 6);
  FadeOut fade;
  fade.setDuration(0.5f);
  fade.setColor(Math::Vector3(1, 1, 1));
  fade.start();
  frame(fade);
  EXPECT_LT(fade.startTime, 1.0f);
  EXPECT_GT(fade.startTime, 0.0f);
  const float started = fade.startTime;
  for (int i = 0; i < 14; ++i) frame(fade);
  EXPECT_FLOAT_EQ(fade.startTime, started);
  EXPECT_NEAR(fade.colour.w, 14.0f / 30.0f, 1e-3f);

  fade.start();
  EXPECT_TRUE(fade.isActive());
  frame(fade);
  EXPECT_GT(fade.startTime, started);
  EXPECT_FLOAT_EQ(fade.colour.w, 0.0f) << "from t = 0 again";
  int frames = 1;
  while (fade.isActive() && frames < 100) {
    frame(fade);
    ++frames;
  }
  EXPECT_GE(frames, 31) << "30 frames of 0.5 s, then the one at t = 1 or past it";
  EXPECT_LE(frames, 32);
}

// A dissolve's ratios multiply to its opacity: the old picture's weight
// after each frame is 1 - t. The first frame draws it almost opaque, the
// last with ratio 0; drawDirect draws nothing.
TEST_F(TransitionTiming, ADissolvesRatiosMultiplyToItsOpacityAndItsLastRatioIsZero) {
  Lumo::Window& window = Lumo::Window::instance();
  window.open(0);
  window.attachRenderState(*rs);
  CrossDissolve dissolve;
  dissolve.setDuration(0.21f);
  dissolve.start();
  std::vector<float> ratios;
  float weight = 1.0f;
  while (dissolve.isActive() && ratios.size() < 40) {
    frame(dissolve);
    ratios.push_back(dissolve.ratio);
    weight *= dissolve.ratio;
    EXPECT_NEAR(weight, dissolve.opacity, 1e-5f) << "frame " << ratios.size();
  }
  ASSERT_EQ(ratios.size(), 14u);
  EXPECT_FLOAT_EQ(ratios.front(), 1.0f);
  EXPECT_FLOAT_EQ(ratios.back(), 0.0f);
  EXPECT_FLOAT_EQ(dissolve.opacity, 0.0f);

  const uint32_t before = rs->currentPacket->totalBytes();
  dissolve.start();
  dissolve.drawDirect();
  EXPECT_EQ(rs->currentPacket->totalBytes(), before);
  EXPECT_TRUE(dissolve.timed == false) << "drawDirect does not time it";
}

// Callers give a positive duration; one of 0 or less (or none at all) is a
// fatal error that names the transition and the duration.
TEST(TransitionDeathTest, AStartWithoutAPositiveDurationIsFatal) {
  const struct {
    float duration;
    bool set;
    const char* message;
  } cases[] = {
      {0.0f, true, "FadeIn transition started with duration 0 s"},
      {-0.5f, true, "FadeIn transition started with duration -0.5 s"},
      {0.0f, false, "FadeIn transition started with duration -1 s"},
      {NAN, true, "FadeIn transition started with duration nan s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FadeIn fade;
    if (c.set) fade.setDuration(c.duration);
    EXPECT_DEATH(fade.start(), c.message);
  }
  CrossDissolve dissolve;
  dissolve.setDuration(0.0f);
  EXPECT_DEATH(dissolve.start(), "CrossDissolve transition started with duration 0 s");
}

}  // namespace

// The frame loop draws the active transition after the text and drops it
// once it has ended; nothing else touches it.
TEST_F(ViewerTest, TheLoopDrawsTheActiveTransitionUntilItEnds) {
  Viewer& v = make("Viewer viewer; viewer.noDraw = 1;\n");
  openWindow();
  Im::init(Im::kDefaultBufferSize, false);
  FadeIn fade;
  fade.setDuration(0.1f);
  fade.setColor(Math::Vector3(0, 0, 0));
  fade.start();
  v.activeTransition = &fade;
  int frames = 0, dropped = -1;
  auto update = [&]() {
    ++frames;
    if (dropped < 0 && !v.activeTransition) dropped = frames;
    ee::advanceCycles(kFrameCycles);
    return frames < 20 ? 1 : 0;
  };
  v.updateHook = hook(update);
  v.run(-1);
  ASSERT_GT(dropped, 2);
  EXPECT_FALSE(fade.isActive());
  EXPECT_FLOAT_EQ(fade.colour.w, 0.0f);
  EXPECT_EQ(v.activeTransition, nullptr);
  // Started again, it runs again.
  fade.start();
  v.activeTransition = &fade;
  frames = 0;
  dropped = -1;
  v.run(-1);
  EXPECT_GT(dropped, 2);
}

namespace {

// The register lists, read back from the packets.
class TransitionPackets : public testing::Test {
 protected:
  void SetUp() override {
    open(0);
    Im::init(Im::kDefaultBufferSize, false);
    // Whatever clock an earlier test left: the fades' times must be exact.
    startVirtualTimeBase();
  }
  // The program's window with half-height (0) or full-height (1) buffers.
  void open(int frameMode) {
    runner.reset();
    lumotest::Display display;
    display.attachWindow = true;
    display.frameMode = frameMode;
    ee::ConsoleCapture quiet;
    runner = std::make_unique<lumotest::FrameRunner>(display);
  }
  void TearDown() override {
    runner.reset();
    ee::setClockMode(ee::ClockMode::Real);
  }
  Lumo::Window& window() { return *runner->window(); }

  std::unique_ptr<lumotest::FrameRunner> runner;
};

TEST_F(TransitionPackets, TheLoadingScreensFadeIsOneBlendedSpriteOverTheWindowSentAtOnce) {
  FadeOut fade;
  fade.setDuration(1.0f);
  fade.setColor(Math::Vector3(1.0f, 0.5f, 0.0f));
  fade.start();
  fade.drawDirect();
  ee::advanceCycles(ee::kCyclesPerSecond / 2);
  fade.drawDirect();
  Psx2::Packet& p = ColorFade::immediatePacket();
  EXPECT_EQ(p.channelNumber(), 1);
  EXPECT_EQ(p.capacityQwords(), 64u);
  lumotest::PacketReader sent(p);
  ASSERT_EQ(sent.fault(), "");
  ASSERT_EQ(sent.gifPackets().size(), 1u) << "rebuilt, not appended";
  const lumotest::GifPacket& g = sent.gifPackets()[0];
  EXPECT_TRUE(g.pre);
  EXPECT_TRUE(g.eop);
  EXPECT_EQ(g.prim, 0x46u);
  EXPECT_EQ(g.nreg, 1u);
  const Lumo::Window& w = window();
  const int32_t x0 = w.offsetX, y0 = w.offsetY;
  const std::vector<lumotest::GsRegisterWrite> expected = {
      {kAlpha1, 0x44},
      {kRgbaq, 255u | 127u << 8 | 0u << 16 | uint64_t(64) << 24 | uint64_t(0x3F800000) << 32},
      {kXyz2, xyz(x0 * 16, y0 * 16, 3)},
      {kXyz2, xyz((x0 + 640) * 16, (y0 + 448) * 16, 3)},
  };
  EXPECT_EQ(sent.writes(), expected);
  ASSERT_FALSE(sent.tags().empty());
  EXPECT_EQ(sent.tags().back().id, 7u) << "an end tag closes it";
  EXPECT_EQ(dma::channel(1).sync(), 0) << "sent and done on return";
}

// The sprite reads the page with the frame buffer's own width, texel for
// pixel and in place, so the old picture neither scrambles nor moves.
TEST_F(TransitionPackets, TheDissolveIsASpriteOfThePageShowingTheLastPicture) {
  CrossDissolve dissolve;
  dissolve.setDuration(1.0f);
  dissolve.start();
  runner->frame();
  const Lumo::Window& w = window();
  const int32_t shown = w.displayPage;
  ASSERT_TRUE(runner->frame([&](Lumo::RenderState& rs) {
    dissolve.draw(rs);
    EXPECT_EQ(rs.depthTest[0], 1);
    EXPECT_EQ(rs.depthWrite[0], 1);
    EXPECT_EQ(rs.alphaTestEnable[0], 0);
  }));
  lumotest::PacketReader sent = runner->readSent();
  ASSERT_EQ(sent.fault(), "");
  const lumotest::GifPacket* sprite = nullptr;
  for (const lumotest::GifPacket& g : sent.gifPackets())
    if (g.pre && g.prim == 0x156) sprite = &g;
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->eop);
  std::vector<lumotest::GsRegisterWrite> writes;
  for (std::size_t i = 0; i + 1 < sprite->data.size(); i += 2)
    writes.push_back({uint8_t(sprite->data[i + 1]), sprite->data[i]});
  const int32_t x0 = w.offsetX, y0 = w.offsetY;
  // The frame buffer's width, 10 x 64, and 1024 x 512 texels.
  const uint64_t tex0 = uint64_t(shown * 32) | 10u << 14 | 1u << 20 | uint64_t(10) << 26 | uint64_t(9) << 30;
  const std::vector<lumotest::GsRegisterWrite> expected = {
      {kTexflush, 0},
      {kClamp1, 0},
      {kTex0_1, tex0},
      {kTex1_1, 0},
      {kTexa, 0x80 | uint64_t(0x80) << 32},
      {kRgbaq, 0x80808080u | uint64_t(0x3F800000) << 32},
      {kUv, 0},
      {kXyz2, xyz(x0 * 16, y0 * 16, 1)},
      {kUv, 0x2800 | uint64_t(0x1C00) << 16},
      {kXyz2, xyz((x0 + 640) * 16, (y0 + 448) * 16, 1)},
  };
  EXPECT_EQ(writes, expected);
}

}  // namespace

namespace {

// What the software GS shows: a fade half way to red over black, and a
// dissolve half way, the last picture blended with a new one.
class TransitionPicture : public TransitionPackets {
 protected:
  // A viewport of the window cleared to a colour: (x, width, y, height) as
  // fractions, y from the bottom.
  static void clear(Lumo::RenderState& rs, float x, float w, float y, float h, float r, float g, float b) {
    Lumo::Viewport vp;
    vp.set(x, y, w, h);
    vp.clearColor[0] = r;
    vp.clearColor[1] = g;
    vp.clearColor[2] = b;
    vp.clearColor[3] = 1.0f;
    vp.apply(rs, 1, 1, 1);
  }
  gs::Picture shown(const char* name) {
    runner->present();
    gs::Picture picture;
    EXPECT_TRUE(lumotest::displayedPicture(picture));
    std::string error;
    const char* dir = std::getenv("DRAV_PICTURE_DIR");
    if (dir) {
      EXPECT_TRUE(gs::writePng(std::string(dir) + "/" + name + ".png", picture, error)) << error;
    }
    return picture;
  }
  static uint32_t at(const gs::Picture& p, int x, int y) { return p.pixels[std::size_t(y) * p.width + x] & 0xFFFFFF; }
};

TEST_F(TransitionPicture, AFadeOutHalfWayCoversTheWholeScreenWithHalfItsColour) {
  FadeOut fade;
  fade.setDuration(1.0f);
  fade.setColor(Math::Vector3(1.0f, 0.0f, 0.0f));
  fade.start();
  for (int f = 0; f < 2; ++f) {
    ASSERT_TRUE(runner->frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      Im::beginFrame();
      clear(rs, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
      fade.draw(rs);
    }));
    if (f == 0) ee::advanceCycles(ee::kCyclesPerSecond / 2);
  }
  gs::Picture faded = shown("fade-half");
  ASSERT_GT(faded.width, 0);
  for (auto [x, y] : {std::pair{1, 1}, std::pair{320, 224}, std::pair{638, 446}})
    EXPECT_NEAR(double(at(faded, x, y)), 128.0, 10.0) << x << "," << y << ": red, half way";
}

// The old picture (red on the left, green on the right, white over the top
// half) stays in place through the dissolve, with buffers of either height:
// half way it is half of what is new, up to its edges (the full-height
// display merges neighbouring pixels, so there only away from them).
TEST_F(TransitionPicture, TheDissolveShowsTheLastPictureInPlaceThenBlendsItAway) {
  const uint32_t purple = 0x80007F, teal = 0x807F00, lilac = 0xFF7F7F;
  const struct {
    int x, y;
    uint32_t half;
    bool edge;
  } points[] = {{10, 430, purple, false}, {300, 300, purple, false}, {340, 300, teal, false},
                {630, 430, teal, false},  {10, 10, lilac, false},   {630, 200, lilac, false},
                {319, 300, purple, true}, {320, 300, teal, true},   {639, 447, teal, true},
                {0, 0, lilac, true},      {639, 223, lilac, true},  {100, 224, purple, true},
                {600, 224, teal, true}};
  for (int frameMode : {0, 1}) {
    SCOPED_TRACE(frameMode ? "full height" : "half height");
    open(frameMode);
    CrossDissolve dissolve;
    dissolve.setDuration(1.0f);
    ASSERT_TRUE(runner->frame([&](Lumo::RenderState& rs) {
      clear(rs, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
      clear(rs, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
      clear(rs, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    }));
    dissolve.start();
    auto blueWithDissolve = [&](Lumo::RenderState& rs) {
      clear(rs, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
      dissolve.draw(rs);
    };
    ASSERT_TRUE(runner->frame(blueWithDissolve));
    EXPECT_FLOAT_EQ(dissolve.ratio, 1.0f);
    ee::advanceCycles(ee::kCyclesPerSecond / 2 - ee::kCyclesPerSecond / 30);
    ASSERT_TRUE(runner->frame(blueWithDissolve));
    EXPECT_NEAR(dissolve.ratio, 0.5f, 0.01f);
    gs::Picture half = shown(frameMode ? "dissolve-half-full" : "dissolve-half");
    ASSERT_GT(half.width, 0);
    for (const auto& p : points) {
      if (p.edge && frameMode == 1) continue;
      const uint32_t got = at(half, p.x, p.y);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(double((got >> shift) & 0xFF), double((p.half >> shift) & 0xFF), 3.0)
            << p.x << "," << p.y << " channel " << shift / 8;
    }
  }
}

}  // namespace
