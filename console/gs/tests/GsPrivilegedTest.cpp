// The GS privileged registers as guest code sees them: 64-bit loads and stores
// at 0x12000000 reach the console's GS at the next poll point (a vertical blank,
// a graphics-library call, the display read-out), CSR shows the field and the
// events and clears an event when 1 is stored to its bit, both paths end in the
// same state, and recorded streams replay the guest's stores; a GS of its own
// bound to a page of its own takes the stores made before the binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/gs/Libgraph.h"
#include "console/gs/Screen.h"
#include "console/gs/tests/Scenes.h"

namespace gs {
namespace {

volatile uint64_t* guestRegister(uint32_t offset) {
  return ee::fromGuest<volatile uint64_t>(ee::kGsPrivBase + offset);
}
void guestStore(uint32_t offset, uint64_t value) { *guestRegister(offset) = value; }
uint64_t guestLoad(uint32_t offset) { return *guestRegister(offset); }

std::string tempPath(const std::string& name) {
  static const std::string dir = testdir::make("gspriv");
  return dir + "/" + name;
}

// Every register of the page but CSR, whose writes clear events.
constexpr uint32_t kPlainRegisters[] = {PMODE,   SMODE1,   SMODE2,   SRFSH,    SYNCH1, SYNCH2,
                                        SYNCV,   DISPFB1,  DISPLAY1, DISPFB2,  DISPLAY2, EXTBUF,
                                        EXTDATA, EXTWRITE, BGCOLOR,  IMR,      BUSDIR, SIGLBLID};

constexpr uint64_t kPmodeCircuit1 = 1 | 1 << 5 | 0xFF << 8;  // EN1, fixed alpha 0xFF
uint64_t dispfb(uint32_t page, uint32_t width) { return page | uint64_t(width / 64) << 9; }
uint64_t display(uint32_t dx, uint32_t w, uint32_t h) {
  return dx | uint64_t(w - 1) << 32 | uint64_t(h - 1) << 44;
}

class GsPrivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::setClockMode(ee::ClockMode::Virtual);
    setFrameDirectory("");
    setWindowEnabled(false);
    // Progressive, so that each buffer line is one displayed line; the reset
    // clears every event.
    sceGsResetGraph(0, SCE_GS_NOINTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  }
  void TearDown() override {
    setFrameDirectory("");
    ee::setClockMode(ee::ClockMode::Real);
  }
};

// 64 x 32 PSMCT32 pictures: red at page 0, green at page 10 (the left half
// darker).
void fillBuffers(Gs& g) {
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      g.memory().writePixel(PSMCT32, 0, 1, x, y, 0x800000FFu);
      g.memory().writePixel(PSMCT32, 10 * 32, 1, x, y, x < 32 ? 0x80008000u : 0x8000FF00u);
    }
}

struct DisplayCase {
  const char* name;
  uint64_t dispfb1, display1;
  int32_t width, height;
  uint32_t left, right;  // pixels (0, 0) and (width - 1, 0)
};

TEST_F(GsPrivileged, GuestStoresToDisplayRegistersChangeTheDisplayedPicture) {
  const DisplayCase cases[] = {
      {"page 0", dispfb(0, 64), display(0, 64, 32), 64, 32, 0xFF0000FFu, 0xFF0000FFu},
      {"page 10", dispfb(10, 64), display(0, 64, 32), 64, 32, 0xFF008000u, 0xFF00FF00u},
      {"page 10, left half", dispfb(10, 64), display(0, 32, 16), 32, 16, 0xFF008000u, 0xFF008000u},
      {"page 10 from x 32", dispfb(10, 64) | uint64_t(32) << 32, display(0, 32, 32), 32, 32,
       0xFF00FF00u, 0xFF00FF00u},
  };
  std::string dir = tempPath("frames");
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  setFrameDirectory(dir);
  Gs& g = consoleGs();
  fillBuffers(g);
  guestStore(PMODE, kPmodeCircuit1);
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t frame = framesPresented();
    guestStore(DISPFB1, c.dispfb1);
    guestStore(DISPLAY1, c.display1);
    waitVblank();  // no library call: the stores alone present a frame
    EXPECT_EQ(g.readPrivileged(DISPFB1), c.dispfb1);
    EXPECT_EQ(g.readPrivileged(DISPLAY1), c.display1);
    ASSERT_EQ(framesPresented(), frame + 1);
    flushFrames();
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05u.png", frame);
    Picture picture;
    std::string error;
    ASSERT_TRUE(readPng(dir + name, picture, error)) << error;
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.pixels[0], c.left);
    EXPECT_EQ(picture.pixels[std::size_t(c.width - 1)], c.right);
  }
  // Storing the value shown again changes nothing: no new frame.
  uint32_t frames = framesPresented();
  guestStore(DISPLAY1, cases[3].display1);
  waitVblank();
  EXPECT_EQ(framesPresented(), frames);
  std::system(("rm -rf " + dir).c_str());
}

// Of the frames presented every third is written under its number, and a
// kept one under its label too, whether counted or not.
TEST_F(GsPrivileged, AKeptFrameIsWrittenUnderItsLabelBesideTheCountedOnes) {
  std::string dir = tempPath("kept");
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  fillBuffers(consoleGs());
  guestStore(PMODE, kPmodeCircuit1);
  guestStore(DISPFB1, dispfb(0, 64));
  guestStore(DISPLAY1, display(0, 64, 32));
  waitVblank();
  setFrameEvery(3);
  setFrameDirectory(dir);
  // Three kept in a row: one of them is a counted frame.
  const char* labels[] = {nullptr, "grid", "standings", "results", nullptr, nullptr, nullptr};
  std::vector<std::string> expected;
  for (const char* label : labels) {
    if (label) keepNextFrame(label);
    const uint32_t frame = framesPresented();
    ASSERT_TRUE(presentFrame());
    char name[32];
    std::snprintf(name, sizeof name, "frame%05u", frame);
    if (frame % 3 == 0) expected.push_back(name + std::string(".png"));
    if (label) expected.push_back(name + std::string("-") + label + ".png");
  }
  flushFrames();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  setFrameEvery(1);
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(GsPrivileged, GuestLoadsOfCsrSeeTheFieldToggleAtEachVerticalBlank) {
  uint64_t field = guestLoad(CSR) & kCsrField;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    int shown = sceGsSyncV(0);
    uint64_t csr = guestLoad(CSR);
    EXPECT_NE(csr & kCsrField, field);
    EXPECT_EQ((csr & kCsrField) != 0, shown == 1);
    EXPECT_EQ((csr & kCsrNField) != 0, shown == 1);
    EXPECT_TRUE(csr & kCsrVsync);
    EXPECT_EQ(csr, consoleGs().readPrivileged(CSR));
    field = csr & kCsrField;
  }
}

struct EventCase {
  const char* name;
  uint64_t bit;
};

// Raises VSINT, SIGNAL and FINISH on the console's GS.
void raiseEvents() {
  waitVblank();
  consoleGs().writeRegister(SIGNAL, 0xFFFFFFFF00000001ull);
  consoleGs().writeRegister(FINISH, 0);
}

TEST_F(GsPrivileged, StoringOneToACsrEventBitClearsThatEvent) {
  const EventCase cases[] = {
      {"VSINT", kCsrVsync}, {"SIGNAL", kCsrSignal}, {"FINISH", kCsrFinish}};
  const uint64_t all = kCsrVsync | kCsrSignal | kCsrFinish;
  Gs& g = consoleGs();
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    raiseEvents();
    uint64_t before = guestLoad(CSR);
    ASSERT_EQ(before & all, all) << "the events show in the page as they happen";
    guestStore(CSR, c.bit);
    pollPrivilegedRegisters();
    uint64_t after = guestLoad(CSR);
    EXPECT_EQ(after & all, all & ~c.bit) << "only that event is cleared";
    EXPECT_EQ(after & ~uint64_t(0x1F), before & ~uint64_t(0x1F)) << "the field and the ID stay";
    EXPECT_EQ(after, g.readPrivileged(CSR));
    // The same store again is harmless.
    guestStore(CSR, c.bit);
    pollPrivilegedRegisters();
    EXPECT_EQ(guestLoad(CSR), after);
    guestStore(CSR, all);
    pollPrivilegedRegisters();
    EXPECT_EQ(guestLoad(CSR) & 0x1F, 0u);
  }
  // The GS's own writePrivileged clears the same way.
  raiseEvents();
  g.writePrivileged(CSR, kCsrSignal);
  EXPECT_EQ(guestLoad(CSR) & all, kCsrVsync | kCsrFinish);
}

// One step of a program that drives the display both ways.
struct Step {
  enum Via { Guest, Library, PutDispEnv, Finish, Poll } via;
  uint32_t offset;
  uint64_t value;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
};

sceGsDispEnv testDispEnv() {
  sceGsDispEnv env;
  sceGsSetDefDispEnv(&env, 0, 640, 224, 0, 0);
  env.dispfb |= 70;
  env.bgcolor = 0x102030;
  return env;
}

TEST_F(GsPrivileged, LibraryCallsAndGuestStoresInterleavedEndInProgramOrder) {
  const sceGsDispEnv env = testDispEnv();
  const uint64_t x = dispfb(5, 64), y = display(12, 64, 32);
  const SequenceCase cases[] = {
      {"guest after library",
       {{Step::PutDispEnv, 0, 0}, {Step::Guest, DISPFB2, x}, {Step::Guest, DISPLAY1, y}}},
      {"library after guest, no poll between",
       {{Step::Guest, DISPFB2, x}, {Step::Guest, BGCOLOR, 7}, {Step::PutDispEnv, 0, 0}}},
      {"library write between guest stores to one register",
       {{Step::Guest, BGCOLOR, 1}, {Step::Library, BGCOLOR, 2}, {Step::Guest, BGCOLOR, 3}}},
      {"the library's value stored again",
       {{Step::PutDispEnv, 0, 0}, {Step::Guest, DISPFB2, env.dispfb}, {Step::Poll, 0, 0},
        {Step::Guest, DISPFB2, env.dispfb}}},
      {"guest reset, then guest set-up",
       {{Step::PutDispEnv, 0, 0}, {Step::Library, DISPFB1, x}, {Step::Guest, CSR, kCsrReset},
        {Step::Guest, DISPLAY1, y}, {Step::Guest, PMODE, kPmodeCircuit1}}},
      {"events and the other registers",
       {{Step::Finish, 0, 0}, {Step::Guest, IMR, 0x7E00}, {Step::Guest, SIGLBLID, 0x1234},
        {Step::Library, BUSDIR, 1}, {Step::Guest, CSR, kCsrFinish}, {Step::Finish, 0, 0},
        {Step::Guest, BUSDIR, 0}}},
  };
  Gs& g = consoleGs();
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    sceGsResetGraph(0, SCE_GS_NOINTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
    // The reference takes every write through writePrivileged, in program order.
    Gs reference;
    for (uint32_t offset : kPlainRegisters)
      if (reference.readPrivileged(offset) != g.readPrivileged(offset))
        reference.writePrivileged(offset, g.readPrivileged(offset));
    ASSERT_EQ(g.readPrivileged(CSR) & 0x1F, 0u);
    for (const Step& s : c.steps) {
      switch (s.via) {
        case Step::Guest:
          guestStore(s.offset, s.value);
          reference.writePrivileged(s.offset, s.value);
          break;
        case Step::Library:
          g.writePrivileged(s.offset, s.value);
          reference.writePrivileged(s.offset, s.value);
          break;
        case Step::PutDispEnv:
          sceGsPutDispEnv(&env);
          reference.writePrivileged(PMODE, env.pmode);
          reference.writePrivileged(SMODE2, env.smode2);
          reference.writePrivileged(DISPFB2, env.dispfb);
          reference.writePrivileged(DISPLAY2, env.display);
          reference.writePrivileged(BGCOLOR, env.bgcolor);
          break;
        case Step::Finish:
          g.writeRegister(FINISH, 0);
          reference.writeRegister(FINISH, 0);
          break;
        case Step::Poll: pollPrivilegedRegisters(); break;
      }
    }
    pollPrivilegedRegisters();
    for (uint32_t offset : kPlainRegisters) {
      EXPECT_EQ(g.readPrivileged(offset), reference.readPrivileged(offset)) << std::hex << offset;
      EXPECT_EQ(guestLoad(offset), g.readPrivileged(offset)) << std::hex << offset;
    }
    EXPECT_EQ(g.readPrivileged(CSR) & 0x3FF, reference.readPrivileged(CSR) & 0x3FF);
    EXPECT_EQ(guestLoad(CSR), g.readPrivileged(CSR));
  }
}

TEST(GsPrivilegedPage, BindingTakesTheStoresMadeBeforeAndPublishesTheRest) {
  alignas(8) static uint64_t page[kPrivilegedPageBytes / 8];
  page[DISPFB1 / 8] = dispfb(3, 64);
  page[IMR / 8] = 0x7E00;
  Gs g;
  g.writeRegister(FINISH, 0);
  g.bindPrivilegedPage(page);
  EXPECT_EQ(g.readPrivileged(DISPFB1), dispfb(3, 64));
  EXPECT_EQ(g.readPrivileged(IMR), 0x7E00u);
  EXPECT_EQ(page[CSR / 8], g.readPrivileged(CSR));
  EXPECT_TRUE(page[CSR / 8] & kCsrFinish);
  page[CSR / 8] = kCsrFinish;
  g.vblank();  // a poll point
  EXPECT_EQ(page[CSR / 8] & 0x1F, kCsrVsync);
  g.bindPrivilegedPage(nullptr);
  page[DISPFB1 / 8] = 0;
  g.vblank();
  EXPECT_EQ(g.readPrivileged(DISPFB1), dispfb(3, 64)) << "unbound";
}

TEST_F(GsPrivileged, RecordedStreamsReplayTheGuestStores) {
  std::string stream = tempPath("guest.gsstream");
  Gs& g = consoleGs();
  const uint64_t shownDisplay = display(0, 48, 24);
  {
    GsRecorder rec(g, stream);
    ASSERT_TRUE(rec.ok()) << rec.error();
    scenes::Writer w(rec);
    std::vector<uint32_t> pixels(64 * 32);
    for (uint32_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0x80000000u | (i % 64) * 4 | (i / 64) * 8 << 8;
    w.upload(0, 1, PSMCT32, 32, 64, 32, pixels);
    guestStore(SMODE2, 0);
    guestStore(PMODE, kPmodeCircuit1);
    guestStore(DISPFB1, dispfb(0, 64));
    guestStore(DISPLAY1, display(0, 64, 32));
    w.vblank();  // takes the four stores, then the vertical blank
    guestStore(CSR, kCsrVsync | kCsrFinish);  // before the FINISH event below
    guestStore(DISPLAY1, shownDisplay);
    w.reg(FINISH, 0);  // takes the two stores first
    ASSERT_TRUE(rec.close()) << rec.error();
  }
  EXPECT_EQ(g.readPrivileged(DISPLAY1), shownDisplay);
  Gs replayed;
  ReplayStats stats;
  std::string error;
  ASSERT_TRUE(replayStream(stream, replayed, stats, error)) << error;
  std::remove(stream.c_str());
  EXPECT_EQ(stats.privileged, 6u);
  EXPECT_EQ(stats.vblanks, 1u);
  for (uint32_t offset : kPlainRegisters)
    EXPECT_EQ(replayed.readPrivileged(offset), g.readPrivileged(offset)) << std::hex << offset;
  EXPECT_EQ(replayed.readPrivileged(CSR) & 0x1F, kCsrFinish)
      << "the store cleared VSINT before FINISH came";
  EXPECT_EQ(g.readPrivileged(CSR) & 0x1F, kCsrFinish);
  Picture live, again;
  ASSERT_TRUE(readDisplay(g, live));
  ASSERT_TRUE(readDisplay(replayed, again));
  EXPECT_EQ(live.width, 48);
  EXPECT_EQ(live.height, 24);
  EXPECT_TRUE(again.pixels == live.pixels);
}

}  // namespace
}  // namespace gs
