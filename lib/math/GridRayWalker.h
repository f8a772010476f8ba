// Walks a two-dimensional ray or segment through a regular grid and visits, in order
// of distance, every cell the ray passes through.
#pragma once

#include <cstdint>

#include "lib/math/Vector2.h"

namespace Math {

// u and v are the two grid axes (the world passes ground-plane x and z). Cell numbers
// may lie outside the grid when clipping is off. Usual loop: start; while not
// finished, use (cellU, cellV), then step.
struct GridRayWalker {
  float originU = 0.0f, originV = 0.0f;
  float cellSizeU = 1.0f, cellSizeV = 1.0f;
  int32_t cellsU = 0, cellsV = 0;
  // The current point, relative to the origin.
  float positionU = 0.0f, positionV = 0.0f;
  float directionU = 0.0f, directionV = 0.0f;
  float length = 0.0f;
  int32_t clip = 0;
  // Set when the walk leaves the grid or can never enter it.
  int32_t out = 0;
  int32_t cellU = 0, cellV = 0;
  float travelled = 0.0f;
  // The travelled distance at the next cell boundary in u and in v.
  float nextU = 0.0f, nextV = 0.0f;

  void setGrid(int32_t cellsU, int32_t cellsV, float originU, float originV, float cellSizeU,
               float cellSizeV);
  // Starts at p along the unit direction (du, dv) for `length`; with clip, a start off
  // the grid moves onto it. Returns 1 when the walk is finished at once.
  int start(float pu, float pv, float du, float dv, int clip, float length);
  // The segment from a to b.
  int start(float au, float av, float bu, float bv, int clip);
  int start(const Vector2& p, const Vector2& d, int clip, float length) {
    return start(p.x, p.y, d.x, d.y, clip, length);
  }
  int start(const Vector2& a, const Vector2& b, int clip) { return start(a.x, a.y, b.x, b.y, clip); }
  void step();
  int isFinished() const { return (clip && out) || travelled >= length; }
};

}  // namespace Math
