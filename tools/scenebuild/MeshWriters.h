// Writers of the drawing classes: geometries with their levels of detail, the
// draw tri-mesh family and simple painters.
//
// References name a class's block and a position in it; a block that is not
// in the file yet is made (empty) so that the reference can carry its index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// An object of one class of the file, named by its class; no object when
// position is negative.
struct NamedRef {
  std::string className{};
  int32_t position = -1;
};

// One "Geometry". Levels hold meshes of any class of the draw tri-mesh family.
struct GeometryDesc {
  std::string name{};
  uint32_t flags = 0x0A;
  std::array<std::vector<NamedRef>, 3> lods{};
  std::array<float, 3> lodNearSquare = {0.0f, 1.0e20f, 1.0e20f};
  std::array<float, 3> lodFarSquare = {1.0e20f, 1.0e20f, 1.0e20f};
  Vec3 center{};
  Vec3 boxMin{};
  Vec3 boxMax{};
  bool boxValid = false;
};

// One prebuilt VU1 batch: its VIF1 data (a whole number of qwords) and what it
// draws.
struct BatchDesc {
  std::vector<uint8_t> data{};
  int16_t triangles = 0;
  int16_t vertices = 0;
  // Written in place of data.size() / 16 when not negative (broken files).
  int32_t qwcOverride = -1;
};

// The "DrawTriMesh" part of every mesh class.
struct DrawTriMeshDesc {
  std::string name{};
  std::vector<Vec3> centers{};
  std::vector<BatchDesc> batches{};
  uint8_t layer = 2;
  uint8_t flags = 0;
  int16_t lodK = -75;
  NamedRef painter{};
};

// A displacement, its rest position and the vertex.
struct DeltaDesc {
  int16_t delta[3]{};
  uint16_t rest[3]{};
  int8_t vertex{};
};
// Records of one item and the two word offsets (pass 0, the others).
template <class Record>
struct PositionItemDesc {
  std::vector<Record> records{};
  int8_t offset0 = 0;
  int8_t offsetRest = 0;
};

struct DeformTriMeshDesc {
  DrawTriMeshDesc mesh{};
  std::vector<std::vector<PositionItemDesc<DeltaDesc>>> deltaLists{};
  std::vector<uint16_t> damageIdxs{};
  std::vector<Vec3> centers{};
  std::vector<uint16_t> damageIDs{};
};

// A target position and the vertex.
struct TargetDesc {
  int16_t position[3]{};
  int8_t vertex{};
};

struct MorphTriMeshDesc {
  DrawTriMeshDesc mesh{};
  std::vector<std::vector<PositionItemDesc<TargetDesc>>> targets{};
};

// One "RawTriMesh": an unindexed triangle list with a normal and a colour per
// vertex, and per pass a set of (u, v) coordinates and a texture.
struct RawTriMeshDesc {
  DrawTriMeshDesc mesh{};
  std::vector<Vec3> positions{};
  std::vector<uint32_t> colours{};
  std::vector<Vec3> normals{};
  std::vector<std::vector<std::array<float, 2>>> stLists{};
  std::vector<NamedRef> textures{};
};

struct SimplePainterDesc {
  std::string name{};
  NamedRef material{};
  NamedRef texture{};
};

const std::vector<QzWriter::Field>& geometryFields();
const std::vector<QzWriter::Field>& drawTriMeshFields();
const std::vector<QzWriter::Field>& deformTriMeshFields();
const std::vector<QzWriter::Field>& morphTriMeshFields();
const std::vector<QzWriter::Field>& rawTriMeshFields();
const std::vector<QzWriter::Field>& simplePainterFields();
const std::vector<QzWriter::Field>& coplanarSimplePainterFields();

// Each appends its object and returns its position in the class's block.
int32_t addGeometry(SceneFile& file, const GeometryDesc& geometry);
// A "Geometry" named only: the record that collision shapes name in their hits.
int32_t addGeometry(SceneFile& file, const std::string& name);
int32_t addDrawTriMesh(SceneFile& file, const DrawTriMeshDesc& mesh);
int32_t addDeformTriMesh(SceneFile& file, const DeformTriMeshDesc& mesh);
int32_t addMorphTriMesh(SceneFile& file, const MorphTriMeshDesc& mesh);
int32_t addRawTriMesh(SceneFile& file, const RawTriMeshDesc& mesh);
int32_t addSimplePainter(SceneFile& file, const SimplePainterDesc& painter);
// The simple painter's record with the coplanar level's antiAlias after it.
int32_t addCoplanarSimplePainter(SceneFile& file, const SimplePainterDesc& painter, bool antiAlias);
// The simple painter's record and an empty level.
int32_t addColorFlashPainter(SceneFile& file, const SimplePainterDesc& painter);
// A "FadeTriMesh": the DrawTriMesh part and an empty level.
int32_t addFadeTriMesh(SceneFile& file, const DrawTriMeshDesc& mesh);

// The fields of a Geometry record (for records of classes built on it), the
// levels given as reference words.
void writeGeometryFields(QzWriter::Bytes& b, const GeometryDesc& geometry,
                         const std::array<std::vector<int32_t>, 3>& levels = {});

// The reference word of an object: its class's index (the block made when
// missing) and its position; -1 for none.
int32_t refWord(SceneFile& file, const NamedRef& ref);

}  // namespace scenebuild
