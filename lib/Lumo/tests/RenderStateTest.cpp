// The render state: the frame opening word for word, the cached setters
// (a write only on a change), the tag templates of both contexts, the packet
// swap and its reports, and the capacity errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/GsTrace.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/RenderStateSupport.h"
#include "tools/testsupport/Vu1Inspector.h"

namespace {

using Lumo::RenderState;
using lumotest::GsRegisterWrite;
using lumotest::PacketReader;

// GS register addresses as they stand in the address field of an A+D write. The _1 and _2 forms
// belong to the two drawing contexts, so a both-context setter shows up as one write to each.
enum : uint8_t { FOGCOL = 0x3D, ALPHA_1 = 0x42, ALPHA_2 = 0x43, TEST_1 = 0x47, TEST_2 = 0x48, PABE = 0x49 };

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The four words of a strip template with PRIM `prim` and top word `top`; the
// fan template has prim + 1.
std::vector<uint32_t> tagWords(uint32_t prim, uint32_t top) { return {0, 0x30004000u | prim << 15, 0x412, top}; }
// Eight words: the strip's GIF tag, then the fan's. PRIM sits at bit 47 of the tag, which is bit
// 15 of the second word, so prim 12 (Gouraud strip) gives 0x30064000 and the fan's 13 gives
// 0x3006C000. Callers or in flags such as 16 (texture), 32 (fog), 64 (blend) and 512 (context 1);
// bit 0 must stay clear for prim + 1 to name the fan. The strip's top word is a float, the fan's
// an integer alpha.
std::vector<uint32_t> templates(uint32_t prim, float stripWord = 0.0f, uint32_t fadeAlpha = 128) {
  std::vector<uint32_t> w = tagWords(prim, bitsOf(stripWord));
  std::vector<uint32_t> fan = tagWords(prim + 1, fadeAlpha);
  w.insert(w.end(), fan.begin(), fan.end());
  return w;
}

class RenderStateTest : public testing::Test {
 protected:
  void SetUp() override { rebuild(); }
  // The old state goes before the new one takes its memory.
  void rebuild() {
    rs.reset();
    rs = lumotest::freshRenderState();
  }
  void TearDown() override { lumotest::dropRenderState(rs); }
  // Empties the current packet: what follows is the setters' own output.
  void fresh() { rs->currentPacket->reset(); }
  // Reads whichever packet is current at the time of the call, so a test that appends more
  // commands or swaps packets takes a new reader.
  PacketReader read() const { return PacketReader(*rs->currentPacket); }
  // Used to show that a call appended nothing at all, including tags or padding that a search for
  // register writes would miss.
  std::size_t packetBytes() const {
    return static_cast<std::size_t>(rs->currentPacket->cursor() - rs->currentPacket->start());
  }

  std::unique_ptr<RenderState> rs;
};

TEST_F(RenderStateTest, FrameOpeningStartsWithPabeRowAndDoubleBuffering) {
  PacketReader r = read();
  ASSERT_EQ(r.fault(), "");
  ASSERT_GE(r.tags().size(), 3u);
  const uint32_t* w = reinterpret_cast<const uint32_t*>(rs->currentPacket->start());
  // Compared as raw words because the layout itself matters. The first cnt counts four quadwords:
  // the GIF tag, the PABE write, the STROW line and its data. STROW stands in the last word of its
  // quadword so that its four data words fill the next one. BASE 50 and OFFSET 431 put the two VU1
  // input buffers at quadwords 50 and 481.
  const std::vector<uint32_t> opening = {
      0x10000004, 0, 0, 0x51000002,                          // cnt 4: NOP, DIRECTHL 2
      0x00008001, 0x10000000, 0xE, 0,                        // GIF tag: NLOOP 1, EOP, A+D
      0, 0, 0x49, 0,                                         // PABE = 0
      0, 0, 0, 0x30000000,                                   // STROW
      0, 0, bitsOf(1.0f), bitsOf(1.0f),                      // row
      0x10000000, 0, 0x03000032, 0x020001AF,                 // cnt 0: BASE 50, OFFSET 431
  };
  EXPECT_EQ(std::vector<uint32_t>(w, w + opening.size()), opening);
}

TEST_F(RenderStateTest, FrameOpeningLeavesTheDefaultsInThePacket) {
  PacketReader r = read();
  ASSERT_EQ(r.fault(), "");
  // Both rounds append the both-context blocks once each.
  EXPECT_EQ(r.writesTo(TEST_1).size(), 8u);
  EXPECT_EQ(r.writesTo(ALPHA_1).size(), 2u);
  // 0x50002 is depth test on with GEQUAL (bits 16 to 18 are 5) and the alpha test off with its
  // method at ALWAYS (bits 0 to 3 are 2).
  EXPECT_EQ(r.lastWrite(TEST_1), 0x50002u);
  EXPECT_EQ(r.lastWrite(TEST_2), 0x50002u);
  // 0x44 selects (source - destination) * source alpha + destination, the usual transparency
  // blend.
  EXPECT_EQ(r.lastWrite(ALPHA_1), 0x44u);
  EXPECT_EQ(r.lastWrite(ALPHA_2), 0x44u);
  EXPECT_EQ(r.lastWrite(PABE), 0u);
  EXPECT_EQ(r.lastWrite(FOGCOL), 0x7F7F7Fu);
  EXPECT_TRUE(r.writesTo(0x4C).empty()) << "no colour mask without a window";
  auto tags = r.unpacksTo(RenderState::kVu1PrimTags);
  ASSERT_FALSE(tags.empty());
  // The last upload is the one that counts, since each later one overwrites the same VU1
  // quadwords.
  EXPECT_EQ(tags.back()->data, templates(12));
  auto entry = r.unpacksTo(RenderState::kVu1Entry);
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0]->data, (std::vector<uint32_t>{559, 0, 0, 0}));
  auto fog = r.unpacksTo(RenderState::kVu1Fog);
  ASSERT_EQ(fog.size(), 1u);
  // The second word is 255 divided by the length of the fog range: 90 with the end at 100 means a
  // start of 10. The third word is the fade distance and the fourth the fog's end, as the setter
  // cases below show by changing one at a time.
  EXPECT_EQ(fog[0]->data, (std::vector<uint32_t>{bitsOf(255.0f), bitsOf(255.0f / 90.0f), bitsOf(100.0f),
                                                  bitsOf(100.0f)}));
  // Format 0xC is V4-32, and CL = WL = 1 writes quadwords one after another without gaps, so the
  // data words compared here land in VU1 memory unchanged.
  for (const lumotest::Unpack& u : r.unpacks()) {
    EXPECT_EQ(u.format, 0xCu);
    EXPECT_EQ(u.cl, 1u);
    EXPECT_EQ(u.wl, 1u);
  }
  EXPECT_EQ(rs->currentContext, 0);
  EXPECT_EQ(rs->textureContextMode, 2);
}

// The opening reaches the hardware: the GS takes TEST_1 and VU1 holds context
// 0's templates and the plain entry.
TEST(RenderStateFrame, OpeningReachesTheGsAndVu1) {
  frameGlobals = FrameGlobals();
  lumotest::Vu1Inspector vu1;
  // Cleared first, so that the words found below can only come from this frame.
  vu1.clear(0, 1024);
  ee::ConsoleCapture quiet;
  lumotest::FrameRunner runner;
  lumotest::GsTrace trace;
  ASSERT_TRUE(runner.frame()) << runner.fault();
  EXPECT_EQ(trace.last(TEST_1), 0x50002u);
  EXPECT_EQ(trace.last(TEST_2), 0x50002u);
  std::vector<uint32_t> expected = templates(12);
  // Word i lies in quadword 8 + i / 4, component i % 4: word 5, the fan's PRIM word, is quadword
  // 9, component 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vu1.word(8 + i / 4, i % 4), expected[i]) << "word " << i;
  EXPECT_EQ(vu1.word(RenderState::kVu1Entry, 0), 559u);
  EXPECT_FLOAT_EQ(vu1.f(RenderState::kVu1Fog, 3), 100.0f);
  EXPECT_EQ(runner.readSent().fault(), "");
  // DMA tag 7 is "end": the chain that was sent has to finish with it, or the transfer would run
  // on past the packet.
  EXPECT_EQ(runner.readSent().tags().back().id, 7u);
}

// One setter call with its full expected output from a default state: GS register writes, at most
// one VU1 upload, or both lists empty.
struct SetterCase {
  const char* name;
  std::function<void(RenderState&)> set;
  std::vector<GsRegisterWrite> writes;
  uint32_t uploadAddress;  // 0xFFFF: none
  std::vector<uint32_t> upload;
};

// VU1 data memory has 1024 quadwords, so this value cannot be mistaken for an upload address.
constexpr uint32_t kNone = 0xFFFF;

TEST_F(RenderStateTest, SettersAppendOnlyOnAChange) {
  // Packs to 0x7F00FF: red 1.0 is 0xFF in the low byte, green is 0, and blue 0.5 * 255 = 127.5 is
  // cut to 0x7F. The fourth component does not appear in the register.
  const float fogColor[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  // Each expected value is the default with one field changed. Depth test off keeps the test
  // enabled but sets it to ALWAYS (0x30002). An alpha reference of 0.5 becomes 64 and 1.0 becomes
  // 128, placed from bit 4, so GEQUAL 0.5 gives 0x5040A. One plus one needs a fixed factor of 128,
  // which is the 0x80 in bits 32 to 39.
  const std::vector<SetterCase> cases = {
      {"depth test off", [](RenderState& r) { r.setDepthTest(0); }, {{TEST_1, 0x30002}, {TEST_2, 0x30002}}, kNone, {}},
      {"depth GREATER", [](RenderState& r) { r.setDepthFunc(3); }, {{TEST_1, 0x70002}, {TEST_2, 0x70002}}, kNone, {}},
      {"alpha test on", [](RenderState& r) { r.setAlphaTestEnable(1); }, {{TEST_1, 0x50003}, {TEST_2, 0x50003}},
       kNone, {}},
      {"alpha GEQUAL 0.5", [](RenderState& r) { r.setAlphaTest(Lumo::ALPHA_GEQUAL, 0.5f); },
       {{TEST_1, 0x5040A}, {TEST_2, 0x5040A}}, kNone, {}},
      {"alpha GEQUAL 1.0", [](RenderState& r) { r.setAlphaTest(Lumo::ALPHA_GEQUAL, 1.0f); },
       {{TEST_1, 0x5080A}, {TEST_2, 0x5080A}}, kNone, {}},
      {"blend one one", [](RenderState& r) { r.setBlendFunc(Lumo::BLEND_ONE, Lumo::BLEND_ONE); },
       {{ALPHA_1, 0x8000000068}, {ALPHA_2, 0x8000000068}}, kNone, {}},
      {"blend inverse", [](RenderState& r) { r.setBlendFunc(Lumo::BLEND_ONE_MINUS_DST_ALPHA, Lumo::BLEND_DST_ALPHA); },
       {{ALPHA_1, 0x11}, {ALPHA_2, 0x11}}, kNone, {}},
      {"fog colour", [&](RenderState& r) { r.setFogColor(fogColor); }, {{FOGCOL, 0x7F00FF}}, kNone, {}},
      {"fog range", [](RenderState& r) { r.setFogRange(0.0f, 100.0f); }, {}, RenderState::kVu1Fog,
       {bitsOf(255.0f), bitsOf(2.55f), bitsOf(100.0f), bitsOf(100.0f)}},
      {"fade far", [](RenderState& r) { r.setFadeFar(50.0f); }, {}, RenderState::kVu1Fog,
       {bitsOf(255.0f), bitsOf(255.0f / 90.0f), bitsOf(50.0f), bitsOf(100.0f)}},
      {"fade on", [](RenderState& r) { r.setFade(1); }, {}, RenderState::kVu1Entry, {47, 0, 0, 0}},
      {"colour scaling on", [](RenderState& r) { r.setColorScaling(1); }, {}, RenderState::kVu1Entry, {91, 0, 0, 0}},
      {"colour scale", [](RenderState& r) { r.setColorScale(Math::Vector3(0.5f, 1.0f, 1.0f)); }, {},
       RenderState::kVu1ColorScale, {bitsOf(0.5f), bitsOf(1.0f), bitsOf(1.0f), 0, 0, 0, 0, 0}},
      {"colour offset", [](RenderState& r) { r.setColorOffset(Math::Vector3(0.25f, 0.0f, 0.0f)); }, {},
       RenderState::kVu1ColorScale,
       {bitsOf(1.9f), bitsOf(1.9f), bitsOf(1.9f), 0, bitsOf(0.25f), 0, 0, 0}},
      {"texturing", [](RenderState& r) { r.setTexturing(1); }, {}, RenderState::kVu1PrimTags, templates(12 | 16)},
      {"blending", [](RenderState& r) { r.setBlending(1); }, {}, RenderState::kVu1PrimTags, templates(12 | 64)},
      {"fog", [](RenderState& r) { r.setFog(1); }, {}, RenderState::kVu1PrimTags, templates(12 | 32)},
      {"fade alpha", [](RenderState& r) { r.setFadeAlpha(64); }, {}, RenderState::kVu1PrimTags,
       templates(12, 0.0f, 64)},
      {"strip word", [](RenderState& r) { r.setStripTagWord(2.0f); }, {}, RenderState::kVu1PrimTags,
       templates(12, 2.0f)},
      {"context 1", [](RenderState& r) { r.setContext(1); }, {}, RenderState::kVu1PrimTags, templates(12 | 512)},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs the default state, because a setter compares with what is stored and a
    // value left by the case before could silence it. Emptying the packet afterwards removes the
    // opening's own writes.
    rebuild();
    fresh();
    c.set(*rs);
    PacketReader first = read();
    ASSERT_EQ(first.fault(), "");
    // For an upload case the list is empty, so this also shows that the setter leaves the GS
    // registers alone.
    EXPECT_EQ(first.writes(), c.writes);
    if (c.uploadAddress == kNone) {
      EXPECT_TRUE(first.unpacks().empty());
    } else {
      ASSERT_EQ(first.unpacks().size(), 1u);
      EXPECT_EQ(first.unpacks()[0].address, c.uploadAddress);
      EXPECT_EQ(first.unpacks()[0].data, c.upload);
    }
    // Taken after the first call. The second call finds its value already stored, and the size
    // must not move.
    std::size_t before = packetBytes();
    c.set(*rs);
    EXPECT_EQ(packetBytes(), before) << "the same value again appends nothing";
  }
}

// Switching the test off sends ALWAYS without losing the chosen function: the second write is
// GEQUAL again (0x50002) with no call to setDepthFunc.
TEST_F(RenderStateTest, DepthTestOffAndOnRestoresTheStoredFunction) {
  fresh();
  rs->setDepthTest(0);
  rs->setDepthTest(1);
  EXPECT_EQ(read().writesTo(TEST_1), (std::vector<uint64_t>{0x30002, 0x50002}));
}

// The stored value is the clamped 1.99 while the comparison sees the 2.5 passed in, so the two
// differ each time and both calls upload.
TEST_F(RenderStateTest, ColorScaleIsClampedSoTheSameCallUploadsAgain) {
  fresh();
  rs->setColorScale(Math::Vector3(2.5f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(rs->colorScale.x, 1.99f);
  rs->setColorScale(Math::Vector3(2.5f, 1.0f, 1.0f));
  EXPECT_EQ(read().unpacksTo(RenderState::kVu1ColorScale).size(), 2u);
}

TEST_F(RenderStateTest, TheLatestOfFadeAndColorScalingSetsTheEntry) {
  fresh();
  rs->setFade(1);
  rs->setColorScaling(1);
  // Fade was never switched off, yet the entry goes back to the plain 559: each of the two setters
  // picks the entry from its own flag alone.
  rs->setColorScaling(0);
  std::vector<uint32_t> entries;
  PacketReader r = read();
  for (const lumotest::Unpack* u : r.unpacksTo(RenderState::kVu1Entry)) entries.push_back(u->data[0]);
  EXPECT_EQ(entries, (std::vector<uint32_t>{47, 91, 559}));
}

TEST_F(RenderStateTest, FogReachesTheOtherContextWhenItIsChosen) {
  fresh();
  rs->setFog(1);
  PacketReader afterFog = read();
  ASSERT_EQ(afterFog.unpacks().size(), 1u) << "only the current context's templates go out";
  // The 11-bit PRIM field starts at bit 47 of the tag's low half. Context 1's strip (index 1) and
  // fan (index 3) already carry the fog bit 32 next to their context bit 512, although nothing was
  // uploaded for them.
  EXPECT_EQ((rs->primTags[1][0] >> 47) & 0x7FF, 12u | 32u | 512u);
  EXPECT_EQ((rs->primTags[3][0] >> 47) & 0x7FF, 13u | 32u | 512u);
  rs->setContext(1);
  PacketReader r = read();
  ASSERT_EQ(r.unpacks().size(), 2u);
  EXPECT_EQ(r.unpacks()[1].data, templates(12 | 32 | 512));
}

TEST_F(RenderStateTest, UnsupportedBlendPairKeepsTheFactorsAndSaysSo) {
  fresh();
  ee::ConsoleCapture capture;
  rs->setBlendFunc(Lumo::BLEND_ZERO, Lumo::BLEND_ZERO);
  EXPECT_EQ(packetBytes(), 0u);
  // One factor from each context: the refused pair must not be stored in either, or a later call
  // with the old pair would look like a change.
  EXPECT_EQ(rs->blendSrc[0], Lumo::BLEND_SRC_ALPHA);
  EXPECT_EQ(rs->blendDst[1], Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  EXPECT_NE(capture.out().find("Alpha Blend not supported: src 0 dst 0"), std::string::npos) << capture.out();
}

TEST_F(RenderStateTest, WithoutAWindowDepthWriteAndColorMaskAppendNothing) {
  fresh();
  rs->setDepthWrite(0);
  rs->setColorMask(1, 0, 1, 1);
  EXPECT_EQ(packetBytes(), 0u);
  // The value is still recorded for both contexts even though no command goes out.
  EXPECT_EQ(rs->depthWrite[0], 0);
  EXPECT_EQ(rs->depthWrite[1], 0);
}

TEST_F(RenderStateTest, FogRangeWithoutLengthStaysFinite) {
  // An empty range, a reversed one, and one whose ends differ only in the sign of zero. Dividing
  // 255 by the plain length would give infinity or a negative factor.
  const float ranges[][2] = {{10.0f, 10.0f}, {50.0f, 10.0f}, {-0.0f, 0.0f}};
  for (const auto& range : ranges) {
    fresh();
    // Moves the stored range away from the pair under test, so that the second call is a change
    // and uploads; hence two uploads per round.
    rs->setFogRange(0.0f, 1.0f);
    rs->setFogRange(range[0], range[1]);
    PacketReader r = read();
    auto fog = r.unpacksTo(RenderState::kVu1Fog);
    ASSERT_EQ(fog.size(), 2u);
    float factor;
    std::memcpy(&factor, &fog[1]->data[1], 4);
    EXPECT_TRUE(std::isfinite(factor)) << range[0] << " .. " << range[1];
    EXPECT_GT(factor, 0.0f);
  }
}

TEST_F(RenderStateTest, SwapReportsOnlyANewLargestPacket) {
  Psx2::Packet& p = *rs->currentPacket;
  while (p.cursor() - p.start() < 65536 * 4) p.put32(0);
  ee::ConsoleCapture capture;
  // The loop above filled 65536 * 4 = 262144 bytes, reported as 256KB.
  rs->swapPackets();
  EXPECT_EQ(capture.out(), "Max Packet Size=256/900KB\n");
  EXPECT_NE(rs->currentPacket, &p);
  EXPECT_EQ(rs->currentPacket->cursor(), rs->currentPacket->start());
  capture.clear();
  rs->swapPackets();  // the packet just emptied is smaller
  Psx2::Packet& again = *rs->currentPacket;
  while (again.cursor() - again.start() < 65536 * 4) again.put32(0);
  // Exactly as full as the earlier largest packet: only a strictly larger one is reported.
  rs->swapPackets();
  EXPECT_EQ(capture.out(), "");
}

// The global stays in bytes: a render state built after another one (a second
// viewer run in one process) gets buffers of the same size and reports them.
TEST_F(RenderStateTest, ASecondRenderStateGetsBuffersOfTheSameSize) {
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    if (build > 0) {
      rs.reset();
      // Building a render state prints a heap report, which is kept out of the test's output.
      ee::ConsoleCapture quiet;
      rs.reset(new RenderState());
    }
    EXPECT_EQ(Lumo::vif1PacketSize, Lumo::kDefaultVif1PacketBytes);
    // The size is in bytes and the capacity in quadwords of 16 bytes.
    for (Psx2::Packet* packet : rs->packets) EXPECT_EQ(packet->capacityQwords(), Lumo::kDefaultVif1PacketBytes / 16);
    Psx2::Packet& p = *rs->currentPacket;
    while (p.cursor() - p.start() < 65536 * 4) p.put32(0);
    ee::ConsoleCapture capture;
    rs->swapPackets();
    // The same line comes out for both builds, so the largest size seen belongs to the render
    // state and starts again with a new one.
    EXPECT_EQ(capture.out(), "Max Packet Size=256/900KB\n");
  }
}

TEST_F(RenderStateTest, HeapReportComesEveryTenSecondsOfFrameTime) {
  ee::ConsoleCapture capture;
  // Built by hand after the capture starts, because the first report comes out during
  // construction.
  std::unique_ptr<RenderState> other(new RenderState());
  std::string first = capture.out();
  // rfind with position 0 is a starts-with check; the address after the prefix varies and is not
  // compared.
  EXPECT_EQ(first.rfind("Heap top: 0x", 0), 0u) << first;
  EXPECT_NE(first.find(" DMA=0x"), std::string::npos);
  EXPECT_NE(first.find(" avail:"), std::string::npos);
  EXPECT_NE(first.find(" stack: "), std::string::npos);
  capture.clear();
  // The clock is set by hand: 9.5 seconds after the first report is too early, 10.5 is past the
  // interval.
  frameGlobals.time = 9.5f;
  other->beginFrame();
  EXPECT_EQ(capture.out(), "");
  frameGlobals.time = 10.5f;
  other->beginFrame();
  EXPECT_EQ(capture.out().rfind("Heap top: ", 0), 0u);
}

TEST_F(RenderStateTest, FrameOpeningEmptiesTheTransparentListsAndPerFrameState) {
  Array<int> capacities;
  capacities.append(2);
  capacities.append(3);
  rs->createTransparentDrawLists(capacities);
  ASSERT_EQ(rs->transparentListCount, 2);
  EXPECT_EQ(rs->transparentLists[1]->capacity, 3);
  // Gives the list, the counters and the transform stack something to lose; otherwise the checks
  // after beginFrame would pass without it doing anything.
  rs->transparentLists[1]->add();
  rs->triangleCount = 5;
  rs->litFlag = 1;
  rs->transformStack->getModelRecord();
  rs->beginFrame();
  EXPECT_EQ(rs->transparentLists[1]->count, 0);
  EXPECT_EQ(rs->triangleCount, 0);
  EXPECT_EQ(rs->litFlag, 0);
  EXPECT_EQ(rs->transformStack->modelIndex, -1);
}

TEST_F(RenderStateTest, SetCameraCopiesPositionAndDirection) {
  Camera camera;
  camera.setPosition(Math::Vector3(1.0f, 2.0f, 3.0f));
  // A quarter turn about y takes the view direction from -z to -x. The angle is a rounded float,
  // so the components are compared with a tolerance.
  camera.setOrientation(Math::Quaternion().setRotationY(Math::Angle(3.14159265f / 2)));
  rs->setCamera(&camera);
  EXPECT_EQ(rs->camera, &camera);
  EXPECT_FLOAT_EQ(rs->cameraPosition.y, 2.0f);
  EXPECT_NEAR(rs->cameraDirection.x, -1.0f, 1e-6f);
  EXPECT_NEAR(rs->cameraDirection.z, 0.0f, 1e-6f);
}

using RenderStateDeathTest = RenderStateTest;

// EXPECT_EXIT runs the block in a child process, so the shrunken packet size and the dropped state
// do not reach other tests. The argument alternates because a repeated value would append nothing;
// 300 changes with two 16-byte register writes each make at least 9600 bytes against a capacity of
// 4096.
TEST_F(RenderStateDeathTest, AFrameBeyondItsPacketIsFatal) {
  EXPECT_EXIT(
      {
        rs.reset();
        Lumo::vif1PacketSize = 4096;
        RenderState small;
        for (int i = 0; i < 300; ++i) small.setDepthTest(i & 1);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "Not Enough memory allocated for vif1Packet : 4KB used:");
}

TEST_F(RenderStateDeathTest, TheHeapReachingThePacketsIsFatal) {
  // 0x1F00000 is 31 MB of the console's 32 MB. The allocation function is called directly because
  // the compiler may drop an unused new-expression.
  EXPECT_EXIT({ (void)::operator new(0x1F00000); }, testing::ExitedWithCode(ee::kHaltStatus),
              "OUT OF MEMORY: Heap overlaps the DMA buffer: Heap top: 0x[0-9A-F]+ DMA=0x");
}

// The list is built for layer 3 with room for one entry: the first add fills it, the second stops
// the program.
TEST(TransparentDrawListDeathTest, AFullListIsFatal) {
  EXPECT_EXIT(
      {
        TransparentDrawList list(3, 1);
        list.add();
        list.add();
      },
      testing::ExitedWithCode(ee::kHaltStatus), "layer 3 holds 1 entries: entry 2");
}

}  // namespace
