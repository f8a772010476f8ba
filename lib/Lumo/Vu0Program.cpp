/*
 * Carries out VU0's ray test, Euler steps, billboard corners and box tests in C++, and builds the
 * image that stands for them in micro memory. Each routine takes its inputs from the unit's
 * registers and leaves its results there; the ray test also works on data memory and keeps a
 * running total in vi11 between calls. registerRoutines ties each routine to its entry address and
 * has to come before a call to that entry. load does this itself and then uploads the image.
 */
#include "lib/Lumo/Vu0Program.h"

#include <cmath>
#include <cstring>

#include "console/dma/Channel.h"
#include "console/ee/Heap.h"
#include "console/vu/VectorUnit.h"
#include "lib/platform/MicroProgram.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace Lumo {

namespace {

using vu::Call;

struct V4 {
  float x, y, z, w;
};

V4 load(const float* q) { return {q[0], q[1], q[2], q[3]}; }
void storeXYZ(float* q, float x, float y, float z) {
  q[0] = x;
  q[1] = y;
  q[2] = z;
}

// Entry 0: every ray against every triangle of the strip or fan.
void rayTest(const Call& call) {
  vu::VectorUnit& u = call.unit;
  const int rays = u.vi(1);
  const int first = u.vi(2);
  const int count = u.vi(3);
  const bool fan = u.vi(4) != 0;
  const bool countOnly = u.vi(10) != 0;
  const V4 lo = load(u.vf(28));
  const V4 hi = load(u.vf(29));
  uint32_t tag;
  std::memcpy(&tag, &u.vf(30)[3], 4);

  // The vertices, in order (addresses wrap as the unit's do).
  alignas(16) float vertex[Vu0Program::kDataQwords][4];
  // Clamped to the size of `vertex`, which a larger count in vi3 would overrun.
  const int n = count < Vu0Program::kDataQwords ? count : Vu0Program::kDataQwords;
  for (int i = 0; i < n; ++i) std::memcpy(vertex[i], u.dataQword(static_cast<uint32_t>(first + i)), 16);

  int hits = 0;
  for (int r = 0; r < rays; ++r) {
    float* rec[8];
    for (int k = 0; k < 8; ++k)
      rec[k] = reinterpret_cast<float*>(u.dataQword(static_cast<uint32_t>(r * Vu0Program::kRayRecordQwords + k)));
    const float* bmin = rec[0];
    const float* bmax = rec[1];
    // A ray whose box misses the strip's box skips all the triangles; boxes that touch are still
    // tested.
    if (hi.x - bmin[0] < 0 || hi.y - bmin[1] < 0 || hi.z - bmin[2] < 0 || bmax[0] - lo.x < 0 ||
        bmax[1] - lo.y < 0 || bmax[2] - lo.z < 0)
      continue;
    const float ox = rec[2][0], oy = rec[2][1], oz = rec[2][2], length = rec[2][3];
    const float dx = rec[3][0], dy = rec[3][1], dz = rec[3][2];
    // n vertices make n - 2 triangles, and fewer than three make none. k restarts at 0 in each
    // run, so a split strip must be cut at an even vertex to keep its facing.
    for (int k = 0; k + 2 < n; ++k) {
      const float* a = vertex[fan ? 0 : k];
      const float* b = vertex[k + 1];
      const float* c = vertex[k + 2];
      // e1 to the third vertex, e2 to the second.
      const float e1x = c[0] - a[0], e1y = c[1] - a[1], e1z = c[2] - a[2];
      const float e2x = b[0] - a[0], e2y = b[1] - a[1], e2z = b[2] - a[2];
      // p is direction x e1, and det its dot product with e2. uu then becomes the weight of b and
      // vv that of c in the hit point.
      const float px = dy * e1z - dz * e1y, py = dz * e1x - dx * e1z, pz = dx * e1y - dy * e1x;
      const float det = e2x * px + e2y * py + e2z * pz;
      // Skips triangles parallel to the ray and those collapsed by a repeated vertex, and keeps
      // the division below finite. The sign of det is not looked at, so both faces can be hit.
      if (std::fabs(det) < 0.00001f) continue;
      const float sx = ox - a[0], sy = oy - a[1], sz = oz - a[2];
      const float inv = 1.0f / det;
      const float uu = (sx * px + sy * py + sz * pz) * inv;
      if (!(uu >= 0.0f && uu < 1.0f)) continue;
      const float qx = sy * e2z - sz * e2y, qy = sz * e2x - sx * e2z, qz = sx * e2y - sy * e2x;
      const float vv = (dx * qx + dy * qy + dz * qz) * inv;
      // The edge from b to c (uu + vv = 1) is left out while the edge from a to b (vv = 0) counts.
      // In a strip, b-c of one triangle is a-b of the next, so apart from rounding a hit on it
      // counts once. The negated comparisons also reject NaN.
      if (!(vv >= 0.0f) || !(uu + vv < 1.0f)) continue;
      const float t = (e1x * qx + e1y * qy + e1z * qz) * inv;
      // t is measured in lengths of the direction vector and compared directly with `length`; a
      // hit exactly at `length` counts.
      if (!(t >= 0.0f) || t > length) continue;
      ++hits;
      // Stops at the first triangle hit in list order, which need not be the nearest, and leaves
      // the record untouched.
      if (countOnly) break;
      const float hx = ox + t * dx, hy = oy + t * dy, hz = oz + t * dz;
      // The normal e2 x e1; a strip's every second triangle faces the other way.
      float nx = e2y * e1z - e2z * e1y, ny = e2z * e1x - e2x * e1z, nz = e2x * e1y - e2y * e1x;
      float scale = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
      // Triangle k = 0 gives 3, odd, and keeps its normal; k = 1 gives 4, even, and is turned
      // round.
      if (!fan && ((k + 3) & 1) == 0) scale = -scale;
      nx *= scale;
      ny *= scale;
      nz *= scale;
      // Both bounds are tested for each hit, so a single hit fills nearest and farthest alike. For
      // t = 5, 2, 9 the nearest goes 5, 2 and the farthest 5, 9. Of equal t the first one stays.
      if (t < rec[4][3]) {
        storeXYZ(rec[4], hx, hy, hz);
        rec[4][3] = t;
        storeXYZ(rec[6], nx, ny, nz);
        std::memcpy(&rec[6][3], &tag, 4);
      }
      if (t > rec[5][3]) {
        storeXYZ(rec[5], hx, hy, hz);
        rec[5][3] = t;
        storeXYZ(rec[7], nx, ny, nz);
        std::memcpy(&rec[7][3], &tag, 4);
      }
    }
  }
  u.vi(9) = static_cast<uint16_t>(hits);
  // Accumulates over runs until beginCollisionTest clears it, wrapping at 16 bits: 65535 + 2
  // leaves 1.
  u.vi(11) = static_cast<uint16_t>(u.vi(11) + hits);
}

void eulerStep(const Call& call, bool mirrored) {
  vu::VectorUnit& u = call.unit;
  const float* p = u.vf(1);
  const float* v = u.vf(2);
  const float* a = u.vf(3);
  const float step = u.vf(4)[0];
  float da[3] = {a[0] * step, a[1] * step, a[2] * step};
  // vi1 and vi2 matter only to the mirrored entry; the plain one ignores whatever they hold.
  if (mirrored && u.vi(1) != 0) da[0] = -da[0];
  if (mirrored && u.vi(2) != 0) da[2] = -da[2];
  float* position = u.vf(5);
  float* velocity = u.vf(6);
  for (int k = 0; k < 3; ++k) {
    // The position moves with the velocity from before the step: v = 10, a = -4 and step = 0.5
    // give a move of 5 and a new velocity of 8.
    position[k] = p[k] + v[k] * step;
    velocity[k] = v[k] + da[k];
  }
}

void eulerStepPlain(const Call& call) { eulerStep(call, false); }
void eulerStepMirrored(const Call& call) { eulerStep(call, true); }

// x * rows[0] + y * rows[1] + z * rows[2] (+ rows[3] for a point), x, y, z.
void rowProduct(const float* v, float* const rows[4], bool point, float out[3]) {
  for (int k = 0; k < 3; ++k) {
    // `out` must not be the same array as `v`, whose components are all read again for each k.
    // rows[3] is read for points only, so the rotation can pass null there.
    float s = v[0] * rows[0][k] + v[1] * rows[1][k] + v[2] * rows[2][k];
    out[k] = point ? s + rows[3][k] : s;
  }
}

void billboardCorners(const Call& call) {
  vu::VectorUnit& u = call.unit;
  float* transform[4] = {u.vf(5), u.vf(6), u.vf(7), u.vf(8)};
  float* rotation[4] = {u.vf(9), u.vf(10), u.vf(11), nullptr};
  const float* size = u.vf(3);
  float centre[3];
  rowProduct(u.vf(4), transform, true, centre);
  // The scaled axes reach from the centre to a side, so the quad spans twice width * size: width 2
  // and size 0.5 with a unit right vector put the sides at -1 and +1, before the final scale.
  const float rs = size[0] * size[2], us = size[1] * size[2], scale = size[3];
  float r[3], up[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = u.vf(1)[k] * rs;
    up[k] = u.vf(2)[k] * us;
  }
  const float sides[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const bool rotate = u.vi(1) != 0;
  for (int c = 0; c < 4; ++c) {
    float corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = (sides[c][0] < 0 ? -r[k] : r[k]) + (sides[c][1] < 0 ? -up[k] : up[k]);
    if (rotate) {
      float turned[3];
      rowProduct(corner, rotation, false, turned);
      std::memcpy(corner, turned, sizeof corner);
    }
    float* out = u.vf(12 + c);
    // The centre is added after the rotation, so the quad turns about its own centre; the final
    // scale then applies to offset and centre together.
    for (int k = 0; k < 3; ++k) out[k] = (corner[k] + centre[k]) * scale;
    out[3] = 1.0f;
  }
}

// The eight corners in the program's order: x from the maximum first, then y,
// then z.
void boxCorner(const float* lo, const float* hi, int k, float out[3]) {
  // A set bit picks the minimum: k = 0 is the maximum corner, and k = 5 takes minimum x, maximum y
  // and minimum z.
  out[0] = (k & 1) ? lo[0] : hi[0];
  out[1] = (k & 2) ? lo[1] : hi[1];
  out[2] = (k & 4) ? lo[2] : hi[2];
}

void boxTransform(const Call& call) {
  vu::VectorUnit& u = call.unit;
  float* rows[4] = {u.vf(3), u.vf(4), u.vf(5), u.vf(6)};
  float lo[3], hi[3];
  for (int c = 0; c < 8; ++c) {
    float corner[3], p[3];
    boxCorner(u.vf(1), u.vf(2), c, corner);
    rowProduct(corner, rows, true, p);
    for (int k = 0; k < 3; ++k) {
      // Corner 0 sets both bounds, which hold nothing before it. All eight corners are needed,
      // because a rotation can make any of them the extreme one.
      if (c == 0 || p[k] < lo[k]) lo[k] = p[k];
      if (c == 0 || p[k] > hi[k]) hi[k] = p[k];
    }
  }
  float* outLo = u.vf(15);
  float* outHi = u.vf(16);
  storeXYZ(outLo, lo[0], lo[1], lo[2]);
  storeXYZ(outHi, hi[0], hi[1], hi[2]);
  outLo[3] = outHi[3] = 1.0f;
}

void boxCull(const Call& call) {
  vu::VectorUnit& u = call.unit;
  float* rows[4] = {u.vf(3), u.vf(4), u.vf(5), u.vf(6)};
  uint32_t outside = 0x3F;
  for (int c = 0; c < 8; ++c) {
    float corner[3];
    boxCorner(u.vf(1), u.vf(2), c, corner);
    float p[4];
    for (int k = 0; k < 4; ++k)
      p[k] = corner[0] * rows[0][k] + corner[1] * rows[1][k] + corner[2] * rows[2][k] + rows[3][k];
    const float w = std::fabs(p[3]);
    uint32_t code = 0;
    for (int k = 0; k < 3; ++k) {
      if (p[k] > w) code |= 1u << (2 * k);
      if (p[k] < -w) code |= 2u << (2 * k);
    }
    // A bit survives only if every corner so far lies outside that plane: codes 0x05 and 0x01
    // leave 0x01. A box beyond the view but not wholly outside a single plane therefore still
    // reports 1.
    outside &= code;
    if (outside == 0) {
      u.vi(1) = 1;
      return;
    }
  }
  u.vi(1) = 0;
}

constexpr uint32_t kRoutineEnds[] = {Vu0Program::kEulerStep,        Vu0Program::kEulerStepMirrored,
                                     Vu0Program::kBillboardCorners, Vu0Program::kBoxTransform,
                                     Vu0Program::kBoxCull,          304,
                                     Vu0Program::kInstructions};

// The image: lower and upper NOPs, with the end bit on the instruction before
// each routine's last.
uint32_t* makeImage() {
  // Eight bytes per instruction, 2624 in all, aligned to a qword for the DMA transfer.
  auto* words = static_cast<uint32_t*>(ee::heapMemalign(16, Vu0Program::kInstructions * 8));
  if (!words) FATAL_ERROR("Vu0Program - no memory for the program image");
  for (uint32_t i = 0; i < Vu0Program::kInstructions; ++i) {
    words[2 * i] = 0x8000033C;
    words[2 * i + 1] = 0x000002FF;
  }
  // The unit executes one more instruction after the one with the end bit. For the end at 114 the
  // bit goes into instruction 112, upper word 225, and the routine stops after 113.
  for (uint32_t end : kRoutineEnds) words[2 * (end - 2) + 1] |= 0x40000000;
  return words;
}

uint32_t* image() {
  // Built once and kept, so start and end refer to the same block on every call.
  static uint32_t* words = makeImage();
  return words;
}

}  // namespace

const void* Vu0Program::start() { return image(); }
const void* Vu0Program::end() { return image() + 2 * kInstructions; }

void Vu0Program::registerRoutines() {
  vu::VectorUnit& u = vu::unit(0);
  // The unit gets the same image that load uploads, since it compares its micro memory with it at
  // each call.
  u.setProgram(start(), kInstructions);
  u.registerEntry(kRayTest, rayTest);
  u.registerEntry(kEulerStep, eulerStepPlain);
  u.registerEntry(kEulerStepMirrored, eulerStepMirrored);
  u.registerEntry(kBillboardCorners, billboardCorners);
  u.registerEntry(kBoxTransform, boxTransform);
  u.registerEntry(kBoxCull, boxCull);
}

void Vu0Program::load() {
  registerRoutines();
  MicroProgram program(0, start(), end());
  Psx2::Packet packet(8, 0, "Vu0Program");
  program.load(packet);
  packet.end();
  packet.closeTag();
  packet.send(true);
  // Waits for the channel before returning, so that the caller can start a routine straight away.
  if (dma::channel(0).sync() != 0) FATAL_ERROR("Vu0Program::load - the upload through VIF0 failed");
}

}  // namespace Lumo
