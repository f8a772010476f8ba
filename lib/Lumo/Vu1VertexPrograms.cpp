// The VU1 vertex programs: they rewrite each vertex's colour (qword 2) or
// texture coordinates (qword 1) before a transform stage.
#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

// Sizes the light arrays of pointLights and caps the count read from VU memory: 0 becomes 1 light,
// 5 becomes 2.
constexpr int32_t kMaxPointLights = 2;
constexpr int32_t kMaxSquarings = 32;

struct V3 {
  float x, y, z;
};
inline V3 xyz(const F4& v) { return {v.x, v.y, v.z}; }
inline float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

inline F4 normalTimes(const I4& n, const Rows& m) {
  return times(itof15(n.x), itof15(n.y), itof15(n.z), itof15(n.w), m);
}
// The position qword mixes types: x, y and z are integers converted to float, while w already
// holds the bits of a float and is only reinterpreted.
inline F4 positionTimes(const uint8_t* v, const Rows& m) {
  I4 p = loadI(v);
  return times(float(p.x), float(p.y), float(p.z), asFloat(p.w), m);
}

constexpr I4 kWhite{128, 128, 128, 128};

// Four matrix rows as lanes, for the lighting programs.
struct LaneRows {
  V4f r[4];
  // v × M: the rows weighted by v's components.
  V4f times(V4f v, float w) const { return r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3] * w; }
  // acc + v × M, the rows added one after another.
  V4f accumulate(V4f acc, V4f v) const {
    acc += r[0] * v[0];
    acc += r[1] * v[1];
    acc += r[2] * v[2];
    acc += r[3] * v[3];
    return acc;
  }
};
inline LaneRows laneRows(const Context& c, uint32_t address) {
  return {{loadVf(c.at(address)), loadVf(c.at(address + 1)), loadVf(c.at(address + 2)), loadVf(c.at(address + 3))}};
}
inline V4f normalLanes(V4i n, const LaneRows& m) {
  V4f f = __builtin_convertvector(n, V4f) * (1.0f / kFixed15);
  return m.times(f, f[3]);
}
// Masks the bits of w to zero instead of multiplying, so a NaN or infinity there cannot survive
// into later sums.
inline V4f withoutW(V4f v) {
  const V4i xyz = {-1, -1, -1, 0};
  return (V4f)((V4i)v & xyz);
}
inline V4f positive(V4f v) {
  const V4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
  return select(v > zero, v, zero);
}
inline float dot3(V4f a, V4f b) {
  V4f p = a * b;
  return p[0] + p[1] + p[2];
}

// The reflected view ray of a vertex, normalised.
V3 reflected(const uint8_t* v, const Rows& toWorld, const Rows& normalToWorld, const V3& eye) {
  V3 p = xyz(positionTimes(v, toWorld));
  V3 n = xyz(normalTimes(loadI(v + 32), normalToWorld));
  V3 view = p - eye;
  V3 r = view - n * (2.0f * dot(n, view));
  return r * vuRsqrt(dot(r, r));
}

// The auxiliary array at header w, one qword per vertex, within the buffer
// and clear of the vertices.
uint8_t* auxiliaryArray(const Context& c, const Layout& l) {
  int32_t aux = loadWord(c.rel(0), 3);
  if (aux < l.end || aux + l.vertices > int32_t(kBufferQwords))
    badHeader(c, "puts its auxiliary array over its vertices or outside the 431-qword buffer");
  return c.rel(aux);
}

}  // namespace

// Leaves each vertex's point-light sum as floats in qword 3, where directionalLighting picks it up
// when asked. It has to run first, because directionalLighting overwrites the normal in qword 2
// that both need.
void pointLights(Context& c) {
  Layout l = batchLayout(c);
  const LaneRows toWorld = laneRows(c, 32), normalToWorld = laneRows(c, 28);
  const V4f eye = withoutW(loadVf(c.at(37)));
  I4 header = loadI(c.at(kConstants));
  int32_t lights = header.y < 1 ? 1 : header.y > kMaxPointLights ? kMaxPointLights : header.y;
  int32_t k = header.z;
  V4f positions[kMaxPointLights], colours[kMaxPointLights];
  for (int32_t j = 0; j < lights; ++j) {
    positions[j] = withoutW(loadVf(c.at(38 + j)));
    colours[j] = loadVf(c.at(42 + j));
  }
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    V4i pi = loadVi(v);
    V4f p = withoutW(toWorld.times(__builtin_convertvector(pi, V4f), asFloat(pi[3])));
    V4f n = withoutW(normalLanes(loadVi(v + 32), normalToWorld));
    V4f sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j < lights; ++j) {
      V4f d = positions[j] - p;
      float dd = dot3(d, d);
      float nd = dot3(n, d);
      float attenuation = colours[j][3];
      // d is not normalised, so nd / dd is the cosine over the distance: at distance 4 with cosine
      // 0.5, nd is 2, dd is 16 and the factor is 0.125 before attenuation.
      float diffuse = vuDivide(attenuation * (nd > 0.0f ? nd : 0.0f), dd);
      float inverseLength = vuRsqrt(dd);
      // H = E - L is the negated half vector: a highlight where N faces against it.
      V4f h = eye - d * inverseLength;
      // Only a negative n·h counts. Squaring it and dividing by h·h gives the squared cosine
      // without a square root, so k squarings yield the cosine to the power 2^(k+1): k = 2 gives
      // the eighth power, and k of 0 or less keeps the plain square.
      float nh = dot3(n, h);
      nh = nh < 0.0f ? nh : 0.0f;
      float s = vuDivide(nh * nh, dot3(h, h));
      for (int32_t m = 0; m < k && m < kMaxSquarings; ++m) s *= s;
      float specular = attenuation * inverseLength * s;
      sum += withoutW(colours[j] * diffuse + colours[j] * specular);
    }
    storeV(v + 48, sum);
  }
}

// Replaces the normal in qword 2 with the integer colour. Each lane of the normal times
// `directions` is one light's cosine, and its positive part weights that light's row of `diffuse`
// on top of the ambient colour; `halves` and `specular` work the same way for highlights.
void directionalLighting(Context& c, bool withPointLights) {
  Layout l = batchLayout(c);
  const LaneRows directions = laneRows(c, 11), diffuse = laneRows(c, 15), halves = laneRows(c, 19),
                 specular = laneRows(c, 23);
  const V4f ambient = loadVf(c.at(27));
  int32_t k = loadWord(c.at(kConstants), 2);
  int32_t squarings = k < 1 ? 1 : k > kMaxSquarings ? kMaxSquarings : k;
  const V4f top = {128.0f, 128.0f, 128.0f, 128.0f};
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    V4i n = loadVi(v + 32);
    V4f colour = diffuse.accumulate(ambient, positive(normalLanes(n, directions)));
    if (withPointLights) colour += withoutW(loadVf(v + 48));
    V4f h = positive(normalLanes(n, halves));
    // With k of 3 or more (eighth power and up) the highlights are left out when the first three
    // lanes are all below 0.95; the fourth lane is not part of the test.
    if (!(k >= 3 && h[0] < 0.95f && h[1] < 0.95f && h[2] < 0.95f)) {
      for (int32_t m = 0; m < squarings; ++m) h *= h;
      colour = specular.accumulate(colour, h);
    }
    storeV(v + 32, ftoi0(select(colour < top, colour, top)));
  }
}

void diffuseLighting(Context& c, int32_t alpha) {
  Layout l = batchLayout(c);
  const LaneRows directions = laneRows(c, 11), diffuse = laneRows(c, 15);
  const V4f zero = {0.0f, 0.0f, 0.0f, 0.0f}, top = {128.0f, 128.0f, 128.0f, 128.0f};
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    V4f colour = diffuse.accumulate(zero, positive(normalLanes(loadVi(v + 32), directions)));
    V4i out = ftoi0(select(colour < top, colour, top));
    // Replaces what the light rows accumulated into w, so alpha does not depend on the lighting.
    out[3] = alpha;
    storeV(v + 32, out);
  }
}

void reflectionWithAux(Context& c) {
  Layout l = batchLayout(c);
  uint8_t* aux = auxiliaryArray(c, l);
  Rows toWorld = loadRows(c, 32), normalToWorld = loadRows(c, 28);
  V3 eye = xyz(loadF(c.at(36)));
  F4 turn = loadF(c.at(46));  // sin, cos, s0, t1
  int32_t grey = loadWord(c.at(kConstants), 3);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64, aux += 16) {
    V3 r = reflected(v, toWorld, normalToWorld, eye);
    storeWord(v + 16, 0, ftoi12(0.5f + 0.5f * r.x));
    storeWord(v + 16, 1, ftoi12(0.5f + 0.5f * r.z));
    store(v + 32, I4{grey, grey, grey, 128});
    float rx = turn.y * r.x + turn.x * r.z, rz = -turn.x * r.x + turn.y * r.z;
    float s2 = turn.z + 0.5f * rz, t2 = 1.0f - std::fabs(rx) + turn.w * rx;
    store(aux, I4{ftoi12(s2), ftoi12(t2), kOneBits, 0});
  }
}

void reflection(Context& c) {
  Layout l = batchLayout(c);
  Rows toWorld = loadRows(c, 32), normalToWorld = loadRows(c, 28);
  V3 eye = xyz(loadF(c.at(36)));
  float s0 = loadF(c.at(37)).x < -0.75f ? 1.25f : 0.25f;
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    V3 r = reflected(v, toWorld, normalToWorld, eye);
    // Rays with negative z cover s from 0.5 to 1. The others cover 0 to 0.5 with s0 = 0.25,
    // meeting them at r.x = -1, or 1 to 1.5 with s0 = 1.25, meeting them at r.x = 1. The jump of
    // one whole texture width lies at the opposite edge.
    float s = r.z < 0.0f ? 0.75f + 0.25f * r.x : s0 - 0.25f * r.x;
    storeWord(v + 16, 0, ftoi12(s));
    storeWord(v + 16, 1, ftoi12(0.5f + 0.5f * r.y));
    store(v + 32, kWhite);
  }
}

void fill(Context& c, int32_t alpha) {
  Layout l = batchLayout(c);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) store(v + 32, I4{128, 128, 128, alpha});
}

void setAlpha(Context& c, int32_t alpha) {
  Layout l = batchLayout(c);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) storeWord(v + 32, 3, alpha);
}

// The stored w is ignored and 1 is used, so row 3 is added in full as a translation. The third
// result stays a float, while s and t become fixed point.
void projectCoordinates(Context& c) {
  Layout l = batchLayout(c);
  Rows projector = loadRows(c, 10);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    I4 p = loadI(v);
    F4 t = times(float(p.x), float(p.y), float(p.z), 1.0f, projector);
    storeWord(v + 16, 0, ftoi12(t.x));
    storeWord(v + 16, 1, ftoi12(t.y));
    storeFloat(v + 16, 2, t.z);
    store(v + 32, kWhite);
  }
}

// A two-dimensional affine map: rows 0 and 1 scale and turn, row 3 moves, and row 2 (address 13)
// is not read. The third coordinate word keeps its value.
void transformCoordinates(Context& c) {
  Layout l = batchLayout(c);
  F4 r0 = loadF(c.at(11)), r1 = loadF(c.at(12)), r3 = loadF(c.at(14));
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    float s = itof12(loadWord(v + 16, 0)), t = itof12(loadWord(v + 16, 1));
    storeWord(v + 16, 0, ftoi12(s * r0.x + t * r1.x + r3.x));
    storeWord(v + 16, 1, ftoi12(s * r0.y + t * r1.y + r3.y));
  }
}

void flatColour(Context& c) {
  Layout l = batchLayout(c);
  I4 colour = loadI(c.at(kFlatColor));
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) store(v + 32, colour);
}

void scaleColours(Context& c) {
  Layout l = batchLayout(c);
  F4 scale = loadF(c.at(kColorScale)), offset = loadF(c.at(kColorOffset));
  // Scales the distance from the offset, which therefore stays fixed: channel 100 with scale 2 and
  // offset 128 becomes 72. Alpha is passed through unscaled.
  auto scaled = [](int32_t channel, float s, float o) {
    // Held within a channel: the GIF keeps only the low eight bits.
    float v = (float(channel) - o) * s + o;
    return ftoi0(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
  };
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    I4 colour = loadI(v + 32);
    store(v + 32, I4{scaled(colour.x, scale.x, offset.x), scaled(colour.y, scale.y, offset.y),
                     scaled(colour.z, scale.z, offset.z), colour.w});
  }
}

// Moves the second coordinate set, which reflectionWithAux stores in the auxiliary array, into the
// vertices. The header and vertex count must be the same as when the array was written.
void auxiliaryCoordinates(Context& c) {
  Layout l = batchLayout(c);
  const uint8_t* aux = auxiliaryArray(c, l);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64, aux += 16) {
    I4 a = loadI(aux);
    storeWord(v + 16, 0, a.x);
    storeWord(v + 16, 1, a.y);
    storeWord(v + 16, 2, a.z);
    store(v + 32, kWhite);
  }
}

}  // namespace Lumo::Vu1
