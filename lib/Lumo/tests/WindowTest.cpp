// The window and viewports: buffer layouts per standard and frame mode, the
// swap hand-shake on the virtual clock, ticks, swap listeners, pixel queries,
// screen positions, viewport clears and off-screen targets.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/gs/Gs.h"
#include "console/gs/Registers.h"
#include "console/gs/Screen.h"
#include "console/kernel/Kernel.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"
#include "lib/util/TimeBase.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using Lumo::Window;

// Each test starts from default frame globals, no frame directory and the host window off; open()
// then builds the runner that owns the window. window(), rs() and fresh() dereference that runner,
// so a test must call open() before any of them. TicksOfAFrame can do without because ticksFor is
// static.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    gs::setFrameDirectory("");
    gs::setWindowEnabled(false);
  }
  void TearDown() override {
    // The runner is destroyed before the globals go back to their defaults, so its destructor
    // still sees the values the test ran with.
    runner.reset();
    frameGlobals = FrameGlobals();
  }
  // Opens the window in a standard and frame mode, with a render state attached.
  void open(bool pal, int frameMode, int clear = 0) {
    // Dropping the old runner first keeps two from being alive at once: the assignment below would
    // otherwise build the new one before destroying the old. This matters to tests that call
    // open() in a loop.
    runner.reset();
    lumotest::Display d;
    d.attachWindow = true;
    d.pal = pal;
    d.frameMode = frameMode;
    d.clear = clear;
    ee::ConsoleCapture quiet;
    runner = std::make_unique<lumotest::FrameRunner>(d);
  }
  Window& window() { return *runner->window(); }
  Lumo::RenderState& rs() { return runner->renderState(); }
  // Empties the current packet, so that a PacketReader built later sees just what the test itself
  // wrote.
  void fresh() { rs().currentPacket->reset(); }

  std::unique_ptr<lumotest::FrameRunner> runner;
};

// The page counts follow from the GS page of 64 x 32 pixels at 32 bits: 640 x 224 takes 10 x 7 =
// 70 pages, 640 x 512 takes 10 x 16 = 160. Shown buffer, drawn buffer and depth buffer lie one
// after another from page 0, so the first free page is three times the count.
TEST_F(WindowTest, LayoutsPerStandardAndFrameMode) {
  const struct {
    bool pal;
    int frameMode;
    int height, targetHeight, pages;
  } cases[] = {
      {false, 0, 448, 224, 70}, {false, 1, 448, 448, 140}, {true, 0, 512, 256, 80}, {true, 1, 512, 512, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.pal ? "PAL" : "NTSC") << " frame mode " << c.frameMode);
    open(c.pal, c.frameMode);
    Window& w = window();
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.targetWidth, 640);
    EXPECT_EQ(w.targetHeight, c.targetHeight);
    EXPECT_EQ(w.displayPage, 0);
    EXPECT_EQ(w.drawPage, c.pages);
    EXPECT_EQ(w.depthPage, 2 * c.pages);
    EXPECT_EQ(w.firstFreePage, 3 * c.pages);
    const sceGsDBuffDc& db = w.gsBlock->buffers;
    // The low nine bits of FRAME, DISPFB and ZBUF are the base address in pages, which lets all of
    // them be compared with the same page counts.
    EXPECT_EQ(db.draw01.frame1 & 0x1FF, uint64_t(c.pages));
    EXPECT_EQ(db.draw12.frame2 & 0x1FF, 0u);
    EXPECT_EQ(db.disp[1].dispfb & 0x1FF, uint64_t(c.pages));
    EXPECT_EQ(db.draw11.zbuf1 & 0x1FF, uint64_t(2 * c.pages));
    EXPECT_EQ(db.clear0.rgbaq, 0x3F80000080B4B4B4ull);
    // Bits 16 to 31 of XYZ2 are y in 1/16 pixel. With 224 lines centred on 2048 the clear has to
    // reach down to 2160, stored as 34560.
    EXPECT_EQ((db.clear1.xyz2a >> 16) & 0xFFFF, uint64_t((2048 + c.targetHeight / 2) * 16));
    EXPECT_EQ(w.offsetX, 2048 - 320);
    EXPECT_EQ(w.bottomY, 2048 + c.targetHeight / 2);
    if (c.frameMode == 1) {
      // Circuit 2 reads one line lower, shifted by a pixel, merged at half weight.
      EXPECT_EQ((db.disp[0].dispfb >> 43) & 0x7FF, 1u);
      // Bits 43 up of DISPFB are the first line read, bits 44 up of DISPLAY the height less one.
      // Circuit 2 starts one line lower and is one line shorter, so both circuits end on the same
      // buffer line. The horizontal shift of 4 is one pixel, as DISPLAY counts video clocks and a
      // 640-wide picture takes four per pixel.
      EXPECT_EQ((w.gsBlock->dispfb1[0] >> 43) & 0x7FF, 0u);
      EXPECT_EQ(((w.gsBlock->display1[0] >> 44) & 0x7FF) - ((db.disp[0].display >> 44) & 0x7FF), 1u);
      EXPECT_EQ((db.disp[0].display & 0xFFF) - (w.gsBlock->display1[0] & 0xFFF), 4u);
      // The two low bits of PMODE enable both circuits; the byte at bit 8 is the blend weight,
      // 0x80 for half.
      EXPECT_EQ(db.disp[0].pmode & 0xFF03, 0x8003u);
    }
  }
}

TEST_F(WindowTest, TheFlipWaitsForTheFirstVerticalBlankPastThirtyMilliseconds) {
  const struct {
    bool pal;
    float before;  // seconds of work before the swap
    uint64_t fields;
  } cases[] = {{false, 0.0f, 2}, {false, 0.02f, 1}, {false, 0.01f, 2}, {true, 0.0f, 2}, {true, 0.015f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.pal ? "PAL " : "NTSC ") << c.before);
    open(c.pal, 0);
    Window& w = window();
    w.swap();  // lines the clock up with the end of a swap
    int32_t frames = w.getFrameCount(), ticks = w.tickCount;
    ee::advanceCycles(uint64_t(c.before * float(TimeBase::kCyclesPerSecond)));
    // Sampled after the work has been added to the clock, so just the blanks that pass inside
    // swap() are counted.
    uint64_t vblanks = gs::vblankCount();
    w.swap();
    EXPECT_EQ(gs::vblankCount() - vblanks, c.fields);
    EXPECT_EQ(w.getFrameCount(), frames + 1);
    EXPECT_EQ(w.swapRequested, 0);
    // The reported wait is one field long even in the cases where the swap sat through two.
    EXPECT_NEAR(w.getVsyncWait(), 1.0f / (c.pal ? 50.0f : 60.0f), 1e-6f);
    float frame = c.before + float(c.fields) / (c.pal ? 50.0f : 60.0f);
    // Ticks are sixtieths of a second in both standards, rounded to nearest: two PAL fields are
    // 0.04 s, or 2.4 ticks, and count as 2.
    EXPECT_EQ(w.tickCount - ticks, int32_t(frame * 60.0f + 0.5f));
  }
}

TEST_F(WindowTest, FlipExchangesThePagesAndShowsTheFinishedBuffer) {
  open(false, 1);
  Window& w = window();
  int32_t draw = w.drawPage, shown = w.displayPage;
  w.swap();
  EXPECT_EQ(w.drawPage, shown);
  EXPECT_EQ(w.displayPage, draw);
  gs::pollPrivilegedRegisters();
  gs::Gs& g = gs::consoleGs();
  // Buffer 0 went out: circuit 2 from the descriptor, circuit 1 from the window's own words.
  EXPECT_EQ(g.readPrivileged(gs::DISPFB1), w.gsBlock->dispfb1[0]);
  EXPECT_EQ(g.readPrivileged(gs::DISPLAY1), w.gsBlock->display1[0]);
  EXPECT_EQ(g.readPrivileged(gs::DISPFB2), w.gsBlock->buffers.disp[0].dispfb);
  // The GS register still names the buffer that was just finished, while frameRegister() already
  // names the other one. The chip learns of the change from the next packet, not from the swap.
  EXPECT_EQ(g.readRegister(gs::FRAME_1) & 0x1FF, uint64_t(draw));
  EXPECT_EQ(w.frameRegister(0) & 0x1FF, uint64_t(shown)) << "the next packet draws into the other buffer";
}

// Short spans round to the nearest sixtieth: 0.02 s is 1.2 ticks, so 1. The 326 for 20 s fits a
// cycle count wrapping at 32 bits, which at 294.912 MHz happens after about 14.56 s and leaves
// 5.44 s; 14.2 s is still below the wrap. At 150 s a plain wrap would leave about 262 ticks, so
// the expected 1 is a case of its own.
TEST_F(WindowTest, TicksOfAFrame) {
  const struct {
    double seconds;
    int32_t ticks;
  } cases[] = {{0.02, 1}, {1.0 / 30, 2}, {14.0, 840}, {14.2, 852}, {20.0, 326}, {150.0, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(Window::ticksFor(uint64_t(c.seconds * double(TimeBase::kCyclesPerSecond))), c.ticks) << c.seconds;
}

TEST_F(WindowTest, AverageFrameTimeCountsEmptySamplesAsZero) {
  open(false, 0);
  Window& w = window();
  // The first swap gives the measurement a starting point; the samples are zeroed after it so that
  // its own entry does not count.
  w.swap();
  for (int i = 0; i < 32; ++i) w.gsBlock->busy[i] = 0.0f;
  for (int i = 0; i < 4; ++i) {
    ee::advanceCycles(uint64_t(0.02 * double(TimeBase::kCyclesPerSecond)));
    w.swap();
  }
  // Four samples of 0.02 s over all 32 slots give 0.08 / 32 = 0.0025. The time spent waiting for
  // the blank is not part of a sample.
  EXPECT_NEAR(w.getAverageFrameTime(), 0.0025f, 1e-6f);
}

// The listeners are plain functions and cannot capture anything, so they record into this shared
// list, which a test must clear before use. The second number tells registrations apart: the
// argument for listen, -1 for other.
std::vector<std::pair<int, int>> listenerCalls;
void listen(int cause, void* argument) { listenerCalls.push_back({cause, int(reinterpret_cast<intptr_t>(argument))}); }
void other(int cause, void*) { listenerCalls.push_back({cause, -1}); }

// The same function and argument may be registered twice and is then called twice, in its place in
// the order. One removal takes out both entries, which is why only other is left afterwards. The
// cause passed along is 2, the vertical blank start.
TEST_F(WindowTest, SwapListenersRunAtEachVerticalBlankInOrder) {
  open(false, 0);
  Window& w = window();
  listenerCalls.clear();
  w.addSwapListener(&listen, reinterpret_cast<void*>(1));
  w.addSwapListener(&other, nullptr);
  w.addSwapListener(&listen, reinterpret_cast<void*>(1));
  kernel::waitForInterrupt();
  EXPECT_EQ(listenerCalls, (std::vector<std::pair<int, int>>{{2, 1}, {2, -1}, {2, 1}}));
  w.removeSwapListener(&listen, reinterpret_cast<void*>(1));
  listenerCalls.clear();
  kernel::waitForInterrupt();
  EXPECT_EQ(listenerCalls, (std::vector<std::pair<int, int>>{{2, -1}}));
  // EnableIntc returns 0 when the interrupt was already on, so this shows that the listener change
  // did not leave it masked.
  EXPECT_EQ(EnableIntc(INTC_VBLANK_S), 0) << "the interrupt is enabled again after the change";
  w.removeSwapListener(&other, nullptr);
}

TEST_F(WindowTest, PixelQueriesReadTheFinishedFrameUpToTheEdgeBound) {
  open(false, 1);
  Window& w = window();
  gs::Gs& g = gs::consoleGs();
  // Buffer addresses here are in blocks, 32 to a page, and the 10 is the buffer width in units of
  // 64 pixels. Each pixel holds its own x, so a read from the wrong column shows up in the value.
  for (int x = 620; x < 640; ++x) g.memory().writePixel(gs::PSMCT32, w.drawPage * 32, 10, x, 3, 0x00112200u + x);
  g.memory().writePixel(gs::PSMZ32, w.depthPage * 32, 10, 5, 6, 0x12345678u);
  frameGlobals.frameCounter = 77;
  // A query succeeds only while x + width stays below 640: 629 + 10 is accepted, 630 + 10 is not.
  // Kind 1 reads colour and kind 2 depth. An accepted query gets the frame counter, 77, as its
  // result; a refused one, such as the unknown kind 7, gets -1 and leaves its destination
  // untouched.
  const struct {
    int kind, x, y, width;
    int32_t result;
    uint32_t first;
  } cases[] = {
      {1, 629, 3, 10, 77, 0x00112200u + 629}, {1, 630, 3, 10, -1, 0}, {1, -1, 3, 4, -1, 0},
      {2, 5, 6, 1, 77, 0x12345678u},          {7, 5, 6, 1, -1, 0},
  };
  // The swap writes its results into these very objects and buffers, so both vectors get their
  // full size up front; growing them while queries are pending would move what the window refers
  // to.
  std::vector<Lumo::PixelQuery> queries(std::size(cases));
  std::vector<std::vector<uint32_t>> data(std::size(cases), std::vector<uint32_t>(16, 0));
  for (std::size_t i = 0; i < queries.size(); ++i) {
    queries[i].kind = cases[i].kind;
    queries[i].x = cases[i].x;
    queries[i].y = cases[i].y;
    queries[i].width = cases[i].width;
    queries[i].height = 1;
    queries[i].destination = data[i].data();
    w.addPixelQuery(queries[i]);
  }
  w.swap();
  EXPECT_TRUE(w.pixelQueries.empty());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    EXPECT_EQ(queries[i].result, cases[i].result) << i;
    EXPECT_EQ(data[i][0], cases[i].first) << i;
  }
}

// The y result is in lines of the target, so the centre is 112 in frame mode 0 and 224 in frame
// mode 1. The last two arguments are a size to centre on the point: a width of 10 moves x from 320
// to 315, a width of 4 to 318.
TEST_F(WindowTest, WorldToScreenPutsTheViewCentreAtTheTargetCentre) {
  for (int frameMode : {0, 1}) {
    open(false, frameMode);
    Lumo::Viewport vp;
    vp.apply(rs(), 0, 0, 0);
    Camera c;
    c.apply(rs());
    int x = -9, y = -9;
    int depth = window().worldToScreen(rs(), Math::Vector4(0, 0, -10, 1), x, y, 0, 0);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, window().targetHeight / 2);
    EXPECT_GT(depth, 0);
    window().worldToScreen(rs(), Math::Vector4(0, 0, -10, 1), x, y, 10, 10);
    EXPECT_EQ(x, 315);
    // Points the camera cannot see would land mirrored on the screen with a
    // depth beyond 24 bits: they do not project. The camera looks down -z,
    // its near plane 0.75 away.
    const struct {
      const char* what;
      Math::Vector4 point;
      bool projects;
    } points[] = {
        {"on the camera's plane", Math::Vector4(1, 0, 0, 1), false},
        {"behind the camera", Math::Vector4(0.5f, 0.2f, 10, 1), false},
        {"behind, off to the side", Math::Vector4(-40, 3, 0.5f, 1), false},
        {"before the near plane", Math::Vector4(0.1f, 0, -0.5f, 1), false},
        {"just past the near plane", Math::Vector4(0, 0, -0.8f, 1), true},
        {"past the far plane", Math::Vector4(0, 0, -2000, 1), true},
    };
    for (const auto& p : points) {
      // Reset to a value the call never reports, so that the -1 expected for a refused point must
      // have been written by this call.
      x = y = -9;
      depth = window().worldToScreen(rs(), p.point, x, y, 4, 3);
      if (p.projects) {
        EXPECT_EQ(x, 318) << p.what;
        EXPECT_NE(depth, 0) << p.what;
      } else {
        EXPECT_EQ(x, -1) << p.what;
        EXPECT_EQ(y, -1) << p.what;
        EXPECT_EQ(depth, 0) << p.what;
      }
    }
  }
}

// Packet data are raw words, so expected floats are compared by bit pattern.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The viewport covers the right half and, as y is measured from the bottom, the lower half. Its
// centre is x = 1728 + 320 + 160 = 2208 and y = 2160 - 56 = 2104. Scale and offset are in 1/16
// pixel, so the half width of 160 becomes 2560; the y scale is negative because screen lines count
// downwards.
TEST_F(WindowTest, ViewportApplyWritesScaleOffsetScissorAndItsClear) {
  open(false, 0);
  Lumo::Viewport vp;
  vp.set(0.5f, 0.0f, 0.5f, 0.5f);
  fresh();
  vp.apply(rs(), 0, 1, 1);
  lumotest::PacketReader r(*rs().currentPacket);
  ASSERT_EQ(r.fault(), "");
  EXPECT_EQ(vp.pixelWidth, 320);
  EXPECT_EQ(vp.pixelHeight, 224);  // of the window's 448 lines
  // 320 x 112 pixels of the 640 x 224 target, at the bottom right.
  int cx = 1728 + 320 + 160, cy = 2160 - 56;
  ASSERT_EQ(r.unpacksTo(0).size(), 1u);
  EXPECT_EQ(r.unpacksTo(0)[0]->data,
            (std::vector<uint32_t>{floatBits(2560.0f), floatBits(-896.0f), floatBits(-67108864.0f), 0,
                                   floatBits(16.0f * cx), floatBits(16.0f * cy), floatBits(67108864.0f), 0}));
  // Scissor bounds are inclusive, hence 639 and 223 for a 640 x 224 target.
  uint64_t scissor = 320 | uint64_t(639) << 16 | uint64_t(112) << 32 | uint64_t(223) << 48;
  EXPECT_EQ(r.writesTo(gs::SCISSOR_1), (std::vector<uint64_t>{scissor}));
  // Depth only: the colour mask is off around the sprite, depth writes on,
  // and both come back as they were.
  std::vector<uint64_t> frames = r.writesTo(gs::FRAME_1);
  ASSERT_EQ(frames.size(), 2u);
  // The upper half of FRAME is the write mask, where a set bit protects the buffer bit: all ones
  // during the clear, zero after it.
  EXPECT_EQ(frames[0] >> 32, 0xFFFFFFFFu);
  EXPECT_EQ(frames[1] >> 32, 0u);
  EXPECT_EQ(r.lastWrite(gs::TEST_1), 0x50002u);
  EXPECT_EQ(r.writesTo(gs::ZBUF_1).size(), 0u) << "depth writes were already on";
  const lumotest::GifPacket* sprite = nullptr;
  // Primitive 6 is a sprite. The loop keeps the last one found.
  for (const lumotest::GifPacket& g : r.gifPackets())
    if (g.pre && g.prim == 6) sprite = &g;
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->data[0], 0u) << "RGBAQ of a depth-only clear";
  EXPECT_EQ(rs().depthWrite[0], 1);

  fresh();
  // Masking depth writes by hand is the first of the three ZBUF writes; the clear then unmasks and
  // masks again. Bit 32 is the mask bit, so 0 means depth is written.
  rs().setDepthWrite(0);
  vp.apply(rs(), 1, 1, 0);
  lumotest::PacketReader again(*rs().currentPacket);
  std::vector<uint64_t> zbuf = again.writesTo(gs::ZBUF_1);
  ASSERT_EQ(zbuf.size(), 3u);
  EXPECT_EQ(zbuf[1] >> 32, 0u) << "depth written during the clear";
  EXPECT_EQ(zbuf[2] >> 32, 1u) << "and masked again after it";
  // With the last argument 0 the scissor spans the whole target, although the viewport still
  // covers only a quarter of it.
  EXPECT_EQ(again.writesTo(gs::SCISSOR_1), (std::vector<uint64_t>{uint64_t(639) << 16 | uint64_t(223) << 48}));
}

TEST_F(WindowTest, OffScreenTargetsAndTheirSlots) {
  open(false, 0);
  Window& w = window();
  fresh();
  w.initOffScreen(rs(), 128, 64, 0, 1, 300);
  // The width field counts 64 pixels, so a 128-wide target gives 2.
  EXPECT_EQ(w.frameRegister(1), 300u | 2u << 16);
  EXPECT_EQ(w.offsetY, 2048 - 32);
  w.stopOffScreen(rs());
  lumotest::PacketReader r(*rs().currentPacket);
  ASSERT_EQ(r.fault(), "");
  std::vector<uint64_t> frames = r.writesTo(gs::FRAME_2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], 300u | 2u << 16);
  EXPECT_EQ(frames[1], w.gsBlock->buffers.draw02.frame2);
  EXPECT_EQ(r.writesTo(gs::XYOFFSET_1)[0], uint64_t((2048 - 64) * 16) | uint64_t((2048 - 32) * 16) << 32);
  EXPECT_EQ(r.writesTo(gs::RGBAQ)[0], 0x80B3B3B3u);
  // The depth test is set to always pass for the clear and then goes back to greater-or-equal,
  // which ordinary drawing uses.
  EXPECT_EQ(r.writesTo(gs::TEST_1), (std::vector<uint64_t>{0x30002, 0x50002}));
  EXPECT_EQ(w.drawPage, 70);
  EXPECT_EQ(w.targetHeight, 224);

  std::vector<int> slots;
  // Ten slots exist, and an eleventh request gives -1. The widths differ so that a slot can be
  // recognised by its size: slot 3 must report 35.
  for (int i = 0; i < 10; ++i) slots.push_back(w.createOffScreen(32 + i, 16));
  EXPECT_EQ(slots.front(), 0);
  EXPECT_EQ(w.createOffScreen(8, 8), -1);
  w.initOffScreen(rs(), 3);
  EXPECT_EQ(w.getWidth(), 35);
  EXPECT_EQ(w.getHeight(), 16);
  EXPECT_EQ(w.offScreenSlots[3].active, 1);
  w.stopOffScreen(rs(), 3);
  EXPECT_EQ(w.getWidth(), 640);
  EXPECT_EQ(w.offScreenSlots[3].active, 0);
  w.releaseOffScreen(3);
  // A released slot is handed out again; 3 is the only free one here.
  EXPECT_EQ(w.createOffScreen(8, 8), 3);
  for (int i = 0; i < 10; ++i) w.releaseOffScreen(i);
}

// An off-screen picture drawn back into the frame buffer as a sprite.
TEST_F(WindowTest, OffScreenImageIsCopiedToTheScreen) {
  // The off-screen target is cleared to 179 grey and nothing else is drawn into it, so that grey
  // on the black screen can only come from the copy. The copy is made with the off-screen target
  // still set and has to return to the frame buffer itself.
  open(false, 1);
  Window& w = window();
  Lumo::Viewport screen;
  screen.clearColor[0] = screen.clearColor[1] = screen.clearColor[2] = 0.0f;
  ASSERT_TRUE(runner->frame([&](Lumo::RenderState& r) {
    screen.apply(r, 1, 1, 0);
    w.initOffScreen(r, 64, 64, 0, 1, w.firstFreePage);
    w.copyOffScreenToScreen(r, 100, 50);
  })) << runner->fault();
  runner->frame();
  gs::Picture shown;
  ASSERT_TRUE(lumotest::displayedPicture(shown));
  // The 64 x 64 sprite starts at (100, 50), so x = 120 is inside and x = 90 outside. Both samples
  // lie well away from the edge, where the blend of two shifted circuits would mix the colours.
  EXPECT_EQ(lumotest::pixelAt(shown, 120, 70), (lumotest::Rgb{179, 179, 179}));
  EXPECT_EQ(lumotest::pixelAt(shown, 90, 70), (lumotest::Rgb{0, 0, 0}));
}

TEST_F(WindowTest, BackgroundColourGoesIntoBothClears) {
  open(false, 0);
  const float rgb[3] = {1.0f, 0.5f, 0.0f};
  window().setBackgroundColor(rgb);
  // Red is the lowest byte. The factor 0.5 gives 127.5, cut to 0x7F; alpha stays 0x80 and Q stays
  // 1.0.
  EXPECT_EQ(window().gsBlock->buffers.clear0.rgbaq, 0x3F80000080007FFFull);
  EXPECT_EQ(window().gsBlock->buffers.clear1.rgbaq, 0x3F80000080007FFFull);
}

}  // namespace
