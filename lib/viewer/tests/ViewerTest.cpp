// The viewer object and its frame loop, headless on the virtual clock: the
// "viewer" script's keys, the loop's order of steps with hook recorders, the
// packets it sends, the frame delta, the VIF1 interrupt and the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "console/kernel/Kernel.h"
#include "console/vif/Vif.h"
#include "console/gs/Libgraph.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/Box.h"
#include "lib/platform/Packet.h"
#include "lib/scene/GridCell.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "lib/viewer/tests/ViewerFixture.h"
#include "tools/testsupport/PacketReader.h"

namespace {

TEST_F(ViewerTest, TheScriptSetsItsKeysAndTheOthersKeepTheirDefaults) {
  Viewer& v = make(
      "Viewer viewer;\n"
      "viewer.drawPerformaceBars = 1;\n"
      "viewer.screenHeight = 400;\n"
      "viewer.cameraInitPitch = -45;\n"
      "viewer.transpListsLengths = {5000};\n"
      "viewer.visibilityListsPath = \"near.dat\";\n"
      "viewer.maxBillboardDistance = {{\"tree*\", 120}};\n"
      "viewer.drawMode = Viewer::WIREFRAME;\n");
  EXPECT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(v.drawPerformaceBars, 1);
  EXPECT_EQ(v.screenHeight, 400);
  EXPECT_FLOAT_EQ(v.cameraInitPitch.degrees(), -45.0f);
  EXPECT_STREQ(v.visibilityListsPath, "near.dat");
  ASSERT_EQ(v.maxBillboardDistance.size(), 1u);
  EXPECT_EQ(v.maxBillboardDistance[0].first, "tree*");
  EXPECT_EQ(v.drawMode, Viewer::WIREFRAME);
  // Untouched keys.
  EXPECT_EQ(v.drawMainText, 1);
  EXPECT_EQ(v.screenWidth, 512);
  EXPECT_FLOAT_EQ(v.fogFar, 1000.0f);
  EXPECT_FLOAT_EQ(v.cameraInitFOV.degrees(), 60.0f);
  ASSERT_EQ(v.combineDrawGeos.size(), 1u);
  EXPECT_EQ(v.combineDrawGeos[0], "*");
  // The short list takes the defaults after its own entry.
  EXPECT_EQ(std::vector<int>(v.transpListsLengths.begin(), v.transpListsLengths.end()),
            (std::vector<int>{5000, 10000, 20000, 10000, 10000}));
  EXPECT_NE(console.find("transpListsLengths = { 5000 10000 20000 10000 10000 }\n"), std::string::npos) << console;
  ASSERT_EQ(v.renderState->transparentListCount, 5);
  EXPECT_EQ(v.renderState->transparentLists[0]->capacity, 5000);
  EXPECT_EQ(v.renderState->transparentLists[2]->capacity, 20000);
  EXPECT_EQ(v.window->height, 400);
  EXPECT_EQ(v.window->width, 512);
}

// The display standard and the build mode change what the script gave.
TEST_F(ViewerTest, PalScalesTheHeightAndTheBuildModeForcesTheHighResolutionLists) {
  struct Case {
    bool pal;
    const char* script;
    int height;
    int hiRes;
  } cases[] = {
      {true, "", 512, 0},
      {true, "Viewer viewer; viewer.screenHeight = 400;", 457, 0},
      {false, "Viewer viewer; viewer.screenHeight = 400;", 400, 0},
      {false, "Viewer viewer; viewer.buildVisibilityLists = 1; viewer.hiResVisList = 0;", 448, 1},
  };
  for (const Case& c : cases) {
    frameGlobals.palMode = c.pal ? 1 : 0;
    Viewer& v = make(c.script);
    EXPECT_EQ(v.screenHeight, c.height) << c.script;
    EXPECT_EQ(v.hiResVisList, c.hiRes) << c.script;
    viewer.reset();
    destroyGlobalScope();
  }
}

// A script fault is the language's warning naming the file and the line;
// the script goes on, and the keys it did not reach keep their defaults.
TEST_F(ViewerTest, AScriptFaultNamesItsLineAndTheScriptGoesOn) {
  Viewer& v = make(
      "Viewer viewer;\n"
      "viewer.fogNear = 12;\n"
      "viewer.noSuchKey = 3;\n"
      "viewer.fogFar = 500;\n");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].rfind("viewer.drv(3): ", 0), 0u) << reports[0];
  EXPECT_FLOAT_EQ(v.fogNear, 12.0f);
  EXPECT_FLOAT_EQ(v.fogFar, 500.0f);
  EXPECT_FLOAT_EQ(v.fadeFar, 100.0f);
}

// The construction's scene-wide steps.
TEST_F(ViewerTest, TheConstructionSetsTheSceneWideSwitchesAndTheDefaultView) {
  Sceno::GridCell::ignoreTopDrawFlag = 0;
  Math::Box::useVu0 = false;
  Viewer& v = make(
      "Viewer viewer; viewer.ignoreTopDrawFlag = 1; viewer.coplanarMinOffset = 7; viewer.highRes = 1;\n");
  EXPECT_EQ(Sceno::GridCell::ignoreTopDrawFlag, 1);
  EXPECT_TRUE(Math::Box::useVu0);
  EXPECT_FLOAT_EQ(CoplanarSimplePainter::minOffset, 7.0f);
  EXPECT_EQ(v.screenMode, 1);
  EXPECT_EQ(v.window->frameMode, 1);
  ASSERT_EQ(v.views.size(), 1);
  EXPECT_STREQ(v.views[0]->getName().c_str(), "default");
  EXPECT_EQ(v.views[0]->getCamera(), &v.orbitCamera);
  viewer.reset();
  Sceno::GridCell::ignoreTopDrawFlag = 0;
}

// A drawing pass: the draw mode's low bits back to NORMAL (wireframe and
// flat colours never reach the drawing), its collision-view bit and set in
// the render state, the fog, fade and LOD keys given, the pass counted.
TEST_F(ViewerTest, APassForcesTheNormalDrawModeAndGivesTheRenderStateTheKeys) {
  Viewer& v = make("Viewer viewer; viewer.fogNear = 5; viewer.fadeFar = 60; viewer.enableLOD = 0;\n");
  openWindow();
  struct Case {
    int32_t drawMode, stored, collisionView, set;
  } cases[] = {
      {Viewer::NORMAL, Viewer::NORMAL, 0, 0},
      {Viewer::WIREFRAME, Viewer::NORMAL, 0, 0},
      {Viewer::COLOR_POLYS | 16, Viewer::NORMAL | 16, 1, 0},
      {Viewer::WIREFRAME | 16 | 3 << 5, Viewer::NORMAL | 16 | 3 << 5, 1, 3},
      {Viewer::NORMAL | 1 << 5, Viewer::NORMAL | 1 << 5, 0, 1},
  };
  for (const Case& c : cases) {
    v.drawMode = c.drawMode;
    v.renderState->wireframeMode = 1;
    v.renderState->colorPolysMode = 1;
    const int32_t passes = frameGlobals.passCounter;
    v.beginPass();
    EXPECT_EQ(v.drawMode, c.stored) << c.drawMode;
    EXPECT_EQ(v.renderState->wireframeMode, 0);
    EXPECT_EQ(v.renderState->colorPolysMode, 0);
    EXPECT_EQ(v.renderState->collisionView, c.collisionView) << c.drawMode;
    EXPECT_EQ(Lumo::RenderState::collisionGeometrySet, c.set) << c.drawMode;
    EXPECT_EQ(frameGlobals.passCounter, passes + 1);
  }
  EXPECT_EQ(v.renderState->fogEnabled, 1);
  EXPECT_FLOAT_EQ(v.renderState->fogNear, 5.0f);
  EXPECT_FLOAT_EQ(v.renderState->fadeFar, 60.0f);
  EXPECT_EQ(v.renderState->lodEnabled, 0);
  Lumo::RenderState::collisionGeometrySet = 0;
}

// The headless run of the game's loop: 120 frames of 1/60 s on the virtual
// clock, the update hook ending it. Every packet the loop sends ends in the
// mark with the frame counter's low 16 bits (here wrapping through 0) and
// raises one VIF1 interrupt; the last frame's packet is closed and goes at
// the next send.
TEST_F(ViewerTest, AHeadlessRunSendsEachFrameOnceMarkedAndInterruptsOncePerPacket) {
  Viewer& v = make("Viewer viewer; viewer.noDraw = 1;\n");
  openWindow();
  installHandler();
  frameGlobals.frameCounter = 0xFFFF - 60;
  const int32_t first = frameGlobals.frameCounter + 1;
  const uint32_t cancels = vif::vif(1).stallCancels();
  std::vector<std::string> faults;
  int frames = 0;
  auto update = [&]() {
    ++frames;
    // The packet built last frame, closed by its end: the mark comes last.
    if (frames > 1) {
      lumotest::PacketReader sent(*v.renderState->currentPacket);
      std::vector<const lumotest::VifCode*> marks = sent.codesOf(0x07);
      const uint32_t expected = 0x87000000u | (static_cast<uint32_t>(frameGlobals.frameCounter - 1) & 0xFFFF);
      if (marks.empty() || marks.back()->code != expected || !sent.fault().empty())
        faults.push_back("frame " + std::to_string(frames) + ": " + sent.fault());
    }
    ee::advanceCycles(ee::kCyclesPerSecond / 60);
    return frames < 120 ? 1 : 0;
  };
  v.updateHook = hook(update);
  v.run(-1);
  EXPECT_TRUE(faults.empty()) << faults[0];
  EXPECT_EQ(frames, 120);
  EXPECT_EQ(frameGlobals.frameCounter, first + 119);
  EXPECT_NEAR(frameGlobals.time, 2.0f, 0.02f);
  // The first send is the render state's opening, without a mark.
  EXPECT_EQ(Viewer::vu1InterruptCount, 119);
  v.sendFrame();
  EXPECT_EQ(Viewer::vu1InterruptCount, 120);
  EXPECT_EQ(vif::vif(1).stallCancels(), cancels + 120);
  EXPECT_EQ(vif::vif(1).mark(), static_cast<uint32_t>(first + 119) & 0xFFFF);
  EXPECT_EQ(dma::channel(1).sync(), 0);
}

// The order of the frame's steps, recorded by the hooks, for views active
// and not, hooks on and off, drawing on and off; a 0 from the update hook
// (or quit, set in the frame) still finishes the frame.
TEST_F(ViewerTest, TheHooksRunInTheFramesOrder) {
  struct Case {
    const char* name;
    bool noDraw, hooksEnabled, secondActive;
    const char* expected;
  } cases[] = {
      {"both views", false, true, true, "U C0 P0 C0 Q0 C1 P1 C1 Q1 T | U C0 P0 C0 Q0 C1 P1 C1 Q1 T |"},
      {"second inactive", false, true, false, "U C0 P0 C0 Q0 T | U C0 P0 C0 Q0 T |"},
      {"no drawing", true, true, true, "U | U |"},
      {"hooks off", false, false, true, "C0 C1 C0 C1 |"},
  };
  for (const Case& c : cases) {
    Viewer& v = make();
    openWindow();
    installHandler();
    v.noDraw = c.noDraw;
    v.hooksEnabled = c.hooksEnabled;
    struct Record {
      Viewer* viewer;
      std::string log;
      int frames = 0, scenes = 0;
    } r{&v, "", 0, 0};
    // The views' camera set-ups, once per run of applies: the set-up, then
    // the backdrop pass's.
    struct LoggingCamera : Camera {
      Record* r;
      int index;
      bool stop;
      void apply(Lumo::RenderState& rs) override {
        const std::string token = "C" + std::to_string(index) + " ";
        if (r->log.size() < token.size() || r->log.compare(r->log.size() - token.size(), token.size(), token)) {
          r->log += token;
          // Without hooks, the second frame's last view ends the loop.
          if (++r->scenes == 4 && stop) r->viewer->quit = 1;
        }
        Camera::apply(rs);
      }
    };
    LoggingCamera first, second;
    first.r = second.r = &r;
    first.index = 0;
    second.index = 1;
    first.stop = second.stop = !c.hooksEnabled;
    v.views[0]->setCamera(&first);
    View other("second");
    other.setCamera(&second);
    other.setActive(c.secondActive);
    v.addView(&other);
    auto update = [&]() {
      r.log += r.frames ? "| U " : "U ";
      return ++r.frames < 2 ? 1 : 0;
    };
    auto preDraw = [&]() {
      r.log += "P" + std::to_string(v.currentViewIndex) + " ";
      return 1;
    };
    auto postDraw = [&]() {
      r.log += "Q" + std::to_string(v.currentViewIndex) + " ";
      return 1;
    };
    auto statistics = [&]() {
      r.log += "T ";
      return 1;
    };
    v.updateHook = hook(update);
    v.preDrawHook = hook(preDraw);
    v.postDrawHook = hook(postDraw);
    v.statisticsHook = hook(statistics);
    const int32_t swaps = v.window->getFrameCount();
    const int32_t passes = frameGlobals.passCounter;
    const int32_t marks = Viewer::vu1InterruptCount;
    v.run(-1);
    r.log += "|";
    v.sendFrame();
    EXPECT_EQ(r.log, c.expected) << c.name;
    const int views = c.noDraw ? 1 : (c.secondActive ? 2 : 1);
    EXPECT_EQ(frameGlobals.passCounter - passes, 2 * views) << c.name << ": a pass per view, one without drawing";
    EXPECT_EQ(v.window->getFrameCount() - swaps, 2) << c.name;
    // The opening went first; both frames ended in their mark.
    EXPECT_EQ(Viewer::vu1InterruptCount - marks, 2) << c.name;
    EXPECT_EQ(v.currentViewIndex, c.noDraw ? 0 : (c.secondActive ? 1 : 0)) << c.name;
    viewer.reset();
    RemoveIntcHandler(INTC_VIF1, handler);
    handler = -1;
  }
}

// Split screen: after the views, the statistics and sprites are drawn with
// the first view's viewport but a scissor over the whole window, so that the
// second view's HUD is not cut away.
TEST_F(ViewerTest, TheTwoDimensionalPassesAfterSplitViewsScissorTheWholeWindow) {
  Viewer& v = make();
  openWindow();
  installHandler();
  Camera upperCamera, lowerCamera;
  v.views[0]->getViewport().set(0.0f, 0.5f, 1.0f, 0.5f);
  v.views[0]->setCamera(&upperCamera);
  View lower("lower");
  lower.setCamera(&lowerCamera);
  lower.getViewport().set(0.0f, 0.0f, 1.0f, 0.5f);
  v.addView(&lower);
  auto rect = [](uint64_t s) {
    return std::to_string(s & 0x7FF) + "-" + std::to_string((s >> 16) & 0x7FF) + " x " +
           std::to_string((s >> 32) & 0x7FF) + "-" + std::to_string((s >> 48) & 0x7FF);
  };
  std::vector<std::string> scissors;
  int frames = 0;
  auto update = [&]() {
    if (++frames == 2) {
      lumotest::PacketReader sent(*v.renderState->currentPacket);
      for (uint64_t s : sent.writesTo(0x40)) scissors.push_back(rect(s));
    }
    return frames < 2 ? 1 : 0;
  };
  v.updateHook = hook(update);
  v.run(-1);
  v.sendFrame();
  const int32_t w = v.window->targetWidth, h = v.window->targetHeight;
  ASSERT_GE(scissors.size(), 3u) << ::testing::PrintToString(scissors);
  // The lower view's rectangle comes before the last, whole-window one.
  const std::string lowerRect = "0-" + std::to_string(w - 1) + " x " + std::to_string(h / 2) + "-" +
                                std::to_string(h - 1);
  EXPECT_NE(std::find(scissors.begin(), scissors.end(), lowerRect), scissors.end())
      << ::testing::PrintToString(scissors);
  EXPECT_EQ(scissors.back(), "0-" + std::to_string(w - 1) + " x 0-" + std::to_string(h - 1));
  viewer.reset();
}

// The current camera: the first active view's, else the first view's with
// one, else none.
TEST_F(ViewerTest, TheCurrentCameraFallsBackFromActiveViewsToAnyView) {
  Camera a, b;
  struct Case {
    bool active0;
    Camera* camera0;
    bool active1;
    Camera* camera1;
    Camera* expected;
  } cases[] = {
      {true, &a, true, &b, &a},
      {false, &a, true, &b, &b},
      {true, nullptr, true, &b, &b},
      {false, &a, false, &b, &a},
      {false, nullptr, false, &b, &b},
      {true, nullptr, true, nullptr, nullptr},
  };
  Viewer& v = make();
  View second("second");
  v.addView(&second);
  for (const Case& c : cases) {
    v.views[0]->setActive(c.active0);
    v.views[0]->setCamera(c.camera0);
    second.setActive(c.active1);
    second.setCamera(c.camera1);
    EXPECT_EQ(v.getCurrentCamera(), c.expected);
  }
  // The orbit camera goes back to the first active view, with its line.
  v.views[0]->setActive(false);
  second.setActive(true);
  ee::ConsoleCapture capture;
  v.restoreCamera();
  EXPECT_EQ(second.getCamera(), &v.orbitCamera);
  EXPECT_NE(capture.out().find("Viewer::restoreCamera() : "), std::string::npos);
  EXPECT_NE(capture.out().find(" -> view[1]\n"), std::string::npos) << capture.out();
  viewer.reset();
}

// The frame delta from the time base: clamped below 1/120 s, a frame over a
// second reported and counted as 1/60 s, a gap longer than the 32-bit
// counter's window measured whole, the counter's wrap counted.
TEST_F(ViewerTest, TheFrameDeltaIsClampedAndLongFramesAreReported) {
  Viewer& v = make();
  struct Case {
    uint64_t cycles;
    float delta;
    bool reported;
  } cases[] = {
      {ee::kCyclesPerSecond / 200, 0.008333334f, false},   // 5 ms
      {ee::kCyclesPerSecond / 50, 0.02f, false},           // 20 ms
      {ee::kCyclesPerSecond * 3 / 2, 0.016666668f, true},  // 1.5 s
      {(uint64_t(1) << 32) + ee::kCyclesPerSecond, 0.016666668f, true},  // past the counter's window
  };
  v.updateTiming();
  for (const Case& c : cases) {
    // Up to just below the counter's wrap, then the frame across it.
    const uint64_t now = ee::cycleCount();
    const uint64_t toWrap = (uint64_t(1) << 32) - (now & 0xFFFFFFFF) - c.cycles / 2;
    ee::advanceCycles(toWrap);
    v.updateTiming();
    const float before = frameGlobals.time;
    ee::advanceCycles(c.cycles);
    ee::ConsoleCapture capture;
    v.updateTiming();
    EXPECT_FLOAT_EQ(v.deltaTime, c.delta) << c.cycles;
    EXPECT_FLOAT_EQ(frameGlobals.frameTime, c.delta) << c.cycles;
    EXPECT_FLOAT_EQ(frameGlobals.time - before, c.delta) << c.cycles;
    EXPECT_EQ(v.frameTime.elapsed, c.cycles);
    const std::string line = capture.out();
    EXPECT_EQ(line.rfind("DeltaTime=", 0) == 0, c.reported) << line;
    if (c.reported) {
      EXPECT_NE(line.find("(" + std::to_string(c.cycles) + ") t1,2="), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - 3), ") \n") << line;
    }
  }
}

// The statistics texts: the main line's spinner, rate and counts; a zero
// frame time gives a meaningless rate, never a trap.
TEST_F(ViewerTest, TheMainTextLineShowsTheSpinnerRateAndTriangles) {
  Viewer& v = make();
  Text2D text(nullptr, 0);
  v.mainText = &text;
  struct Case {
    int32_t frame;
    uint64_t cycles;
    int32_t triangles;
    const char* expected;
  } cases[] = {
      {0, ee::kCyclesPerSecond / 60, 1200, "\\ 60fps  1200   72K/s avg= 0.0\n"},
      {1, ee::kCyclesPerSecond / 30, 0, "| 30fps     0    0K/s avg= 0.0\n"},
      {2, ee::kCyclesPerSecond / 60, 50000, "/ 60fps 50000 3000K/s avg= 0.0\n"},
      {7, 0, 10, "- inffps    10  infK/s avg= 0.0\n"},
  };
  for (const Case& c : cases) {
    frameGlobals.frameCounter = c.frame;
    v.frameTime.elapsed = c.cycles;
    v.renderState->triangleCount = c.triangles;
    v.drawStatistics();
    EXPECT_STREQ(text.collectText().c_str(), c.expected);
    text.clear();
  }
  v.mainText = nullptr;
}

TEST_F(ViewerTest, TheGraphicsLinesAreWrittenOncePerFrame) {
  Viewer& v = make("Viewer viewer; viewer.drawGfxStats = 1; viewer.drawMainText = 0;\n");
  Text2D text(nullptr, 0);
  v.statsText = &text;
  frameGlobals.frameCounter = 40;
  v.frameTime.elapsed = ee::kCyclesPerSecond / 50;
  v.drawTime.elapsed = ee::kCyclesPerSecond / 100;
  v.drawStatistics();
  const std::string lines = text.collectText().c_str();
  EXPECT_EQ(lines.rfind("20.0 (avg= 0.0) mu=0.0 pre=0.0 tx=0.0 post=0.0 sw= 0.0\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("\ndraw 10.0(wo=0.0 so=0.0 tr=0.0 dc=0.0 dg=0.0 vw=0.0 dy=0.0)\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nCLIP 0 Rejected=0 clip=0\n"), std::string::npos) << lines;
  text.clear();
  // The end of the same frame adds nothing; the next frame's end writes its
  // own short form when the statistics did not.
  v.finishFrame();
  EXPECT_STREQ(text.collectText().c_str(), "");
  frameGlobals.frameCounter = 41;
  v.finishFrame();
  const std::string shortForm = text.collectText().c_str();
  EXPECT_NE(shortForm.find("DMA:  0.00ms "), std::string::npos) << shortForm;
  EXPECT_NE(shortForm.find(" vu1="), std::string::npos) << shortForm;
  v.statsText = nullptr;
}

// A depth block asked for while a frame is built reads that frame's own
// drawing, answered in the next frame's end with its counter: each frame
// covers the screen at a depth of its own, a query over a frame that drew
// nothing reads the clear.
TEST_F(ViewerTest, APixelQueryReadsTheDepthOfTheFrameThatAskedForIt) {
  Viewer& v = make();
  openWindow();
  Lumo::Window& w = *v.window;
  const struct {
    bool draws;
    uint32_t depth;
  } frames[] = {{true, 0x123456}, {true, 0x00ABCD}, {false, 0}, {true, 0x7F0001}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.depth);
    v.beginPass();
    Lumo::RenderState& rs = *v.renderState;
    Lumo::Viewport whole;
    whole.apply(rs, 1, 1, 0);
    if (f.draws) {
      rs.setDepthFunc(Lumo::DEPTH_ALWAYS);
      rs.setDepthWrite(1);
      const uint64_t z = uint64_t(f.depth) << 32;
      rs.appendPrimitive(6, {{0x01, 0}, {0x05, z}, {0x05, 0xFFFFFFFFu | z}});
      rs.setDepthFunc(Lumo::DEPTH_GEQUAL);
    }
    uint32_t block[4] = {1, 1, 1, 1};
    Lumo::PixelQuery q;
    q.kind = 2;
    q.x = 100;
    q.y = 60;
    q.width = 4;
    q.height = 1;
    q.destination = block;
    w.addPixelQuery(q);
    v.finishFrame();
    ++frameGlobals.frameCounter;
    v.endFrame();
    EXPECT_EQ(q.result, frameGlobals.frameCounter);
    for (uint32_t word : block) EXPECT_EQ(word & 0xFFFFFFu, f.depth);
    EXPECT_TRUE(w.pixelQueries.empty());
  }
}

// The timing bars: one GIF packet of sprites after the frame's mark. With a
// frame of exactly three frame periods the second bar ends the swap's share
// of the span below the top of the drawing area.
TEST_F(ViewerTest, TheTimingBarsAreSpritesOfTheFramesTimes) {
  Viewer& v = make("Viewer viewer; viewer.drawPerformaceBars = 1;\n");
  openWindow();
  const uint64_t period3 = ee::kCyclesPerSecond / 20;
  v.frameTime.elapsed = period3;
  v.swapTime.elapsed = period3 / 6;
  v.updateTime.elapsed = period3 / 10;
  v.drawTime.elapsed = period3 / 5;
  Psx2::Packet& packet = *v.renderState->currentPacket;
  v.finishFrame();
  v.endFrame();
  lumotest::PacketReader sent(packet);
  ASSERT_EQ(sent.fault(), "");
  ASSERT_FALSE(sent.gifPackets().empty());
  const lumotest::GifPacket& bars = sent.gifPackets().back();
  EXPECT_TRUE(bars.pre);
  EXPECT_EQ(bars.prim, 6u) << "sprites";
  EXPECT_EQ(bars.nreg, 1u);
  EXPECT_EQ(bars.flg, 0u) << "packed";
  // Bar 1: three segments and two ticks; bar 2: six and two; two vertices of
  // two writes each.
  ASSERT_EQ(bars.nloop, 13u * 4u);
  ASSERT_EQ(bars.data.size(), 2u * bars.nloop);
  auto write = [&](int sprite, int vertex, int part, uint64_t& value) {
    const std::size_t at = 2 * (4 * sprite + 2 * vertex + part);
    value = bars.data[at];
    return bars.data[at + 1];
  };
  Lumo::Window& w = *v.window;
  const float base = float(w.targetHeight - 20 * (w.frameMode == 1 ? 2 : 1));
  // Sprite 5 is bar 2's red (the update), sprite 10 its cyan (the rest).
  uint64_t rgbaq = 0, xyz = 0;
  EXPECT_EQ(write(5, 0, 0, rgbaq), 0x01u);
  EXPECT_EQ(rgbaq & 0xFFFFFFFF, 0x800000FFu) << "red, alpha 128";
  EXPECT_EQ(write(5, 1, 1, xyz), 0x05u);
  EXPECT_EQ(xyz & 0xFFFF, uint64_t(w.offsetX + 36) * 16);
  const float redTop = base - 16.0f / 16.0f * base * 0.1f;
  EXPECT_NEAR(float((xyz >> 16) & 0xFFFF) / 16.0f - float(w.offsetY), redTop, 0.1f);
  EXPECT_EQ(xyz >> 32, 0xFFFFFFFFu) << "the farthest depth";
  write(10, 0, 0, rgbaq);
  EXPECT_EQ(rgbaq & 0xFFFFFFFF, 0x80FFFF00u) << "cyan";
  write(10, 1, 1, xyz);
  // The span is three periods: the bar ends the swap's sixth of it below the top.
  const float top = 0.0f;
  EXPECT_NEAR(float((xyz >> 16) & 0xFFFF) / 16.0f - float(w.offsetY), top + base / 6.0f, 0.2f);
  // The ticks, white, at a third and two thirds of the span.
  write(3, 0, 1, xyz);
  EXPECT_NEAR(float((xyz >> 16) & 0xFFFF) / 16.0f - float(w.offsetY), base - base / 3.0f, 0.1f);
  EXPECT_EQ(xyz & 0xFFFF, uint64_t(w.offsetX + 18) * 16);
}

// VU1's counters in the last quadword of its data memory are taken and
// cleared each frame; a "Time VU1" request measures four frames, one
// measuring mode each, and prints its two lines after the fourth.
TEST_F(ViewerTest, TheVu1CountersAreTakenEachFrameAndARequestProfilesFourFrames) {
  Viewer& v = make("Viewer viewer; viewer.noDraw = 1;\n");
  openWindow();
  volatile uint32_t* counters = ee::fromGuest<volatile uint32_t>(Viewer::kVu1Counters);
  v.timeVU1Request = 1;
  const struct {
    uint32_t mode;
    int32_t next;
  } steps[] = {{1, 2}, {6, 3}, {2, 4}, {0, 0}, {0, 0}};
  std::string lines;
  for (int frame = 0; frame < 5; ++frame) {
    counters[0] = 10 + frame;
    counters[1] = 20 + frame;
    counters[3] = 99;
    v.finishFrame();
    ee::ConsoleCapture capture;
    v.endFrame();
    lines += capture.out();
    EXPECT_EQ(Viewer::vu1Rejected, 10 + frame);
    EXPECT_EQ(Viewer::vu1Clipped, 20 + frame);
    EXPECT_EQ(counters[0], 0u);
    EXPECT_EQ(counters[1], 0u);
    EXPECT_EQ(counters[3], steps[frame].mode) << frame;
    EXPECT_EQ(v.timeVU1Request, steps[frame].next) << frame;
  }
  // Once, after the fourth frame; no vertices counted: the quotients are
  // meaningless figures, not a trap.
  const std::size_t first = lines.find("VU1 cyc/vtx : total=");
  ASSERT_NE(first, std::string::npos) << lines;
  EXPECT_EQ(lines.find("VU1 cyc/vtx", first + 1), std::string::npos);
  EXPECT_NE(lines.find("\nVU1 ms      :       "), std::string::npos) << lines;
  EXPECT_EQ(dma::channel(1).sync(), 0);
}

// A frame over 90 ms gets its console line of where the time went.
TEST_F(ViewerTest, ASlowFrameGetsItsConsoleLine) {
  Viewer& v = make("Viewer viewer; viewer.noDraw = 1;\n");
  openWindow();
  const uint64_t ms = ee::kCyclesPerSecond / 1000;
  struct Case {
    uint64_t frame;
    const char* line;
  } cases[] = {
      {89 * ms, ""},
      {100 * ms, "timer=100.0 preDraw=20.0 wrld=10.0 sld=5.0 trnsp=0.0 extra=35.0 swap=4.0 vu1=0.0\n"},
  };
  for (const Case& c : cases) {
    v.frameTime.elapsed = c.frame;
    v.updateTime.elapsed = 20 * ms;
    v.worldTime.elapsed = 10 * ms;
    v.solidTime.elapsed = 5 * ms;
    v.drawTime.elapsed = 50 * ms;
    v.swapTime.elapsed = 4 * ms;
    v.finishFrame();
    ee::ConsoleCapture capture;
    v.endFrame();
    const std::string out = capture.out();
    if (*c.line)
      EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
    else
      EXPECT_EQ(out.find("timer="), std::string::npos) << out;
    // The accumulating timers start the next frame at 0.
    EXPECT_EQ(v.worldTime.elapsed, 0u);
    EXPECT_EQ(v.solidTime.elapsed, 0u);
  }
  EXPECT_EQ(dma::channel(1).sync(), 0);
}

// A failed path synchronisation is reported with the DMA registers, the
// display is set up again and the frame goes on.
TEST_F(ViewerTest, AFailedPathSynchronisationIsReportedAndTheFrameGoesOn) {
  Viewer& v = make("Viewer viewer; viewer.noDraw = 1;\n");
  openWindow();
  ee::setLaunchOption("gs-sync-fail", std::to_string(gs::syncPathCalls() + 1));
  v.finishFrame();
  ee::ConsoleCapture capture;
  v.endFrame();
  const std::string out = capture.out();
  EXPECT_EQ(out.rfind("sceGsSyncPath FAILED at Viewer,", 0), 0u) << out;
  EXPECT_NE(out.find("D1_TADR="), std::string::npos) << out;
  // Once: the next frame synchronises.
  v.finishFrame();
  ee::ConsoleCapture again;
  v.endFrame();
  EXPECT_EQ(again.out().find("FAILED"), std::string::npos);
  EXPECT_EQ(dma::channel(1).sync(), 0);
}

}  // namespace
