// Content for the view pass: a crowd of small props over the street
// circuit's grid (a second world, merged into the circuit's at set-up) and
// the circuit's visibility-list files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// The props' shared geometry: a post of 1 x 3 x 1 m seen up to 150 m.
constexpr float kPropReach = 150.0f;

// Writes a world "streetProps" on the circuit's grid whose cells list `count`
// instances of the shared "prop" geometry, scattered over the grid.
void addStreetProps(SceneFile& file, const StreetCircuit& circuit, int count);

// Billboard sets beside the road, one per cell, drawn by one BillboardPainter
// from two templates: trees (template 0) and lamps (template 1); as a
// further world on the circuit's grid.
void addRoadsideBillboards(SceneFile& file, const StreetCircuit& circuit);

// Backdrops: a sky dome (priority 0, not turning), a cloud ring that turns
// (priority 5, a degree a second) and, with `glow`, a post-draw glow.
void addBackdrops(SceneFile& file, bool glow = true);
// One backdrop of untextured strips (world units) drawn by the painter.
void addBackdrop(SceneFile& file, const NamedRef& painter, const std::string& name, int32_t priority, bool post,
                 const std::vector<std::vector<StripVertex>>& strips);

// A block at the far end of the start straight in two versions, statics
// under their own placements "superBlockNear" (orange walls with windows) and
// "superBlockFar" (plain blue-grey) in one cell, for a SuperLOD of
// kSuperBlockDistance (the SuperLOD object of sceneview's examples/adjusters.drv).
constexpr float kSuperBlockDistance = 120.0f;
void addSuperLODBlock(SceneFile& file, const StreetCircuit& circuit);

// A world over the circuit's grid named `name`, holding the statics listed
// by cell (column + row x cellsX).
void addWorldOf(SceneFile& file, const StreetCircuit& circuit, const std::string& name,
                const std::map<int32_t, std::vector<ObjectRefDesc>>& cells);

// The circuit's "visLists.dat" in version 3: with a radius below 0 every
// cell sees every cell; otherwise a cell sees the cells whose centres lie
// within the radius of its own, those beyond half the radius top only.
std::string circuitVisibilityLists(const StreetCircuit& circuit, float radius);

}  // namespace scenebuild
