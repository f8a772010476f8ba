// The VU1 vertex programs: they rewrite each vertex's colour (qword 2) or
// texture coordinates (qword 1) before a transform stage.
#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

constexpr int32_t kMaxPointLights = 2;
constexpr int32_t kMaxSquarings = 32;

struct V3 {
  float x, y, z;
};
inline V3 xyz(const F4& v) { return {v.x, v.y, v.z}; }
inline float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

inline F4 maxZero(const F4& v) {
  return {v.x > 0.0f ? v.x : 0.0f, v.y > 0.0f ? v.y : 0.0f, v.z > 0.0f ? v.z : 0.0f, v.w > 0.0f ? v.w : 0.0f};
}
inline float min128(float v) { return v < 128.0f ? v : 128.0f; }
// acc + v × M: the four rows of M weighted by v's components, in order.
inline F4 accumulate(F4 acc, const F4& v, const Rows& m) {
  const float s[4] = {v.x, v.y, v.z, v.w};
  for (int i = 0; i < 4; ++i) {
    acc.x += s[i] * m.r[i].x;
    acc.y += s[i] * m.r[i].y;
    acc.z += s[i] * m.r[i].z;
    acc.w += s[i] * m.r[i].w;
  }
  return acc;
}
inline F4 normalTimes(const I4& n, const Rows& m) {
  return times(itof15(n.x), itof15(n.y), itof15(n.z), itof15(n.w), m);
}
inline F4 positionTimes(const uint8_t* v, const Rows& m) {
  I4 p = loadI(v);
  return times(float(p.x), float(p.y), float(p.z), asFloat(p.w), m);
}

constexpr I4 kWhite{128, 128, 128, 128};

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

void pointLights(Context& c) {
  Layout l = batchLayout(c);
  Rows toWorld = loadRows(c, 32), normalToWorld = loadRows(c, 28);
  V3 eye = xyz(loadF(c.at(37)));
  I4 header = loadI(c.at(kConstants));
  int32_t lights = header.y < 1 ? 1 : header.y > kMaxPointLights ? kMaxPointLights : header.y;
  int32_t k = header.z;
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    V3 p = xyz(positionTimes(v, toWorld));
    V3 n = xyz(normalTimes(loadI(v + 32), normalToWorld));
    V3 sum{0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j < lights; ++j) {
      V3 position = xyz(loadF(c.at(38 + j)));
      F4 colour = loadF(c.at(42 + j));
      V3 d = position - p;
      float dd = dot(d, d);
      float nd = dot(n, d);
      float diffuse = vuDivide(colour.w * (nd > 0.0f ? nd : 0.0f), dd);
      float inverseLength = vuRsqrt(dd);
      // H = E - L is the negated half vector: a highlight where N faces against it.
      V3 h = eye - d * inverseLength;
      float nh = dot(n, h);
      nh = nh < 0.0f ? nh : 0.0f;
      float s = vuDivide(nh * nh, dot(h, h));
      for (int32_t m = 0; m < k && m < kMaxSquarings; ++m) s *= s;
      float specular = colour.w * inverseLength * s;
      sum.x += colour.x * diffuse + colour.x * specular;
      sum.y += colour.y * diffuse + colour.y * specular;
      sum.z += colour.z * diffuse + colour.z * specular;
    }
    store(v + 48, F4{sum.x, sum.y, sum.z, 0.0f});
  }
}

void directionalLighting(Context& c, bool withPointLights) {
  Layout l = batchLayout(c);
  Rows directions = loadRows(c, 11), diffuse = loadRows(c, 15), halves = loadRows(c, 19), specular = loadRows(c, 23);
  F4 ambient = loadF(c.at(27));
  int32_t k = loadWord(c.at(kConstants), 2);
  int32_t squarings = k < 1 ? 1 : k > kMaxSquarings ? kMaxSquarings : k;
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    I4 n = loadI(v + 32);
    F4 colour = accumulate(ambient, maxZero(normalTimes(n, directions)), diffuse);
    if (withPointLights) {
      F4 sum = loadF(v + 48);
      colour.x += sum.x;
      colour.y += sum.y;
      colour.z += sum.z;
    }
    F4 h = maxZero(normalTimes(n, halves));
    if (!(k >= 3 && h.x < 0.95f && h.y < 0.95f && h.z < 0.95f)) {
      for (int32_t m = 0; m < squarings; ++m) h = {h.x * h.x, h.y * h.y, h.z * h.z, h.w * h.w};
      colour = accumulate(colour, h, specular);
    }
    store(v + 32, I4{ftoi0(min128(colour.x)), ftoi0(min128(colour.y)), ftoi0(min128(colour.z)),
                     ftoi0(min128(colour.w))});
  }
}

void diffuseLighting(Context& c, int32_t alpha) {
  Layout l = batchLayout(c);
  Rows directions = loadRows(c, 11), diffuse = loadRows(c, 15);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    F4 colour = accumulate({0.0f, 0.0f, 0.0f, 0.0f}, maxZero(normalTimes(loadI(v + 32), directions)), diffuse);
    store(v + 32, I4{ftoi0(min128(colour.x)), ftoi0(min128(colour.y)), ftoi0(min128(colour.z)), alpha});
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
  auto scaled = [](int32_t channel, float s, float o) {
    float v = (float(channel) - o) * s + o;
    return ftoi0(v > 0.0f ? v : 0.0f);
  };
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    I4 colour = loadI(v + 32);
    store(v + 32, I4{scaled(colour.x, scale.x, offset.x), scaled(colour.y, scale.y, offset.y),
                     scaled(colour.z, scale.z, offset.z), colour.w});
  }
}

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
