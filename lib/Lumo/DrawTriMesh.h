// Loadable classes read from QZ data files; their fields and
// initialisation come with the rendering library.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Registered.h"

class Geometry;

// One prebuilt VU1 batch of a mesh: its VIF1 data (qwc qwords, 16-byte
// aligned, in guest memory) and what it draws.
struct DrawDataEntry {
  uint32_t address;
  uint16_t qwc;
  uint16_t triangles;
  uint16_t vertices;
};

class DrawTriMesh : public Registered<DrawTriMesh> {
 public:
  static constexpr const char* qzName = "DrawTriMesh";

  using DrawDataList = Array<DrawDataEntry>;
  enum Flag : uint8_t {
    kTransparent = 0x01,
    kSolidAlways = 0x02,
    kForceTransparent = 0x04,
    kForceNoTransparent = 0x08,
    kNoZUpdate = 0x10,
    kCombineDraw = 0x20,
  };

  // What the painters read. A painter that draws several passes keeps them
  // interleaved: batch j of pass p is entry j × passes + p.
  Geometry* owner = nullptr;
  uint8_t flags = 0;
  DrawDataList drawDataList;
};

class DeformTriMesh : public Registered<DeformTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "DeformTriMesh";
};

class MorphTriMesh : public Registered<MorphTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "MorphTriMesh";
};
