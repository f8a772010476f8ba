// Immediate mode: colours, the direct path's XYZ3 and skipped kicks, VU1
// batches of strips, fans and triangle lists with their splits and retained
// vertices, the array operations' batch sizes, the constants of lit and
// environment meshes, the capacities, and a line's debug drawing.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// The VIF command MSCALF, which starts a VU1 program at the address in its immediate. Counting
// these per entry counts the batches that were run.
constexpr uint32_t kMscalf = 0x15;

// The tests read back what was sent instead of looking at the screen. SetUp leaves the shared Im
// state at one starting point, so a test may change flushAtEnd or useRef without putting them back
// for the next one.
class ImTest : public testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    runner_ = std::make_unique<lumotest::FrameRunner>();
    Im::init(Im::kDefaultBufferSize, false);
    // With this set, a finished primitive goes out at once, so a test finds its batch without
    // calling Im::flush. Tests about sharing a batch switch it off.
    Im::state().flushAtEnd = true;
    Im::state().useRef = false;
    // The VU1 program goes with the first frame, which the tests do not read.
    runner_->frame([](Lumo::RenderState& rs) { Painter::loadMicroProgram(*rs.currentPacket); });
  }
  // The runner goes first, while the console capture is still in place.
  void TearDown() override { runner_.reset(); }

  // Runs one frame around the drawing and hands back its packet. The checks are EXPECTs because a
  // function that returns a value cannot use ASSERT; a failed frame therefore still returns a
  // reader. Im::beginFrame has to come before the drawing, as it starts the frame's immediate-mode
  // state.
  lumotest::PacketReader frame(const lumotest::FrameRunner::Draw& draw) {
    EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      Im::beginFrame();
      draw(rs);
    })) << runner_->fault();
    lumotest::PacketReader sent = runner_->readSent();
    EXPECT_EQ(sent.fault(), "");
    return sent;
  }

  // Held for the whole test, except where a death test needs the message to reach the real error
  // stream.
  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
};

// One VU1 batch as sent: its header, strip lengths and quadwords.
struct Batch {
  // The vertex count is worked out from two header offsets, not read from a field, so comparing it
  // with the strip lengths is a real check.
  int strips = 0, vertices = 0;
  std::vector<int> lengths;
  // Colours and positions are interleaved here in sending order. The fourth word tells them apart:
  // a position carries kPositionTag there.
  std::vector<std::array<uint32_t, 4>> quadwords;
  // The positions' x, in order.
  std::vector<float> xs() const {
    std::vector<float> out;
    for (const auto& q : quadwords)
      if (q[3] == Im::kPositionTag) {
        float x;
        // The word holds a float's bits, so it is copied and not converted.
        std::memcpy(&x, &q[0], 4);
        out.push_back(x);
      }
    return out;
  }
};

// Halfword i of an UNPACK's data, the low half of each word first: i = 5 is the upper half of word
// 2. The cast keeps the sign.
int16_t half(const std::vector<uint32_t>& words, std::size_t i) { return int16_t(words[i / 2] >> (16 * (i % 2))); }

// The batches of entry 689: each header UNPACK to TOPS + 0 followed by the
// V4-32 UNPACK of its quadwords.
std::vector<Batch> batchesOf(const lumotest::PacketReader& sent) {
  std::vector<Batch> out;
  const std::vector<lumotest::Unpack>& u = sent.unpacks();
  // A batch is a pair of neighbouring UNPACKs, so the last one can't start a batch and an empty
  // list gives none.
  for (std::size_t i = 0; i + 1 < u.size(); ++i) {
    // Format 0xD is V4-16. Uploads to other addresses or in other formats are not headers.
    if (u[i].address != 0 || u[i].format != 0xD) continue;
    Batch b;
    b.strips = half(u[i].data, 0);
    int h = half(u[i].data, 1), z = half(u[i].data, 2);
    // The two offsets lie four quadwords apart for each vertex: h = 20 and z = 32 would mean three
    // vertices.
    b.vertices = (z - h) / 4;
    // The strip table starts at halfword 4, right after the four halfwords of the first quadword.
    for (int k = 0; k < b.strips; ++k) b.lengths.push_back(half(u[i].data, std::size_t(4 + k)));
    const lumotest::Unpack& data = u[i + 1];
    // The header names the address of its own data. If the next UNPACK doesn't go there as V4-32,
    // this was some other header and is passed over.
    if (data.address != uint32_t(z) || data.format != 0xC) continue;
    for (std::size_t k = 0; k + 3 < data.data.size(); k += 4)
      b.quadwords.push_back({data.data[k], data.data[k + 1], data.data[k + 2], data.data[k + 3]});
    out.push_back(b);
  }
  return out;
}

// Untextured, 1.0 becomes 255; textured it becomes 128, the GS's neutral value for modulation.
// Alpha is scaled by 128 both times. Fractions are cut off, so 0.5 gives 127 from 127.5, and
// nothing is clamped: 1.5 gives 382, which wraps to 126 in eight bits.
TEST_F(ImTest, ColoursWithAndWithoutTexturing) {
  struct Case {
    bool texturing;
    float r, g, b, a;
    int expected[4];
  } cases[] = {
      {false, 1, 1, 1, 1, {255, 255, 255, 128}},
      {true, 1, 1, 1, 1, {128, 128, 128, 128}},
      {false, 1.5f, 0, 0, 1, {126, 0, 0, 128}},
      {false, 0.5f, 0.25f, 0, 0.5f, {127, 63, 0, 64}},
  };
  for (const Case& k : cases) {
    runner_->frame([&](Lumo::RenderState& rs) {
      rs.setTexturing(k.texturing ? 1 : 0);
      Im::color4f(rs, k.r, k.g, k.b, k.a);
    });
    EXPECT_EQ(std::vector<int>(Im::state().color, Im::state().color + 4),
              std::vector<int>(k.expected, k.expected + 4))
        << k.r << " texturing " << k.texturing;
  }
  // The byte form halves the three colours when texturing, 255 to 127, one less than the float
  // form's 128. Alpha stays as given.
  runner_->frame([&](Lumo::RenderState& rs) {
    rs.setTexturing(1);
    Im::color4ub(rs, 255, 255, 255, 255);
  });
  EXPECT_EQ(std::vector<int>(Im::state().color, Im::state().color + 4), (std::vector<int>{127, 127, 127, 255}));
}

// Screen positions straight through: identity matrices, the viewport's
// screen matrix left as the identity.
TEST_F(ImTest, TheDirectPathSendsRejectedVerticesToXyz3AndSkipsTheirKicks) {
  // The first value that does not fit the 16-bit X field of a GS vertex register; 65535.9 further
  // down is still accepted.
  constexpr float kOut = 65536.0f;
  // Register 0x05 is XYZ2, which draws when a primitive is complete, and 0x0D is XYZ3, which only
  // queues the vertex. A rejected vertex must suppress the kick of every primitive that uses it.
  // In the line strip 10, out, 20, 30 the segments ending at the second and third vertices are
  // lost and the one from 20 to 30 is drawn. In a strip of triangles three kicks go, and with a
  // fan's centre all of them.
  struct Case {
    const char* what;
    int type;
    std::vector<float> xs;  // kOut marks a rejected vertex
    std::vector<uint8_t> registers;
  } cases[] = {
      {"a point", Im::POINTS, {10, kOut, 20}, {0x05, 0x0D, 0x05}},
      {"the second point of a line", Im::LINES, {10, kOut, 20, 30}, {0x05, 0x0D, 0x05, 0x05}},
      {"the first point of a line", Im::LINES, {kOut, 10, 20, 30}, {0x0D, 0x0D, 0x05, 0x05}},
      {"a line strip", Im::LINE_STRIP, {10, kOut, 20, 30}, {0x05, 0x0D, 0x0D, 0x05}},
      {"the first vertex of a triangle", Im::TRIANGLES, {kOut, 1, 2, 3, 4, 5}, {0x0D, 0x0D, 0x0D, 0x05, 0x05, 0x05}},
      {"a strip", Im::TRIANGLE_STRIP, {1, 2, kOut, 3, 4, 5}, {0x05, 0x05, 0x0D, 0x0D, 0x0D, 0x05}},
      {"a fan's centre", Im::TRIANGLE_FAN, {kOut, 1, 2, 3, 4}, {0x0D, 0x0D, 0x0D, 0x0D, 0x0D}},
  };
  // Triangles would otherwise go to VU1 as batches, and there would be no register writes to
  // compare.
  Im::state().vu1Enabled = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lumotest::PacketReader sent = frame([&](Lumo::RenderState& rs) {
      Im::begin(rs, k.type);
      Im::color(rs, Math::Vector4(1, 0, 0, 1));
      for (float x : k.xs) Im::vertex(rs, Math::Vector4(x, 100, 16, 1));
      Im::end(rs);
    });
    std::vector<uint8_t> got;
    for (const lumotest::GsRegisterWrite& w : sent.writes())
      if (w.address == 0x05 || w.address == 0x0D) got.push_back(w.address);
    EXPECT_EQ(got, k.registers);
    ASSERT_FALSE(sent.gifPackets().empty());
    // The low three bits of PRIM are the primitive type, which the Im constants match; bit 3 asks
    // for Gouraud shading.
    EXPECT_EQ(sent.gifPackets().back().prim & 0xF, uint32_t(k.type) | 8u);
  }
  Im::state().vu1Enabled = true;
  // X = 65535.9 is inside; Z is a sixteenth of the screen z.
  lumotest::PacketReader sent = frame([&](Lumo::RenderState& rs) {
    Im::begin(rs, Im::POINTS);
    Im::vertex(rs, Math::Vector4(65535.9f, 7, 160, 1));
    Im::end(rs);
  });
  // XYZ2 packs X into bits 0 to 15, Y into 16 to 31 and Z from 32 up. X is cut to 65535, not
  // rounded up to a value that would overflow into Y, and 160 / 16 gives Z = 10. VU1 is enabled
  // again here, and the point still arrives as a register write.
  EXPECT_EQ(sent.lastWrite(0x05), uint64_t(65535) | uint64_t(7) << 16 | uint64_t(10) << 32);
}

// At most 59 vertices fit a batch and each later one spends two on repeats, so three full batches
// cover 59 + 57 + 57 = 173 of the 200 vertices and a fourth is needed.
TEST_F(ImTest, ALongStripGoesOutInBatchesThatRepeatTheLastTwoVertices) {
  for (int type : {Im::TRIANGLE_STRIP, Im::TRIANGLE_FAN}) {
    SCOPED_TRACE(type);
    std::vector<Batch> batches = batchesOf(frame([&](Lumo::RenderState& rs) {
      Im::begin(rs, type);
      Im::color(rs, Math::Vector4(1, 1, 1, 1));
      for (int i = 0; i < 200; ++i) Im::vertex(rs, Math::Vector4(float(i), 0, 0, 1));
      Im::end(rs);
    }));
    ASSERT_EQ(batches.size(), 4u);
    int total = 0;
    for (std::size_t b = 0; b < batches.size(); ++b) {
      EXPECT_LE(batches[b].vertices, 59);
      ASSERT_EQ(batches[b].lengths.size(), 1u);
      EXPECT_EQ(batches[b].lengths[0], batches[b].vertices);
      total += batches[b].vertices;
      std::vector<float> xs = batches[b].xs();
      ASSERT_EQ(int(xs.size()), batches[b].vertices);
      if (b == 0) continue;
      std::vector<float> before = batches[b - 1].xs();
      // A strip's next triangle needs the last two vertices. A fan's needs the centre and the last
      // vertex, so the first repeat differs and the second is the same for both.
      if (type == Im::TRIANGLE_STRIP) {
        EXPECT_EQ(xs[0], before[before.size() - 2]);
      } else {
        EXPECT_EQ(xs[0], 0.0f);  // the fan's centre
      }
      EXPECT_EQ(xs[1], before.back());
      // Each batch starts with a colour.
      EXPECT_EQ(batches[b].quadwords[1][3], 128u);
    }
    // Three splits, two repeated vertices each. Any other sum means a vertex was lost or sent too
    // often.
    EXPECT_EQ(total, 200 + 2 * 3);
  }
}

// The strip of 100 vertices goes out in two batches, the second repeating
// the first's last two vertices: drawn, it has no gap. The batches are copied
// from the scratch-pad vertex buffers or sent by reference to them.
TEST_F(ImTest, AStripSplitAcrossBatchesDrawsWithoutAGap) {
  for (uint32_t* buffer : Im::state().buffers) {
    const uint32_t a = ee::toGuest(buffer);
    // The whole buffer has to lie in the scratch-pad, so its end is checked as well as its start,
    // at 16 bytes a quadword.
    EXPECT_TRUE(a >= ee::kScratchpadBase && a + 16 * Im::kDefaultBufferSize <= ee::kScratchpadBase + ee::kScratchpadSize)
        << std::hex << a;
  }
  // The old runner is destroyed before the new one is built; assigning directly would have both
  // alive for a moment.
  runner_.reset();
  lumotest::Display display;
  display.attachWindow = true;
  runner_ = std::make_unique<lumotest::FrameRunner>(display);
  for (bool byRef : {false, true}) {
    SCOPED_TRACE(byRef ? "by reference" : "copied");
    Im::state().useRef = byRef;
    for (int f = 0; f < 2; ++f)
      ASSERT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Im::beginFrame();
        Lumo::Viewport viewport;
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        // Without texturing and blending the pixels hold the vertex colour itself: 0.1, 0.9 and
        // 0.2 times 255 are 25, 229 and 51.
        rs.setTexturing(0);
        rs.setBlending(0);
        Im::begin(rs, Im::TRIANGLE_STRIP);
        Im::color4f(rs, 0.1f, 0.9f, 0.2f, 1.0f);
        // The integer division gives each pair of vertices one x, the even one at the top edge and
        // the odd one at the bottom, so the strip is a plain band. A missing repeat at the split
        // would leave a column of it black.
        for (int i = 0; i < 100; ++i)
          Im::vertex(rs, Math::Vector4(-0.9f + 0.01f * float(i / 2 * 2), i % 2 ? 0.1f : 0.3f, 0, 1));
        Im::end(rs);
      })) << runner_->fault();
    gs::Picture shown;
    ASSERT_TRUE(lumotest::displayedPicture(shown));
    // Clip x from -0.9 to 0.08: pixels 32 to 345; clip y 0.2 is row 179.
    int green = 0, other = 0;
    // Four pixels are left out at either end, so how the edges are rasterised doesn't matter.
    for (int x = 36; x < 342; ++x) {
      lumotest::Rgb p = lumotest::pixelAt(shown, x, 179);
      (std::abs(p.r - 25) <= 2 && std::abs(p.g - 229) <= 2 && std::abs(p.b - 51) <= 2 ? green : other) += 1;
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(green, 342 - 36);
    // One pixel beyond the right end and one above the top edge must stay black, so a screen
    // filled with green would not pass.
    EXPECT_EQ(lumotest::pixelAt(shown, 360, 179).g, 0);
    EXPECT_EQ(lumotest::pixelAt(shown, 100, 100).g, 0);
  }
}

// Each triangle takes a strip entry of its own. With flushAtEnd each one is sent alone, even
// within a single begin and end. Without it 18 triangles, 54 vertices, share a batch and the
// remaining two wait for the flush.
TEST_F(ImTest, TrianglesShareABatchUntilTheEstimateOrTheStripTableIsFull) {
  struct Case {
    bool flushAtEnd;
    int triangles;
    std::vector<int> strips;
  } cases[] = {
      {true, 3, {1, 1, 1}},
      {false, 20, {18, 2}},
  };
  for (const Case& k : cases) {
    Im::state().flushAtEnd = k.flushAtEnd;
    std::vector<Batch> batches = batchesOf(frame([&](Lumo::RenderState& rs) {
      Im::begin(rs, Im::TRIANGLES);
      for (int i = 0; i < 3 * k.triangles; ++i) Im::vertex(rs, Math::Vector4(float(i), 0, 0, 1));
      Im::end(rs);
      // Sends the last, partly filled batch when flushAtEnd is off.
      Im::flush(rs);
    }));
    std::vector<int> strips;
    for (const Batch& b : batches) strips.push_back(b.strips);
    EXPECT_EQ(strips, k.strips) << k.flushAtEnd;
  }
  // Strips of one vertex fill the table of 30 before the estimate; the 31st
  // starts a batch. Strips without vertices send nothing.
  Im::state().flushAtEnd = false;
  std::vector<Batch> batches = batchesOf(frame([&](Lumo::RenderState& rs) {
    // Twice as many empty strips as the table holds: if they took entries, more batches would
    // appear or the first would hold fewer real strips.
    for (int strip = 0; strip < 60; ++strip) {
      Im::begin(rs, Im::TRIANGLE_STRIP);
      Im::end(rs);
    }
    for (int strip = 0; strip < 31; ++strip) {
      Im::begin(rs, Im::TRIANGLE_STRIP);
      Im::vertex(rs, Math::Vector4(0, 0, 0, 1));
      Im::end(rs);
    }
    Im::flush(rs);
  }));
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].strips, 30);
  EXPECT_EQ(batches[1].strips, 1);
  // Nothing pending: a flush writes nothing.
  EXPECT_TRUE(batchesOf(frame([&](Lumo::RenderState& rs) { Im::flush(rs); })).empty());
  Im::state().flushAtEnd = true;
}

// A batch still open when the frame ends is not sent, and nothing of it
// reaches the next frame's first batch.
TEST_F(ImTest, ABatchLeftOpenAtTheFramesEndLeavesNothingInTheNextFrame) {
  // With flushAtEnd off and no Im::flush, the two triangles stay pending when the frame ends.
  Im::state().flushAtEnd = false;
  EXPECT_TRUE(batchesOf(frame([&](Lumo::RenderState& rs) {
                Im::begin(rs, Im::TRIANGLES);
                for (int i = 0; i < 6; ++i) Im::vertex(rs, Math::Vector4(float(i), 0, 0, 1));
                Im::end(rs);
              })).empty());
  Im::state().flushAtEnd = true;
  std::vector<Batch> batches = batchesOf(frame([&](Lumo::RenderState& rs) {
    Im::begin(rs, Im::TRIANGLES);
    // These x values start at 10, so anything left from the first frame's 0 to 5 would be
    // recognised.
    for (int i = 0; i < 3; ++i) Im::vertex(rs, Math::Vector4(float(10 + i), 0, 0, 1));
    Im::end(rs);
  }));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].strips, 1);
  EXPECT_EQ(batches[0].lengths, std::vector<int>{3});
  EXPECT_EQ(batches[0].vertices, 3);
  EXPECT_EQ(batches[0].xs(), (std::vector<float>{10, 11, 12}));
}

TEST_F(ImTest, ArrayOperationsBatchTheirVertices) {
  // On the heap: arrays sent by reference lie in guest memory.
  std::vector<Math::Vector4> positionArray(400), normalArray(400, Math::Vector4(0, 0, 1, 0));
  std::vector<uint32_t> colourArray(400);
  const Math::Vector4* positions = positionArray.data();
  const uint32_t* colours = colourArray.data();
  // Batch sizes from the headers that name the sub-program.
  auto headers = [](const lumotest::PacketReader& sent, int entry, int subEntry) {
    // The two kinds of header keep the count in different places: halfword 5 for strips, halfword
    // 0 for triangles and quads. Halfword 3 is the sub-program and filters out the other headers.
    std::vector<int> counts;
    for (const lumotest::Unpack& h : sent.unpacks())
      if (h.address == 0 && h.format == 0xD && half(h.data, 3) == subEntry)
        counts.push_back(entry == Im::kStripEntry ? half(h.data, 5) : half(h.data, 0));
    return counts;
  };
  // The order matters: the values index subEntries below.
  enum Shading { kUnlit, kLit, kEnvironment };
  // Vertices that don't complete a primitive are dropped: 100 make 33 triangles, and 243 make 60
  // quads. Environment batches stop at 27 triangles because 28 would need 21 + 336 + 84 = 441
  // quadwords. The strips' 68 and 34 add up to 102, the 100 vertices and two repeated at the
  // split; the strips of 0 and 5 add no batch.
  struct Case {
    const char* what;
    int entry;
    Shading shading;
    int count;
    std::vector<int> batches;
  } cases[] = {
      {"100 mesh vertices", Im::kTrianglesEntry, kUnlit, 100, {33}},
      {"300 mesh vertices", Im::kTrianglesEntry, kUnlit, 300, {34, 34, 32}},
      {"300 lit vertices", Im::kTrianglesEntry, kLit, 300, {34, 34, 32}},
      // The reflection's second coordinates follow the vertices: 21 + 12 x 27
      // + 81 qwords fit the input buffer of 431, 34 triangles would not.
      {"300 environment vertices", Im::kTrianglesEntry, kEnvironment, 300, {27, 27, 27, 19}},
      {"quads", Im::kQuadsEntry, kUnlit, 4 * 60 + 3, {25, 25, 10}},
      {"strips of 100, 0 and 5", Im::kStripEntry, kUnlit, 100, {68, 34}},
  };
  const int subEntries[] = {Im::kUnlitSubEntry, Im::kLitSubEntry, Im::kEnvironmentSubEntry};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lumotest::PacketReader sent = frame([&](Lumo::RenderState& rs) {
      if (k.entry == Im::kTrianglesEntry)
        Im::drawRawMesh(rs, 3, k.count, positions, true, nullptr, false, colours, true,
                        k.shading == kUnlit ? nullptr : normalArray.data(), true, nullptr, nullptr, nullptr, false,
                        k.shading == kEnvironment);
      else if (k.entry == Im::kQuadsEntry)
        Im::drawQuads(rs, k.count, positions, true, nullptr, false, colours, true);
      else {
        Array<int32_t> lengths;
        lengths.reserve(3);
        for (int32_t n : {100, 0, 5}) lengths.append(n);
        Im::drawStrip(rs, lengths, 0, 400, positions, true, nullptr, false, colours, true);
      }
    });
    EXPECT_EQ(headers(sent, k.entry, subEntries[k.shading]), k.batches);
    int calls = 0;
    // Each batch must also be started, exactly once and at the right entry.
    for (const lumotest::VifCode* c : sent.codesOf(kMscalf)) calls += int(c->immediate) == k.entry ? 1 : 0;
    EXPECT_EQ(calls, int(k.batches.size()));
    if (k.shading == kUnlit) continue;
    // Normals instead of colours, flagged in the first run-word qword.
    int normalUploads = 0, colourUploads = 0;
    for (const lumotest::Unpack& u : sent.unpacks()) {
      // Normals and colours share the slot at address 23 and differ in format: 0xC is four 32-bit
      // words, 0xE four bytes. The mesh is given both arrays, and the normals must win.
      normalUploads += u.relative && u.address == 23 && u.format == 0xC ? 1 : 0;
      colourUploads += u.relative && u.address == 23 && u.format == 0xE ? 1 : 0;
      if (u.address == 0 && u.format == 0xD) {
        EXPECT_EQ(half(u.data, 4), 1);
      }
    }
    EXPECT_EQ(normalUploads, int(k.batches.size()));
    EXPECT_EQ(colourUploads, 0);
  }
}

// The constants of a lit or environment mesh, as uploaded to VU1 10 to 37.
struct LitUpload {
  // Addresses 10 to 37, four words each; an address outside that range must not be asked for.
  // Address 27 starts at word 68.
  std::vector<uint32_t> words;  // from address 10 on; empty qwords where nothing went
  int32_t word(uint32_t address, int k) const { return int32_t(words[4 * (address - 10) + uint32_t(k)]); }
  float value(uint32_t address, int k) const {
    float f;
    const uint32_t w = words[4 * (address - 10) + uint32_t(k)];
    std::memcpy(&f, &w, 4);
    return f;
  }
  Math::Vector4 row(uint32_t address) const {
    return Math::Vector4(value(address, 0), value(address, 1), value(address, 2), value(address, 3));
  }
};

LitUpload litUpload(const lumotest::PacketReader& sent) {
  LitUpload out;
  // Cleared first, so a row that was never uploaded reads as zero.
  out.words.assign(4 * 28, 0);
  // Relative uploads are vertex data in the double buffer and are skipped. An upload is taken if
  // it lies wholly within 10 to 37, which also keeps the copy inside the array; a later one
  // replaces an earlier one.
  for (const lumotest::Unpack& u : sent.unpacks())
    if (!u.relative && u.format == 0xC && u.address >= 10 && u.address + u.data.size() / 4 <= 38)
      std::copy(u.data.begin(), u.data.end(), out.words.begin() + 4 * (u.address - 10));
  return out;
}

void expectRow(const Math::Vector4& got, const Math::Vector4& want, const char* what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-4f) << what << " component " << k;
}

// Adds a sun, a lamp and a material with different values in every channel, so that a swapped
// channel or a wrong factor shows in the products.
class ImLitTest : public ImTest {
 protected:
  void SetUp() override {
    ImTest::SetUp();
    // The global ambient colour is static and outlives the test, so it is kept here and restored
    // in TearDown.
    savedAmbient_ = Light::globalAmbientColor;
    Light::globalAmbientColor = Math::Vector4(0.2f, 0.1f, 0.3f, 1.0f);
    sun.setDirection(Math::Vector3(0, 0, 1));
    sun.diffuseColor = Math::Vector4(1.0f, 0.5f, 0.25f, 1.0f);
    sun.specularColor = Math::Vector4(0.5f, 0.5f, 0.5f, 1.0f);
    sun.ambientColor = Math::Vector4(0.1f, 0.1f, 0.1f, 0.0f);
    lamp.ambientColor = Math::Vector4(0.5f, 0.5f, 0.5f, 0.0f);
    // The sun goes in twice and the lamp last: slots 0 and 1 are directional and slot 2 is the
    // point light.
    own.addLight(&sun);
    own.addLight(&sun);
    own.addLight(&lamp);
    other.addLight(&sun);
    material.ambientColor = Math::Vector4(100, 50, 20, 10);
    material.diffuseColor = Math::Vector4(120, 60, 30, 127);
    material.specularColor = Math::Vector4(10, 20, 40, 80);
    material.emissiveColor = Math::Vector4(1, 2, 3, 0);
  }
  void TearDown() override {
    Light::globalAmbientColor = savedAmbient_;
    // The Im state is shared by the whole program, so both settings go back to their neutral
    // values.
    Im::state().specularEnabled = false;
    Im::state().shininessScale = 1.0f;
    ImTest::TearDown();
  }
  // Draws one triangle with the three possible sources of a light group and returns its constants.
  // The override and default pointers are cleared again, so later draws start with neither.
  LitUpload draw(const Material* m, LightGroup* given, LightGroup* override_, LightGroup* fallback, bool environment) {
    return litUpload(frame([&](Lumo::RenderState& rs) {
      rs.overrideLightGroup = override_;
      rs.defaultLightGroup = fallback;
      Im::drawRawMesh(rs, 3, 3, positions.data(), false, nullptr, false, nullptr, false, normals.data(), false, m,
                      given, nullptr, false, environment);
      rs.overrideLightGroup = rs.defaultLightGroup = nullptr;
    }));
  }

  DirectionalLight sun;
  PointLight lamp;
  LightGroup own, other;
  Material material;
  std::vector<Math::Vector4> positions = std::vector<Math::Vector4>(3, Math::Vector4(0, 0, 0, 1));
  std::vector<Math::Vector4> normals = std::vector<Math::Vector4>(3, Math::Vector4(0, 0, 1, 0));
  Math::Vector4 savedAmbient_;
};

TEST_F(ImLitTest, LitConstantsComeFromTheChosenGroupAndTheMaterial) {
  const Math::Vector4 zero;
  // Light times material, channel by channel: diffuse 1 x 120, 0.5 x 60 and 0.25 x 30; specular
  // 0.5 x 10, 0.5 x 20 and 0.5 x 40.
  const Math::Vector4 diffuse(120, 30, 7.5f, 127), specular(5, 10, 20, 80);
  // Global ambient plus the two directional slots' ambient; the point light's is left out.
  const Math::Vector4 groupAmbient(0.4f * 100 + 1, 0.3f * 50 + 2, 0.5f * 20 + 3, 1.0f * 10);
  // Ambient light times the material's ambient, plus its emissive colour: red is 0.2 x 100 + 1 =
  // 21. One sun adds 0.1 x (100, 50, 20), the (10, 5, 2) in the cases below.
  const Math::Vector4 globalOnly(0.2f * 100 + 1, 0.1f * 50 + 2, 0.3f * 20 + 3, 1.0f * 10);
  // The group is looked for in the order given, override, default. The first case supplies all
  // three and must still count three lights, where the other group has one.
  struct Case {
    const char* what;
    bool given, override_, fallback, specularOn;
    int lights;
    Math::Vector4 diffuse0, specular0, ambient;
  } cases[] = {
      {"the mesh's own group", true, true, true, false, 3, diffuse, zero, groupAmbient},
      {"the override", false, true, true, false, 1, diffuse, zero, globalOnly + Math::Vector4(10, 5, 2, 0)},
      {"the default", false, false, true, true, 1, diffuse, specular, globalOnly + Math::Vector4(10, 5, 2, 0)},
      {"no group anywhere", false, false, false, true, 0, zero, zero, globalOnly},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Im::state().specularEnabled = k.specularOn;
    LitUpload u = draw(&material, k.given ? &own : nullptr, k.override_ ? &other : nullptr,
                       k.fallback ? &other : nullptr, false);
    // The count includes the point light, although it contributes no rows.
    EXPECT_EQ(u.word(10, 0), k.lights);
    EXPECT_EQ(u.word(10, 1), 0);
    EXPECT_EQ(u.word(10, 2), 6);
    EXPECT_EQ(u.word(10, 3), 128);
    expectRow(u.row(15), k.diffuse0, "diffuse row 0");
    // Zero unless specular lighting is switched on, even if the light and the material both have a
    // specular colour.
    expectRow(u.row(23), k.specular0, "specular row 0");
    expectRow(u.row(27), k.ambient, "ambient");
    // The light's direction in object space: column 0 of 11 to 14 (the model is the identity).
    expectRow(Math::Vector4(u.value(11, 0), u.value(12, 0), u.value(13, 0), u.value(14, 0)),
              k.lights ? Math::Vector4(0, 0, 1, 0) : zero, "direction 0");
    // The point light's slot gives no rows.
    expectRow(u.row(17), zero, "diffuse row 2");
    expectRow(u.row(25), zero, "specular row 2");
  }
  // Without a material the grey default: no ambient, diffuse 127.
  LitUpload u = draw(nullptr, &other, nullptr, nullptr, false);
  expectRow(u.row(15), Math::Vector4(127, 63.5f, 31.75f, 0), "default diffuse row 0");
  expectRow(u.row(27), zero, "default ambient");
}

TEST_F(ImLitTest, EnvironmentConstantsCarryTheGreyLevelAndTheMatrices) {
  // Both groups get a weight other than 1, so using the wrong one would move the grey level away
  // from the 128 expected for the default group.
  own.setWeight(0.5f);
  other.setWeight(0.25f);
  struct Case {
    const char* what;
    // The grey level is 128 at scale 1 and follows the scale down to 64 at one half; a given group
    // of weight 0.5 lowers it to 96.
    float shininessScale;
    bool given, fallback;
    int lights, grey;
  } cases[] = {
      {"no group", 1.0f, false, false, 0, 128},
      {"a group given, weight 0.5", 1.0f, true, false, 3, 96},
      {"the default group's weight is not used", 1.0f, false, true, 1, 128},
      {"half the shininess scale", 0.5f, false, false, 0, 64},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Im::state().shininessScale = k.shininessScale;
    LitUpload u = draw(&material, k.given ? &own : nullptr, nullptr, k.fallback ? &other : nullptr, true);
    EXPECT_EQ(u.word(10, 0), k.lights);
    EXPECT_EQ(u.word(10, 2), 1);
    EXPECT_EQ(u.word(10, 3), k.grey);
  }
  // The model turned and moved, the camera somewhere: the matrices and the
  // camera qwords at 28 to 37.
  Math::Matrix4 model;
  // A turn together with a move makes the model, its inverse and their transposes all different,
  // so a mix-up can't pass unnoticed.
  model.setRotationY(Math::Angle(0.5f));
  model.setColumn(3, Math::Vector4(10, 20, 30, 1));
  Math::Matrix4 inverse;
  inverse.setInvertedAffine(model);
  LitUpload u = litUpload(frame([&](Lumo::RenderState& rs) {
    rs.transformStack->model->load(model);
    rs.cameraPosition = Math::Vector4(1, 2, 3, 1);
    rs.cameraDirection = Math::Vector4(0, 0, -1, 0);
    Im::drawRawMesh(rs, 3, 3, positions.data(), false, nullptr, false, nullptr, false, normals.data(), false,
                    nullptr, nullptr, nullptr, false, true);
  }));
  // Memory order: qword k holds column k.
  for (int k = 0; k < 4; ++k) {
    // Row k of the inverse is sent as qword k, which puts the inverse's translation into the
    // fourth components. The model goes up untransposed.
    expectRow(u.row(28 + uint32_t(k)), inverse.getRow(k), "inverse model transposed");
    expectRow(u.row(32 + uint32_t(k)), model.getColumn(k), "model");
  }
  expectRow(u.row(36), Math::Vector4(1, 2, 3, 1), "camera position");
  expectRow(u.row(37), Math::Vector4(0, 0, -1, 0), "camera direction");
}

// Ten vertices from index 60 of a ring of 64: four up to the end, then six from index 0. Each
// array is therefore uploaded in two pieces, and the second starts 4 vertices x 4 quadwords = 16
// further on, at 29 and 30 after 13 and 14.
TEST_F(ImTest, AStripCrossingTheEndOfTheCircularBufferGoesInTwoPieces) {
  std::vector<Math::Vector4> positions(64), texCoords(64);
  Array<int32_t> lengths;
  lengths.reserve(1);
  lengths.append(10);
  lumotest::PacketReader sent = frame([&](Lumo::RenderState& rs) {
    Im::drawStrip(rs, lengths, 60, 64, positions.data(), false, texCoords.data(), false, nullptr, false);
  });
  std::vector<uint32_t> targets;
  for (const lumotest::Unpack& u : sent.unpacks())
    if (u.format == 0xC && u.relative) targets.push_back(u.address);
  EXPECT_EQ(targets, (std::vector<uint32_t>{13, 14, 13 + 16, 14 + 16}));
}

TEST_F(ImTest, AVertexBufferThatWouldOverflowIsAFatalError) {
  // Nothing is flushed at the end of a primitive and the batches refer to the buffer, so the
  // quadwords pile up in it. The 300 vertices exceed its 215 quadwords even at one quadword each.
  Im::state().flushAtEnd = false;
  Im::state().useRef = true;
  // EXPECT_DEATH matches the error stream, so the capture has to be gone before the statement
  // runs.
  quiet_.reset();
  EXPECT_DEATH(frame([&](Lumo::RenderState& rs) {
                 for (int i = 0; i < 100; ++i) {
                   Im::begin(rs, Im::TRIANGLES);
                   for (int v = 0; v < 3; ++v) Im::vertex(rs, Math::Vector4(float(v), 0, 0, 1));
                   Im::end(rs);
                 }
               }),
               "vertex buffer of 215 quadwords \\(imBufferSize\\) has no room for quadword 216");
}

TEST_F(ImTest, ALineDrawsItsVerticesAsALineStrip) {
  Line line;
  for (float x : {1.0f, 2.0f, 3.0f}) line.addVertex(Math::Vector3(x, 0, 0));
  lumotest::PacketReader sent = frame([&](Lumo::RenderState& rs) {
    line.draw(rs, Math::Vector4(0, 1, 0, 1));
  });
  ASSERT_FALSE(sent.gifPackets().empty());
  // Primitive type 2 is the GS's line strip.
  EXPECT_EQ(sent.gifPackets().back().prim & 0x7, 2u);
  // Both registers are counted: each vertex must be sent once, whether or not its position is on
  // the screen.
  EXPECT_EQ(sent.writesTo(0x05).size() + sent.writesTo(0x0D).size(), 3u);
  // The low word of RGBAQ holds red in its lowest byte and alpha in its highest: green 255 and
  // alpha 128. The mask removes Q in the upper half.
  EXPECT_EQ(sent.lastWrite(0x01) & 0xFFFFFFFF, 0x8000FF00u);
}

}  // namespace
