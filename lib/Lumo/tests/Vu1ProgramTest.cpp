// The transform and output stages, the clipper and the dispatcher, driven
// through DMA and VIF1 with batches from the builder, checked against a plain
// computation in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/tests/Vu1TestSupport.h"

namespace {

using namespace vu1test;
namespace Vu1 = Lumo::Vu1;

// Sends small strips and fans through the VU1 program and compares the GS primitives recorded in
// trace with the same geometry computed in double. build turns the runs into one batch, run sends
// it and starts an entry, and clipOf and screenOf give the expected clip and screen positions. The
// table test checks each vertex and the adc flag that keeps a triangle from being drawn, while the
// random test compares the clipper's fans with referenceClip. The trace has to be cleared between
// runs, or primitives of an earlier run would be counted again.
struct Vertex {
  int16_t x, y, z;
  uint8_t r, g, b, a;
  int16_t s, t;
};
struct StripRun {
  bool fan;
  std::vector<Vertex> vertices;
};

DrawDataEntry build(const std::vector<StripRun>& runs) {
  PainterVU1Data data(PainterVU1Data::kColours, 1);
  for (const StripRun& run : runs) {
    std::vector<int16_t> positions, st;
    std::vector<uint8_t> colours;
    for (const Vertex& v : run.vertices) {
      positions.insert(positions.end(), {v.x, v.y, v.z});
      colours.insert(colours.end(), {v.r, v.g, v.b, v.a});
      st.insert(st.end(), {v.s, v.t});
    }
    PainterVU1Data::Strip strip;
    strip.count = int(run.vertices.size());
    strip.fan = run.fan;
    strip.positions = positions.data();
    strip.colours = colours.data();
    strip.st[0] = st.data();
    data.addStrip(strip);
  }
  data.closeBatch();
  // All runs have to fit into one batch, because only the first entry is returned.
  EXPECT_EQ(data.entries().size(), 1);
  return data.entries()[0];
}

// Outcode in double, as CLIP judges it.
uint32_t outcodeOf(const D4& c) {
  return uint32_t(c.x > c.w) | uint32_t(c.x < -c.w) << 1 | uint32_t(c.y > c.w) << 2 | uint32_t(c.y < -c.w) << 3 |
         uint32_t(c.z > c.w) << 4 | uint32_t(c.z < -c.w) << 5;
}

// A quad-ish strip of n vertices at depth z, x from x0 by 20, alternating y.
std::vector<Vertex> stripAt(int n, int16_t x0, int16_t z) {
  std::vector<Vertex> v;
  // The integer division gives vertices 2 and 3 the same x, x0 + 10, while each vertex lies 2
  // deeper than the one before. Colours and coordinates differ per vertex, so swapped vertices
  // would show.
  for (int i = 0; i < n; ++i)
    v.push_back({int16_t(x0 + 10 * (i / 2)), int16_t(i % 2 ? 20 : -20), int16_t(z + 2 * i), uint8_t(20 * i),
                 uint8_t(200 - 10 * i), uint8_t(7 * i), 128, int16_t(512 * i), int16_t(4096 - 256 * i)});
  return v;
}
std::vector<Vertex> fanAt(int n, int16_t z) {
  std::vector<Vertex> v{{0, 0, z, 255, 255, 255, 128, 2048, 2048}};
  for (int i = 1; i < n; ++i) {
    // Steps of 0.9 radians keep the rim from closing on itself: the 7-vertex fan has its last rim
    // vertex at 5.4, short of a full turn of about 6.28.
    double a = 0.9 * i;
    v.push_back({int16_t(30 * std::cos(a)), int16_t(30 * std::sin(a)), int16_t(z + i), uint8_t(30 * i), 0,
                 uint8_t(255 - 30 * i), 64, int16_t(1000 * i), int16_t(300 * i)});
  }
  return v;
}

// One row of the table and what the program must do with it. The clipper's fans and, when drawn is
// set, one primitive per run make up the whole output. handed may exceed clippedFans, since a
// triangle that is outside the view but inside the guard band is handed over and then left to the
// GS.
struct Case {
  const char* name;
  std::vector<StripRun> runs;
  int clippedFans;   // fan packets the clipper draws before the batch
  int rejected;      // 1023 x
  int handed;        // 1023 y
  bool drawn;        // the batch's packet is kicked
};

TEST_F(Vu1Test, BatchesBecomeThePacketAPlainComputationPredicts) {
  std::vector<Vertex> crossing = stripAt(5, -20, 30);
  crossing[2].z = -40;  // the middle vertex behind the near plane: three triangles cross it
  std::vector<Vertex> edge = stripAt(4, -20, 100);
  edge[0].x = -150;  // past the left edge (x < -w), within the guard band
  std::vector<Vertex> wide = stripAt(4, -20, 10);
  wide[3].x = 30000;  // far past the guard band: clipped against x <= w
  // The same past the top and bottom edges (y against w).
  std::vector<Vertex> edgeY = stripAt(4, -20, 100);
  edgeY[0].y = -150;
  std::vector<Vertex> wideY = stripAt(4, -20, 10);
  wideY[3].y = 30000;
  std::vector<Vertex> behind = stripAt(6, -20, -300);
  // The first triangle wholly behind the camera, the next two crossing the near plane.
  std::vector<Vertex> partBehind = stripAt(5, -20, 0);
  const int16_t depths[5] = {-80, -60, -40, 50, 70};
  for (int i = 0; i < 5; ++i) partBehind[i].z = depths[i];

  const Case cases[] = {
      {"strip", {{false, stripAt(6, -20, 100)}}, 0, 0, 0, true},
      {"fan", {{true, fanAt(7, 120)}}, 0, 0, 0, true},
      {"several runs", {{false, stripAt(4, -40, 90)}, {true, fanAt(5, 200)}, {false, stripAt(3, 0, 300)}}, 0, 0, 0,
       true},
      {"near-plane crossing", {{false, crossing}}, 3, 0, 3, true},
      {"edge in the guard band", {{false, edge}}, 0, 0, 1, true},
      {"edge past the guard band", {{false, wide}}, 1, 0, 2, true},
      {"edge in the guard band, below", {{false, edgeY}}, 0, 0, 1, true},
      {"edge past the guard band, above", {{false, wideY}}, 1, 0, 2, true},
      {"wholly behind the camera", {{false, behind}}, 0, 0, 0, false},
      {"partly behind", {{false, partBehind}}, 2, 1, 2, true},
      {"fan across the near plane", {{true, {{0, 0, -10, 9, 9, 9, 9, 0, 0}, {-30, -30, 50, 1, 2, 3, 4, 0, 0},
                                             {30, -30, 50, 1, 2, 3, 4, 0, 0}, {30, 30, 50, 1, 2, 3, 4, 0, 0},
                                             {-30, 30, 50, 1, 2, 3, 4, 0, 0}}}},
       3, 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.writes.clear();
    // x and y are running counts, so they start at zero for each case; w holds a marker that has
    // to survive the run.
    setI(Vu1::kCounters, 0, 0, 0, 0x5A5A);
    run(build(c.runs), Vu1::kTransform);
    std::vector<GsPrimitive> prims = trace.primitives();

    EXPECT_EQ(wordI(Vu1::kCounters, 0), c.rejected);
    EXPECT_EQ(wordI(Vu1::kCounters, 1), c.handed);
    EXPECT_EQ(wordI(Vu1::kCounters, 3), 0x5A5A) << "1023 w belongs to others";
    size_t batchPrims = c.drawn ? c.runs.size() : 0;
    // Stops the test on a wrong count, because the checks below index prims by position: first the
    // clipper's fans, then the batch's runs in order.
    ASSERT_EQ(prims.size(), size_t(c.clippedFans) + batchPrims);
    for (int i = 0; i < c.clippedFans; ++i) {
      EXPECT_EQ(prims[i].prim, kPrimFan) << "clipper fan " << i;
      EXPECT_GE(prims[i].vertices.size(), 3u);
      for (const GsVertex& v : prims[i].vertices) EXPECT_FALSE(v.adc);
    }
    if (!c.drawn) continue;

    for (size_t r = 0; r < c.runs.size(); ++r) {
      const GsPrimitive& p = prims[c.clippedFans + r];
      const StripRun& sr = c.runs[r];
      EXPECT_EQ(p.prim, sr.fan ? kPrimFan : kPrimStrip);
      ASSERT_EQ(p.vertices.size(), sr.vertices.size());
      std::vector<uint32_t> codes;
      for (const Vertex& in : sr.vertices) codes.push_back(outcodeOf(clipOf(matrix, in.x, in.y, in.z)));
      // Looks at the whole batch, not just this run: one outside vertex anywhere makes the program
      // set flags for all runs. In a fully visible batch even the first two vertices of a run keep
      // adc clear.
      bool anyOutside = false;
      for (const StripRun& all : c.runs)
        for (const Vertex& in : all.vertices) anyOutside |= outcodeOf(clipOf(matrix, in.x, in.y, in.z)) != 0;
      for (size_t k = 0; k < sr.vertices.size(); ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k) + " of run " + std::to_string(r));
        const Vertex& in = sr.vertices[k];
        const GsVertex& out = p.vertices[k];
        D4 cp = clipOf(matrix, in.x, in.y, in.z);
        double q = 1.0 / cp.w, x, y, z;
        screenOf(cp, x, y, z);
        EXPECT_EQ(out.r, in.r);
        EXPECT_EQ(out.g, in.g);
        EXPECT_EQ(out.b, in.b);
        EXPECT_EQ(out.a, in.a);
        EXPECT_NEAR(out.q, q, 1e-6 * std::abs(q));
        EXPECT_NEAR(out.s, in.s / 4096.0 * q, 1e-6 + 1e-6 * std::abs(in.s * q));
        EXPECT_NEAR(out.t, in.t / 4096.0 * q, 1e-6 + 1e-6 * std::abs(in.t * q));
        // Screen position and fog are compared for vertices inside the view only; behind the
        // camera the division by w gives no usable position.
        if (codes[k] == 0) {
          EXPECT_NEAR(double(out.x), x, 2.0);
          EXPECT_NEAR(double(out.y), y, 2.0);
          EXPECT_NEAR(double(out.z), z / 16, 16.0);
          EXPECT_NEAR(double(out.fog), std::clamp((kFar - cp.z) * 255.0 / kFar, 0.0, 255.0), 1.0);
        }
        // Which vertices may close their triangle in the batch's packet.
        bool adc = false;
        if (anyOutside) {
          if (k < 2) {
            adc = true;
          } else {
            // A fan triangle is made of vertices 0, k - 1 and k, a strip triangle of k - 2, k - 1
            // and k.
            uint32_t a = sr.fan ? codes[0] : codes[k - 2], b = codes[k - 1], d = codes[k];
            if ((a | b | d) == 0) {
              adc = false;
            } else if (a & b & d) {
              // A bit common to all three codes means the triangle lies wholly beyond one plane,
              // so nobody draws it.
              adc = true;
            } else {
              // The clipper draws it unless it is inside the guard band.
              bool nearFar = (a | b | d) & 0x30;
              double sx[3], sy[3];
              size_t idx[3] = {sr.fan ? 0 : k - 2, k - 1, k};
              for (int j = 0; j < 3; ++j) {
                double zz;
                const Vertex& vj = sr.vertices[idx[j]];
                screenOf(clipOf(matrix, vj.x, vj.y, vj.z), sx[j], sy[j], zz);
              }
              // The guard band is the range of a 16-bit screen coordinate, and all three corners
              // have to fit in both axes.
              bool inside = *std::min_element(sx, sx + 3) >= 0 && *std::max_element(sx, sx + 3) < 65535 &&
                            *std::min_element(sy, sy + 3) >= 0 && *std::max_element(sy, sy + 3) < 65535;
              adc = nearFar || !inside;
            }
          }
        }
        EXPECT_EQ(out.adc, adc);
      }
    }
  }
}

TEST_F(Vu1Test, OnlyTheLastRunsTagEndsThePacket) {
  DrawDataEntry e = build({{false, stripAt(4, -40, 90)}, {true, fanAt(5, 200)}, {false, stripAt(3, 0, 300)}});
  run(e, Vu1::kTransform);
  // The output stays where the stage wrote it: header y holds its absolute start.
  uint32_t start = static_cast<uint32_t>(wordI(Vu1::kBufferA, 1));
  EXPECT_EQ(start, Vu1::kBufferA + 13 - 7);
  const uint32_t counts[3] = {4, 5, 3};
  uint32_t at = start;
  for (int r = 0; r < 3; ++r) {
    // 0x8000 is the end-of-packet bit of a GIF tag; set on an earlier run it would end the
    // transfer before the later runs. Each run takes one tag and three quadwords per vertex, so
    // the tags lie at start, start + 13 and start + 29.
    uint32_t expected = counts[r] | (r == 2 ? 0x8000 : 0);
    EXPECT_EQ(static_cast<uint32_t>(wordI(at, 0)), expected) << "run " << r;
    EXPECT_EQ(static_cast<uint32_t>(wordI(at, 1)), gifTemplate(r == 1 ? kPrimFan : kPrimStrip).w[1]);
    EXPECT_EQ(wordI(at, 2), 0x412);
    at += 1 + 3 * counts[r];
  }
}

TEST_F(Vu1Test, TheDispatcherGoesOnWithTheEntryAt1022) {
  // Fade on: 47 sets every alpha to the fade alpha of template B (100 here).
  DrawDataEntry e = build({{false, stripAt(4, -20, 100)}});
  // Has to be written before the run, since the dispatcher reads the next entry from here. The
  // strip's own alpha is 128, so 100 can only come from the fade stage.
  setI(Vu1::kDispatch, Vu1::kFadeAlpha, 0, 0, 0);
  run(e, Vu1::kDispatcher);
  std::vector<GsPrimitive> prims = trace.primitives();
  ASSERT_EQ(prims.size(), 1u);
  for (const GsVertex& v : prims[0].vertices) EXPECT_EQ(v.a, 100u);
  // The default: plain transform.
  trace.writes.clear();
  setI(Vu1::kDispatch, Vu1::kTransform, 0, 0, 0);
  run(e, Vu1::kDispatcher);
  prims = trace.primitives();
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].vertices[0].a, 128u);
}

// A reference clipper: Sutherland-Hodgman in double over the six planes.
struct RefVertex {
  D4 c;
  double s, t, r, g, b, a;
};
std::vector<RefVertex> referenceClip(std::vector<RefVertex> poly) {
  // Even planes keep w - a >= 0 and odd ones w + a >= 0, in the order of the outcode bits. The
  // result is later compared index by index, so the order of planes and the starting vertex
  // matter.
  for (int plane = 0; plane < 6 && poly.size() >= 3; ++plane) {
    auto dist = [plane](const D4& c) {
      double a = plane < 2 ? c.x : plane < 4 ? c.y : c.z;
      return plane % 2 ? c.w + a : c.w - a;
    };
    std::vector<RefVertex> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const RefVertex& p = poly[(i + poly.size() - 1) % poly.size()];
      const RefVertex& q = poly[i];
      double dp = dist(p.c), dq = dist(q.c);
      if ((dp >= 0) != (dq >= 0)) {
        // The signs differ, so the divisor is not zero: dp = 3 and dq = -1 give t = 0.75, three
        // quarters of the way from p to q.
        double t = dp / (dp - dq);
        auto mix = [t](double u, double v) { return u + t * (v - u); };
        out.push_back({{mix(p.c.x, q.c.x), mix(p.c.y, q.c.y), mix(p.c.z, q.c.z), mix(p.c.w, q.c.w)},
                       mix(p.s, q.s), mix(p.t, q.t), mix(p.r, q.r), mix(p.g, q.g), mix(p.b, q.b), mix(p.a, q.a)});
      }
      // Comes after the crossing point so that the outline keeps its order; a triangle with one
      // corner outside becomes a quad.
      if (dq >= 0) out.push_back(q);
    }
    poly = out;
  }
  return poly;
}

TEST_F(Vu1Test, TheClipperAgreesWithAReferenceClipperOnRandomTriangles) {
  // Clip space (0.01 x, 0.01 y, 0.01 z, 0.004 z + 1): w from -0.6 to 2.6.
  const float m[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0.004f, 0, 0, 0, 1};
  setMatrix(Vu1::kMatrix, m);
  std::mt19937 random(17);
  std::uniform_int_distribution<int> coordinate(-400, 400);
  // Each corner has one pure colour, so a blended colour shows directly how much of each corner
  // went into a clipped vertex.
  const uint8_t colours[3][4] = {{255, 0, 0, 128}, {0, 255, 0, 64}, {0, 0, 255, 0}};
  const int16_t st[3][2] = {{0, 0}, {4096, 0}, {0, 8192}};
  int compared = 0, unclipped = 0;
  for (int n = 0; n < 400; ++n) {
    std::vector<Vertex> tri;
    std::vector<RefVertex> ref;
    // Despite the name this covers all six planes: it is set when a vertex lies within 0.001 of
    // one, where single and double precision may disagree about the side.
    bool nearPlane = false;
    uint32_t any = 0, all = 0x3F;
    for (int k = 0; k < 3; ++k) {
      Vertex v{int16_t(coordinate(random)), int16_t(coordinate(random)), int16_t(coordinate(random)),
               colours[k][0], colours[k][1], colours[k][2], colours[k][3], st[k][0], st[k][1]};
      tri.push_back(v);
      D4 c = clipOf(m, v.x, v.y, v.z);
      for (double d : {c.w - c.x, c.w + c.x, c.w - c.y, c.w + c.y, c.w - c.z, c.w + c.z})
        nearPlane |= std::abs(d) < 1e-3;
      any |= outcodeOf(c);
      all &= outcodeOf(c);
      ref.push_back({c, v.s / 4096.0, v.t / 4096.0, double(v.r), double(v.g), double(v.b), double(v.a)});
    }
    // Leaves only triangles that need a decision: not fully inside, not wholly beyond one plane,
    // and not too close to call.
    if (nearPlane || any == 0 || all != 0) continue;
    trace.writes.clear();
    run(build({{false, tri}}), Vu1::kTransform);
    std::vector<GsPrimitive> prims = trace.primitives();
    std::vector<RefVertex> poly = referenceClip(ref);
    ASSERT_FALSE(prims.empty());
    const GsPrimitive& batch = prims.back();
    ASSERT_EQ(batch.vertices.size(), 3u);
    // A triangle can miss the view around a corner without a shared outcode bit. If it also
    // crosses the near or far plane the clipper has to draw nothing; without that crossing the GS
    // may still get it whole, which the next branch covers.
    if (poly.size() < 3 && (any & 0x30)) {
      EXPECT_EQ(prims.size(), 1u) << "triangle " << n << ": nothing of it is left";
      EXPECT_TRUE(batch.vertices[2].adc);
      continue;
    }
    if (prims.size() == 1) {
      // Drawn by the GS as it is: only inside the guard band, off the near and far planes.
      EXPECT_FALSE(batch.vertices[2].adc) << "triangle " << n;
      EXPECT_EQ(any & 0x30, 0u) << "triangle " << n;
      ++unclipped;
      continue;
    }
    ASSERT_EQ(prims.size(), 2u) << "triangle " << n;
    EXPECT_TRUE(batch.vertices[2].adc);
    // Vertices closer than a unit stand for one (an edge near a corner of two planes).
    std::vector<GsVertex> fan;
    // Rounding can split one corner into two nearly equal vertices, so both outlines are thinned
    // by the same rule before their sizes are compared.
    for (const GsVertex& v : prims[0].vertices)
      if (fan.empty() || std::abs(double(v.x) - fan.back().x) + std::abs(double(v.y) - fan.back().y) > 1.0)
        fan.push_back(v);
    std::vector<RefVertex> close;
    for (const RefVertex& v : poly) {
      double x, y, z, px, py;
      screenOf(v.c, x, y, z);
      // z is only scratch here; px and py are set just when close has an entry, and the test below
      // reads them only then.
      if (!close.empty()) screenOf(close.back().c, px, py, z);
      if (close.empty() || std::abs(x - px) + std::abs(y - py) > 1.0) close.push_back(v);
    }
    poly = close;
    ASSERT_EQ(fan.size(), poly.size()) << "triangle " << n;
    for (size_t i = 0; i < poly.size(); ++i) {
      SCOPED_TRACE("triangle " + std::to_string(n) + " vertex " + std::to_string(i));
      const RefVertex& rv = poly[i];
      double x, y, z;
      screenOf(rv.c, x, y, z);
      EXPECT_NEAR(double(fan[i].x), x, 2.0);
      EXPECT_NEAR(double(fan[i].y), y, 2.0);
      EXPECT_NEAR(double(fan[i].r), rv.r, 1.0);
      EXPECT_NEAR(double(fan[i].g), rv.g, 1.0);
      EXPECT_NEAR(double(fan[i].b), rv.b, 1.0);
      EXPECT_NEAR(double(fan[i].a), rv.a, 1.0);
      EXPECT_NEAR(fan[i].s, rv.s / rv.c.w, 1e-3 * (1 + std::abs(rv.s / rv.c.w)));
      EXPECT_NEAR(fan[i].t, rv.t / rv.c.w, 1e-3 * (1 + std::abs(rv.t / rv.c.w)));
    }
    ++compared;
  }
  // The loop skips many triangles, so these floors make sure that both the clipped and the
  // unclipped path were really tested.
  EXPECT_GT(compared, 100);
  EXPECT_GT(unclipped, 5);
}

}  // namespace
