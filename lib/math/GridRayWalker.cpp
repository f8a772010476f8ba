/*
 * Moves a point along a ray from one cell boundary to the next. The layout given to setGrid is
 * read by start, which makes the point relative to the origin, pulls it onto the grid when
 * clipping is on, and finds the distances of the next u and v boundaries. After that, step crosses
 * the nearer boundary and pushes that one forward by a cell.
 */
#include "lib/math/GridRayWalker.h"

#include <cmath>

#include "lib/util/Numeric.h"

namespace Math {

namespace {

// Cell counters wrap as the processor's adds do.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Distance along the ray to the first cell edge ahead. With cell 2, size 4 and position 9,
// direction 0.5 gives (12 - 9) / 0.5 = 6 and -0.5 gives (8 - 9) / -0.5 = 2. A zero direction
// yields a huge distance, so the other axis wins in step.
float firstBoundary(int32_t cell, float size, float position, float direction) {
  if (direction > 0.0f) return (static_cast<float>(wrapAdd(cell, 1)) * size - position) / direction;
  if (direction < 0.0f) return (static_cast<float>(cell) * size - position) / direction;
  return 1e10f;
}

}  // namespace

void GridRayWalker::setGrid(int32_t cu, int32_t cv, float ou, float ov, float su, float sv) {
  cellsU = cu;
  cellsV = cv;
  originU = ou;
  originV = ov;
  cellSizeU = su;
  cellSizeV = sv;
}

int GridRayWalker::start(float pu, float pv, float du, float dv, int clipWalk, float walkLength) {
  length = walkLength;
  clip = clipWalk;
  travelled = 0.0f;
  out = 0;
  directionU = du;
  directionV = dv;
  positionU = pu - originU;
  positionV = pv - originV;

  if (clip) {
    auto advance = [this](float s) {
      positionU += directionU * s;
      positionV += directionV * s;
      travelled += s;
    };
    float width = static_cast<float>(cellsU) * cellSizeU;
    if (positionU < 0.0f) {
      if (directionU <= 0.0f)
        out = 1;
      else
        advance(-positionU / directionU);
    } else if (positionU > width) {
      // Landing 0.001 short of the far edge keeps the cell number in range: ten cells of size 2
      // give 19.999 / 2, so cell 9 and not 10.
      if (directionU >= 0.0f)
        out = 1;
      else
        advance((width - 0.001f - positionU) / directionU);
    }
    if (!isFinished()) {
      float height = static_cast<float>(cellsV) * cellSizeV;
      if (positionV < 0.0f) {
        if (directionV <= 0.0f)
          out = 1;
        else
          advance(-positionV / directionV);
      } else if (positionV > height) {
        if (directionV >= 0.0f)
          out = 1;
        else
          advance((height - 0.01f - positionV) / directionV);
      }
    }
  }

  cellU = truncateToInt(positionU / cellSizeU);
  cellV = truncateToInt(positionV / cellSizeV);

  if (!isFinished()) {
    // Both distances count from the original start, so the part skipped by clipping is added.
    nextU = firstBoundary(cellU, cellSizeU, positionU, directionU) + travelled;
    nextV = firstBoundary(cellV, cellSizeV, positionV, directionV) + travelled;
  }
  return isFinished();
}

int GridRayWalker::start(float au, float av, float bu, float bv, int clipWalk) {
  float du = bu - au, dv = bv - av;
  float l = sqrtf(du * du + dv * dv);
  // Equal end points leave length 0, which finishes the walk at once.
  if (l > 0.0f) {
    du /= l;
    dv /= l;
  } else {
    du = dv = 0.0f;
  }
  return start(au, av, du, dv, clipWalk, l);
}

void GridRayWalker::step() {
  if (isFinished()) return;
  float d;
  // On a tie u goes first; the v step after it then has d = 0.
  if (nextU <= nextV) {
    d = nextU - travelled;
    travelled = nextU;
    if (directionU > 0.0f) {
      nextU += cellSizeU / directionU;
      cellU = wrapAdd(cellU, 1);
      if (cellU >= cellsU) out = 1;
    } else {
      nextU += -cellSizeU / directionU;
      cellU = wrapAdd(cellU, -1);
      if (cellU < 0) out = 1;
    }
  } else {
    d = nextV - travelled;
    travelled = nextV;
    if (directionV > 0.0f) {
      nextV += cellSizeV / directionV;
      cellV = wrapAdd(cellV, 1);
      if (cellV >= cellsV) out = 1;
    } else {
      nextV += -cellSizeV / directionV;
      cellV = wrapAdd(cellV, -1);
      if (cellV < 0) out = 1;
    }
  }
  positionU += directionU * d;
  positionV += directionV * d;
}

}  // namespace Math
