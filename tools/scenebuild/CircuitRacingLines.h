// The street circuit's racing lines: a main line and offset lines beside it
// with the main line's vertex count and (to a few centimetres) its vertex
// distances, laid against the driving direction (the circuit is driven in
// the order of its centre line and checkpoints, so a line's distance falls as
// a car goes round). Each carries its curvature from the geometry, the road
// edges on the driver's left and right, a flag byte per vertex (straight or
// corner, passing side, the outside of a corner) and two speed-limit zones,
// a factor and a limit in miles per hour.
#pragma once

#include <vector>

#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// centre and left as the circuit's builder has them: the centre line's
// vertices and the unit normals to their left, in driving order.
std::vector<RacingLineDesc> circuitRacingLines(const StreetCircuit& circuit, const std::vector<Vec3>& centre,
                                               const std::vector<Vec3>& left);

}  // namespace scenebuild
