// Writers of the world-query classes: collision tri-meshes, collision
// geometry and lines (and the geometry a collision shape stands for).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// One strip or fan of a TriMesh: indices into its positions.
struct StripDesc {
  std::vector<uint16_t> indices;
  bool fan = false;
};

// One "TriMesh": the boxes of its strips and fans and of the whole mesh are
// worked out from the positions.
struct TriMeshDesc {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<StripDesc> strips;
  // Strip boxes written: -1 one per strip; another count writes a broken file.
  int32_t stripBoxes = -1;
};

// One "CollisionGeometry": positions of its mesh in the TriMesh block and of
// the geometry it stands for in the Geometry block (-1: none).
struct CollisionGeometryDesc {
  std::string name;
  int32_t mesh = -1;
  int32_t type = 0;
  int32_t geometry = -1;
};

// One "Line"; a lap ends on its first vertex.
struct LineDesc {
  std::string name;
  std::vector<Vec3> vertices;
  bool closed = false;
  bool shortcut = false;
};

const std::vector<QzWriter::Field>& triMeshFields();
const std::vector<QzWriter::Field>& collisionGeometryFields();
const std::vector<QzWriter::Field>& lineFields();

// Each appends its object and returns its position in the class's block.
int32_t addTriMesh(SceneFile& file, const TriMeshDesc& mesh);
int32_t addCollisionGeometry(SceneFile& file, const CollisionGeometryDesc& shape);
int32_t addLine(SceneFile& file, const LineDesc& line);
// The fields of the line level of an object record.
void writeLineFields(QzWriter::Bytes& b, const LineDesc& line);

}  // namespace scenebuild
