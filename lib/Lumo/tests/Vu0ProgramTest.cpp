// The VU0 routines, started in macro mode with hand-set registers and data.
#include "lib/Lumo/Vu0Program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "console/vu/Macro.h"
#include "console/vu/VectorUnit.h"
#include "lib/math/Matrix4.h"

namespace {

using namespace vu::macro;
using Lumo::Vu0Program;

// Runs the VU0 microprograms one at a time: a test writes registers and data memory by hand,
// starts an entry with vcallms, and compares the registers or memory it leaves. For the ray test,
// putRay writes 8-quadword records from address 0 and rayTest puts the vertices right behind them,
// then passes counts, address, box and tag in registers. Hits stay in the records, so a second
// rayTest over the same record builds on the first, and a fresh start needs putRay again. The
// other routines take their input and give their result in registers.
struct V {
  float x, y, z;
};

float* qword(int address) { return reinterpret_cast<float*>(vu::unit(0).dataQword(address)); }

void putQword(int address, float x, float y, float z, float w) {
  const float q[4] = {x, y, z, w};
  std::memcpy(qword(address), q, 16);
}

// A ray record at 8 * i, its search bounds fresh.
void putRay(int i, V o, V d, float length) {
  // The first two quadwords bound the segment from o to its end e, so the routine can skip a ray
  // whose box misses the vertices' box.
  V e{o.x + d.x * length, o.y + d.y * length, o.z + d.z * length};
  putQword(8 * i, std::fmin(o.x, e.x), std::fmin(o.y, e.y), std::fmin(o.z, e.z), 1);
  putQword(8 * i + 1, std::fmax(o.x, e.x), std::fmax(o.y, e.y), std::fmax(o.z, e.z), 0);
  putQword(8 * i + 2, o.x, o.y, o.z, length);
  putQword(8 * i + 3, d.x, d.y, d.z, 0);
  // The nearest hit point with its t in w, then the farthest; their normals and tags follow. The
  // start values lie beyond the t of these tests, so the first hit replaces both: t = 3 is below
  // 9999999 and above -9999999.
  putQword(8 * i + 4, 0, 0, 0, 9999999.0f);
  putQword(8 * i + 5, 0, 0, 0, -9999999.0f);
  putQword(8 * i + 6, 0, 0, 0, 1);
  putQword(8 * i + 7, 0, 0, 0, 1);
}

// Runs entry 0 over `vertices` placed behind `rays` records; returns vi9.
int rayTest(int rays, const std::vector<V>& vertices, bool fan = false, bool countOnly = false,
            uint32_t tag = 0x1234) {
  const int first = 8 * rays;
  // The first vertex starts the box, so the list must not be empty.
  V lo = vertices[0], hi = vertices[0];
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const V& v = vertices[i];
    putQword(first + static_cast<int>(i), v.x, v.y, v.z, 0);
    lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
    hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
  }
  // Inputs: vi1 the rays, vi2 the address of the first vertex, vi3 the vertex count, vi4 fan, vi10
  // count only, vf28 and vf29 the vertices' box. vi11, a running total of hits, is left to the
  // caller.
  ctc2(1, rays);
  ctc2(2, first);
  ctc2(3, static_cast<uint32_t>(vertices.size()));
  ctc2(4, fan);
  ctc2(10, countOnly);
  setVf(28, lo.x, lo.y, lo.z, 0);
  setVf(29, hi.x, hi.y, hi.z, 0);
  float tagWord[4] = {0, 0, 0, 0};
  // Copied as bits, not converted, so the 32-bit tag reaches the records unchanged in a float's
  // place.
  std::memcpy(&tagWord[3], &tag, 4);
  lqc2(30, tagWord);
  vcallms(Vu0Program::kRayTest);
  return static_cast<int>(cfc2i(9));
}

struct Vu0ProgramTest : ::testing::Test {
  void SetUp() override {
    vu::unit(0).reset();
    Vu0Program::load();
  }
};

TEST_F(Vu0ProgramTest, TheUploadLeavesTheImageOfItsSize) {
  // 2624 bytes are 328 microinstructions of 8 bytes.
  EXPECT_EQ(static_cast<const char*>(Vu0Program::end()) - static_cast<const char*>(Vu0Program::start()), 2624);
  EXPECT_EQ(std::memcmp(vu::unit(0).micro(), Vu0Program::start(), 2624), 0);
}

// The triangle (0,0,0), (1,0,0), (0,0,1) in the ground plane: a ray straight
// down through (x, 0, z) meets it at barycentric u = x, v = z, t = 1.
TEST_F(Vu0ProgramTest, RayTestBoundaries) {
  const std::vector<V> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  // The edges u = 0 and v = 0 belong to the triangle, u + v = 1 does not, and t runs from 0 to
  // length with both ends included. In the nearly parallel case |det| is 4e-6; the ray would meet
  // the plane at t = 1e-6 / 4e-6 = 0.25, well inside the triangle, so the limit on det alone makes
  // it a miss.
  struct Case {
    const char* what;
    V origin, direction;
    float length;
    bool hit;
  } const cases[] = {
      {"inside", {0.25f, 1, 0.25f}, {0, -1, 0}, 2, true},
      {"on the edge u = 0", {0, 1, 0.5f}, {0, -1, 0}, 2, true},
      {"on the edge v = 0", {0.5f, 1, 0}, {0, -1, 0}, 2, true},
      {"on the first vertex", {0, 1, 0}, {0, -1, 0}, 2, true},
      {"on the edge u + v = 1", {0.5f, 1, 0.5f}, {0, -1, 0}, 2, false},
      {"on the second vertex (u = 1)", {1, 1, 0}, {0, -1, 0}, 2, false},
      {"on the third vertex (v = 1)", {0, 1, 1}, {0, -1, 0}, 2, false},
      {"outside, u < 0", {-0.25f, 1, 0.5f}, {0, -1, 0}, 2, false},
      {"outside, v < 0", {0.5f, 1, -0.25f}, {0, -1, 0}, 2, false},
      {"parallel, in the plane", {-1, 0, 0.25f}, {1, 0, 0}, 4, false},
      {"nearly parallel (|det| < 0.00001)", {0, 1e-6f, 0.25f}, {1, -4e-6f, 0}, 1, false},
      {"ending exactly on it (t = length)", {0.25f, 1, 0.25f}, {0, -1, 0}, 1, true},
      {"ending short of it", {0.25f, 1, 0.25f}, {0, -1, 0}, 0.5f, false},
      {"starting on it (t = 0)", {0.25f, 0, 0.25f}, {0, -1, 0}, 1, true},
      {"starting past it (t < 0)", {0.25f, -1, 0.25f}, {0, -1, 0}, 3, false},
      {"from below", {0.25f, -1, 0.25f}, {0, 1, 0}, 3, true},
  };
  for (const Case& c : cases) {
    vu::unit(0).reset();
    Vu0Program::load();
    putRay(0, c.origin, c.direction, c.length);
    // Starts the total at 5, so a result of 6 shows that the routine adds to vi11 instead of
    // setting it.
    ctc2(11, 5);
    EXPECT_EQ(rayTest(1, triangle), c.hit ? 1 : 0) << c.what;
    EXPECT_EQ(cfc2(11), c.hit ? 6u : 5u) << c.what;
    // The farthest t stays at -9999999 after a miss; a hit at t = 0 still counts as one, hence >=
    // 0.
    EXPECT_EQ(qword(5)[3] >= 0, c.hit) << c.what;
  }
}

TEST_F(Vu0ProgramTest, RayTestRecordsNearestAndFarthestWithNormalsAndTag) {
  // A triangle at y = 0, then another at y = 2 that the ray meets first.
  putRay(0, {0.5f, 3, 0.5f}, {0, -1, 0}, 10);
  EXPECT_EQ(rayTest(1, {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, false, false, 0xAAAA5555u), 1);
  // No putRay in between: the second run works on the record the first one left, so the nearest
  // hit is replaced and the farthest stays.
  EXPECT_EQ(rayTest(1, {{0, 2, 0}, {0, 2, 4}, {4, 2, 0}}, false, false, 0x01020304u), 1);
  // Nearest: t = 1 on the upper triangle, farthest t = 3 on the lower.
  EXPECT_EQ(qword(4)[1], 2.0f);
  EXPECT_EQ(qword(4)[3], 1.0f);
  EXPECT_EQ(qword(5)[1], 0.0f);
  EXPECT_EQ(qword(5)[3], 3.0f);
  // (second - first) x (third - first): the upper one's (0,0,4) x (4,0,0)
  // points up, the lower one's (4,0,0) x (0,0,4) down.
  EXPECT_EQ(qword(6)[1], 1.0f);
  EXPECT_EQ(qword(7)[1], -1.0f);
  uint32_t nearTag, farTag;
  std::memcpy(&nearTag, &qword(6)[3], 4);
  std::memcpy(&farTag, &qword(7)[3], 4);
  EXPECT_EQ(nearTag, 0x01020304u);
  EXPECT_EQ(farTag, 0xAAAA5555u);
}

TEST_F(Vu0ProgramTest, StripNormalsFaceOneSideAndFansAreNotTurned) {
  // A flat zigzag strip: every triangle's hit normal points up. A fan over the
  // same plane, its triangles wound alike, as well.
  const std::vector<V> strip = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}};
  const std::vector<V> fan = {{0, 0, 0}, {0, 0, 2}, {1, 0, 2}, {2, 0, 1}, {2, 0, 0}};
  struct Case {
    const std::vector<V>* vertices;
    bool fan;
    V at;
  } const cases[] = {{&strip, false, {0.25f, 0, 0.5f}}, {&strip, false, {0.75f, 0, 0.5f}},
                     {&strip, false, {1.25f, 0, 0.5f}}, {&strip, false, {1.75f, 0, 0.5f}},
                     {&fan, true, {0.25f, 0, 1.5f}},    {&fan, true, {1.25f, 0, 1.25f}},
                     {&fan, true, {1.5f, 0, 0.25f}}};
  // The first four rays take the strip's triangles 0 to 3 in turn. Triangles 1 and 3 wind the
  // other way, so they show that the strip's normals are turned.
  for (const Case& c : cases) {
    putRay(0, {c.at.x, 1, c.at.z}, {0, -1, 0}, 2);
    EXPECT_EQ(rayTest(1, *c.vertices, c.fan), 1) << c.at.x << "," << c.at.z;
    EXPECT_EQ(qword(6)[1], 1.0f) << c.at.x << "," << c.at.z;
  }
}

TEST_F(Vu0ProgramTest, CountOnlyCountsAFirstHitPerRayAndStoresNothing) {
  // The second triangle lies over the first, rising to y = 2 at (0, 0).
  const std::vector<V> folded = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {0, 2, 0}};
  // The first ray crosses both triangles, the second ends before the lower.
  putRay(0, {1, 5, 1}, {0, -1, 0}, 10);
  putRay(1, {1, 5, 1}, {0, -1, 0}, 4.5f);
  putRay(2, {-5, 5, -5}, {0, -1, 0}, 10);
  // Three records of 8 quadwords, 32 floats each. rayTest writes its vertices behind them, so a
  // difference would come from the routine.
  std::vector<float> before(3 * 32);
  std::memcpy(before.data(), qword(0), before.size() * 4);
  ctc2(11, 0);
  // At (1, 1) the upper triangle is at y = 1 and the lower at y = 0, so from y = 5 the hits are at
  // t = 4 and 5. Count-only takes one hit per ray, and rays 0 and 1 give 2. The full test below
  // finds two for ray 0 and one for ray 1, which ends at 4.5: 3.
  EXPECT_EQ(rayTest(3, folded, false, true), 2);
  EXPECT_EQ(cfc2(11), 2u);
  EXPECT_EQ(std::memcmp(before.data(), qword(0), before.size() * 4), 0);
  EXPECT_EQ(rayTest(3, folded), 3);
}

TEST_F(Vu0ProgramTest, ARayWhoseBoxMissesTheVerticesBoxIsSkipped) {
  putRay(0, {0.25f, 1, 0.25f}, {0, -1, 0}, 2);
  const std::vector<V> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  struct Case {
    V lo, hi;
    int hits;
  } const cases[] = {{{0, 0, 0}, {1, 0, 1}, 1},        {{0.25f, -1, 0.25f}, {0.25f, -1, 0.25f}, 1},
                     {{0, -3, 0}, {1, -1.01f, 1}, 0}, {{0.3f, 0, 0}, {1, 0, 1}, 0},
                     {{0, 0, -1}, {1, 0, 0.2f}, 0}};
  for (const Case& c : cases) {
    // The registers are set by hand because rayTest would derive the true box. Here the box is
    // made up while the triangle stays under the ray, so a result of 0 comes from the box check
    // alone. The second box is a point touching the end of the ray's box at y = -1, and touching
    // is enough.
    for (int i = 0; i < 3; ++i) putQword(8 + i, triangle[i].x, triangle[i].y, triangle[i].z, 0);
    ctc2(1, 1);
    ctc2(2, 8);
    ctc2(3, 3);
    ctc2(4, 0);
    ctc2(10, 0);
    setVf(28, c.lo.x, c.lo.y, c.lo.z, 0);
    setVf(29, c.hi.x, c.hi.y, c.hi.z, 0);
    vcallms(0);
    EXPECT_EQ(cfc2i(9), static_cast<uint32_t>(c.hits)) << c.lo.x << " " << c.hi.y;
  }
}

// Random rays against random triangles, against the same test in double
// precision; cases within rounding of a boundary are left out.
TEST_F(Vu0ProgramTest, RayTestMatchesADoublePrecisionReference) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> coordinate(-4, 4);
  int hits = 0, compared = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<V> tri(3);
    for (V& v : tri) v = {coordinate(random), coordinate(random), coordinate(random)};
    V o{coordinate(random), coordinate(random), coordinate(random)};
    V d{coordinate(random), coordinate(random), coordinate(random)};
    // The direction is not normalised, so length and t are in multiples of d, not in distance.
    float length = std::fabs(coordinate(random)) + 0.5f;

    // The reference.
    const double ax = tri[0].x, ay = tri[0].y, az = tri[0].z;
    // Moller-Trumbore in doubles: e1 runs to the third vertex and e2 to the second, so u weighs
    // the second vertex and v the third.
    const double e1x = tri[2].x - ax, e1y = tri[2].y - ay, e1z = tri[2].z - az;
    const double e2x = tri[1].x - ax, e2y = tri[1].y - ay, e2z = tri[1].z - az;
    const double px = d.y * e1z - d.z * e1y, py = d.z * e1x - d.x * e1z, pz = d.x * e1y - d.y * e1x;
    const double det = e2x * px + e2y * py + e2z * pz;
    const double sx = o.x - ax, sy = o.y - ay, sz = o.z - az;
    const double u = (sx * px + sy * py + sz * pz) / det;
    const double qx = sy * e2z - sz * e2y, qy = sz * e2x - sx * e2z, qz = sx * e2y - sy * e2x;
    const double v = (d.x * qx + d.y * qy + d.z * qz) / det;
    const double t = (e1x * qx + e1y * qy + e1z * qz) / det;
    const double margin = 1e-3;
    auto near = [&](double value, double edge) { return std::fabs(value - edge) < margin; };
    // The det test comes first: near 0 the quotients above are huge or not numbers, and the trial
    // is dropped before they matter.
    if (std::fabs(det) < 1e-3 || near(u, 0) || near(u, 1) || near(v, 0) || near(u + v, 1) || near(t, 0) ||
        near(t, length))
      continue;
    const bool expected = u >= 0 && u < 1 && v >= 0 && u + v < 1 && t >= 0 && t <= length;

    putRay(0, o, d, length);
    const int got = rayTest(1, tri);
    ++compared;
    ASSERT_EQ(got, expected ? 1 : 0) << "trial " << trial << " u " << u << " v " << v << " t " << t;
    if (!expected) continue;
    ++hits;
    EXPECT_NEAR(qword(4)[3], t, 1e-3 * (1 + std::fabs(t)));
    EXPECT_NEAR(qword(4)[0], o.x + t * d.x, 1e-3);
    EXPECT_NEAR(qword(4)[1], o.y + t * d.y, 1e-3);
    EXPECT_NEAR(qword(4)[2], o.z + t * d.z, 1e-3);
    // The normal (second - first) x (third - first), unit.
    double nx = e2y * e1z - e2z * e1y, ny = e2z * e1x - e2x * e1z, nz = e2x * e1y - e2y * e1x;
    const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    EXPECT_NEAR(qword(6)[0], nx / n, 1e-4);
    EXPECT_NEAR(qword(6)[1], ny / n, 1e-4);
    EXPECT_NEAR(qword(6)[2], nz / n, 1e-4);
  }
  // Guards against a pass with next to nothing compared, should the skips or misses take over.
  EXPECT_GT(compared, 2000);
  EXPECT_GT(hits, 100);
}

void readVf(int vf, float out[4]) { sqc2(out, vf); }

TEST_F(Vu0ProgramTest, EulerSteps) {
  struct Case {
    uint32_t entry;
    uint16_t mirrorX, mirrorZ;
    float position[3], velocity[3];
  } const cases[] = {
      {Vu0Program::kEulerStep, 1, 1, {1.5f, 2.25f, 4}, {3.25f, 0.5f, 7.5f}},
      {Vu0Program::kEulerStepMirrored, 0, 0, {1.5f, 2.25f, 4}, {3.25f, 0.5f, 7.5f}},
      {Vu0Program::kEulerStepMirrored, 1, 0, {1.5f, 2.25f, 4}, {0.75f, 0.5f, 7.5f}},
      {Vu0Program::kEulerStepMirrored, 0, 1, {1.5f, 2.25f, 4}, {3.25f, 0.5f, 0.5f}},
  };
  // The position moves with the old velocity: 1 + 2 * 0.25 = 1.5, where the new one, 2 + 5 * 0.25
  // = 3.25, would give 1.8125. Mirroring negates the acceleration's x or z: 2 - 1.25 = 0.75 and 4
  // - 3.5 = 0.5. The plain entry gets both flags set and ignores them.
  for (const Case& c : cases) {
    setVf(1, 1, 2, 3, 0);
    setVf(2, 2, 1, 4, 0);
    setVf(3, 5, -2, 14, 0);
    setVf(4, 0.25f, 0, 0, 0);
    setVf(5, 0, 0, 0, 42);
    ctc2(1, c.mirrorX);
    ctc2(2, c.mirrorZ);
    vcallms(c.entry);
    float p[4], v[4];
    readVf(5, p);
    readVf(6, v);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p[k], c.position[k]) << c.entry << " " << k;
      EXPECT_EQ(v[k], c.velocity[k]) << c.entry << " " << k;
    }
    EXPECT_EQ(p[3], 42.0f);  // w is not written
  }
}

TEST_F(Vu0ProgramTest, BillboardCorners) {
  // Right (1,0,0), up (0,1,0), width 2, height 1, size 0.5, final scale 2;
  // centre (1,2,3) carried by a translation of (10,0,0).
  struct Case {
    bool rotate;
    float corners[4][3];
  } const cases[] = {
      {false, {{20, 3, 6}, {24, 3, 6}, {20, 5, 6}, {24, 5, 6}}},
      // A quarter turn about z: (x, y) becomes (-y, x).
      {true, {{23, 2, 6}, {23, 6, 6}, {21, 2, 6}, {21, 6, 6}}},
  };
  // Half extents are width * size = 1 and height * size = 0.5. The centre moves to (11, 2, 3), and
  // the final scale doubles it all: centre (22, 4, 6), offsets 2 and 1, so x runs from 20 to 24
  // and y from 3 to 5. With the turn, offset (-2, -1) becomes (1, -2), the corner (23, 2, 6).
  for (const Case& c : cases) {
    setVf(1, 1, 0, 0, 0);
    setVf(2, 0, 1, 0, 0);
    setVf(3, 2, 1, 0.5f, 2);
    setVf(4, 1, 2, 3, 1);
    setVf(5, 1, 0, 0, 0);
    setVf(6, 0, 1, 0, 0);
    setVf(7, 0, 0, 1, 0);
    setVf(8, 10, 0, 0, 1);
    setVf(9, 0, 1, 0, 0);
    setVf(10, -1, 0, 0, 0);
    setVf(11, 0, 0, 1, 0);
    ctc2(1, c.rotate);
    vcallms(Vu0Program::kBillboardCorners);
    for (int k = 0; k < 4; ++k) {
      float q[4];
      readVf(12 + k, q);
      EXPECT_EQ(q[0], c.corners[k][0]) << c.rotate << " corner " << k;
      EXPECT_EQ(q[1], c.corners[k][1]) << c.rotate << " corner " << k;
      EXPECT_EQ(q[2], c.corners[k][2]) << c.rotate << " corner " << k;
    }
  }
}

void loadMatrix(const Math::Matrix4& m) {
  // One row per register, vf3 to vf6, with the translation in vf6.
  for (int r = 0; r < 4; ++r) lqc2(3 + r, &m.m[4 * r]);
}

TEST_F(Vu0ProgramTest, BoxTransformBoundsTheCarriedCorners) {
  // Signs are mixed: the smallest x comes from (lo, lo, hi) and the smallest z from (hi, lo, lo),
  // so carrying just lo and hi would not bound the box.
  Math::Matrix4 m(0.5f, 0.25f, -1, 0, 2, 1, 0.5f, 0, -0.75f, 0, 1.5f, 0, 3, -2, 7, 1);
  const V lo{-1, 0, 2}, hi{3, 1, 5};
  setVf(1, lo.x, lo.y, lo.z, 0);
  setVf(2, hi.x, hi.y, hi.z, 0);
  loadMatrix(m);
  vcallms(Vu0Program::kBoxTransform);
  float outLo[4], outHi[4];
  readVf(15, outLo);
  readVf(16, outHi);
  float want[2][3] = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (int k = 0; k < 8; ++k) {
    Math::Vector3 p((k & 1) ? lo.x : hi.x, (k & 2) ? lo.y : hi.y, (k & 4) ? lo.z : hi.z);
    m.transformPoint(p);
    for (int a = 0; a < 3; ++a) {
      want[0][a] = std::fmin(want[0][a], p[a]);
      want[1][a] = std::fmax(want[1][a], p[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(outLo[a], want[0][a]) << a;
    EXPECT_FLOAT_EQ(outHi[a], want[1][a]) << a;
  }
  EXPECT_EQ(outLo[3], 1.0f);
  EXPECT_EQ(outHi[3], 1.0f);
}

TEST_F(Vu0ProgramTest, BoxCullAgainstTheClipPlanes) {
  // The identity takes points to clip space with w = 1; the shear takes (a, s)
  // to x = a + s, y = a - s.
  const Math::Matrix4 identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const Math::Matrix4 shear(1, 1, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  struct Case {
    const char* what;
    const Math::Matrix4* m;
    V lo, hi;
    int visible;
  } const cases[] = {
      {"inside", &identity, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1},
      {"wholly beyond +x", &identity, {2, -0.5f, -0.5f}, {3, 0.5f, 0.5f}, 0},
      {"wholly beyond -z", &identity, {-0.5f, -0.5f, -4}, {0.5f, 0.5f, -2}, 0},
      {"straddling +x", &identity, {0.5f, -0.5f, -0.5f}, {3, 0.5f, 0.5f}, 1},
      {"beyond +x and +y together", &identity, {2, 2, 0}, {3, 3, 0.5f}, 0},
      {"beyond +x or +y by turns, none in view", &shear, {1.5f, -0.7f, 0}, {1.6f, 0.7f, 0.5f}, 1},
  };
  // A box is culled when its corners all lie beyond one and the same plane. In the sheared case
  // (1.5, -0.7) goes to x = 0.8, y = 2.2 and (1.5, 0.7) to x = 2.2, y = 0.8: no single plane has
  // every corner beyond it, so the box is kept although none of it is in view.
  for (const Case& c : cases) {
    setVf(1, c.lo.x, c.lo.y, c.lo.z, 0);
    setVf(2, c.hi.x, c.hi.y, c.hi.z, 0);
    loadMatrix(*c.m);
    // vi1 is the result; 7 is neither answer, so the routine must have written it.
    ctc2(1, 7);
    vcallms(Vu0Program::kBoxCull);
    EXPECT_EQ(cfc2i(1), static_cast<uint32_t>(c.visible)) << c.what;
  }
}

}  // namespace
