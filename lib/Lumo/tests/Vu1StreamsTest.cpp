// The programs that build their own vertex area (the immediate-mode stream,
// float batches, billboards) and the faults of a batch header, on batches
// written by hand into the input buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/Lumo/tests/Vu1TestSupport.h"

namespace {

using namespace vu1test;
namespace Vu1 = Lumo::Vu1;

constexpr float kOrtho[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};

class Vu1StreamsTest : public Vu1Test {
 protected:
  void SetUp() override {
    Vu1Test::SetUp();
    // SetUp of the base class installs a perspective matrix with the standard constants, so the
    // orthographic one must be written after it. With w left at 1 the divide changes nothing: x =
    // -30 gives 5120 × -0.3 + 32768 = 31232 in 12.4 units.
    setMatrix(Vu1::kMatrix, kOrtho);
  }
  // The buffer the next MSCAL starts on.
  uint32_t top() { return vif::vif(1).tops(); }
  double screenX(double x) { return kScaleX * 0.01 * x + kOffsetXY; }
  double screenY(double y) { return kScaleY * 0.01 * y + kOffsetXY; }
};

TEST_F(Vu1StreamsTest, TheImmediateStreamFillsItsSlotsFromColourCoordinateAndPositionCommands) {
  // Starting a program swaps the input buffers, so the address is read again before each batch
  // written by hand.
  uint32_t b = top();
  setI(b, 1, 13, 25, 1);  // one run; slots 13 to 25, commands from 25
  setI(b + 1, 3, 0, 0, 0);
  uint32_t c = b + 25;
  setI(c++, 10, 20, 30, 40);
  // The w word holds the integer 258 or 257 as raw bits, passed through the float setter by flt;
  // 258 goes with coordinates and 257 with positions.
  setF(c++, 0.5f, 0.25f, 0, flt(258));
  setF(c++, -30, -20, 100, flt(257));
  setF(c++, 30, -20, 200, flt(257));
  setI(c++, 50, 60, 70, 80);
  setF(c++, 1.0f, 2.0f, 0, flt(258));
  setF(c++, 0, 40, 300, flt(257));
  call(Vu1::kImmediate);
  std::vector<GsPrimitive> prims = trace.primitives();
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].prim, kPrimStrip);
  const std::vector<GsVertex>& v = prims[0].vertices;
  ASSERT_EQ(v.size(), 3u);
  const double xy[3][2] = {{-30, -20}, {30, -20}, {0, 40}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    // A colour and coordinate pair holds until the next one: vertices 0 and 1 share the first
    // pair, and only vertex 2, sent after the second, changes.
    bool second = i == 2;
    std::vector<uint32_t> expected = second ? std::vector<uint32_t>{50, 60, 70, 80} : std::vector<uint32_t>{10, 20, 30, 40};
    EXPECT_EQ((std::vector<uint32_t>{v[i].r, v[i].g, v[i].b, v[i].a}), expected);
    EXPECT_FLOAT_EQ(v[i].s, second ? 1.0f : 0.5f);
    EXPECT_FLOAT_EQ(v[i].t, second ? 2.0f : 0.25f);
    EXPECT_NEAR(v[i].x, screenX(xy[i][0]), 1.0);
    EXPECT_NEAR(v[i].y, screenY(xy[i][1]), 1.0);
    EXPECT_FALSE(v[i].adc);
  }
  // The output went over the commands, from header z.
  EXPECT_EQ(wordI(b, 1), int32_t(b + 25));
}

TEST_F(Vu1StreamsTest, FloatBatchesBecomeIntegerBatchesAndGoOnWithTheEntryInHeaderW) {
  auto vertex = [&](uint32_t at, float x, float y, float z, float s, float t) {
    setF(at, x, y, z, 0);
    setF(at + 1, s, t, 0, 0);
  };
  // Each row gives runs × length vertices of four qwords, so the first ends at 19 + 4 × 8 = 51. In
  // the quad rows qword 1 is the constant colour, and all zeros let the vertices keep their own;
  // in the strip row it carries the run length 5; in the triangle row its x of 1 goes with normals
  // in place of colours.
  struct Case {
    const char* name;
    uint32_t entry;
    int32_t runs, first, next;
    Q4 flags;  // qword 1
    int length;
    std::vector<uint32_t> colour;  // every vertex's colour when constant
  } const cases[] = {
      {"quads keep their colours", Vu1::kFloatQuads, 2, 19, Vu1::kTransform, {{0, 0, 0, 0}}, 4, {}},
      {"quads in one colour", Vu1::kFloatQuads, 2, 19, Vu1::kTransform, {{9, 8, 7, 6}}, 4, {9, 8, 7, 6}},
      {"strips", Vu1::kFloatStrips, 1, 13, Vu1::kTransform, {{0, 5, 0, 0}}, 5, {}},
      {"triangles with normals, lit", Vu1::kFloatTriangles, 2, 21, Vu1::kDiffuseAlpha, {{1, 0, 0, 0}}, 3,
       {100, 50, 25, 33}},
  };
  // Light 0 from -z in colour (100, 50, 25); alpha 33 from 10 w.
  setI(Vu1::kConstants, 1, 0, 0, 33);
  // Clearing the direction and colour rows first leaves light 0 alone. Its -1 in the z row times
  // the normal's z of -1 gives a cosine of 1, so each vertex gets exactly (100, 50, 25).
  for (uint32_t a = 11; a <= 18; ++a) setF(a, 0, 0, 0, 0);
  setF(13, -1, 0, 0, 0);
  setF(15, 100, 50, 25, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.writes.clear();
    uint32_t b = top();
    int vertices = c.runs * c.length;
    setI(b, c.runs, c.first, c.first + 4 * vertices, c.next);
    setQ(b + 1, c.flags);
    for (int i = 0; i < vertices; ++i) {
      uint32_t at = b + c.first + 4 * i;
      // The 0.75 tells truncation from rounding down: vertex 0 at -39.25 must land on -39, where
      // flooring would give -40, about 51 screen units away against a tolerance of 1.
      vertex(at, -40.0f + 10.0f * i + 0.75f, 20.0f * (i % 2) - 10.0f, 50.0f, 0.5f * i, 0.25f);
      if (c.flags.w[0] == 1)
        setF(at + 2, 0, 0, -1, 0);
      else
        setI(at + 2, i, 2 * i, 3 * i, 4 * i);
    }
    call(c.entry);
    EXPECT_EQ(wordI(b, 3), c.first + 4 * vertices) << "header w: the end of the vertices";
    std::vector<GsPrimitive> prims = trace.primitives();
    ASSERT_EQ(prims.size(), size_t(c.runs));
    for (int r = 0; r < c.runs; ++r) {
      ASSERT_EQ(prims[r].vertices.size(), size_t(c.length));
      for (int k = 0; k < c.length; ++k) {
        int i = r * c.length + k;
        const GsVertex& v = prims[r].vertices[k];
        // Positions are truncated toward zero.
        EXPECT_NEAR(v.x, screenX(std::trunc(-40 + 10 * i + 0.75)), 1.0) << "vertex " << i;
        EXPECT_FLOAT_EQ(v.s, 0.5f * i);
        std::vector<uint32_t> colour{v.r, v.g, v.b, v.a};
        if (c.colour.empty())
          EXPECT_EQ(colour, (std::vector<uint32_t>{uint32_t(i), uint32_t(2 * i), uint32_t(3 * i), uint32_t(4 * i)}));
        else
          EXPECT_EQ(colour, c.colour);
      }
    }
  }
}

TEST_F(Vu1StreamsTest, BillboardsDrawEveryInstanceFromItsTemplateThenClearTheContinuation) {
  uint32_t b = top();
  setI(b, 1, 0, 0, 0);
  setI(b + 1, 4, 0, 0, 0);
  // The template at 60: four vertices of three qwords each.
  const int32_t corners[4][2] = {{-5, -5}, {-5, 5}, {5, -5}, {5, 5}};
  for (int k = 0; k < 4; ++k) {
    setI(b + 60 + 3 * k, corners[k][0], corners[k][1], 0, int32_t(bits(1.0f)));
    setI(b + 60 + 3 * k + 1, 0, 0, int32_t(bits(1.0f)), 0);
    setI(b + 60 + 3 * k + 2, 10 * k, 20, 30, 128);
  }
  const float positions[3][2] = {{-30, 0}, {0, 20}, {30, -20}};
  // x is the instance count; the program counts the drawn instances in y, which is why y is
  // checked for 3 below.
  setI(Vu1::kConstants, 3, 0, 0, 0);
  setMatrix(11, kOrtho);  // instance position to translation row
  // The instances follow directly on the matrix at 11 to 14, and w is the template's offset within
  // the buffer as integer bits.
  for (int i = 0; i < 3; ++i) setF(15 + i, positions[i][0], positions[i][1], 10, flt(60));
  setI(Vu1::kCounters, 0, 0, 0, 0);
  call(Vu1::kBillboards);
  std::vector<GsPrimitive> prims = trace.primitives();
  ASSERT_EQ(prims.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(prims[i].vertices.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      const GsVertex& v = prims[i].vertices[k];
      // Corner and instance position add up: instance 0, corner 0 lies at x = -30 - 5 = -35,
      // screen 30976.
      EXPECT_NEAR(v.x, screenX(positions[i][0] + corners[k][0]), 1.0) << "instance " << i << " corner " << k;
      EXPECT_NEAR(v.y, screenY(positions[i][1] + corners[k][1]), 1.0) << "instance " << i << " corner " << k;
      EXPECT_EQ(v.r, uint32_t(10 * k));
    }
  }
  EXPECT_EQ(wordI(Vu1::kConstants, 1), 3);
  EXPECT_EQ(wordI(Vu1::kCounters, 2), 0) << "no continuation after the last instance";
  // A later batch at an entry that does not reset the word ends normally.
  trace.writes.clear();
  b = top();
  setI(b, 1, 13, 25, 0);
  setI(b + 1, 3, 0, 0, 0);
  for (int i = 0; i < 3; ++i) setI(b + 13 + 4 * i, 10 * i, 5 * i, 10, int32_t(bits(1.0f)));
  call(Vu1::kCoplanar);
  EXPECT_EQ(trace.primitives().size(), 1u);
}

using Vu1StreamsDeathTest = Vu1StreamsTest;

TEST_F(Vu1StreamsDeathTest, ABadHeaderIsAFatalErrorNamingTheEntryAndTheHeader) {
  // The messages are regular expressions, so the braces of a printed header are escaped. Among the
  // rows, 105 vertices of four qwords from 13 end at 433, past 431; two runs of 3 need 6 vertices
  // where 13 to 25 holds 3; an auxiliary array at 430 has one qword left for three vertices.
  struct Case {
    const char* name;
    uint32_t entry;
    Q4 header, runs;
    const char* message;
  } const cases[] = {
      {"no runs", Vu1::kTransform, {{0, 13, 17, 0}}, {{3, 0, 0, 0}}, "VU1 entry 559: batch header \\{0, 13, 17, 0\\} at TOPS 50 has no runs"},
      {"vertices past the buffer", Vu1::kFill, {{1, 13, 433, 0}}, {{105, 0, 0, 0}},
       "VU1 entry 43: batch header \\{1, 13, 433, 0\\} at TOPS 50 puts its vertices outside the 431-qword input buffer"},
      {"runs past the vertices", Vu1::kTransform, {{2, 13, 25, 0}}, {{3, 3, 0, 0}},
       "runs whose vertex counts do not add up to its vertices"},
      {"first vertex over the run words", Vu1::kTransform, {{9, 13, 25, 0}}, {{1, 1, 1, 1}},
       "puts its first vertex over its run words"},
      {"auxiliary array past the buffer", Vu1::kReflectAux2, {{1, 13, 25, 430}}, {{3, 0, 0, 0}},
       "VU1 entry 33: batch header \\{1, 13, 25, 430\\} at TOPS 50 puts its auxiliary array"},
      {"float batch going on nowhere", Vu1::kFloatTriangles, {{1, 13, 25, 939}}, {{0, 0, 0, 0}},
       "names in w no entry that a float batch can go on with"},
      {"immediate stream without an end", Vu1::kImmediate, {{1, 13, 25, 1}}, {{3, 0, 0, 0}},
       "has a command stream that runs past the 431-qword buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so its exit and its memory writes leave the parent
    // alone, and each case starts on the first buffer, at the TOPS of 50 that the messages quote.
    EXPECT_EXIT(
        {
          setQ(Vu1::kBufferA, c.header);
          setQ(Vu1::kBufferA + 1, c.runs);
          call(c.entry);
        },
        ::testing::ExitedWithCode(70), c.message);
  }
  // The dispatcher takes its target from a constant and not from a batch header, so this case sets
  // only that word.
  EXPECT_EXIT(
      {
        setI(Vu1::kDispatch, 5, 0, 0, 0);
        call(Vu1::kDispatcher);
      },
      ::testing::ExitedWithCode(70), "VU1 entry 95: address 1022 holds 5, not an entry the dispatcher can go on with");
}

}  // namespace
