// The scenes of drawn meshes: the level-of-detail scene and the frame
// benchmark's scene. Their batches come from the rendering library's batch
// builder, so building them needs the guest memory mapped (the scenebuild
// command and the viewer run on the console's entry).
#pragma once

#include <cstdint>
#include <vector>

#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/MeshWriters.h"

namespace scenebuild {

// One vertex of a strip: position in mesh units, colour 0..255 with 128 full,
// texture coordinates in 4.12.
struct StripVertex {
  int16_t x = 0, y = 0, z = 0;
  uint8_t r = 128, g = 128, b = 128, a = 128;
  int16_t s = 0, t = 0;
};

// Where the batches' vertices lie: the batch builder's placements (strip,
// vertex, batch, place in the batch) and each batch's first position word.
struct StripLayout {
  std::vector<PainterVU1Data::Placement> placements;
  std::vector<int> positionWords;
};

// The strips packed into batches of at most 431 qwords, with colours and, when
// `textured`, one channel of texture coordinates; `batchPerStrip` starts a
// batch at every strip. `layout`, when given, receives where the vertices went.
std::vector<BatchDesc> stripBatches(const std::vector<std::vector<StripVertex>>& strips, bool textured,
                                    bool batchPerStrip = false, StripLayout* layout = nullptr);
// The builder's closed batches as the file writes them; the builder is left
// without any.
std::vector<BatchDesc> takeBatches(PainterVU1Data& builder);
// The camera "eye" 4.5 m out along +z, looking down -z at the origin, 100 m
// deep.
void addFrontEye(SceneFile& file);
// The geometry `name` of one level, the mesh `name` of the batches through the
// painter; levels on, no fog.
void addMeshGeometry(SceneFile& file, const char* name, std::vector<BatchDesc> batches, const NamedRef& painter);

// The level-of-detail scene: the camera "eye" at the origin looking down -z;
// "lodNear", "lodMiddle" and "lodFar", each a 4000-unit square whose levels are
// green (up to 20 m), yellow (to 60 m) and red (to 100 m) through the textured
// painter "grid", placed at 10, 50 and 150 m; "glass", one transparent mesh of
// two half-transparent parts 2000 units apart (the near one red, the far one
// green), placed at 10 m; "combined", the green level as a mesh its painter
// draws combined, not placed.
void lodScene(SceneFile& file);
constexpr float kLodBounds[4] = {0.0f, 20.0f, 60.0f, 100.0f};

// The benchmark scene: the camera "wall" at 32 m looking down -z at 100
// geometries "sheet00" to "sheet99" in a 10 x 10 grid, each a wavy 2 m square
// of 20 strips of 50 triangles, a batch each (2000 batches, 100k triangles),
// through four textured painters.
void benchScene(SceneFile& file);
constexpr int kBenchSheets = 100, kBenchStripsPerSheet = 20, kBenchStripTriangles = 50;

}  // namespace scenebuild
