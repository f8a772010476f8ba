// The effects scene's roadside objects, each a static with textures of its
// own: a fire hydrant on the right kerb, a stone fountain with its water and
// a tree on the paving behind the left wall, and a glass pane "glassPane" in a
// frame of its own across the left lane at the impact. Also the particle
// pictures of the debris, the glass shards and the leaves.
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/EffectsScene.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// Writes the objects; the circuit lists them in its cells.
std::vector<StreetCircuit::Extra> addEffectsProps(SceneFile& file, const EffectsLayout& l);
// The glass pane "glassPane" and its frame "paneFrame" alone.
std::vector<StreetCircuit::Extra> addGlassPane(SceneFile& file, const EffectsLayout& l);
// A trigger of that name: a sheet half a metre over the pane's lane from a
// metre before the pane to half a metre past it, which the cars' queries
// touch as they drive through (the circuit lists it among its cells'
// collision geometry).
StreetCircuit::Extra addImpactSheet(SceneFile& file, const EffectsLayout& l, const std::string& name, int32_t geometry);
// "debrisPieces" (four chunks of dark metal and rust), "glassShards" (four
// pale shards) and "leafSheet" (two leaves, white so that the particles'
// colours tint them), pictures of 16 x 16 texels side by side on clear.
void addEffectsParticlePictures(SceneFile& file);

}  // namespace scenebuild
