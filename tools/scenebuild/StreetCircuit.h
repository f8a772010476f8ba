// The generated street circuit: a closed loop of road round four rounded
// corners that climbs and falls once per lap, kerbs on both edges, walls
// outside them, buildings beside it on both sides, checkpoint triggers across the road, a reset line on the road
// and three racing lines a metre above it (snapped onto the road at set-up), laid
// into a world grid whose cells list the collision geometry they overlap and
// the line segments that cross them. The road pieces (road, kerbs and walls
// of a stretch of road) are static geometries under their own placements, the
// buildings instances of three shared geometries, and each occupied cell has
// a paved ground in its own frame. Its collision surfaces carry section
// types: road, kerbs, a tunnel, a wet patch, a grass verge and a metal deck.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/carsim/SectionType.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct StreetCircuit {
  // Half extents of the loop's outer rectangle and its corner radius, metres.
  float halfX = 200.0f, halfZ = 130.0f, cornerRadius = 50.0f;
  float roadHalfWidth = 6.0f, kerbWidth = 1.5f, kerbHeight = 0.08f, wallHeight = 1.2f;
  // The road climbs to twice this and back once per lap.
  float hillHeight = 2.5f;
  float cellSize = 50.0f;
  // The racing line is written this far above the road.
  float racingLineLift = 1.0f;
  // Its vertices lie halfway along the road's segments, this far left of the
  // centre line (to the driver's left: the circuit is driven in the order of
  // its centre line).
  float racingLineOffset = 1.5f;
  // The offset racing lines lie this far to either side of it on the
  // straights and join it in the corners.
  float racingLineLaneOffset = 2.0f;
  // Speed limits (miles per hour) the computer drivers keep over stretches
  // of road so many metres past the start line, added to the racing lines'.
  struct SlowZone {
    float mph, from, to;
  };
  std::vector<SlowZone> slowZones;
  // Segments between checkpoints; checkpoint 0 is the start line.
  int checkpointEvery = 12;
  // Segments of road per collision mesh.
  int segmentsPerMesh = 4;
  // A building on each side every this many segments, this far behind the
  // wall.
  int buildingEvery = 4;
  float buildingSetback = 6.0f;
  // The road pieces' vertex colour, 128 leaving their textures as they are.
  // At dusk it is lower: a headlight draws the road at its texture's own
  // brightness.
  uint8_t roadLight = 128;
  // A glossy road (below 128, the alpha of its texels): drawn see-through,
  // with the transparent things, over a floor this far under it in the
  // colour of the sky it mirrors, so that what lies between the two (the
  // cars' light reflections) shows through it.
  uint8_t roadAlpha = 128;
  float mirrorDepth = 0.3f;
  uint8_t mirrorColour[3] = {34, 30, 48};
  // Statics of another builder ("Sceno::StaticNoClipGeo" and the like, by
  // their block's name and position), each listed in the cells its corners
  // overlap.
  struct Extra {
    std::string className;
    int32_t position;
    std::vector<Vec3> corners;
  };
  std::vector<Extra> extras;
  // Collision shapes of another builder (triggers above all), listed alike
  // among the cells' collision geometry.
  std::vector<Extra> collisionExtras;
  // Section types of the collision surfaces (the top 8 bits of the flags of
  // the geometry a hit names): the road, the kerbs, and stretches of road
  // pieces (chunks of segmentsPerMesh segments, first to last) whose road or
  // left kerb is of another type. A stretch gets geometries of its own,
  // named after it.
  int32_t roadSection = ST_DEFAULT;
  // The walls' collision-sound kind (the geometry flags' bits 16 to 23): 2,
  // the cars' metal hits and scrapes.
  uint8_t wallSoundKind = 2;
  static constexpr uint32_t kSoundKindShift = 16;
  int32_t kerbSection = ST_RAISEDGROUND;
  // The paving beside the road, in the infield and round the outside.
  int32_t pavingSection = ST_DEFAULT;
  struct SectionStretch {
    std::string name;
    int first, last;
    int32_t road, leftKerb;
  };
  std::vector<SectionStretch> sections = {
      // Under the lit zone's underpass on the first straight.
      {"underpass", 1, 1, ST_TUNNEL, ST_RAISEDGROUND},
      // The second straight: a wet patch, then a grass verge on the inside.
      {"wet", 5, 5, ST_WET, ST_RAISEDGROUND},
      {"verge", 6, 7, ST_DEFAULT, ST_GRASS},
      // A metal deck on the third straight, at the top of the hill.
      {"bridge", 10, 10, ST_METAL, ST_METAL},
  };
  // The layer of the road pieces' meshes: the ground of the top classification.
  static constexpr uint8_t kRoadLayer = 1;
  // The ground beside the road, where the buildings stand and the walls'
  // feet are; it lies under the road's lowest point.
  static constexpr float kGroundLevel = -0.5f;
  // The shared building geometries: half length (along the road), height and
  // half depth, metres (their meshes keep every corner within 32.767 m), and
  // the tint of their fronts (128 leaves the texture as it is).
  struct BuildingKind {
    const char* name;
    float halfLength, height, halfDepth;
    uint8_t tint[3];
  };
  static constexpr BuildingKind kBuildings[3] = {{"buildingLow", 9, 8, 6, {176, 118, 96}},
                                                 {"buildingMid", 8, 20, 7, {150, 142, 122}},
                                                 {"tower", 6, 32, 6, {112, 132, 156}}};
  // How far from the centre line the deepest building reaches.
  float buildingReach() const {
    float depth = 0.0f;
    for (const BuildingKind& k : kBuildings) depth = depth > k.halfDepth ? depth : k.halfDepth;
    return roadHalfWidth + kerbWidth + buildingSetback + 2.0f * depth;
  }

  // The centre line, vertex 0 on the start line, one vertex per segment; the
  // loop closes from the last vertex back to the first.
  std::vector<Vec3> centre() const;
  float roadHeight(float distanceAlongLap, float lapLength) const;
  // Grid origin and counts: the loop's box with a margin, on whole cells; the
  // start line lies inside a cell, not on its border.
  float originX() const { return -halfX - 0.8f * cellSize; }
  float originZ() const { return -halfZ - 0.8f * cellSize; }
  int32_t cellsX() const;
  int32_t cellsZ() const;
};

// Writes the circuit's classes into the file.
void addStreetCircuit(SceneFile& file, const StreetCircuit& circuit);

}  // namespace scenebuild
