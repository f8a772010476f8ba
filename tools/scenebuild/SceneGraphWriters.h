// Writers of the scene-graph classes: the world grid, its cells, statics and
// triggers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

// An object of some class block of the file: its class name and position.
struct ObjectRefDesc {
  std::string className;
  int32_t position = -1;
};

// One entry of a cell's lines: the line's position in the "Line" block and
// the vertices whose following segment crosses the cell.
struct CellLineDesc {
  int32_t line = -1;
  std::vector<int32_t> vertexIndices;
  int32_t is2D = 0;
  // Written as given: another size or count writes a broken file.
  int32_t elementSize = 4;
  int32_t countOverride = -1;
  // The block the line is in.
  std::string lineClass = "Line";
};

// One "Sceno::GridCell", placed at the centre (x, z) of its slot.
struct GridCellDesc {
  std::string name;
  float centreX = 0, centreZ = 0;
  std::vector<ObjectRefDesc> statics;
  std::vector<ObjectRefDesc> collision;
  std::vector<CellLineDesc> lines;
};

// One "Sceno::World": the cells' positions in the "Sceno::GridCell" block in
// row order, -1 for an empty slot.
struct WorldDesc {
  std::string name;
  int32_t cellsX = 0, cellsZ = 0;
  float cellSize = 1.0f;
  float originX = 0, originZ = 0;
  std::vector<int32_t> cells;
};

// One "Sceno::Trigger": a collision shape that reports touches.
struct TriggerDesc {
  std::string name;
  int32_t mesh = -1;
  int32_t type = 0;
  int32_t geometry = -1;
  bool ignoreCollision = false;
};

// One "Sceno::StaticInstance": a placement of a shared geometry. The
// placement is the object's world matrix, as the maths library stores it; the
// file gets it with its axes scaled to the mesh units.
struct StaticInstanceDesc {
  std::string name;
  NamedRef instance;
  std::array<float, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float maxDistanceSquared = 1e20f;
};

// One "Sceno::Movable": a geometry with its local matrix (sixteen floats as
// the file keeps them: four columns, the translation in the last) and its
// children's positions in the "Sceno::Movable" block.
struct MovableDesc {
  GeometryDesc geometry;
  std::array<float, 16> transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool topMovable = true;
  bool enabled = true;
  bool drawAlways = false;
  bool animated = false;
  bool prop = false;
  bool fragment = false;
  float mass = -1.0f;
  std::vector<int32_t> children;
};

const std::vector<QzWriter::Field>& worldFields();
const std::vector<QzWriter::Field>& gridCellFields();
const std::vector<QzWriter::Field>& triggerFields();
const std::vector<QzWriter::Field>& movableFields();

int32_t addWorld(SceneFile& file, const WorldDesc& world);
int32_t addGridCell(SceneFile& file, const GridCellDesc& cell);
int32_t addTrigger(SceneFile& file, const TriggerDesc& trigger);
// A "Sceno::StaticGeo": a static that is itself a geometry.
int32_t addStaticGeo(SceneFile& file, const GeometryDesc& geometry);
// A "Sceno::StaticNoClipGeo": a static geometry under its own placement, the
// object's world matrix as the maths library stores it (the file gets it with
// its axes scaled to the mesh units).
int32_t addStaticNoClipGeo(SceneFile& file, const GeometryDesc& geometry, const std::array<float, 16>& world);
int32_t addStaticInstance(SceneFile& file, const StaticInstanceDesc& instance);
int32_t addMovable(SceneFile& file, const MovableDesc& movable);
// The reference words of a geometry's meshes, level by level; made before the
// block of the object that holds them is looked up.
using MeshRefs = std::array<std::vector<int32_t>, 3>;
MeshRefs meshRefs(SceneFile& file, const GeometryDesc& geometry);
// The geometry's and the movable's fields of an object record of any block.
void writeMovableFields(SceneFile& file, QzWriter::Bytes& b, const MovableDesc& movable, const MeshRefs& refs);
// A "Driving::RacingLineData": a line the computer drivers follow, with its
// per-vertex arrays (empty, or one value per vertex), its speed-limit zones
// (a value above 2 is a limit in miles per hour, else a factor, over the
// distances from `second` up to `first`) and obstacle outlines.
struct SpeedLimitZoneDesc {
  float value, first, second;
};
struct ObstacleDesc {
  int32_t count = 0;
  float x[5] = {}, z[5] = {};
  float values[2] = {};
};
struct RacingLineDesc {
  LineDesc line;
  std::vector<float> curvature, leftDist, rightDist;
  std::vector<SpeedLimitZoneDesc> speedLimits;
  std::vector<ObstacleDesc> obstacles;
  std::vector<uint8_t> flags;
};
const std::vector<QzWriter::Field>& racingLineFields();
int32_t addRacingLineData(SceneFile& file, const RacingLineDesc& line);

}  // namespace scenebuild
