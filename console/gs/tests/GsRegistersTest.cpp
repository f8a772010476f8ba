// The GS's register interface: the vertex queue and drawing kick, contexts,
// events, colour-table loads and texel formats.
#include <gtest/gtest.h>

#include <vector>

#include "console/gs/ClutBuffer.h"
#include "console/gs/Gs.h"
#include "console/gs/TexelFormat.h"

namespace gs {
namespace {

// Drives a GS through register writes, image transfers and direct stores to local memory, then
// reads back pixels, counters and registers. Each test makes its own GS, so no state passes
// between tests. A drawing test first sets up a frame, then writes PRIM, which empties the vertex
// queue, then the attributes of a vertex before the XYZ2 that queues it. Positions are in
// sixteenths of a pixel, so xyz(10, 0) stores an X of 160; a negative coordinate would spill into
// the fields above it.
uint64_t xyz(int x, int y, uint32_t z = 0) {
  return uint64_t(x * 16) | uint64_t(y * 16) << 16 | uint64_t(z) << 32;
}
// Red is the lowest byte, so rgba(10, 20, 30) has 0x801E140A in its low half. The high half is Q,
// set to the float 1.0. Channels are not masked and must stay below 256.
uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0x80) {
  return r | g << 8 | b << 16 | uint64_t(a) << 24 | uint64_t(0x3F800000) << 32;
}

// A 64 x 64 PSMCT32 frame at page `page` in context `ctx`, no depth test.
void frame(Gs& gs, int ctx, uint32_t page) {
  // The second context's registers directly follow the first's, so ctx must be 0 or 1. The 1 at
  // bit 16 is the buffer width in units of 64 pixels.
  gs.writeRegister(uint8_t(FRAME_1 + ctx), uint64_t(page) | uint64_t(1) << 16);
  // Both upper limits are inclusive: columns and rows 0 to 63 can be drawn.
  gs.writeRegister(uint8_t(SCISSOR_1 + ctx), uint64_t(63) << 16 | uint64_t(63) << 48);
  gs.writeRegister(uint8_t(TEST_1 + ctx), 0);
  gs.writeRegister(uint8_t(XYOFFSET_1 + ctx), 0);
}

uint32_t pixel(const Gs& gs, uint32_t page, uint32_t x, uint32_t y) {
  // Local memory is addressed in blocks, 32 to a page, and the width of 1 must match the one
  // frame() sets.
  return gs.memory().readPixel(PSMCT32, page * 32, 1, x, y);
}

// Counts kicks, not pixels. A strip of 6 vertices completes a triangle at vertices 2 to 5, so 4;
// an XYZ3 at vertex 3 queues the vertex but draws nothing there, which leaves 3. Vertices left
// over, such as the fifth of the lines, draw nothing.
TEST(GsVertexQueue, KicksPerPrimitiveType) {
  struct Case {
    const char* name;
    uint32_t prim;
    int vertices;
    int noKickAt;  // index of an XYZ3 vertex, or -1
    uint64_t primitives;
  };
  const Case cases[] = {
      {"points", kPoint, 5, -1, 5},           {"lines", kLine, 5, -1, 2},
      {"line strip", kLineStrip, 5, -1, 4},   {"triangles", kTriangle, 7, -1, 2},
      {"strip", kTriangleStrip, 6, -1, 4},    {"fan", kTriangleFan, 6, -1, 4},
      {"sprites", kSprite, 5, -1, 2},         {"strip with ADC", kTriangleStrip, 6, 3, 3},
      {"fan with ADC", kTriangleFan, 5, 2, 2}, {"triangles with ADC", kTriangle, 6, 2, 1},
  };
  for (const Case& c : cases) {
    Gs gs;
    frame(gs, 0, 0);
    gs.writeRegister(PRIM, c.prim);
    // The positions stay inside the frame. Vertices 0 to 3, (0, 0), (7, 13), (14, 26) and (21,
    // 39), lie on one line, so triangles without area have to count too.
    for (int i = 0; i < c.vertices; ++i)
      gs.writeRegister(i == c.noKickAt ? XYZ3 : XYZ2, xyz(i * 7 % 50, i * 13 % 40));
    EXPECT_EQ(gs.primitivesDrawn(), c.primitives) << c.name;
  }
}

TEST(GsVertexQueue, PrimWriteRestartsTheQueue) {
  Gs gs;
  frame(gs, 0, 0);
  gs.writeRegister(PRIM, kTriangle);
  gs.writeRegister(XYZ2, xyz(0, 0));
  gs.writeRegister(XYZ2, xyz(10, 0));
  gs.writeRegister(PRIM, kTriangle);
  gs.writeRegister(XYZ2, xyz(0, 10));
  gs.writeRegister(XYZ2, xyz(10, 10));
  // Four vertices have been sent, but the second PRIM dropped the first two, so the queue is still
  // one short of a triangle.
  EXPECT_EQ(gs.primitivesDrawn(), 0u);
  gs.writeRegister(XYZ2, xyz(0, 20));
  EXPECT_EQ(gs.primitivesDrawn(), 1u);
}

TEST(GsVertexQueue, FlatShadingTakesTheLastVertexColour) {
  Gs gs;
  frame(gs, 0, 0);
  gs.writeRegister(PRIM, kTriangle);
  gs.writeRegister(RGBAQ, rgba(255, 0, 0));
  gs.writeRegister(XYZ2, xyz(0, 0));
  gs.writeRegister(RGBAQ, rgba(0, 255, 0));
  gs.writeRegister(XYZ2, xyz(40, 0));
  gs.writeRegister(RGBAQ, rgba(0, 0, 255));
  gs.writeRegister(XYZ2, xyz(0, 40));
  // Blue, the colour in RGBAQ when the last vertex was queued; the red and green of the earlier
  // vertices must not show.
  EXPECT_EQ(pixel(gs, 0, 5, 5), 0x80FF0000u);
  // Gouraud: the vertex colour at the first vertex's pixel.
  gs.writeRegister(PRIM, kTriangle | 1 << 3);
  gs.writeRegister(RGBAQ, rgba(255, 0, 0));
  gs.writeRegister(XYZ2, xyz(0, 0));
  gs.writeRegister(RGBAQ, rgba(0, 255, 0));
  gs.writeRegister(XYZ2, xyz(40, 0));
  gs.writeRegister(RGBAQ, rgba(0, 0, 255));
  gs.writeRegister(XYZ2, xyz(0, 40));
  EXPECT_EQ(pixel(gs, 0, 0, 0), 0x800000FFu);
}

TEST(GsVertexQueue, ContextAndOffsetComeFromPrimOrPrmode) {
  Gs gs;
  frame(gs, 0, 0);
  frame(gs, 1, 4);
  // Offsets are in sixteenths as well, but Y sits at bit 32, not at bit 16 as in XYZ2. With an
  // offset of 100, the vertex (100, 100) lands on pixel (0, 0).
  gs.writeRegister(XYOFFSET_2, uint64_t(16 * 100) | uint64_t(16 * 100) << 32);
  auto sprite = [&](uint64_t prim) {
    gs.writeRegister(PRIM, prim);
    gs.writeRegister(RGBAQ, rgba(10, 20, 30));
    gs.writeRegister(XYZ2, xyz(100, 100));
    gs.writeRegister(XYZ2, xyz(102, 102));
  };
  gs.writeRegister(PRMODECONT, 1);
  sprite(kSprite | 1 << 9);  // context 2 through PRIM, offset 100
  EXPECT_EQ(pixel(gs, 4, 0, 0), 0x801E140Au);
  EXPECT_EQ(pixel(gs, 0, 0, 0), 0u);
  gs.writeRegister(PRMODECONT, 0);
  gs.writeRegister(PRMODE, 0);  // attributes from PRMODE: context 1
  // An offset of 99 moves the sprite to pixels 1 and 2, apart from the first one. PRIM still asks
  // for context 2 below, so a hit on page 0 shows that its bit 9 was ignored.
  gs.writeRegister(XYOFFSET_1, uint64_t(16 * 99) | uint64_t(16 * 99) << 32);
  sprite(kSprite | 1 << 9);
  EXPECT_EQ(pixel(gs, 0, 1, 1), 0x801E140Au);
}

// The offset and context a primitive takes are the ones at its kick, for
// every vertex it queued, also when they change between its vertices.
TEST(GsVertexQueue, OffsetAtTheKickAppliesToEveryQueuedVertex) {
  struct Write {
    uint8_t address;
    uint64_t value;
  };
  auto offset = [](int x, int y) { return Write{XYOFFSET_1, uint64_t(x * 16) | uint64_t(y * 16) << 32}; };
  auto vertex = [](int x, int y) { return Write{XYZ2, xyz(x, y)}; };
  // The first list changes a setting in the middle of a primitive; the second spells out the
  // expected result with the setting in force before the vertices it applies to. In the strip case
  // the first triangle keeps offset 0, while the next two are written as separate triangles under
  // (8, 2), repeating the vertices they share.
  struct Case {
    const char* name;
    std::vector<Write> writes, same;
  };
  const Case cases[] = {
      {"triangle",
       {{PRIM, kTriangle}, vertex(10, 10), vertex(40, 10), offset(5, 3), vertex(10, 40)},
       {offset(5, 3), {PRIM, kTriangle}, vertex(10, 10), vertex(40, 10), vertex(10, 40)}},
      {"strip",
       {{PRIM, kTriangleStrip}, vertex(10, 10), vertex(40, 10), vertex(10, 40), offset(8, 2), vertex(40, 40),
        vertex(10, 60)},
       {{PRIM, kTriangle}, vertex(10, 10), vertex(40, 10), vertex(10, 40), offset(8, 2), {PRIM, kTriangle},
        vertex(40, 10), vertex(10, 40), vertex(40, 40), vertex(10, 40), vertex(40, 40), vertex(10, 60)}},
      {"fan",
       {{PRIM, kTriangleFan}, vertex(30, 30), vertex(60, 30), vertex(50, 50), offset(4, 6), vertex(30, 60)},
       {{PRIM, kTriangle}, vertex(30, 30), vertex(60, 30), vertex(50, 50), offset(4, 6), vertex(30, 30),
        vertex(50, 50), vertex(30, 60)}},
      {"line strip",
       {{PRIM, kLineStrip}, vertex(5, 5), vertex(50, 20), offset(0, 9), vertex(20, 50)},
       {{PRIM, kLine}, vertex(5, 5), vertex(50, 20), offset(0, 9), vertex(50, 20), vertex(20, 50)}},
      {"context through PRMODE",
       {{PRMODECONT, 0}, {PRMODE, 0}, {PRIM, kTriangle}, vertex(10, 10), vertex(40, 10), {PRMODE, 1 << 9},
        vertex(10, 40)},
       {{PRIM, kTriangle | 1 << 9}, vertex(10, 10), vertex(40, 10), vertex(10, 40)}},
  };
  // The picture must not depend on the number of threads, so each case runs with both settings.
  for (int threads : {1, 3}) {
    for (const Case& c : cases) {
      Gs a, b;
      a.setThreads(threads);
      b.setThreads(threads);
      for (Gs* gs : {&a, &b}) {
        frame(*gs, 0, 0);
        // Both contexts draw to page 0 and differ only in their offset, so one comparison of that
        // page also covers the change of context.
        frame(*gs, 1, 0);
        gs->writeRegister(XYOFFSET_2, uint64_t(16 * 7) | uint64_t(16 * 2) << 32);
        gs->writeRegister(RGBAQ, rgba(200, 100, 50));
      }
      for (const Write& w : c.writes) a.writeRegister(w.address, w.value);
      for (const Write& w : c.same) b.writeRegister(w.address, w.value);
      int differ = 0, drawn = 0;
      for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
          differ += pixel(a, 0, x, y) != pixel(b, 0, x, y);
          drawn += pixel(b, 0, x, y) != 0;
        }
      EXPECT_EQ(differ, 0) << c.name << " at " << threads << " threads";
      // Two blank frames would compare equal, so the reference must have drawn something.
      EXPECT_GT(drawn, 20) << c.name;
    }
  }
}

TEST(GsEvents, SignalFinishLabelCsrAndImr) {
  Gs gs;
  // The upper half is the mask: 0xFF00 lets only the 0x12 of 0x12AB through, giving 0x1200 in the
  // low half of SIGLBLID.
  gs.writeRegister(SIGNAL, 0x0000FF00000012ABull);
  gs.writeRegister(LABEL, 0xFFFFFFFF00000077ull);
  // SIGNAL writes only the ID bits its mask selects; LABEL here writes them all.
  EXPECT_EQ(gs.readPrivileged(SIGLBLID), 0x0000007700001200ull);
  EXPECT_TRUE(gs.readPrivileged(CSR) & kCsrSignal);
  gs.writeRegister(FINISH, 0);
  EXPECT_TRUE(gs.readPrivileged(CSR) & kCsrFinish);
  // A set IMR bit masks the event 8 places below it. SIGNAL is raised too at this point, but only
  // FINISH may be reported.
  gs.writePrivileged(IMR, 0x7F00 & ~(1u << 9));  // only FINISH unmasked
  EXPECT_EQ(gs.pendingInterrupts(), kCsrFinish);
  // Storing 1 to an event bit clears it, so both events go in one write.
  gs.writePrivileged(CSR, kCsrSignal | kCsrFinish);
  EXPECT_EQ(gs.readPrivileged(CSR) & 0x1F, 0u);
  uint64_t field = gs.readPrivileged(CSR) & kCsrField;
  gs.vblank();
  EXPECT_NE(gs.readPrivileged(CSR) & kCsrField, field);
  EXPECT_TRUE(gs.readPrivileged(CSR) & kCsrVsync);
}

// Stores a 256-entry PSMCT32 table at block 100 in CSM1 order, entry i = base + i.
void storeClut(Gs& gs, uint32_t base) {
  for (uint32_t i = 0; i < 256; ++i) {
    // CSM1 order swaps bits 3 and 4 of the index: entry 8 goes to p = 16, which is (0, 1), and
    // entry 16 to p = 8, which is (8, 0).
    uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
    gs.memory().writePixel(PSMCT32, 100, 1, p & 15, p >> 4, base + i);
  }
}

// The fields left at zero choose CSM1 and CSA 0, matching storeClut. A cld of 0 describes the
// table without asking for a load.
uint64_t tex0T8(uint32_t cld, uint32_t cbp = 100) {
  return uint64_t(PSMT8) << 20 | uint64_t(cbp) << 37 | uint64_t(PSMCT32) << 51 | uint64_t(cld) << 61;
}

TEST(GsClut, LoadsFollowTheLoadControl) {
  struct Case {
    uint32_t first, second;
    bool secondLoads;
  };
  // The second write of TEX0 comes after the table in memory has changed.
  const Case cases[] = {{1, 0, false}, {1, 1, true}, {2, 4, false}, {3, 5, false},
                        {2, 5, true},  {3, 4, true}, {4, 4, false}, {1, 6, false}};
  // Both writes name table block 100. Control 2 loads and remembers that block for control 4, and
  // 3 does so for 5. So 2 then 4 finds the same block and skips the load, while 2 then 5 compares
  // with the other remembered block and loads.
  for (const Case& c : cases) {
    Gs gs;
    storeClut(gs, 0x1000);
    gs.writeRegister(TEX0_1, tex0T8(c.first));
    storeClut(gs, 0x2000);
    gs.writeRegister(TEX0_1, tex0T8(c.second));
    Tex0 t;
    t.raw = tex0T8(0);
    // Entry 5 tells which table the buffer holds: 0x1005 from before the change in memory, 0x2005
    // from after it.
    uint32_t expected = (c.secondLoads ? 0x2000u : 0x1000u) + 5;
    EXPECT_EQ(gs.clut().color(5, t, Texa()), expected) << c.first << " then " << c.second;
  }
}

TEST(GsClut, Tex2ReplacesFormatAndTableFields) {
  Gs gs;
  storeClut(gs, 0x3000);
  gs.writeRegister(TEX0_1, uint64_t(123) | uint64_t(PSMCT32) << 20 | uint64_t(5) << 26);
  // The texture address and size bits are zero in this value, yet 123 and 5 must survive in TEX0.
  // Its load control of 1 also has to fetch the table.
  gs.writeRegister(TEX2_1, tex0T8(1));
  Tex0 t;
  t.raw = gs.readRegister(TEX0_1);
  EXPECT_EQ(t.tbp(), 123u);
  EXPECT_EQ(t.tw(), 5u);
  EXPECT_EQ(t.psm(), uint32_t(PSMT8));
  EXPECT_EQ(gs.clut().color(200, t, Texa()), 0x3000u + 200);
}

TEST(GsClut, Csm2AndCsaAddressing) {
  LocalMemory mem;
  ClutBuffer clut;
  // CSM2: a row of 16-bit colours at (COU * 16, COV) of a buffer CBW wide.
  for (uint32_t i = 0; i < 16; ++i) mem.writePixel(PSMCT16, 10, 2, 32 + i, 3, 0x8000 | i);
  Tex0 t;
  t.raw = uint64_t(PSMT4) << 20 | uint64_t(10) << 37 | uint64_t(PSMCT16) << 51 | uint64_t(1) << 55 |
          uint64_t(7) << 56;
  // TEXCLUT holds a width of 2 (128 pixels), COU 2 and COV 3, so the row starts at (32, 3), where
  // the loop above stored it.
  clut.load(mem, t, 2 | 2 << 6 | 3 << 12);
  Texa texa;
  texa.raw = uint64_t(0x11) | uint64_t(0x99) << 32;
  // Entry 4 is stored as 0x8004: red 4 becomes 32, and the set top bit selects the second TEXA
  // alpha, 0x99.
  EXPECT_EQ(clut.color(4, t, texa), packRgba(4 << 3, 0, 0, 0x99));
  // Another CSA leaves the entries loaded at CSA 7 alone.
  Tex0 other = t;
  other.raw = (other.raw & ~(uint64_t(31) << 56)) | uint64_t(8) << 56;
  EXPECT_EQ(clut.color(4, other, texa), expand16(0, texa));
  // CSM1 4-bit tables are 8 x 2.
  for (uint32_t i = 0; i < 16; ++i) mem.writePixel(PSMCT32, 20, 1, i & 7, i >> 3, 0xAB000000u | i);
  Tex0 t4;
  t4.raw = uint64_t(PSMT4) << 20 | uint64_t(20) << 37 | uint64_t(PSMCT32) << 51 | uint64_t(2) << 56;
  clut.load(mem, t4, 0);
  // Entry 9 was stored at (1, 1). A 32-bit entry keeps its own alpha, so TEXA changes nothing
  // here.
  EXPECT_EQ(clut.color(9, t4, texa), 0xAB000009u);
}

TEST(GsTexels, AlphaExpansionFromTexa) {
  struct Case {
    bool sixteen;
    uint32_t bits;
    bool aem;
    uint32_t expected;
  };
  // A 16-bit colour takes 0xA0 when its top bit is set and 0x30 when it is clear; a 24-bit one
  // takes 0x30. With aem set, a value of zero becomes fully transparent, but 0x8000 is not zero
  // and keeps 0xA0.
  const Case cases[] = {
      {true, 0x8000 | 31, false, packRgba(248, 0, 0, 0xA0)},
      {true, 31 << 5, false, packRgba(0, 248, 0, 0x30)},
      {true, 0, true, packRgba(0, 0, 0, 0)},
      {true, 0x8000, true, packRgba(0, 0, 0, 0xA0)},
      {true, 0, false, packRgba(0, 0, 0, 0x30)},
      {false, 0x123456, true, 0x30123456},
      {false, 0, true, 0},
      {false, 0, false, 0x30000000},
  };
  for (const Case& c : cases) {
    Texa texa;
    texa.raw = uint64_t(0x30) | uint64_t(c.aem) << 15 | uint64_t(0xA0) << 32;
    EXPECT_EQ(c.sixteen ? expand16(c.bits, texa) : expand24(c.bits, texa), c.expected)
        << std::hex << c.bits;
  }
}

TEST(GsFillRule, SharedEdgesAreDrawnOnce) {
  // A fan of triangles around a centre plus a grid of split squares, added
  // into the frame: every covered pixel must be counted once.
  Gs gs;
  frame(gs, 0, 0);
  // The fixed factor 0x80 stands for 1.0, so each triangle adds its red of 1 and the red byte
  // counts how often a pixel was drawn.
  gs.writeRegister(ALPHA_1, 0 | 2 << 2 | 2 << 4 | 1 << 6 | uint64_t(0x80) << 32);  // Cs + Cd
  auto tri = [&](int x0, int y0, int x1, int y1, int x2, int y2) {
    gs.writeRegister(PRIM, kTriangle | 1 << 6);
    gs.writeRegister(RGBAQ, rgba(1, 0, 0));
    // Takes raw sixteenths, not pixels, so that corners can lie between pixels; the centre's X is
    // 32 5/16.
    gs.writeRegister(XYZ2, uint64_t(x0) | uint64_t(y0) << 16);
    gs.writeRegister(XYZ2, uint64_t(x1) | uint64_t(y1) << 16);
    gs.writeRegister(XYZ2, uint64_t(x2) | uint64_t(y2) << 16);
  };
  const int cx = 32 * 16 + 5, cy = 32 * 16 + 11;
  const int ring[][2] = {{2, 2}, {62, 2}, {62, 30}, {62, 62}, {30, 62}, {2, 62}, {2, 31}};
  // The modulo joins the last ring point to the first, which closes the fan around the centre.
  for (int i = 0; i < 7; ++i) {
    const int* a = ring[i];
    const int* b = ring[(i + 1) % 7];
    tri(cx, cy, a[0] * 16 + 3, a[1] * 16, b[0] * 16 + 3, b[1] * 16);
  }
  int counted[3] = {0, 0, 0};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint32_t r = pixel(gs, 0, x, y) & 255;
      // Stops the test at the first pixel drawn twice, which also keeps r a valid index into
      // counted.
      ASSERT_LE(r, 1u) << "pixel " << x << "," << y << " drawn " << r << " times";
      ++counted[r];
    }
  // The ring outlines a square of 60 x 60, about 3600 pixels, so the bound fails if a large part
  // is left undrawn.
  EXPECT_GT(counted[1], 3000);
  // The squares: each pixel of the 48 x 48 area exactly once, and nothing outside.
  Gs grid;
  frame(grid, 0, 0);
  grid.writeRegister(ALPHA_1, 0 | 2 << 2 | 2 << 4 | 1 << 6 | uint64_t(0x80) << 32);
  gs.writeRegister(PRIM, 0);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      int x0 = (8 + 8 * i) * 16, y0 = (8 + 8 * j) * 16, x1 = x0 + 128, y1 = y0 + 128;
      // Both halves share the diagonal from (x0, y0) to (x1, y1), which runs through whole-pixel
      // points such as (9, 9), so the rule for ties on an edge is what decides there.
      for (int k = 0; k < 2; ++k) {
        grid.writeRegister(PRIM, kTriangle | 1 << 6);
        grid.writeRegister(RGBAQ, rgba(1, 0, 0));
        grid.writeRegister(XYZ2, uint64_t(x0) | uint64_t(y0) << 16);
        grid.writeRegister(XYZ2, k == 0 ? uint64_t(x1) | uint64_t(y0) << 16 : uint64_t(x0) | uint64_t(y1) << 16);
        grid.writeRegister(XYZ2, uint64_t(x1) | uint64_t(y1) << 16);
      }
    }
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // Left and top edges belong to a square, right and bottom ones do not: columns 8 to 55 are
      // drawn.
      bool inside = x >= 8 && x < 56 && y >= 8 && y < 56;
      ASSERT_EQ(pixel(grid, 0, x, y) & 255, inside ? 1u : 0u) << x << "," << y;
    }
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

TEST(GsTextureCache, WritesToLocalMemoryReachTheNextPrimitive) {
  Gs gs;
  frame(gs, 0, 0);
  // An 8 x 8 PSMCT32 texture at block 640, drawn as a decal sprite.
  auto fill = [&](uint32_t colour) {
    gs.writeRegister(BITBLTBUF, uint64_t(640) << 32 | uint64_t(1) << 48);
    gs.writeRegister(TRXPOS, 0);
    gs.writeRegister(TRXREG, 8 | uint64_t(8) << 32);
    // Writing TRXDIR starts the transfer with the values set above, so it has to come last. The 8
    // x 8 pixels of 4 bytes then need 256 bytes, or 32 doublewords.
    gs.writeRegister(TRXDIR, 0);
    uint64_t d[32];
    for (uint64_t& x : d) x = colour | uint64_t(colour) << 32;
    gs.writeImage(d, 32);
  };
  auto draw = [&](uint32_t x) {
    gs.writeRegister(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(3) << 26 |
                                 uint64_t(3) << 30 | uint64_t(1) << 34 | uint64_t(1) << 35);
    // Bit 4 turns texturing on and bit 8 takes coordinates from UV, in sixteenths of a texel, so
    // 128 is the far edge.
    gs.writeRegister(PRIM, kSprite | 1 << 4 | 1 << 8);
    gs.writeRegister(UV, 0);
    gs.writeRegister(XYZ2, xyz(int(x), 0));
    gs.writeRegister(UV, 8 * 16 | uint64_t(8 * 16) << 16);
    gs.writeRegister(XYZ2, xyz(int(x) + 8, 8));
  };
  fill(0x80112233u);
  draw(0);
  draw(8);
  // Taken after two draws with the same texels; the third draw may add exactly one decode, caused
  // by the new upload.
  uint64_t decodes = gs.rasterizer().textureCache().decodes();
  fill(0x80445566u);
  draw(16);
  EXPECT_EQ(pixel(gs, 0, 3, 3), 0x80112233u);
  EXPECT_EQ(pixel(gs, 0, 11, 3), 0x80112233u);
  EXPECT_EQ(pixel(gs, 0, 19, 3), 0x80445566u);
  EXPECT_EQ(gs.rasterizer().textureCache().decodes(), decodes + 1);
  // Drawing into the texture's own page invalidates it as well.
  gs.writeRegister(FRAME_1, uint64_t(20) | uint64_t(1) << 16);  // block 640 is page 20
  gs.writeRegister(PRIM, kSprite);
  gs.writeRegister(RGBAQ, rgba(1, 2, 3));
  gs.writeRegister(XYZ2, xyz(0, 0));
  gs.writeRegister(XYZ2, xyz(8, 8));
  // Puts the frame back on page 0, so that the next draw samples page 20 instead of drawing into
  // it.
  gs.writeRegister(FRAME_1, uint64_t(0) | uint64_t(1) << 16);
  draw(24);
  EXPECT_EQ(pixel(gs, 0, 27, 3), 0x80030201u);
}

TEST(GsTextureCache, AnUndefinedTextureFormatReadsAs32BitColour) {
  Gs gs;
  frame(gs, 0, 0);
  gs.writeRegister(BITBLTBUF, uint64_t(640) << 32 | uint64_t(1) << 48);
  gs.writeRegister(TRXPOS, 0);
  gs.writeRegister(TRXREG, 8 | uint64_t(8) << 32);
  gs.writeRegister(TRXDIR, 0);
  uint64_t d[32];
  // Each doubleword holds the same pixel twice, so the expected colour does not depend on which
  // texel is sampled.
  for (uint64_t& x : d) x = 0x8012345680123456ull;
  gs.writeImage(d, 32);
  for (uint64_t psm : {0x05u, 0x3Fu}) {
    gs.writeRegister(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | psm << 20 | uint64_t(3) << 26 |
                                 uint64_t(3) << 30 | uint64_t(1) << 34 | uint64_t(1) << 35);
    gs.writeRegister(PRIM, kSprite | 1 << 4 | 1 << 8);
    gs.writeRegister(UV, 0);
    gs.writeRegister(XYZ2, xyz(0, 0));
    gs.writeRegister(UV, 8 * 16 | uint64_t(8 * 16) << 16);
    gs.writeRegister(XYZ2, xyz(8, 8));
    EXPECT_EQ(pixel(gs, 0, 3, 3), 0x80123456u) << psm;
  }
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

TEST(GsMipmaps, AutomaticLevelAddressesFollowLevelZero) {
  // A 64 x 64 PSMCT32 level 0 at block 640 takes 64 blocks: level 1 is at 704.
  for (bool automatic : {false, true}) {
    Gs gs;
    frame(gs, 0, 0);
    // Only level 1 is filled and level 0 stays zero, so the drawn colour tells whether block 704
    // was read.
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) gs.memory().writePixel(PSMCT32, 704, 1, x, y, 0x80ABCDEFu);
    gs.writeRegister(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(6) << 26 | uint64_t(6) << 30 |
                                 uint64_t(1) << 34 | uint64_t(1) << 35);
    // Level of detail K = 1 (LCM), nearest within the nearest level, up to level 1.
    gs.writeRegister(TEX1_1, 1 | 1 << 2 | 2 << 6 | uint64_t(automatic) << 9 | uint64_t(16) << 32);
    gs.writeRegister(PRIM, kSprite | 1 << 4 | 1 << 8);
    gs.writeRegister(UV, 0);
    gs.writeRegister(XYZ2, xyz(0, 0));
    gs.writeRegister(UV, 64 * 16 | uint64_t(64 * 16) << 16);
    gs.writeRegister(XYZ2, xyz(8, 8));
    // The level comes from K, not from the 8 to 1 shrink. MIPTBP1 is never written, so without
    // automatic addresses level 1 is not looked up at 704 and the pixel stays 0.
    EXPECT_EQ(pixel(gs, 0, 2, 2), automatic ? 0x80ABCDEFu : 0u) << automatic;
  }
}

}  // namespace
}  // namespace gs
