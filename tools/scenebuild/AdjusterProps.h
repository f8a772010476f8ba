// What the viewer's render adjusters work on, beside the street circuit: the
// mini-map's image, marker image and "MapLine0" along the circuit's centre,
// a glowing sign across the start straight for a "ConfiguredSimplePainter"
// script, and fade-mesh posts along it for a "FadeDef" script
// (tools/sceneview/examples/adjusters.drv holds the scripts).
#pragma once

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// The world rectangle the map image covers: the circuit's grid.
struct MapArea {
  float minX, maxX, minZ, maxZ;
};
MapArea mapArea(const StreetCircuit& circuit);

void addRenderAdjusterProps(SceneFile& file, const StreetCircuit& circuit);

}  // namespace scenebuild
