// Binding: the context each bind takes under the four modes, what it appends
// (uploads, the register packet, single-register blocks), residency and
// eviction in a small texture area, colour tables, LOD K, crops, animation,
// and what reaches the GS.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gif/GsSink.h"
#include "console/gs/Gs.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/GsColor.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/GsTrace.h"

namespace {


// Drives binds through a real render state and checks them from three sides: the GS registers
// written, the render state's record of what is bound in which context, and the blocks held by the
// texture memory manager. The fixture's step() isolates one action: it empties the current packet,
// runs the action, sends the packet by DMA under a trace and returns the texture-related addresses
// as text, keeping the full trace for lastWrite(). The statics of Texture and the memory manager
// outlive a test, so the fixture resets them before and after. An empty frame ahead of the binds
// makes them start with no texture current in either context.
constexpr uint8_t TEX0_1 = 0x06, TEX0_2 = 0x07, CLAMP_1 = 0x08, CLAMP_2 = 0x09, TEX1_1 = 0x14, TEX1_2 = 0x15,
                  MIPTBP1_1 = 0x34, TEXFLUSH = 0x3F, BITBLTBUF = 0x50;

// Fills a block with bytes that depend only on the seed, so textures with different seeds hold
// different pixels and a run can be repeated. Levels of 512 bytes or more are aligned to 128,
// smaller ones to 16. The memory comes from the aligned form of new[], so it has to be released by
// the matching aligned delete.
uint8_t* newLevel(std::size_t bytes, uint32_t seed) {
  auto* p = static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(bytes >= 512 ? 128 : 16)));
  uint32_t x = seed * 2654435761u + 7;
  for (std::size_t k = 0; k < bytes; ++k) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 because the low bits of such a generator repeat quickly: the lowest byte
    // would come round again after 256 steps.
    p[k] = static_cast<uint8_t>(x >> 16);
  }
  return p;
}

// A texture made as a loaded one would be: levels with data, then init.
ImageTexture* rgbaTexture(const char* name, int w, int h, uint32_t seed) {
  // The image, format and image count are in place before init(). The caller owns the result;
  // tests hand it to keep().
  auto* t = new ImageTexture();
  t->setName(name);
  t->format = ImageTexture::RGBA_8888;
  t->setImage(0, w, h, newLevel(std::size_t(w) * h * 4, seed), 0);
  t->nPsxImages = 1;
  t->init();
  return t;
}

// Holds the frame runner, the objects to delete and the trace of the latest step. Textures and
// colour tables made through keep(), palette() and clut8() live until TearDown, so raw pointers to
// them stay valid throughout a test body.
class TextureBind : public testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    runner_ = std::make_unique<lumotest::FrameRunner>();
    // Frame and depth buffers below block 0x1000 in these tests.
    Texture::memoryManager().reset(0x1000, 0x4000);
    resetModuleState();
  }
  // Textures are deleted before the colour tables they point to, and both before the runner that
  // owns the render state. The memory manager is reset last, so the next test starts from an empty
  // area.
  void TearDown() override {
    for (ImageTexture* t : owned_) delete t;
    for (CLUT* c : cluts_) delete c;
    runner_.reset();
    resetModuleState();
    Texture::memoryManager().reset(0x1000, 0x4000);
  }
  // These are static members, so a test that disables texturing or sets a bias would otherwise
  // change the tests after it.
  static void resetModuleState() {
    Texture::texturingEnabled = 1;
    Texture::cropBindInProgress = 0;
    Texture::cropClampLoaded[0] = Texture::cropClampLoaded[1] = 0;
    // A crop made in a test body is destroyed before TearDown runs, so a pointer left here would
    // outlive its object.
    Texture::boundCrop[0] = Texture::boundCrop[1] = nullptr;
    Texture::globalLodK = -75;
    Texture::lodKBias = 0;
    Texture::forceGlobalLodK = 0;
  }
  Lumo::RenderState& rs() { return runner_->renderState(); }
  // Returns its argument so that a texture can be registered in the expression that makes it.
  // Register a texture once only: TearDown deletes each entry of the list.
  ImageTexture* keep(ImageTexture* t) {
    owned_.push_back(t);
    return t;
  }
  CLUT* palette(const std::vector<uint32_t>& colours) {
    auto* c = new CLUT();
    for (uint32_t k = 0; k < colours.size(); ++k) c->rgba.append(colours[k]);
    cluts_.push_back(c);
    return c;
  }
  // An 8-bit palette texture of w x h indices.
  ImageTexture* clut8(const char* name, int w, int h, CLUT* table, uint32_t seed) {
    // One byte per texel, hence w x h bytes. The table is attached before init() and may be null,
    // which the colour table test uses for its orphan; the table belongs to palette(), not to the
    // texture.
    auto* t = keep(new ImageTexture());
    t->setName(name);
    t->format = ImageTexture::CLUT_8;
    t->setImage(0, w, h, newLevel(std::size_t(w) * h, seed), 0);
    t->nPsxImages = 1;
    t->clut = table;
    t->init();
    return t;
  }

  // The texture registers and uploads that one action appends, as the GS
  // takes them: "50 3F 09 15 07 35 37" (BITBLTBUF for each upload).
  std::string step(const std::function<void()>& action) {
    // Closing the open tag and emptying the packet first drops whatever earlier calls appended,
    // such as a setContext() outside a step, so the result holds the action's own writes.
    rs().closeTag();
    rs().currentPacket->reset();
    action();
    // The trace begins after the action and before the send: registers are recorded as the GS
    // receives them, not as the action appends them.
    lumotest::GsTrace trace;
    lumotest::sendPacket(*rs().currentPacket);
    EXPECT_EQ(dma::channel(1).sync(), 0);
    rs().currentPacket->reset();
    std::ostringstream out;
    for (const auto& w : trace.writes()) {
      // Keeps TEX0 and CLAMP (06 to 09), TEX1 (14, 15), the MIPTBP registers (34 to 37), TEXFLUSH
      // and BITBLTBUF. Other writes, such as the rest of an upload's setup or the alpha test, are
      // left out of the text, so an empty string means no texture register was written, not that
      // nothing was.
      bool texture = w.address == TEXFLUSH || w.address == BITBLTBUF || (w.address >= TEX0_1 && w.address <= CLAMP_2) ||
                     w.address == TEX1_1 || w.address == TEX1_2 || (w.address >= MIPTBP1_1 && w.address <= 0x37);
      if (!texture) continue;
      if (out.tellp() > 0) out << ' ';
      // The cast to int prints a number where a uint8_t would print a character, and the added
      // zero keeps addresses below 0x10 two digits wide.
      out << std::hex << std::uppercase << (w.address < 0x10 ? "0" : "") << int(w.address);
    }
    // Stored unfiltered, so lastWrite() can also read registers that the text omits, such as 0x47.
    // The next step replaces the list.
    lastWrites_ = trace.writes();
    return out.str();
  }
  uint64_t lastWrite(uint8_t address) const { return lumotest::lastValue(lastWrites_, address, ~uint64_t(0)); }

  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
  std::vector<ImageTexture*> owned_;
  std::vector<CLUT*> cluts_;
  std::vector<lumotest::GsRegisterWrite> lastWrites_;
};

// A full register packet in sending order: TEXFLUSH, CLAMP, TEX1, TEX0, MIPTBP1, MIPTBP2. Context
// 1 uses the addresses one higher, except for TEXFLUSH, which both contexts share. An upload shows
// as a leading 50.
const char* const kFull0 = "3F 08 14 06 34 36";
const char* const kFull1 = "3F 09 15 07 35 37";

// Mode 0 binds in the current context, 1 in the other one, 2 in context 0 and 3 in context 1. A
// texture still current in the context chosen needs only its TEX0: after A in context 1 and B in
// context 0, binding A again with mode 1 appends just 07. A texture already current in the current
// context stays there even with mode 1.
TEST_F(TextureBind, SequencesAcrossTheContextsAndModes) {
  struct Step {
    int texture;  // 0 A, 1 B
    int mode;
    int forceRebuild;
    std::string appended;
    int current;
    int bound0, bound1;  // -1 none
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"the same texture twice with mode 1",
       {{0, 1, 0, std::string("50 ") + kFull1, 1, -1, 0}, {0, 1, 0, "", 1, -1, 0}}},
      {"two textures alternately with mode 1",
       {{0, 1, 0, std::string("50 ") + kFull1, 1, -1, 0},
        {1, 1, 0, std::string("50 ") + kFull0, 0, 1, 0},
        {0, 1, 0, "07", 1, 1, 0},
        {1, 1, 0, "06", 0, 1, 0},
        {1, 1, 0, "", 0, 1, 0}}},
      {"mode 2 and 3 for a base and a further pass",
       {{0, 2, 0, std::string("50 ") + kFull0, 0, 0, -1},
        {1, 3, 0, std::string("50 ") + kFull1, 1, 0, 1},
        {0, 2, 0, "06", 0, 0, 1},
        {1, 3, 0, "07", 1, 0, 1}}},
      {"mode 0 stays in the current context",
       {{0, 0, 0, std::string("50 ") + kFull0, 0, 0, -1},
        {1, 0, 0, std::string("50 ") + kFull0, 0, 1, -1},
        {0, 0, 0, kFull0, 0, 0, -1}}},
      {"a resident texture moved to the other context patches its packet",
       {{0, 2, 0, std::string("50 ") + kFull0, 0, 0, -1},
        {1, 2, 0, std::string("50 ") + kFull0, 0, 1, -1},
        {0, 3, 0, kFull1, 1, 1, 0}}},
      {"forceRebuild re-sends even when current",
       {{0, 0, 1, std::string("50 ") + kFull0, 0, 0, -1},
        {0, 0, 1, kFull0, 0, 0, -1},
        {1, 1, 0, std::string("50 ") + kFull1, 1, 0, 1},
        {0, 1, 1, std::string("06 ") + kFull0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the area and running a frame for each case makes its first bind an upload with
    // nothing current. The textures are new too, so no case inherits residency or built packets
    // from the one before.
    Texture::memoryManager().reset(0x1000, 0x4000);
    runner_->frame();
    ImageTexture* t[2] = {keep(rgbaTexture("A", 64, 64, 1)), keep(rgbaTexture("B", 32, 32, 2))};
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      const Step& s = c.steps[k];
      SCOPED_TRACE(k);
      // Set at every step, so a step with 0 also clears the flag an earlier step raised.
      t[s.texture]->forceRebuild = s.forceRebuild;
      EXPECT_EQ(step([&] {
                  rs().textureContextMode = s.mode;
                  t[s.texture]->bind(rs());
                }),
                s.appended);
      EXPECT_EQ(rs().currentContext, s.current);
      EXPECT_EQ(rs().boundTexture[0], s.bound0 < 0 ? nullptr : t[s.bound0]);
      EXPECT_EQ(rs().boundTexture[1], s.bound1 < 0 ? nullptr : t[s.bound1]);
      EXPECT_EQ(rs().texturing[rs().currentContext], 1);
    }
  }
}

// Uses context 1 so that a packet left with context 0 addresses would be noticed, and a 64 x 32
// image so that swapped width and height would show in TEX0 and in the transfer size.
TEST_F(TextureBind, RegisterPacketValuesReachTheGs) {
  lumotest::GsTrace trace;
  ImageTexture* a = keep(rgbaTexture("A", 64, 32, 3));
  a->setRepeat(false, true);
  a->lodK = -40;
  runner_->frame([&](Lumo::RenderState& r) {
    r.textureContextMode = 3;
    a->bind(r);
  });
  ASSERT_TRUE(a->isResident());
  uint32_t base = a->gsBlock->start;
  EXPECT_EQ(base, 0x1000u);
  // TEX0 by fields: the base block, a buffer width of 1 (64 pixels) at bit 14, format 0 for
  // PSMCT32, the size as powers of two (6 for 64, 5 for 32) at bits 26 and 30, and at bit 34 the
  // flag that takes alpha from the texture.
  uint64_t tex0 = base | 1ull << 14 | 6ull << 26 | 5ull << 30 | 1ull << 34;
  EXPECT_EQ(trace.last(TEX0_2), tex0);
  // Clamp horizontally (1 in the low two bits) and repeat vertically (0 in the next two), as
  // setRepeat(false, true) asked.
  EXPECT_EQ(trace.last(CLAMP_2), 1u);
  // 0x160 selects linear magnification and mipmapped linear minification. K is -40 in sixteenths,
  // or -2.5, sign-extended into the upper half as 0xFFFFFFD8.
  EXPECT_EQ(trace.last(TEX1_2), 0x160 | 0xFFFFFFD8ull << 32);
  EXPECT_EQ(trace.last(0x35), ImageTexture::addBase(0, base));
  EXPECT_EQ(trace.last(BITBLTBUF), uint64_t(base) << 32 | 1ull << 48);
  EXPECT_EQ(trace.last(0x52), 64u | 32ull << 32);
  EXPECT_EQ(a->TEX0, tex0);
  EXPECT_EQ(a->registerContext, 1);
  // The pixels reached GS memory in the texture's layout.
  const gs::LocalMemory& memory = gs::consoleGs().memory();
  uint32_t word;
  // Texel (7, 5) lies at byte 4 x (5 x 64 + 7) = 1308 of the linear source, while readPixel finds
  // it through the swizzled layout. The two agree only if the upload used the right base, width
  // and format.
  std::memcpy(&word, a->image[0].data + 4 * (5 * 64 + 7), 4);
  EXPECT_EQ(memory.readPixel(gs::PSMCT32, base, 1, 7, 5), word);
}

// The least recently bound texture gives way. A is bound again before C arrives, so C takes B's
// place at 0x1020; B then replaces A at 0x1000, and after C is renewed A replaces B there.
TEST_F(TextureBind, EvictionInATinyTextureArea) {
  // Room for two 32 x 32 textures (32 blocks each) and a bit.
  Texture::memoryManager().reset(0x1000, 0x1000 + 80);
  ImageTexture* t[3] = {keep(rgbaTexture("A", 32, 32, 4)), keep(rgbaTexture("B", 32, 32, 5)),
                        keep(rgbaTexture("C", 32, 32, 6))};
  struct Step {
    int texture;
    bool uploads;
    uint32_t base;
    std::vector<bool> resident;
  } steps[] = {
      {0, true, 0x1000, {true, false, false}},  {1, true, 0x1020, {true, true, false}},
      {0, false, 0x1000, {true, true, false}},  {2, true, 0x1020, {true, false, true}},  // B is the oldest
      {1, true, 0x1000, {false, true, true}},   {2, false, 0x1020, {false, true, true}},
      {0, true, 0x1000, {true, false, true}},
  };
  runner_->frame();
  for (std::size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
    const Step& s = steps[k];
    SCOPED_TRACE(k);
    // One context: every change of texture takes the full bind, which renews
    // the age of a resident one.
    std::string appended = step([&] {
      rs().textureContextMode = 0;
      t[s.texture]->bind(rs());
    });
    EXPECT_EQ(appended.find("50") != std::string::npos, s.uploads) << appended;
    EXPECT_EQ(Texture::memoryManager().check(), nullptr);
    EXPECT_EQ(t[s.texture]->gsBlock->start, s.base);
    EXPECT_EQ(t[s.texture]->TEX0 & 0x3FFF, s.base);  // rebuilt with the new base
    for (int j = 0; j < 3; ++j) EXPECT_EQ(t[j]->isResident(), s.resident[j]) << j;
  }
}

// The big texture needs 64 blocks and the area has 40, so evicting the small one could not help.
// The failed bind must append nothing, leave the small texture bound and not switch context,
// although mode 1 asks for the other one.
TEST_F(TextureBind, NoRoomLeavesTheContextAsItWasAndIsReportedOnce) {
  Texture::memoryManager().reset(0x1000, 0x1000 + 40);
  ImageTexture* small = keep(rgbaTexture("small", 32, 32, 7));
  ImageTexture* big = keep(rgbaTexture("big", 64, 64, 8));
  runner_->frame();
  step([&] {
    rs().textureContextMode = 0;
    small->bind(rs());
  });
  ee::ConsoleCapture capture;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(step([&] {
                rs().textureContextMode = 1;
                big->bind(rs());
              }),
              "");
    EXPECT_EQ(rs().boundTexture[0], small);
    EXPECT_EQ(rs().boundTexture[1], nullptr);
    EXPECT_EQ(rs().currentContext, 0);
  }
  std::string log = capture.out();
  std::string message = "ImageTexture::bind - 'big' needs 64 blocks of GS memory, more than the texture area can give";
  std::size_t at = log.find(message);
  // This check does not stop the test. If the message is absent, at + 1 wraps to 0 and the next
  // search simply covers the whole log again.
  EXPECT_NE(at, std::string::npos) << "[" << log << "]";
  EXPECT_EQ(log.find(message, at + 1), std::string::npos) << log;
  EXPECT_EQ(Texture::memoryManager().check(), nullptr);
}

TEST_F(TextureBind, TexturingDisabledChangesNothing) {
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 9));
  runner_->frame();
  Texture::texturingEnabled = 0;
  EXPECT_EQ(step([&] {
              rs().textureContextMode = 1;
              a->bind(rs());
              a->rebind(rs());
            }),
            "");
  EXPECT_EQ(rs().currentPacket->cursor(), rs().currentPacket->start());
  EXPECT_EQ(rs().boundTexture[0], nullptr);
  EXPECT_EQ(rs().boundTexture[1], nullptr);
  EXPECT_EQ(rs().texturing[0], 0);
  EXPECT_FALSE(a->isResident());
}

// Drawing to the target replaces A as context 0's texture, so A's registers must go out again. A
// keeps its GS memory, hence the full packet without a leading 50.
TEST_F(TextureBind, ARenderTargetTakesItsContextSoTheTextureBeforeItIsSentAgain) {
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 11));
  ImageTexture* target = keep(new ImageTexture());
  target->format = ImageTexture::RGBA_8888;
  target->setImage(0, 64, 64, nullptr, 0);
  runner_->frame([&](Lumo::RenderState& r) { a->bind(r); });
  step([&] {
    target->beginRenderTarget(rs());
    target->endRenderTarget(rs());
  });
  EXPECT_EQ(rs().boundTexture[0], target);
  EXPECT_EQ(step([&] { a->bind(rs()); }), kFull0);
}

TEST_F(TextureBind, ResetTextureMemoryUploadsEverythingAgain) {
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 10));
  runner_->frame([&](Lumo::RenderState& r) { a->bind(r); });
  EXPECT_TRUE(a->isResident());
  Texture::resetTextureMemory(rs());
  EXPECT_FALSE(a->isResident());
  runner_->frame();
  EXPECT_EQ(step([&] { a->bind(rs()); }), std::string("50 ") + kFull0);
}

TEST_F(TextureBind, ColourTablesTravelWithTheirTexture) {
  std::vector<uint32_t> colours(256);
  for (uint32_t k = 0; k < 256; ++k) colours[k] = 0x80000000u | k;
  CLUT* table = palette(colours);
  ImageTexture* p = clut8("checker", 64, 64, table, 11);
  ImageTexture* other = keep(rgbaTexture("other", 32, 32, 12));
  runner_->frame();
  // Pixels, then the 16 x 16 table, then the registers with CBP and CLD 2 for
  // the table just loaded.
  EXPECT_EQ(step([&] { p->bind(rs()); }), std::string("50 50 ") + kFull0);
  ASSERT_TRUE(p->isClutResident());
  uint32_t cbp = table->gsBlock->start;
  // Bits 37 to 50 of TEX0 hold the table's base block and bits 61 to 63 the load control. The
  // value sent after an upload uses 2, which loads unconditionally: the address may be unchanged
  // while its contents are new. The kept value uses 4, which loads only when the base differs from
  // the last one recorded.
  EXPECT_EQ(lastWrite(TEX0_1) >> 37 & 0x3FFF, cbp);
  EXPECT_EQ(lastWrite(TEX0_1) >> 61, 2u);
  EXPECT_EQ(p->TEX0 >> 61, 4u);  // the kept value loads only on a change of CBP
  EXPECT_EQ(p->clutAddress, int32_t(cbp));
  // Bound in the other context: a single TEX0 reloads the table there.
  step([&] {
    rs().textureContextMode = 1;
    other->bind(rs());
  });
  EXPECT_EQ(step([&] { p->bind(rs()); }), "06");
  EXPECT_EQ(lastWrite(TEX0_1), p->TEX0);
  // rebind in its own context re-sends TEX0 for the table.
  EXPECT_EQ(step([&] { p->rebind(rs()); }), "06");
  // The table lost its memory, the pixels kept theirs: the table goes up
  // again elsewhere and the registers are rebuilt.
  Texture::memoryManager().release(table->gsBlock);
  // Occupies 4 blocks after the release so that the table cannot simply return to its old address.
  // That forces a new base, and the registers built with the old one have to be rebuilt.
  Texture::memoryManager().allocate(0x1234, 4, 4);
  runner_->frame();
  EXPECT_EQ(step([&] { p->bind(rs()); }), std::string("50 ") + kFull0);
  EXPECT_TRUE(p->isResident());
  EXPECT_NE(table->gsBlock->start, cbp);
  EXPECT_EQ(p->clutAddress, int32_t(table->gsBlock->start));
  EXPECT_EQ(p->TEX0 >> 37 & 0x3FFF, table->gsBlock->start);
  // Without a table a palette texture binds nothing.
  ImageTexture* orphan = clut8("orphan", 16, 16, nullptr, 13);
  EXPECT_EQ(step([&] { orphan->bind(rs()); }), "");
  EXPECT_FALSE(orphan->isResident());
}

// A texture's own K plus the bias is compared on each bind, even when the texture is current: -40
// + 8 = -32, sent as a lone TEX1. One on the global K keeps -75 + 8 = -67 while it stays current
// and returns to -75 only at the full bind after the next frame.
TEST_F(TextureBind, OwnLodKIsRefreshedByTheShortcut) {
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 14));
  a->lodK = -40;
  runner_->frame();
  step([&] { a->bind(rs()); });
  EXPECT_EQ(a->appliedK, -40);
  Texture::lodKBias = 8;
  EXPECT_EQ(step([&] { a->bind(rs()); }), "14");
  EXPECT_EQ(lastWrite(TEX1_1) >> 32, 0xFFFFFFE0u);
  EXPECT_EQ(a->appliedK, -32);
  EXPECT_EQ(step([&] { a->bind(rs()); }), "");
  // A texture on the global K takes a new bias at its next full bind.
  ImageTexture* g = keep(rgbaTexture("G", 32, 32, 15));
  step([&] {
    rs().textureContextMode = 1;
    g->bind(rs());
  });
  EXPECT_EQ(g->appliedK, -67);
  Texture::lodKBias = 0;
  EXPECT_EQ(step([&] { g->bind(rs()); }), "");
  runner_->frame();
  step([&] { g->bind(rs()); });
  EXPECT_EQ(g->appliedK, -75);
  EXPECT_EQ(lastWrite(TEX1_1) >> 32, 0xFFFFFFB5u);
}

// For a current texture without a colour table rebind appends nothing, whereas one with a table
// re-sends its TEX0, as the colour table test shows.
TEST_F(TextureBind, RebindKeepsTheCurrentTextureElseBindsFromTheOtherContext) {
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 19));
  ImageTexture* b = keep(rgbaTexture("B", 32, 32, 20));
  runner_->frame();
  rs().textureContextMode = 0;
  step([&] { a->bind(rs()); });
  EXPECT_EQ(step([&] { a->rebind(rs()); }), "");
  EXPECT_EQ(rs().currentContext, 0);
  // B is current nowhere: the render state moves to context 1 and B binds
  // there under mode 0.
  EXPECT_EQ(step([&] { b->rebind(rs()); }), std::string("50 ") + kFull1);
  EXPECT_EQ(rs().currentContext, 1);
  EXPECT_EQ(rs().boundTexture[0], a);
  EXPECT_EQ(rs().boundTexture[1], b);
}

// The record for context 0 still names A after B has taken its blocks, so being recorded as bound
// is not enough for the shortcut: residency has to be tested too, or A would be drawn with B's
// pixels.
TEST_F(TextureBind, ATextureWhoseMemoryWasTakenIsBoundAgainInFull) {
  Texture::memoryManager().reset(0x1000, 0x1000 + 40);
  ImageTexture* a = keep(rgbaTexture("A", 32, 32, 16));
  ImageTexture* b = keep(rgbaTexture("B", 32, 32, 17));
  runner_->frame();
  step([&] {
    rs().textureContextMode = 2;
    a->bind(rs());
  });
  step([&] {
    rs().textureContextMode = 3;
    b->bind(rs());  // takes A's memory
  });
  rs().setContext(0);
  EXPECT_EQ(rs().boundTexture[0], a);
  EXPECT_FALSE(a->isResident());
  EXPECT_EQ(step([&] {
              rs().textureContextMode = 0;
              a->bind(rs());
            }),
            std::string("50 ") + kFull0);
}

// A crop binds its whole image and then overrides CLAMP with a region, so the image's own CLAMP
// goes out first and 09 or 08 comes last. The per-context flags record that a region is loaded,
// which is how a later bind of the plain image knows to restore its CLAMP although its other
// registers are still right.
TEST_F(TextureBind, CropsLoadTheirRegionAndGiveItBack) {
  ImageTexture* strip = keep(rgbaTexture("strip", 128, 32, 18));
  strip->setRepeat(false, false);
  auto crop = std::make_unique<CropImageTexture>();
  crop->makeName(strip, 64, 0, 32, 32, true);
  uint64_t region = CropImageTexture::cropClamp(false, false, 64, 0, 32, 32);
  runner_->frame();
  rs().textureContextMode = 1;
  EXPECT_EQ(step([&] { crop->bind(rs()); }), std::string("50 ") + kFull1 + " 09");
  EXPECT_EQ(lastWrite(CLAMP_2), region);
  EXPECT_EQ(Texture::boundCrop[1], crop.get());
  EXPECT_EQ(Texture::cropClampLoaded[1], 1);
  EXPECT_EQ(crop->clampContext, 1);
  // Twice in the same context: only the setters and the LOD K.
  EXPECT_EQ(step([&] { crop->bind(rs()); }), "");
  // The image itself in that context puts its own CLAMP back.
  EXPECT_EQ(step([&] { strip->bind(rs()); }), "09");
  EXPECT_EQ(lastWrite(CLAMP_2), strip->CLAMP);
  EXPECT_EQ(Texture::boundCrop[1], nullptr);
  EXPECT_EQ(Texture::cropClampLoaded[1], 0);
  // In context 0 the clamp packet is patched to CLAMP_1.
  runner_->frame();
  rs().textureContextMode = 2;
  EXPECT_EQ(step([&] { crop->bind(rs()); }), std::string(kFull0) + " 08");
  EXPECT_EQ(lastWrite(CLAMP_1), region);
  EXPECT_EQ(crop->clampContext, 0);
  // A crop of an image that cannot be bound binds nothing.
  auto lone = std::make_unique<CropImageTexture>();
  EXPECT_EQ(step([&] { lone->bind(rs()); }), "");
}

// The expected frames fit ten a second over a cycle of four: 0.35 gives frame 3, and 1.25 gives
// 12, which wraps to 0. The render state records the frame's texture, not the animation.
TEST_F(TextureBind, AnimatedTexturesBindTheFrameOfTheTime) {
  ImageTexture* frames[4];
  auto anim = std::make_unique<AnimatedTexture>();
  for (int k = 0; k < 4; ++k) {
    frames[k] = keep(rgbaTexture("frame", 32, 32, 20 + k));
    anim->addFrame(frames[k]);
  }
  runner_->frame();
  struct Case {
    float time;
    int frame;
  } cases[] = {{1.25f, 0}, {0.35f, 3}, {0.1f, 1}, {2.0f, 0}};
  for (const Case& c : cases) {
    frameGlobals.time = c.time;
    rs().textureContextMode = 0;
    anim->bind(rs());
    EXPECT_EQ(rs().boundTexture[rs().currentContext], frames[c.frame]) << c.time;
    EXPECT_EQ(anim->currentFrame, c.frame);
  }
  // A frame set from outside stays.
  anim->setAnimationMode(AnimatedTexture::kFrameSetFromOutside);
  anim->setCurrentFrame(2);
  // Time 0 would select frame 0 if the clock still counted, so finding frame 2 shows that the mode
  // holds.
  frameGlobals.time = 0.0f;
  anim->bind(rs());
  EXPECT_EQ(rs().boundTexture[rs().currentContext], frames[2]);
  auto empty = std::make_unique<AnimatedTexture>();
  EXPECT_EQ(step([&] { empty->bind(rs()); }), "");
}

TEST_F(TextureBind, TransparencySetsBlendingAndTheAlphaTest) {
  ImageTexture* a = keep(rgbaTexture("glass", 32, 32, 30));
  a->transparent = true;
  ImageTexture* b = keep(rgbaTexture("wall", 32, 32, 31));
  runner_->frame();
  step([&] { a->bind(rs()); });
  EXPECT_EQ(rs().blending[0], 1);
  EXPECT_EQ(rs().alphaTestEnable[0], 1);
  EXPECT_EQ(rs().alphaTestMethod[0], Lumo::ALPHA_GEQUAL);
  EXPECT_EQ(rs().alphaRef[0], 6);  // trunc(0.05 x 128 + 0.5)
  // The low 12 bits of TEST hold the alpha test alone: enable 1, method 5 (greater or equal) at
  // bit 1 and reference 6 at bit 4, together 0x6B. The mask leaves out the depth test bits above
  // them.
  EXPECT_EQ(lastWrite(0x47) & 0xFFF, 1u | 5u << 1 | 6u << 4);
  // An opaque texture has to switch both off again, or it would be drawn with the blending of the
  // one before it.
  step([&] { b->bind(rs()); });
  EXPECT_EQ(rs().blending[0], 0);
  EXPECT_EQ(rs().alphaTestEnable[0], 0);
}

}  // namespace
