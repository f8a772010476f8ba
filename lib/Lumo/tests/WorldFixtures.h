// QZ records of the world-query classes, written with tools/qzwriter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/math/Vector3.h"
#include "tools/qzwriter/QzWriter.h"

namespace WorldFixtures {

struct Strip {
  std::vector<uint16_t> indices;
  bool fan = false;
};

// A TriMesh with its boxes worked out from the positions; `boxes` other than
// -1 writes that many strip boxes (for broken files). The block gets the
// class's field list when it has none.
void addTriMesh(QzWriter::Block& block, const std::string& name, const std::vector<Math::Vector3>& positions,
                const std::vector<Strip>& strips, int boxes = -1);
void addCollisionGeometry(QzWriter::Block& block, const std::string& name, int32_t meshRef, int type,
                          int32_t geometryRef);
void addLine(QzWriter::Block& block, const std::string& name, const std::vector<Math::Vector3>& vertices,
             bool closed = false, bool shortcut = false);

// The world-query scene: a TriMesh "ground" of a flat strip of 10 indices with
// a fan of 5 a metre above it, a wall "barrier", their collision geometry
// "road" (type 1) and "barrier" (type 3) standing for the geometries "roadGeo"
// and "barrierGeo", and a lap "lap" of length 20 around the strip.
std::vector<uint8_t> worldScene();

}  // namespace WorldFixtures
