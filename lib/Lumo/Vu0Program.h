// The VU0 micro-program: routines the main processor starts in macro mode.
//
// The routines are C++ code working on VU0's registers and data memory; the
// image of 328 instructions that `MicroProgram` uploads to VU0 micro memory
// stands for them (the unit checks at every call that its micro memory holds
// the image). Inputs and results, by entry:
//
//   0    ray test. Data memory: ray records of eight qwords at 0, 8, 16, ...
//        (box minimum, box maximum, origin with the length in w, direction,
//        nearest hit with t in w, farthest hit with t in w, the normal of each
//        with the tag in w); the vertices from qword vi2. vi1 ray count, vi3
//        vertex count, vi4 1 for a fan, vi10 1 to count only, vf28/vf29 the
//        vertices' box, vf30 w the tag. Results: the records, vi9 = hits of
//        this run, vi11 += vi9.
//   114  Euler step: vf5 = vf1 + vf2 * vf4.x, vf6 = vf2 + vf3 * vf4.x (x, y, z).
//   123  as 114, the acceleration step's x negated when vi1 != 0, its z when
//        vi2 != 0.
//   140  billboard corners: vf1 right, vf2 up, vf3 (width, height, size, final
//        scale), vf4 centre, vf5-vf8 transform rows, vf9-vf11 rotation rows, vi1
//        1 to rotate; vf12-vf15 the corners -r-u, +r-u, -r+u, +r+u (w = 1).
//   179  box transform: vf1/vf2 box, vf3-vf6 matrix rows; vf15/vf16 the box of
//        the eight carried corners (w = 1).
//   238  box cull: vf1/vf2 box, vf3-vf6 matrix to clip space; vi1 = 0 when all
//        eight corners lie outside one clip plane, else 1.
#pragma once

#include <cstdint>

namespace Lumo {

class Vu0Program {
 public:
  static constexpr uint32_t kInstructions = 328;
  static constexpr uint32_t kRayTest = 0;
  static constexpr uint32_t kEulerStep = 114;
  static constexpr uint32_t kEulerStepMirrored = 123;
  static constexpr uint32_t kBillboardCorners = 140;
  static constexpr uint32_t kBoxTransform = 179;
  static constexpr uint32_t kBoxCull = 238;
  // Ray records and vertices share the 256 qwords of VU0 data memory.
  static constexpr int kDataQwords = 256;
  static constexpr int kRayRecordQwords = 8;

  // The image in guest memory, made on first use.
  static const void* start();
  static const void* end();
  // Puts the routines in place on VU0 for the image.
  static void registerRoutines();
  // Registers the routines and uploads the image through VIF0 at once, with a
  // packet of its own: for callers that run without a frame's packets.
  static void load();
};

}  // namespace Lumo
