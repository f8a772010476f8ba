// The transform stages and the output stage of the VU1 program.
#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

// Where the program goes after a stage: the continuation word, else the end.
uint32_t continuation(const Context& c) {
  int32_t next = loadWord(c.at(kCounters), 2);
  if (next == 0) return kEnd;
  if (next != int32_t(kBillboardNext))
    FATAL_ERROR("VU1 entry %u: the continuation word at %u z holds %d, where the program has no code", c.entry,
                kCounters, next);
  return kBillboardNext;
}

// Leaves what the output stage reads: for a first vertex at 13, header z becomes 6, the start of
// the output, and the outcode word goes to 12.
uint32_t finishTransform(const Context& c, const Layout& l, uint32_t andOc, uint32_t orOc) {
  storeWord(c.rel(0), 2, l.first - 7);
  uint8_t* word = c.rel(l.first - 1);
  storeWord(word, 0, static_cast<int32_t>(andOc));
  storeWord(word, 1, static_cast<int32_t>(orOc));
  // A bit left in the AND means that every vertex lies beyond the same clip plane, so the batch is
  // dropped without output.
  if (andOc == 0) return kOutput;
  return continuation(c);
}

// A vertex's three output qwords from its four input qwords.
struct Out {
  F4 st;
  I4 colour;
  I4 xyzf;
};

// Holds the same three qwords as Out in the same order, because convert copies one onto the other
// byte by byte.
struct OutLanes {
  V4f st;
  V4i colour, xyzf;
};

inline OutLanes convertLanes(const uint8_t* v, V4f scale, V4f offset) {
  V4f cp = loadVf(v);
  V4i st = loadVi(v + 16);
  V4i w3 = loadVi(v + 48);
  float q = asFloat(w3[2]);
  // S and T from 4.12, the third coordinate as it is, the fourth unused.
  const V4i fixed = {-1, -1, 0, 0}, third = {0, 0, -1, 0};
  const V4f unit = {1.0f / kFixed12, 1.0f / kFixed12, 0.0f, 0.0f};
  // The third coordinate is already a float bit pattern, so it is masked in unconverted. An S of
  // 2048 becomes 0.5, and with q = 0.25 it leaves as 0.125.
  V4f coords = (V4f)(((V4i)(__builtin_convertvector(st, V4f) * unit) & fixed) | (st & third));
  V4i xyzf = ftoi0(scale * (cp * q) + offset);
  // Fog takes the place of w. With a fog maximum of 255 it is at most 4080, which leaves bit 15
  // free for the output stage's no-draw flag.
  xyzf[3] = w3[3];
  return {coords * q, loadVi(v + 32), xyzf};
}

inline Out convert(const uint8_t* v, const F4& scale, const F4& offset) {
  V4f s, o;
  std::memcpy(&s, &scale, 16);
  std::memcpy(&o, &offset, 16);
  OutLanes lanes = convertLanes(v, s, o);
  Out out;
  std::memcpy(&out, &lanes, sizeof out);
  return out;
}

inline void put(uint8_t* o, const OutLanes& out) {
  storeV(o, out.st);
  storeV(o + 16, out.colour);
  storeV(o + 32, out.xyzf);
}
inline void put(uint8_t* o, const Out& out) {
  store(o, out.st);
  store(o + 16, out.colour);
  store(o + 32, out.xyzf);
}

// Collects what the clipper needs of a vertex: the clip-space position, texture coordinates not
// yet multiplied by 1 / w, float colour, outcode and screen x and y. It is a copy, so it outlives
// the input that the output overwrites.
HeldVertex hold(const uint8_t* v, const Out& out) {
  I4 st = loadI(v + 16);
  return {loadF(v),
          {itof12(st.x), itof12(st.y), asFloat(st.z), 0.0f},
          {float(out.colour.x), float(out.colour.y), float(out.colour.z), float(out.colour.w)},
          static_cast<uint32_t>(loadWord(v + 48, 1)),
          out.xyzf.x,
          out.xyzf.y};
}

// The transform of four vertices at `v` (the first `n` of them stored; the
// rest repeat the last one): clip-space positions as rows, then their x, y, z
// and w as columns for the outcodes, 1 / w and fog of all four at once.
struct TransformLanes {
  V4f r0, r1, r2, r3;
  V4f fogMax, fogScale, fogFar;
};

inline __attribute__((always_inline)) V4i transformFour(const TransformLanes& t, uint8_t* v, int32_t n) {
  const V4f zero = {0.0f, 0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f, 1.0f}, sixteen = {16.0f, 16.0f, 16.0f, 16.0f};
  const V4f largest = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  V4f cp[4];
  for (int32_t k = 0; k < 4; ++k) {
    if (k >= n) {
      // Repeating the last vertex leaves the AND and OR of the outcodes unchanged. It needs n >=
      // 1, since lane 0 has nothing before it to repeat.
      cp[k] = cp[k - 1];
      continue;
    }
    V4f p = __builtin_convertvector(loadVi(v + 64 * k), V4f);
    cp[k] = t.r0 * p[0] + t.r1 * p[1] + t.r2 * p[2] + t.r3;
    // The integer position is replaced by the clip-space one, so a batch can be transformed only
    // once.
    storeV(v + 64 * k, cp[k]);
  }
  // Two rounds of shuffles turn four xyzw rows into columns: first {x0, x1, y0, y1} and its like,
  // then {x0, x1, x2, x3}.
  V4f xy01 = __builtin_shufflevector(cp[0], cp[1], 0, 4, 1, 5);
  V4f xy23 = __builtin_shufflevector(cp[2], cp[3], 0, 4, 1, 5);
  V4f zw01 = __builtin_shufflevector(cp[0], cp[1], 2, 6, 3, 7);
  V4f zw23 = __builtin_shufflevector(cp[2], cp[3], 2, 6, 3, 7);
  V4f x = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5), y = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7);
  V4f z = __builtin_shufflevector(zw01, zw23, 0, 1, 4, 5), w = __builtin_shufflevector(zw01, zw23, 2, 3, 6, 7);
  // CLIP's bits: x, y, z above +w in 0, 2, 4; below -w in 1, 3, 5.
  const V4f below = -w;
  // A true comparison gives all ones, and the mask keeps that plane's bit. With w = 2, the point
  // (3, -3, 0) gets 1 + 8 = 9; a point exactly on a plane gets no bit for it.
  V4i oc = ((x > w) & 1) | ((x < below) & 2) | ((y > w) & 4) | ((y < below) & 8) | ((z > w) & 16) | ((z < below) & 32);
  // 1 / w as the unit divides: the largest value for a zero w.
  V4i inverse = (V4i)select(w != zero, one / w, largest);
  // Clamped between 0 and the maximum before the scaling by 16, which gives four fraction bits: a
  // fog value of 100 is stored as 1600.
  V4i fog = ftoi0(lesser(greater((t.fogFar - z) * t.fogScale, zero), t.fogMax) * sixteen);
  // Each vertex's fourth qword: {0, outcode, 1 / w, fog}.
  const V4i none = {0, 0, 0, 0};
  V4i lo = __builtin_shufflevector(none, oc, 0, 4, 1, 5), hi = __builtin_shufflevector(none, oc, 2, 6, 3, 7);
  V4i qLo = __builtin_shufflevector(inverse, fog, 0, 4, 1, 5), qHi = __builtin_shufflevector(inverse, fog, 2, 6, 3, 7);
  const V4i tails[4] = {__builtin_shufflevector(lo, qLo, 0, 1, 4, 5), __builtin_shufflevector(lo, qLo, 2, 3, 6, 7),
                        __builtin_shufflevector(hi, qHi, 0, 1, 4, 5), __builtin_shufflevector(hi, qHi, 2, 3, 6, 7)};
  // Only real vertices are stored, as the padding lanes would write past the end of the batch.
  for (int32_t k = 0; k < n && k < 4; ++k) storeV(v + 64 * k + 48, tails[k]);
  return oc;
}

}  // namespace

uint32_t transform(Context& c) {
  Layout l = batchLayout(c);
  const F4 fog = loadF(c.at(kFog));
  const TransformLanes t{loadVf(c.at(kMatrix)),        loadVf(c.at(kMatrix + 1)),    loadVf(c.at(kMatrix + 2)),
                         loadVf(c.at(kMatrix + 3)),    V4f{fog.x, fog.x, fog.x, fog.x}, V4f{fog.y, fog.y, fog.y, fog.y},
                         V4f{fog.w, fog.w, fog.w, fog.w}};
  // The AND starts with all six plane bits set and the OR with none, so neither start value
  // affects the result.
  V4i andOc = {0x3F, 0x3F, 0x3F, 0x3F}, orOc = {0, 0, 0, 0};
  uint8_t* v = c.rel(l.first);
  int32_t i = 0;
  for (; i + 4 <= l.vertices; i += 4, v += 256) {
    V4i oc = transformFour(t, v, 4);
    andOc &= oc;
    orOc |= oc;
  }
  // The remainder goes through the same code: ten vertices make two full groups and one call with
  // n = 2.
  if (i < l.vertices) {
    V4i oc = transformFour(t, v, l.vertices - i);
    andOc &= oc;
    orOc |= oc;
  }
  // Folds the four lanes into lane 0, first across the halves and then between neighbours.
  andOc &= __builtin_shufflevector(andOc, andOc, 2, 3, 0, 1);
  orOc |= __builtin_shufflevector(orOc, orOc, 2, 3, 0, 1);
  andOc &= __builtin_shufflevector(andOc, andOc, 1, 0, 3, 2);
  orOc |= __builtin_shufflevector(orOc, orOc, 1, 0, 3, 2);
  return finishTransform(c, l, static_cast<uint32_t>(andOc[0]), static_cast<uint32_t>(orOc[0]));
}

// Works like transform, one vertex at a time, but pulls the depth slightly forward and can fade
// alpha with distance.
uint32_t coplanarTransform(Context& c, bool fade) {
  Layout l = batchLayout(c);
  Rows m = loadRows(c, kMatrix);
  F4 fog = loadF(c.at(kFog));
  uint32_t andOc = 0x3F, orOc = 0;
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    I4 p = loadI(v);
    F4 cp = times(float(p.x), float(p.y), float(p.z), 1.0f, m);
    uint32_t oc = clipCode(cp);
    store(v + 48, I4{0, static_cast<int32_t>(oc), asInt(vuDivide(1.0f, cp.w)), ftoi4(fogOf(cp.z, fog))});
    if (fade) {
      // Alpha falls from 128 at z = 0 to 0 at the fade-out distance, and stays 0 beyond it: with a
      // distance of 1000, z = 750 gives 32.
      float alpha = vuDivide((fog.z - cp.z) * 128.0f, fog.z);
      storeWord(v + 32, 3, ftoi0(alpha > 0.0f ? alpha : 0.0f));
    }
    // Depth moved by 1.25 % of its distance from the far plane.
    cp.z = cp.w + 1.0125f * (cp.z - cp.w);
    // The moved depth is stored only now, after outcode, fog and alpha were taken from the
    // original z. With w = 100, a z of 60 becomes 100 - 1.0125 * 40 = 59.5.
    store(v, cp);
    andOc &= oc;
    orOc |= oc;
  }
  return finishTransform(c, l, andOc, orOc);
}

uint32_t output(Context& c) {
  I4 h = loadI(c.rel(0));
  int32_t runs = h.x, first = h.y, out = h.z;
  if (runs < 1) badHeader(c, "has no runs");
  if (first < firstVertex(runs) || first > int32_t(kBufferQwords))
    badHeader(c, "puts its first vertex over its run words or past the 431-qword buffer");
  int32_t vertices = 0;
  for (int32_t r = 0; r < runs; ++r) vertices += static_cast<int32_t>(runWord(c, r) & 0x7FFF);
  // Header z now holds the output start, so the end of the vertices is worked out again from the
  // run words.
  Layout l = checkLayout(c, first, first + 4 * vertices);
  // Output may start at least 7 qwords before the first vertex or after the last one. From first -
  // 7, a vertex needs 3 qwords of output against 4 of input, and each run's tag is covered by its
  // at least one vertex, so writing never overtakes reading.
  if (out < firstVertex(runs) - 7 || (out > first - 7 && out < l.end))
    badHeader(c, "puts its output over its run words or its vertices");
  if (out + runs + 3 * vertices > int32_t(kBufferQwords))
    badHeader(c, "leaves no room for its output in the 431-qword buffer");

  // Header y becomes the packet's absolute address, so the code below uses the local copy of
  // first.
  storeWord(c.rel(0), 1, static_cast<int32_t>(c.top) + out);
  I4 strip = loadI(c.at(kTemplateStrip)), fan = loadI(c.at(kTemplateFan));
  F4 scale = loadF(c.at(kViewportScale)), offset = loadF(c.at(kViewportOffset));
  // Read before any output is written, because the second vertex's output can already cover this
  // qword.
  I4 outcodes = loadI(c.rel(first - 1));
  if (outcodes.x != 0) return kEnd;

  uint8_t* o = c.rel(out);
  const uint8_t* v = c.rel(first);
  if (outcodes.y == 0) {
    V4f scaleLanes = loadVf(c.at(kViewportScale)), offsetLanes = loadVf(c.at(kViewportOffset));
    for (int32_t r = 0; r < runs; ++r) {
      uint32_t word = runWord(c, r), n = word & 0x7FFF;
      I4 tag = word & 0x8000 ? fan : strip;
      // The low word of a GIF tag holds the vertex count, with bit 15 marking the end of the
      // packet: a last run of 4 gives 0x8004.
      tag.x = static_cast<int32_t>(n | (r + 1 == runs ? 0x8000 : 0));
      store(o, tag);
      o += 16;
      for (uint32_t k = 0; k < n; ++k, v += 64, o += 48) put(o, convertLanes(v, scaleLanes, offsetLanes));
    }
  } else {
    // Each triangle is judged by the outcodes of its three vertices.
    uint8_t* counters = c.at(kCounters);
    int32_t rejected = loadWord(counters, 0), clipped = loadWord(counters, 1);
    // The save area follows the run words and ends just before the earliest output start: for one
    // run it is qwords 2 to 5, with output from 6.
    uint8_t* save = c.rel(2 + (runs - 1) / 4);
    HeldVertex centre{}, prev1{}, prev2{};
    for (int32_t r = 0; r < runs; ++r) {
      uint32_t word = runWord(c, r), n = word & 0x7FFF;
      bool isFan = word & 0x8000;
      I4 tag = isFan ? fan : strip;
      tag.x = static_cast<int32_t>(n | (r + 1 == runs ? 0x8000 : 0));
      store(o, tag);
      o += 16;
      for (uint32_t k = 0; k < n; ++k, v += 64, o += 48) {
        Out result = convert(v, scale, offset);
        HeldVertex cur = hold(v, result);
        if (isFan && k == 0) {
          // The output overwrites the centre's input: keep it for the fan's triangles.
          std::memcpy(save, v, 64);
          centre = hold(save, convert(save, scale, offset));
        }
        bool skip = true;
        // The count restarts with each run, so the first two vertices complete no triangle and
        // none spans two runs.
        if (k >= 2) {
          const HeldVertex& a = isFan ? centre : prev2;
          // Outcodes 1, 1 and 5 share bit 1, so the triangle is rejected; 1, 0 and 0 share none
          // and go to the clipper.
          uint32_t any = a.outcode | prev1.outcode | cur.outcode, all = a.outcode & prev1.outcode & cur.outcode;
          if (any == 0) {
            skip = false;
          } else if (all != 0) {
            ++rejected;
          } else {
            ++clipped;
            skip = clipTriangle(c, a, prev1, cur);
          }
        }
        // Bit 15 of the fourth word tells the GS to take the vertex without drawing, so it still
        // counts for the triangles that follow.
        if (skip) result.xyzf.w |= 0x8000;
        put(o, result);
        prev2 = prev1;
        prev1 = cur;
      }
    }
    storeWord(counters, 0, rejected);
    storeWord(counters, 1, clipped);
  }
  // Kicked only once all runs are written, as the tags and vertices form one packet.
  kick(c, c.top + static_cast<uint32_t>(out));
  return continuation(c);
}

}  // namespace Lumo::Vu1
