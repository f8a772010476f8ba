// Morph meshes from strips: the batches are built from the first target's
// strips, and every target lists each vertex where the batch builder put it.
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"

namespace scenebuild {

// `targets[t]` holds the strips of target t: the same strips, vertex for
// vertex, moved (only x, y and z are read). Target 0 is the mesh at rest and
// gives the colours and texture coordinates. Throws std::invalid_argument
// naming the mesh when there is no target, the targets differ in shape, or a
// batch holds more vertices, or starts its positions further in, than the
// targets' 8-bit fields reach.
MorphTriMeshDesc morphStripMesh(const std::string& name,
                                const std::vector<std::vector<std::vector<StripVertex>>>& targets, bool textured,
                                bool batchPerStrip = false);

}  // namespace scenebuild
