// A ground made of a few planes, for tests and tools: a level plane at y = 0,
// a ramp rising along +x, or a kerb step. Each part is a surface of its own
// with a section type the caller may choose (ST_DEFAULT unless set).
//
//   kPlane  y = 0 everywhere.
//   kRamp   y = 0 for x < rampStart, rising by rampSlope per metre up to
//           rampEnd, level beyond.
//   kKerb   y = 0 for x < kerbX, kerbHeight from kerbX on, with its vertical
//           face at kerbX.
// A patch (x from patchStart to patchEnd, on the level ground) can carry a
// section type of its own.
#pragma once

#include <cstdint>

#include "lib/carsim/GroundQuery.h"
#include "lib/math/Vector3.h"

class AnalyticGround : public GroundQuery {
 public:
  enum Shape { kPlane, kRamp, kKerb };
  // Surface tags of the parts.
  enum Surface : uint32_t { kGround = 1, kPatch = 2, kRampFace = 3, kTop = 4, kKerbFace = 5, kSurfaces = 6 };

  explicit AnalyticGround(Shape groundShape) : shape(groundShape) {}

  void collide(GroupCollisionData& group, Sceno::Movable* owner) override;
  int32_t sectionType(uint32_t surface) const override;
  void setSectionType(Surface surface, int32_t type) { types[surface] = type; }
  // Every ray of the group; counts for the tests and benchmarks.
  int32_t queries = 0;

  Shape shape;
  float rampStart = 10.0f;
  float rampEnd = 30.0f;
  float rampSlope = 0.2f;
  float kerbX = 5.0f;
  float kerbHeight = 0.1f;
  float patchStart = 0.0f;
  float patchEnd = 0.0f;  // no patch while patchEnd <= patchStart

 private:
  int32_t types[kSurfaces] = {};
};
