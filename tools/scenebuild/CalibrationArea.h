// The calibration test area: a flat ground of 6.4 by 4 km in a world grid of
// 400 m cells, one collision quad and one paving tile per cell, the row of
// cells through which the braking car drives paved as a long asphalt
// straight along +x. The start line is at the origin, heading +x: the braking
// car runs 4.7 km down the straight, the turning car's circles (which drift
// to +z) stay within 1.1 km ahead of the start and 1.7 km to its side. Two
// sample cars and a camera "overview" high over the start.
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct CalibrationArea {
  float cellSize = 400.0f;
  float originX = -800.0f, originZ = -1400.0f;
  int cellsX = 16, cellsZ = 10;
  // The row of cells paved as the straight, the start line across its middle.
  int straightRow = 3;
};

void addCalibrationArea(SceneFile& file, const CalibrationArea& area);
// The area, the two cars and the camera.
void calibrationScene(SceneFile& file);

}  // namespace scenebuild
