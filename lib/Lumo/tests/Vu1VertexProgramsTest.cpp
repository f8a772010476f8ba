// The vertex programs on VU1 memory with hand-set constants, seen through the
// GS writes of their output (an orthographic matrix keeps Q at 1, so the
// texture coordinates arrive as they were written).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/tests/Vu1TestSupport.h"

namespace {

using namespace vu1test;
namespace Vu1 = Lumo::Vu1;

constexpr float kOrtho[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1};

// Three int16_t without padding, so an array of points can be handed to the builder as a flat run
// of shorts through the address of its first x.
struct Point {
  int16_t x, y, z;
};
const Point kPoints[4] = {{-40, -30, 10}, {-40, 30, 20}, {40, -30, 30}, {40, 30, 40}};
const uint8_t kColours[4][4] = {{200, 10, 60, 128}, {20, 100, 255, 64}, {0, 128, 90, 0}, {255, 255, 255, 255}};
// Fixed point with 4096 as 1.0, so the last pair is (0.5, -0.25).
const int16_t kSt[4][2] = {{0, 0}, {4096, 0}, {0, 4096}, {2048, -1024}};

// One strip of the four points with colours or normals and coordinates.
DrawDataEntry quad(PainterVU1Data::VertexData data, const int16_t normals[4][3] = nullptr, bool auxiliary = false) {
  PainterVU1Data builder(data, 1, auxiliary);
  PainterVU1Data::Strip strip;
  strip.count = 4;
  strip.positions = &kPoints[0].x;
  strip.colours = &kColours[0][0];
  strip.normals = normals ? &normals[0][0] : nullptr;
  strip.st[0] = &kSt[0][0];
  builder.addStrip(strip);
  builder.closeBatch();
  return builder.entries()[0];
}

// A test sets constants, sends a batch with run, then takes the vertices with drawn, which also
// empties the trace. A second drawn after one run therefore finds no primitive and records a
// failure.
class Vu1ProgramsTest : public Vu1Test {
 protected:
  void SetUp() override {
    Vu1Test::SetUp();
    setMatrix(Vu1::kMatrix, kOrtho);
  }
  // The four vertices as the GS got them from the batch's own packet.
  std::vector<GsVertex> drawn() {
    std::vector<GsPrimitive> prims = trace.primitives();
    // ASSERT macros need a void function, so an empty trace is recorded with EXPECT; callers that
    // index the result check its size first.
    EXPECT_FALSE(prims.empty());
    if (prims.empty()) return {};
    std::vector<GsVertex> v = prims.back().vertices;
    trace.writes.clear();
    return v;
  }
  void setRows(uint32_t address, const double rows[4][4]) {
    for (int i = 0; i < 4; ++i) setF(address + i, float(rows[i][0]), float(rows[i][1]), float(rows[i][2]), float(rows[i][3]));
  }
};

TEST_F(Vu1ProgramsTest, FillsAndColourProgramsSetEachVertexColour) {
  setQ(Vu1::kTemplateFan, gifTemplate(kPrimFan, 100));  // fade alpha 100
  setI(Vu1::kFlatColor, 10, 20, 30, 40);
  // Scale and offset per channel: the last channel's offset exceeds small values under a scale below 1.
  setF(Vu1::kColorScale, 2.0f, 0.5f, 0.25f, 9.0f);
  // The 9 in both w words would change alpha if the program applied it there, and alpha is
  // expected to stay the input's.
  setF(Vu1::kColorOffset, 255.0f, 10.0f, 150.0f, 9.0f);
  // Clamped at zero before the conversion, which then drops the fraction: blue 255 gives (255 -
  // 150) × 0.25 + 150 = 176.25, so 176.
  auto scaled = [](int c, double s, double o) { return uint32_t(std::max(0.0, (c - o) * s + o)); };
  struct Case {
    uint32_t entry;
    bool keepsColour;  // red, green and blue stay the input's
    uint32_t rgb, alpha;
  } const cases[] = {
      {Vu1::kFill, false, 128, 128},         {Vu1::kFadeAlpha, true, 0, 100},    {Vu1::kFillFade, false, 128, 100},
      {Vu1::kFillCoplanar, false, 128, 128}, {Vu1::kFillPass, false, 128, 128},  {Vu1::kFadeAlphaPass, true, 0, 100},
      {Vu1::kFillFadePass, false, 128, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entry " + std::to_string(c.entry));
    run(quad(PainterVU1Data::kColours), c.entry);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[i].r, c.keepsColour ? kColours[i][0] : c.rgb);
      EXPECT_EQ(v[i].g, c.keepsColour ? kColours[i][1] : c.rgb);
      EXPECT_EQ(v[i].b, c.keepsColour ? kColours[i][2] : c.rgb);
      EXPECT_EQ(v[i].a, c.alpha);
    }
  }
  run(quad(PainterVU1Data::kColours), Vu1::kFlatColorEntry);
  // An empty result would skip this loop, but drawn has already recorded the failure.
  for (const GsVertex& v : drawn()) EXPECT_EQ((std::vector<uint32_t>{v.r, v.g, v.b, v.a}), (std::vector<uint32_t>{10, 20, 30, 40}));
  // max((c - offset) × scale + offset, 0); alpha unchanged.
  run(quad(PainterVU1Data::kColours), Vu1::kColorScaling);
  std::vector<GsVertex> v = drawn();
  ASSERT_EQ(v.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].r, scaled(kColours[i][0], 2.0, 255.0)) << i;
    EXPECT_EQ(v[i].g, scaled(kColours[i][1], 0.5, 10.0)) << i;
    EXPECT_EQ(v[i].b, scaled(kColours[i][2], 0.25, 150.0)) << i;
    EXPECT_EQ(v[i].a, kColours[i][3]) << i;
  }
  EXPECT_EQ(v[0].r, 145u) << "(200 - 255) × 2 + 255";
  EXPECT_EQ(v[2].r, 0u) << "(0 - 255) × 2 + 255 is negative";
  EXPECT_EQ(v[0].b, 127u) << "(60 - 150) × 0.25 + 150: an offset above the channel under a scale below 1";
}

TEST_F(Vu1ProgramsTest, TextureCoordinateProgramsRewriteSt) {
  // Projector rows (only x, y, z read): S = 0.01 x + 0.5, T = 0.02 y, z = 2 + 0.001 z.
  const double projector[4][4] = {{0.01, 0, 0, 99}, {0, 0.02, 0, 99}, {0, 0, 0.001, 99}, {0.5, 0, 2, 99}};
  // The 99s in the w column would show if that column were read. The projector fills 10 to 13 and
  // overlaps the 2D matrix written at 11 further down, so both of its entries must run before that
  // write.
  setRows(10, projector);
  for (uint32_t entry : {Vu1::kProjected, Vu1::kProjectedCoplanar}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    run(quad(PainterVU1Data::kColours), entry);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const Point& p = kPoints[i];
      // S and T arrive undivided, with the projector's z in Q: vertex 0 has S = -0.4 + 0.5 = 0.1
      // and Q = 2.01.
      EXPECT_NEAR(v[i].s, 0.01 * p.x + 0.5, 1.0 / 4096);
      EXPECT_NEAR(v[i].t, 0.02 * p.y, 1.0 / 4096);
      EXPECT_NEAR(v[i].q, 2 + 0.001 * p.z, 1e-6);
      EXPECT_EQ(v[i].r + v[i].g + v[i].b + v[i].a, 4 * 128u);
    }
  }
  // 2D transform: (S, T) = s × row 0 + t × row 1 + row 3; row 2 is not read.
  const double matrix[4][4] = {{0, 1, 0, 0}, {-2, 0, 0, 0}, {1e30, 1e30, 0, 0}, {0.25, 0.125, 0, 0}};
  // The 1e30 in row 2 would throw the result far off if it were read. Vertex 3, at (0.5, -0.25),
  // maps to (0.75, 0.625).
  setRows(11, matrix);
  for (uint32_t entry : {Vu1::kTexTransform, Vu1::kTexTransformPass}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    run(quad(PainterVU1Data::kColours), entry);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      double s = kSt[i][0] / 4096.0, t = kSt[i][1] / 4096.0;
      EXPECT_NEAR(v[i].s, -2 * t + 0.25, 1.0 / 4096);
      EXPECT_NEAR(v[i].t, s + 0.125, 1.0 / 4096);
      EXPECT_EQ(v[i].r, kColours[i][0]) << "the colour stays";
    }
  }
}

// Normals in 1.15 and a reference of the lighting in double.
const int16_t kNormals[4][3] = {{0, 0, -32767}, {23170, 0, -23170}, {0, 32767, 0}, {-18918, 18918, -18918}};
// 32767 comes out just under 1 and 23170 as about 0.7071, so the sample normals have unit length
// within rounding.
double n115(int16_t v) { return v / 32768.0; }

// With directions and half vectors in columns, one normal times the matrix gives the cosines of
// four lights at once. Colours have one light per row and are summed with those cosines as
// weights.
struct Lights {
  double directions[4][4];  // columns: light directions
  double colours[4][4];     // rows
  double halves[4][4];      // columns: half vectors
  double speculars[4][4];   // rows
  double ambient[4];
};

TEST_F(Vu1ProgramsTest, DirectionalLightingWithSpecularAmbientAndDiffuse) {
  // Light 0 from -z (white), light 1 from +y (red); half vectors along -z and (0, 0.6, -0.8).
  Lights l = {{{0, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0}},
              {{60, 60, 60, 40}, {70, 0, 0, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}},
              {{0, 0, 0, 0}, {0, 0.6, 0, 0}, {-1, -0.8, 0, 0}, {0, 0, 0, 0}},
              {{50, 40, 30, 5}, {0, 0, 90, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
              {10, 12, 14, 20}};
  // The blocks lie end to end: directions at 11 to 14, diffuse colours to 18, half vectors to 22,
  // specular colours to 26 and ambient at 27.
  setRows(11, l.directions);
  setRows(15, l.colours);
  setRows(19, l.halves);
  setRows(23, l.speculars);
  setF(27, float(l.ambient[0]), float(l.ambient[1]), float(l.ambient[2]), float(l.ambient[3]));
  auto product = [](const int16_t n[3], const double m[4][4], int j) {
    return n115(n[0]) * m[0][j] + n115(n[1]) * m[1][j] + n115(n[2]) * m[2][j];
  };
  for (int k : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE("k " + std::to_string(k));
    // z selects the specular exponent; w stays 77 after the loop and is the alpha expected from
    // kDiffuseAlpha further down.
    setI(Vu1::kConstants, 2, 0, k, 77);
    run(quad(PainterVU1Data::kNormals, kNormals), Vu1::kLit);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      double colour[4];
      double d[4], h[4];
      for (int j = 0; j < 4; ++j) {
        d[j] = std::max(0.0, product(kNormals[i], l.directions, j));
        h[j] = std::max(0.0, product(kNormals[i], l.halves, j));
      }
      // From k = 3 the whole specular term is dropped unless one of the first three half-vector
      // cosines reaches 0.95. Vertex 1 has 0.707 and 0.566: at k = 2 it still gains 50 × 0.25 =
      // 12.5 red, at k = 3 nothing, though the 8th power would give about 3.
      bool skip = k >= 3 && h[0] < 0.95 && h[1] < 0.95 && h[2] < 0.95;
      // k = 0 and k = 1 both square the cosine; k = 4 gives the 16th power.
      double power = std::pow(2.0, std::max(k, 1));
      for (int c = 0; c < 4; ++c) {
        colour[c] = l.ambient[c];
        for (int j = 0; j < 4; ++j) {
          colour[c] += d[j] * l.colours[j][c];
          if (!skip) colour[c] += std::pow(h[j], power) * l.speculars[j][c];
        }
        // The limit applies to the finished sum, alpha included: vertex 0 at k = 1 has blue 14 +
        // 60 + 30 + 57.6 = 161.6, drawn as 128.
        colour[c] = std::min(colour[c], 128.0);
      }
      EXPECT_NEAR(v[i].r, colour[0], 1.0) << "vertex " << i;
      EXPECT_NEAR(v[i].g, colour[1], 1.0) << "vertex " << i;
      EXPECT_NEAR(v[i].b, colour[2], 1.0) << "vertex " << i;
      EXPECT_NEAR(v[i].a, colour[3], 1.0) << "vertex " << i;
    }
  }
  // Diffuse only: no ambient, no specular; alpha 10 w (18) or 0 (23).
  for (uint32_t entry : {Vu1::kDiffuseAlpha, Vu1::kDiffuse}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    run(quad(PainterVU1Data::kNormals, kNormals), entry);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        // Each cosine is clamped before weighting, so a light behind the surface takes nothing
        // away from the others.
        for (int j = 0; j < 4; ++j) sum += std::max(0.0, product(kNormals[i], l.directions, j)) * l.colours[j][c];
        uint32_t got = c == 0 ? v[i].r : c == 1 ? v[i].g : v[i].b;
        EXPECT_NEAR(got, std::min(sum, 128.0), 1.0) << "vertex " << i << " channel " << c;
      }
      EXPECT_EQ(v[i].a, entry == Vu1::kDiffuseAlpha ? 77u : 0u);
    }
  }
}

TEST_F(Vu1ProgramsTest, PointLightsAddDiffuseAndAHighlightWhereTheNormalMeetsTheHalfVector) {
  // Object space is world space; no directional light, no ambient.
  const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  setRows(28, identity);
  setRows(32, identity);
  // Zeroes the directional lights, their half vectors and the ambient colour in one sweep, leaving
  // the point light alone.
  for (uint32_t a = 11; a <= 27; ++a) setF(a, 0, 0, 0, 0);
  setF(37, 0, 0, 1, 0);  // the view direction E: looking down +z
  const Point flat[4] = {{-40, -30, 20}, {-40, 30, 20}, {40, -30, 20}, {40, 30, 20}};
  auto build = [&](int16_t nz) {
    const int16_t normals[4][3] = {{0, 0, nz}, {0, 0, nz}, {0, 0, nz}, {0, 0, nz}};
    PainterVU1Data builder(PainterVU1Data::kNormals, 0);
    PainterVU1Data::Strip strip;
    strip.count = 4;
    strip.positions = &flat[0].x;
    strip.normals = &normals[0][0];
    builder.addStrip(strip);
    builder.closeBatch();
    return builder.entries()[0];
  };
  DrawDataEntry facing = build(-32767), away = build(32767);
  const double colour[3] = {4, 2, 1}, attenuation = 300;
  setF(42, float(colour[0]), float(colour[1]), float(colour[2]), float(attenuation));
  struct Case {
    const char* name;
    double light[3];
  } const cases[] = {
      {"in front at an angle", {-60, 0, -40}},
      {"straight on", {0, 0, -60}},
      {"on the tangent plane", {500, 0, 20}},
      {"behind", {0, 0, 400}},
  };
  // The expected values do not depend on n: 0 and 1 must both light with the single light at 38.
  for (int lights : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(lights));
      setI(Vu1::kConstants, 0, lights, 1, 0);  // n; k = 1: the cosine to the power 4
      setF(38, float(c.light[0]), float(c.light[1]), float(c.light[2]), 0);
      run(facing, Vu1::kPointLit);
      std::vector<GsVertex> v = drawn();
      ASSERT_EQ(v.size(), 4u);
      for (int i = 0; i < 4; ++i) {
        const Point& p = flat[i];
        double d[3] = {c.light[0] - p.x, c.light[1] - p.y, c.light[2] - p.z};
        double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], len = std::sqrt(dd);
        // N·d over the squared distance is the cosine divided by the distance. Straight on, vertex
        // 0 has d = (40, 30, -80), which gives 300 × 80 / 8900 = 2.70; a light behind the plane
        // gives 0 through the max.
        double diffuse = attenuation * std::max(-d[2], 0.0) / dd;
        // H = E - L; N = -z, so N·H = -H.z.
        double h[3] = {-d[0] / len, -d[1] / len, 1 - d[2] / len};
        // H is E - L, so a surface facing both viewer and light has a negative N·H. A positive one
        // is cut to 0 here, because the squaring in the next step would lose the sign.
        double nh = std::min(-h[2], 0.0);
        // Dividing by H·H replaces normalising H, and the outer square makes the 4th power.
        // Straight on, vertex 0 has 0.924² = 0.854, so the highlight is 300 / 94.3 × 0.854 = 2.72
        // and red comes to about 21.6.
        double s = std::pow(nh * nh / (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]), 2);
        double specular = attenuation / len * s;
        uint32_t got[3] = {v[i].r, v[i].g, v[i].b};
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(got[k], std::min(colour[k] * (diffuse + specular), 128.0), 1.0) << "vertex " << i;
        // The first letter picks the angled case, so another case name starting with i would be
        // checked here too. Vertex 0 has diffuse 3.67 and highlight 3.70: red is about 29.5
        // against 14.7 for diffuse alone.
        if (i == 0 && c.name[0] == 'i') {
          // The highlight: twice what the diffuse light alone gives.
          EXPECT_GT(v[i].r, uint32_t(1.7 * colour[0] * diffuse));
        }
      }
    }
  }
  // A normal turned away from the viewer and the light: N·H > 0 and N·d < 0, nothing at all.
  setI(Vu1::kConstants, 0, 1, 1, 0);
  setF(38, -60, 0, -40, 0);
  run(away, Vu1::kPointLit);
  for (const GsVertex& v : drawn()) EXPECT_EQ(v.r + v.g + v.b, 0u);
}

// The reflected view ray in double.
void reflect(const Point& p, const int16_t n[3], const double eye[3], double r[3]) {
  double v[3] = {p.x - eye[0], p.y - eye[1], p.z - eye[2]};
  double nn[3] = {n115(n[0]), n115(n[1]), n115(n[2])};
  double nv = nn[0] * v[0] + nn[1] * v[1] + nn[2] * v[2];
  for (int i = 0; i < 3; ++i) r[i] = v[i] - 2 * nv * nn[i];
  // The mirrored vector keeps the length of the view vector, so it is divided to unit length; the
  // mappings in the test rely on components between -1 and 1.
  double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  for (int i = 0; i < 3; ++i) r[i] /= len;
}

TEST_F(Vu1ProgramsTest, ReflectionCoordinatesAndTheAuxiliaryArrayOfTheNextPass) {
  const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  setRows(28, identity);
  setRows(32, identity);
  const double eye[3] = {5, -7, -100};
  setF(36, float(eye[0]), float(eye[1]), float(eye[2]), 1);
  const double sine = 0.6, cosine = 0.8, s0 = 0.3, t1 = 0.7;
  setF(46, float(sine), float(cosine), float(s0), float(t1));
  setI(Vu1::kConstants, 0, 0, 0, 90);
  DrawDataEntry batch = quad(PainterVU1Data::kNormals, kNormals, true);

  // 38: the mapping chosen by the side the ray leaves on and by 37 x.
  for (float view : {0.0f, -0.9f}) {
    setF(37, view, 0, 0, 0);
    run(batch, Vu1::kReflect);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      double r[3];
      reflect(kPoints[i], kNormals[i], eye, r);
      // A ray leaving toward -z maps to 0.5 to 1. The other side covers 0 to 0.5, meeting the
      // first at r x = -1 (both 0.5), or, with the view word below -0.75, lies one repeat higher
      // at 1 to 1.5 and meets it at r x = 1 (both 1.0).
      double s = r[2] < 0 ? 0.75 + 0.25 * r[0] : (view < -0.75f ? 1.25 : 0.25) - 0.25 * r[0];
      EXPECT_NEAR(v[i].s, s, 2.0 / 4096) << "vertex " << i << " view " << view;
      EXPECT_NEAR(v[i].t, 0.5 + 0.5 * r[1], 2.0 / 4096) << "vertex " << i;
      EXPECT_EQ(v[i].r + v[i].a, 256u);
    }
  }

  // 33, then 1091 between the passes and 531: the second pass reads what the first left behind its vertices.
  run(batch, Vu1::kReflectAux2);
  std::vector<GsVertex> first = drawn();
  // Starting a program swaps the VIF1 input buffers, so this extra call brings the second pass
  // back to the buffer where the first one left the auxiliary array.
  call(Vu1::kEnd);
  run(batch, Vu1::kAuxCoords);
  std::vector<GsVertex> second = drawn();
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    double r[3];
    reflect(kPoints[i], kNormals[i], eye, r);
    EXPECT_NEAR(first[i].s, 0.5 + 0.5 * r[0], 2.0 / 4096);
    EXPECT_NEAR(first[i].t, 0.5 + 0.5 * r[2], 2.0 / 4096);
    EXPECT_EQ((std::vector<uint32_t>{first[i].r, first[i].g, first[i].b, first[i].a}),
              (std::vector<uint32_t>{90, 90, 90, 128}));
    // The ray is turned about y by the angle whose sine and cosine are at 46. S then comes from
    // the new z and T from the new x: x = 0.5 gives T = 1 - 0.5 + 0.35 = 0.85.
    double rx = cosine * r[0] + sine * r[2], rz = -sine * r[0] + cosine * r[2];
    EXPECT_NEAR(second[i].s, s0 + 0.5 * rz, 2.0 / 4096);
    EXPECT_NEAR(second[i].t, 1 - std::abs(rx) + t1 * rx, 2.0 / 4096);
    EXPECT_FLOAT_EQ(second[i].q, 1.0f);
    EXPECT_EQ(second[i].r + second[i].g + second[i].b + second[i].a, 4 * 128u);
  }
}

TEST_F(Vu1ProgramsTest, CoplanarStagesMoveDepthTowardTheFarPlaneAndFadeWithDistance) {
  // A perspective-free clip space with z from 0 to 0.4 and w = 1.
  const float m[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
  setMatrix(Vu1::kMatrix, m);
  setF(Vu1::kFog, 255.0f, 255.0f / kFar, 0.3f, kFar);  // fade-out at clip z 0.3
  const Point points[4] = {{-40, -30, 0}, {-40, 30, 10}, {40, -30, 20}, {40, 30, 40}};
  PainterVU1Data builder(PainterVU1Data::kColours, 0);
  PainterVU1Data::Strip strip;
  strip.count = 4;
  strip.positions = &points[0].x;
  strip.colours = &kColours[0][0];
  builder.addStrip(strip);
  builder.closeBatch();
  for (uint32_t entry : {Vu1::kCoplanar, Vu1::kCoplanarFade, Vu1::kFillCoplanar}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    run(builder.entries()[0], entry);
    std::vector<GsVertex> v = drawn();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      // Depth is stretched by 1.0125 about clip z 1, which stays put: 0.4 becomes 1 - 0.6 × 1.0125
      // = 0.3925.
      double z = 0.01 * points[i].z, moved = 1 + 1.0125 * (z - 1);
      EXPECT_NEAR(v[i].z, (kScaleZ * moved + kOffsetZ) / 16, 8.0) << "vertex " << i;
      // The fade replaces the vertex alpha: vertex 1 at clip z 0.1 gets 85, not its own 64. The
      // max comes before the conversion because converting a negative double to uint32_t is
      // undefined.
      uint32_t alpha = entry == Vu1::kCoplanarFade ? uint32_t(std::max(0.0, (0.3 - z) * 128 / 0.3))
                       : entry == Vu1::kFillCoplanar ? 128u
                                                     : kColours[i][3];
      EXPECT_NEAR(v[i].a, alpha, entry == Vu1::kCoplanarFade ? 1.0 : 0.0) << "vertex " << i;
    }
    if (entry == Vu1::kCoplanarFade) {
      EXPECT_EQ(v[0].a, 128u) << "clip z 0";
      EXPECT_EQ(v[3].a, 0u) << "beyond the fade-out distance";
    }
  }
}

TEST_F(Vu1ProgramsTest, AnOutputOnlyEntryOfALaterPassDrawsWhatItsFirstPassDrew) {
  setQ(Vu1::kTemplateFan, gifTemplate(kPrimFan, 100));
  const double matrix[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0.5, 0, 0, 0}};
  setRows(11, matrix);
  struct Case {
    uint32_t first, later;
  } const cases[] = {{Vu1::kFill, Vu1::kFillPass},
                     {Vu1::kFadeAlpha, Vu1::kFadeAlphaPass},
                     {Vu1::kFillFade, Vu1::kFillFadePass},
                     {Vu1::kTexTransform, Vu1::kTexTransformPass}};
  DrawDataEntry batch = quad(PainterVU1Data::kColours);
  for (const Case& c : cases) {
    SCOPED_TRACE("entry " + std::to_string(c.later));
    trace.writes.clear();
    run(batch, c.first);
    auto firstPass = trace.writes;
    trace.writes.clear();
    // Swaps the input buffers once more, so the later pass runs on the buffer its first pass used.
    call(Vu1::kEnd);
    run(batch, c.later);
    // Compares the address and value of each register write in order, which is stricter than
    // comparing decoded vertices.
    EXPECT_EQ(trace.writes, firstPass);
  }
}

}  // namespace
