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
#include "tools/scenebuild/TextureWriter.h"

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
// The dusk sample's steel ramp across the right lane of the start straight,
// from the right wall over the kerb: a face steep enough that a car driving
// up it fast bottoms its suspension (its wheels strike sparks), a flat top
// and a longer way down. Distances in metres, `at` down the straight, the
// sides to the left of the centre line (negative: to the right).
struct SparkRamp {
  float at = 52.0f, right = -7.4f, left = -3.2f;
  float height = 0.8f, face = 1.4f, top = 1.6f, down = 3.4f;
};
// Its drawn static "sparkRamp" and its collision shape (surfaces of steel
// that scrape like the walls), each for the circuit's cells.
struct RampPieces {
  StreetCircuit::Extra drawn, collision;
};
RampPieces addSparkRamp(SceneFile& file, const EffectsLayout& l, const SparkRamp& r);
// Standing water across the road of the start straight, so many metres past
// the line (sides to the left, as EffectsLayout::along): a see-through sheen
// "duskWet" a centimetre over the road and its collision sheet of the wet
// section type, where the tyres throw spray and lay wet marks.
struct WetPatch {
  float from = 6.0f, to = 18.0f, right = -6.0f, left = 6.0f;
};
RampPieces addWetPatch(SceneFile& file, const EffectsLayout& l, const WetPatch& w);
// A hoarding on a gantry across the start straight so many metres past the
// line: a board from `low` to `high` over the road, wall to wall, on posts
// behind the walls. The cars pass under it; from behind the grid it hides
// a band of the road ahead. Drawn only: nothing reaches it.
struct StartGantry {
  float at = 4.0f, halfSpan = 8.2f, low = 1.8f, high = 2.1f, post = 0.25f;
};
StreetCircuit::Extra addStartGantry(SceneFile& file, const EffectsLayout& l, const StartGantry& g);
// "debrisPieces" (four chunks of dark metal and rust), "glassShards" (four
// pale shards) and "leafSheet" (two leaves, white so that the particles'
// colours tint them), pictures of 16 x 16 texels side by side on clear; a
// clear texel carries the colour of its cell's nearest solid one.
std::vector<ImageDesc> effectsParticlePictures();
void addEffectsParticlePictures(SceneFile& file);

}  // namespace scenebuild
