// What the VU1 program's source files share: data memory access, the batch
// layout checks, the number conversions of the vector unit, and the stages.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu1Program.h"

namespace Lumo::Vu1 {

struct F4 {
  float x, y, z, w;
};
struct I4 {
  int32_t x, y, z, w;
};

inline F4 loadF(const uint8_t* p) {
  F4 v;
  std::memcpy(&v, p, 16);
  return v;
}
inline I4 loadI(const uint8_t* p) {
  I4 v;
  std::memcpy(&v, p, 16);
  return v;
}
inline void store(uint8_t* p, const F4& v) { std::memcpy(p, &v, 16); }
inline void store(uint8_t* p, const I4& v) { std::memcpy(p, &v, 16); }
inline int32_t loadWord(const uint8_t* p, int i) {
  int32_t w;
  std::memcpy(&w, p + 4 * i, 4);
  return w;
}
inline void storeWord(uint8_t* p, int i, int32_t w) { std::memcpy(p + 4 * i, &w, 4); }
inline void storeFloat(uint8_t* p, int i, float f) { std::memcpy(p + 4 * i, &f, 4); }
inline float asFloat(int32_t w) { return std::bit_cast<float>(w); }
inline int32_t asInt(float f) { return std::bit_cast<int32_t>(f); }

constexpr int32_t kOneBits = 0x3F800000;  // 1.0f

// Four lanes as one register (GCC and clang vector extensions), for the
// stages that every vertex goes through.
using V4f = float __attribute__((vector_size(16)));
using V4i = int32_t __attribute__((vector_size(16)));
inline V4f loadVf(const uint8_t* p) {
  V4f v;
  std::memcpy(&v, p, 16);
  return v;
}
inline V4i loadVi(const uint8_t* p) {
  V4i v;
  std::memcpy(&v, p, 16);
  return v;
}
inline void storeV(uint8_t* p, const V4f& v) { std::memcpy(p, &v, 16); }
inline void storeV(uint8_t* p, const V4i& v) { std::memcpy(p, &v, 16); }
inline V4f select(V4i mask, V4f a, V4f b) { return (V4f)((mask & (V4i)a) | (~mask & (V4i)b)); }
// a < b ? a : b and a > b ? a : b in each lane (a NaN gives b): exactly what
// the SSE minimum and maximum do.
inline V4f lesser(V4f a, V4f b) {
#if defined(__SSE__)
  return _mm_min_ps(a, b);
#else
  return select(a < b, a, b);
#endif
}
inline V4f greater(V4f a, V4f b) {
#if defined(__SSE__)
  return _mm_max_ps(a, b);
#else
  return select(a > b, a, b);
#endif
}
// ftoi0 of each lane.
inline V4i ftoi0(V4f v) {
  const V4f hi = {2147483520.0f, 2147483520.0f, 2147483520.0f, 2147483520.0f};
  const V4f lo = {-2147483648.0f, -2147483648.0f, -2147483648.0f, -2147483648.0f};
  return __builtin_convertvector(greater(lesser(v, hi), lo), V4i);
}

// One run of the program on one batch.
struct Context {
  vu::VectorUnit& unit;
  uint8_t* mem;
  uint32_t top;    // TOPS: the buffer the program was started on
  uint32_t entry;  // the entry the main processor started
  uint8_t* at(uint32_t address) const { return mem + 16 * address; }
  uint8_t* rel(int32_t offset) const { return mem + 16 * (top + offset); }
};

// A batch's runs and vertices, checked against its buffer.
struct Layout {
  int32_t runs;
  int32_t first;     // first vertex
  int32_t end;       // one past the last vertex qword
  int32_t vertices;
};

// The header's runs with vertices from `first` to `end`; a fault is fatal.
Layout checkLayout(const Context& c, int32_t first, int32_t end);
// The batch as the transform stages and the vertex programs read it.
Layout batchLayout(const Context& c);
[[noreturn]] void badHeader(const Context& c, const char* fault);
inline uint32_t runWord(const Context& c, int32_t i) {
  return static_cast<uint32_t>(loadWord(c.rel(1 + i / 4), i % 4)) & 0xFFFF;
}

// The vector unit's conversions: truncating toward zero and saturating
// (a NaN, which the unit never makes, ends at the top), without branches.
inline int32_t ftoi0(float v) {
  v = v < 2147483520.0f ? v : 2147483520.0f;
  v = v > -2147483648.0f ? v : -2147483648.0f;
  return static_cast<int32_t>(v);
}
inline int32_t ftoi4(float v) { return ftoi0(v * 16.0f); }
inline int32_t ftoi12(float v) { return ftoi0(v * kFixed12); }
inline int32_t ftoi15(float v) { return ftoi0(v * kFixed15); }
inline float itof12(int32_t v) { return static_cast<float>(v) * (1.0f / kFixed12); }
inline float itof15(int32_t v) { return static_cast<float>(v) * (1.0f / kFixed15); }
// Division as the unit does it: by zero gives the largest value of the sign.
inline float vuDivide(float a, float b) {
  if (b != 0.0f) return a / b;
  return a == 0.0f ? 0.0f : std::copysign(FLT_MAX, a);
}
inline float vuRsqrt(float a) { return a > 0.0f ? 1.0f / std::sqrt(a) : FLT_MAX; }

// CLIP of (x, y, z) against w: bit 0 x > +w, 1 x < -w, 2 y > +w, 3 y < -w,
// 4 z > +w, 5 z < -w.
inline uint32_t clipCode(const F4& c) {
  return uint32_t(c.x > c.w) | uint32_t(c.x < -c.w) << 1 | uint32_t(c.y > c.w) << 2 | uint32_t(c.y < -c.w) << 3 |
         uint32_t(c.z > c.w) << 4 | uint32_t(c.z < -c.w) << 5;
}

// p × M for the four rows at `rows` (row vectors).
struct Rows {
  F4 r[4];
};
inline Rows loadRows(const Context& c, uint32_t address) {
  return {{loadF(c.at(address)), loadF(c.at(address + 1)), loadF(c.at(address + 2)), loadF(c.at(address + 3))}};
}
inline F4 times(float x, float y, float z, float w, const Rows& m) {
  const F4 *a = &m.r[0], *b = &m.r[1], *d = &m.r[2], *e = &m.r[3];
  return {a->x * x + b->x * y + d->x * z + e->x * w, a->y * x + b->y * y + d->y * z + e->y * w,
          a->z * x + b->z * y + d->z * z + e->z * w, a->w * x + b->w * y + d->w * z + e->w * w};
}

// The fog value of a clip-space z: min(max((far - z) × scale, 0), 255).
inline float fogOf(float z, const F4& fog) {
  float f = (fog.w - z) * fog.y;
  f = f > 0.0f ? f : 0.0f;
  return f < fog.x ? f : fog.x;
}

void kick(const Context& c, uint32_t address);
// The entries that prepare or transform a plain batch: where the dispatcher
// and a float batch may go on.
bool preparesPlainBatch(int32_t entry);

// Stages; each returns the address the program goes on with (kEnd to stop).
uint32_t transform(Context& c);
uint32_t coplanarTransform(Context& c, bool fade);
uint32_t output(Context& c);
uint32_t immediateStream(Context& c);
uint32_t floatBatch(Context& c, uint32_t entry);
uint32_t billboards(Context& c);

// The vertex programs, run before a transform stage.
void pointLights(Context& c);
void directionalLighting(Context& c, bool withPointLights);
void diffuseLighting(Context& c, int32_t alpha);
void reflectionWithAux(Context& c);
void reflection(Context& c);
void fill(Context& c, int32_t alpha);
void setAlpha(Context& c, int32_t alpha);
void projectCoordinates(Context& c);
void transformCoordinates(Context& c);
void flatColour(Context& c);
void scaleColours(Context& c);
void auxiliaryCoordinates(Context& c);

// A vertex as the clip path holds it after writing its output.
struct HeldVertex {
  F4 position;  // clip space
  F4 st;        // S, T as floats, z of qword 1
  F4 colour;    // as floats
  uint32_t outcode;
  int32_t screenX, screenY;
};
// Clips one triangle that crosses a plane; returns true when the triangle's
// last vertex must not close it in the batch's packet (the clipper drew it or
// nothing of it is left), false when the GS can draw it as it is.
bool clipTriangle(Context& c, const HeldVertex& a, const HeldVertex& b, const HeldVertex& d);

}  // namespace Lumo::Vu1
