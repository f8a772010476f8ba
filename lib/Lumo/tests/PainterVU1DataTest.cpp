// The batch builder: what its packets unpack into VU1 memory, how it packs
// strips into batches of at most 431 qwords, and long strips split across
// batches drawing the same triangles.
#include "lib/Lumo/PainterVU1Data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "console/ee/GuestMemory.h"

#include "lib/Lumo/tests/Vu1TestSupport.h"

namespace {

using namespace vu1test;
namespace Vu1 = Lumo::Vu1;

// n vertices of a strip numbered from `base`, with distinct fields.
struct StripData {
  // The vectors own the data that a Strip merely points to, so a StripData has to stay alive and
  // unchanged while the builder reads its strips.
  std::vector<int16_t> positions, normals, st0, st1;
  std::vector<uint8_t> colours;
  // The count comes from the positions, three numbers to a vertex. Without the second channel its
  // pointer is null, which the builder has to accept and fill with zeros.
  PainterVU1Data::Strip strip(bool fan, bool secondChannel = true) {
    PainterVU1Data::Strip s;
    s.count = int(positions.size() / 3);
    s.fan = fan;
    s.positions = positions.data();
    s.colours = colours.data();
    s.normals = normals.data();
    s.st[0] = st0.data();
    s.st[1] = secondChannel ? st1.data() : nullptr;
    return s;
  }
};
// Every field follows from the vertex number k, so a misplaced value shows which vertex it came
// from: k = 5 gives position (5, -5, 1005), normal (105, -205, 305) and colour (5, 6, 7, 250).
// Colours wrap at 256, so they are distinct only for small k.
StripData stripData(int n, int base) {
  StripData d;
  for (int i = 0; i < n; ++i) {
    int k = base + i;
    d.positions.insert(d.positions.end(), {int16_t(k), int16_t(-k), int16_t(1000 + k)});
    d.normals.insert(d.normals.end(), {int16_t(100 + k), int16_t(-200 - k), int16_t(300 + k)});
    d.colours.insert(d.colours.end(), {uint8_t(k), uint8_t(k + 1), uint8_t(k + 2), uint8_t(255 - k)});
    d.st0.insert(d.st0.end(), {int16_t(16 * k), int16_t(-16 * k)});
    d.st1.insert(d.st1.end(), {int16_t(7 * k), int16_t(9 * k)});
  }
  return d;
}

class PainterVU1DataTest : public Vu1Test {
 protected:
  // Unpacks a batch into the next input buffer; returns that buffer.
  uint32_t unpack(const DrawDataEntry& e) {
    // TOPS is the buffer that the next relative unpack writes to, so it is read before the packet
    // goes out. The packet only refers to the batch and starts no program, which leaves the
    // unpacked data as it arrived.
    uint32_t top = vif::vif(1).tops();
    Psx2::Packet p(8, 1, "unpack");
    p.ref(e.address, e.qwc);
    send(p);
    return top;
  }
};

TEST_F(PainterVU1DataTest, APacketUnpacksHeaderRunsAndVertexFieldsWhereTheProgramReadsThem) {
  struct Case {
    PainterVU1Data::VertexData data;
    int channels;
  } const cases[] = {{PainterVU1Data::kColours, 2}, {PainterVU1Data::kNormals, 1}, {PainterVU1Data::kNone, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("data " + std::to_string(c.data) + ", channels " + std::to_string(c.channels));
    PainterVU1Data builder(c.data, c.channels);
    // Five runs, so the run words take two qwords; the fan has only the first channel.
    const int lengths[5] = {3, 5, 4, 3, 6};
    std::vector<StripData> strips;
    int base = 0;
    for (int i = 0; i < 5; ++i) {
      strips.push_back(stripData(lengths[i], base));
      base += lengths[i];
    }
    // The second strip is the fan and the only one without a second channel. All five fit in one
    // batch: 14 qwords of header and runs and 4 x 21 of vertices make 98.
    for (int i = 0; i < 5; ++i) builder.addStrip(strips[i].strip(i == 1, i != 1));
    builder.closeBatch();
    // A builder without texture channels still makes one entry for each batch.
    int passes = c.channels ? c.channels : 1;
    ASSERT_EQ(builder.entries().size(), passes);
    for (int pass = 0; pass < passes; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      const DrawDataEntry& e = builder.entries()[pass];
      EXPECT_EQ(e.address % 16, 0u);
      EXPECT_EQ(e.vertices, 21);
      // A run of n vertices draws n - 2 triangles, so five runs of 21 vertices in all draw 11.
      EXPECT_EQ(e.triangles, 21 - 2 * 5);
      uint32_t b = unpack(e);
      // The first vertex follows 13 qwords plus one for each further group of four runs: five runs
      // give 13 + 1 = 14.
      int f = 13 + (5 - 1) / 4;
      EXPECT_EQ(wordI(b, 0), 5);
      EXPECT_EQ(wordI(b, 1), f);
      EXPECT_EQ(wordI(b, 2), f + 4 * 21);
      EXPECT_EQ(wordI(b, 3), f + 4 * 21) << "the auxiliary array right behind the vertices";
      // Run words start at qword 1, four to a qword, so the fifth is word 0 of qword 2. The low
      // half holds the length with 0x8000 added for a fan, 0x8005 here; the upper half is not
      // compared.
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(wordI(b + 1 + i / 4, i % 4) & 0xFFFF, lengths[i] | (i == 1 ? 0x8000 : 0)) << "run " << i;
      for (int k = 0; k < 21; ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k));
        // A vertex takes four qwords: the position at 0, the texture coordinates at 1 and the
        // colour or normal at 2.
        uint32_t v = b + f + 4 * k;
        EXPECT_EQ(wordI(v, 0), k);
        EXPECT_EQ(wordI(v, 1), -k);
        EXPECT_EQ(wordI(v, 2), 1000 + k);
        EXPECT_EQ(wordF(v, 3), 1.0f);
        if (c.data == PainterVU1Data::kColours) {
          EXPECT_EQ(wordI(v + 2, 0), k);
          EXPECT_EQ(wordI(v + 2, 3), 255 - k);
        } else if (c.data == PainterVU1Data::kNormals) {
          EXPECT_EQ(wordI(v + 2, 0), 100 + k);
          EXPECT_EQ(wordI(v + 2, 1), -200 - k);
          EXPECT_EQ(wordI(v + 2, 2), 300 + k);
        }
        if (c.channels) {
          bool inFan = k >= 3 && k < 8;
          // The first pass carries channel 0 and the second channel 1, so vertex 10 has (160,
          // -160) and then (70, 90). The fan, vertices 3 to 7, has zeros in the second pass.
          int s = pass == 0 ? 16 * k : inFan ? 0 : 7 * k, t = pass == 0 ? -16 * k : inFan ? 0 : 9 * k;
          EXPECT_EQ(wordI(v + 1, 0), s);
          EXPECT_EQ(wordI(v + 1, 1), t);
          EXPECT_EQ(wordF(v + 1, 2), 1.0f);
        }
      }
    }
  }
}

// A batch takes 13 + (runs - 1) / 4 qwords, in whole numbers, and four more for each vertex.
// Strips of 60 and 45 would need 13 + 4 x 105 = 433, so the second opens a new batch. With
// auxiliary room the limits match five qwords a vertex: 80 vertices take 413, and 84 would take
// 433.
TEST_F(PainterVU1DataTest, StripsGoIntoTheOpenBatchWhileItStaysWithin431Qwords) {
  struct Case {
    const char* name;
    std::vector<int> lengths;
    // Indices into lengths. A forced strip closes the open batch even with room left, and later
    // strips join the new one: 3, then 4 + 5 = 9.
    std::vector<int> forced;  // strips that start a batch
    bool auxiliary;
    std::vector<int> batchVertices;
  } const cases[] = {
      // 8 × 12 + 8 = 104 vertices in 9 runs: 4 × 104 + 2 + 13 = 431, the most a batch holds.
      {"exactly full", {12, 12, 12, 12, 12, 12, 12, 12, 8}, {}, false, {104}},
      {"one strip more", {12, 12, 12, 12, 12, 12, 12, 12, 8, 3}, {}, false, {104, 3}},
      {"a strip that no longer fits", {60, 45}, {}, false, {60, 45}},
      {"forced", {3, 4, 5}, {1}, false, {3, 9}},
      {"auxiliary room", {40, 40, 4}, {}, true, {80, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PainterVU1Data builder(PainterVU1Data::kColours, 1, c.auxiliary);
    std::vector<StripData> strips;
    for (int n : c.lengths) strips.push_back(stripData(n, 0));
    for (size_t i = 0; i < strips.size(); ++i)
      builder.addStrip(strips[i].strip(false), std::find(c.forced.begin(), c.forced.end(), int(i)) != c.forced.end());
    builder.closeBatch();
    ASSERT_EQ(builder.entries().size(), int(c.batchVertices.size()));
    for (size_t i = 0; i < c.batchVertices.size(); ++i) EXPECT_EQ(builder.entries()[int(i)].vertices, c.batchVertices[i]);
  }
  PainterVU1Data builder(PainterVU1Data::kColours, 1);
  EXPECT_EQ(builder.batchSize(9, 104), 431);
  // For a single run, 104 vertices take 13 + 416 = 429 qwords and 105 would take 433. With
  // auxiliary room 83 take 13 + 415 = 428.
  EXPECT_EQ(builder.maxRunVertices(), 104);
  EXPECT_EQ(PainterVU1Data(PainterVU1Data::kColours, 1, true).maxRunVertices(), 83);
}

TEST_F(PainterVU1DataTest, ALongStripOrFanSplitAcrossBatchesDrawsTheSameTriangles) {
  // A strip of 250 vertices on a visible spiral.
  const float m[16] = {0.002f, 0, 0, 0, 0, 0.002f, 0, 0, 0, 0, 0.0001f, 0, 0, 0, 0, 1};
  // Scales the spiral into view: its largest radius is 50 + 1.5 x 249 = 423.5, which becomes
  // 0.847, and its depth stays below 0.025. Triangles outside the view could be clipped, and the
  // comparison would then fail for another reason than the split.
  setMatrix(Vu1::kMatrix, m);
  for (bool fan : {false, true}) {
    SCOPED_TRACE(fan ? "fan" : "strip");
    StripData d;
    const int n = 250;
    for (int i = 0; i < n; ++i) {
      // A fan starts at the centre of the spiral, which each of its batches has to repeat as the
      // first vertex.
      double a = 0.1 * i, r = fan && i == 0 ? 0 : 50 + 1.5 * i;
      d.positions.insert(d.positions.end(), {int16_t(r * std::cos(a)), int16_t(r * std::sin(a)), int16_t(i)});
      // Red carries the vertex number, which limits the test to 256 vertices; 250 stay distinct.
      d.colours.insert(d.colours.end(), {uint8_t(i), 0, 0, 128});
    }
    PainterVU1Data builder(PainterVU1Data::kColours, 0);
    builder.addStrip(d.strip(fan));
    builder.closeBatch();
    int triangles = 0;
    for (const DrawDataEntry& e : builder.entries()) {
      EXPECT_LE(builder.batchSize(1, e.vertices), 431);
      triangles += e.triangles;
    }
    // The vertices repeated at a split must add no triangles, so the batches together still count
    // 248.
    EXPECT_EQ(triangles, n - 2);
    // A batch of at most 104 vertices draws at most 102 triangles, so two could reach only 204 of
    // the 248.
    EXPECT_EQ(builder.entries().size(), 3);

    // The trace still holds the primitives of the strip when the fan's turn comes.
    trace.writes.clear();
    std::vector<DrawDataEntry> all(builder.entries().begin(), builder.entries().end());
    run(all, Vu1::kTransform);
    // Triangles as sets of their vertices' numbers (carried in red).
    std::multiset<std::vector<uint32_t>> split, whole;
    // Each primitive is cut into triangles by its own kind: a fan joins its first vertex to each
    // neighbouring pair, a strip takes three in a row. Sorting the numbers drops the order of the
    // corners, so winding is not compared, while the multiset still notices a triangle drawn
    // twice.
    for (const GsPrimitive& p : trace.primitives()) {
      EXPECT_EQ(p.prim, fan ? kPrimFan : kPrimStrip);
      for (size_t k = 2; k < p.vertices.size(); ++k) {
        std::vector<uint32_t> t{(p.prim == kPrimFan ? p.vertices[0] : p.vertices[k - 2]).r, p.vertices[k - 1].r,
                                p.vertices[k].r};
        std::sort(t.begin(), t.end());
        split.insert(t);
      }
    }
    // The triangles of the uncut strip or fan, worked out from the numbers alone: for k = 2, both
    // give 0, 1, 2.
    for (uint32_t k = 2; k < uint32_t(n); ++k) {
      std::vector<uint32_t> t{fan ? 0 : k - 2, k - 1, k};
      std::sort(t.begin(), t.end());
      whole.insert(t);
    }
    EXPECT_EQ(split, whole);
  }
}

TEST_F(PainterVU1DataTest, EveryVertexLiesWherePlacementsAndPositionWordsSay) {
  struct Case {
    const char* name;
    PainterVU1Data::VertexData data;
    int channels;
    bool batchPerStrip;
  } const cases[] = {{"colours, two channels", PainterVU1Data::kColours, 2, false},
                     {"normals, one channel", PainterVU1Data::kNormals, 1, false},
                     {"no data, a batch per strip", PainterVU1Data::kNone, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A short strip, one split across batches, a split fan and five runs more.
    std::vector<StripData> strips{stripData(5, 0), stripData(250, 100), stripData(120, 400)};
    for (int i = 0; i < 5; ++i) strips.push_back(stripData(3 + i, 600 + 10 * i));
    PainterVU1Data builder(c.data, c.channels);
    // Strip 2 is the fan of 120 vertices, longer than a batch holds, so it is split like the strip
    // of 250.
    for (size_t i = 0; i < strips.size(); ++i) builder.addStrip(strips[i].strip(i == 2), c.batchPerStrip);
    builder.closeBatch();
    const int passes = c.channels ? c.channels : 1;
    // Entries stand batch by batch with the passes of each side by side, so pass p of group g is
    // entry g x passes + p.
    const int groups = builder.entries().size() / passes;
    ASSERT_EQ(int(builder.positionWords().size()), groups);
    int vertices = 0;
    for (int g = 0; g < groups; ++g) vertices += builder.entries()[g * passes].vertices;
    // A vertex repeated at a split has a placement for each copy, so there are as many placements
    // as vertices in the batches, more than the strips have.
    EXPECT_EQ(int(builder.placements().size()), vertices);
    std::set<std::pair<int, int>> found;
    for (const PainterVU1Data::Placement& at : builder.placements()) {
      ASSERT_LT(at.group, groups);
      found.insert({at.strip, at.vertex});
      const int16_t* want = strips[size_t(at.strip)].positions.data() + 3 * at.vertex;
      for (int pass = 0; pass < passes; ++pass) {
        const DrawDataEntry& e = builder.entries()[at.group * passes + pass];
        ASSERT_LT(at.index, int(e.vertices));
        int16_t got[3];
        // positionWords gives the start of a batch's positions in 32-bit words from the entry's
        // address, and each position is three packed int16 values: index 10 lies 60 bytes further
        // on. The same offset holds for every pass.
        std::memcpy(got, ee::fromGuest<uint8_t>(e.address) + 4 * builder.positionWords()[size_t(at.group)] + 6 * at.index,
                    sizeof got);
        EXPECT_EQ(std::vector<int16_t>(got, got + 3), std::vector<int16_t>(want, want + 3))
            << "strip " << at.strip << " vertex " << at.vertex << " pass " << pass;
      }
    }
    size_t all = 0;
    for (const StripData& d : strips) all += d.positions.size() / 3;
    // The set keeps one of each strip and vertex pair, so repeated vertices count once and a
    // missing one makes the size too small.
    EXPECT_EQ(found.size(), all) << "every vertex placed";
  }
}

using PainterVU1DataDeathTest = PainterVU1DataTest;

TEST_F(PainterVU1DataDeathTest, AStripItCannotPackIsAFatalErrorNamingIt) {
  // Two vertices make no triangle, one short of the smallest strip the other tests pack.
  StripData d = stripData(2, 0);
  EXPECT_EXIT(
      {
        PainterVU1Data builder(PainterVU1Data::kColours, 1);
        builder.addStrip(d.strip(false));
      },
      ::testing::ExitedWithCode(70), "PainterVU1Data::addStrip - a strip of 2 vertices");
  StripData e = stripData(3, 0);
  PainterVU1Data::Strip noColours = e.strip(false);
  // The count is good here; only the colours are missing, and a builder made for colours has to
  // stop on the null pointer before reading through it.
  noColours.colours = nullptr;
  EXPECT_EXIT(
      {
        PainterVU1Data builder(PainterVU1Data::kColours, 1);
        builder.addStrip(noColours);
      },
      ::testing::ExitedWithCode(70), "PainterVU1Data::addStrip - a strip without the colours its batches carry");
}

}  // namespace
