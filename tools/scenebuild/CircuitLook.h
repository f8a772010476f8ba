// The street circuit's drawn look: its textures and painters, and the meshes
// of its road pieces, buildings and ground made from them. Meshes are quads in
// mesh units, colours modulating the textures (128 full), texture coordinates
// in repeats of the tile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

// The painters of the circuit: asphalt with its lines, red and white kerbs,
// concrete walls, building fronts of windows, flat roofs, paving.
struct CircuitLook {
  NamedRef asphalt, kerb, wall, facade, roof, paving;
};

// Writes the textures and painters.
CircuitLook addCircuitLook(SceneFile& file);
// The asphalt seen through at texel alpha `alpha` (128 opaque), a road that
// shows what lies under it: "asphaltGloss" and its painter.
NamedRef addGlossyAsphalt(SceneFile& file, uint8_t alpha);

// The pieces the looks are made of: an opaque colour (0xAABBGGRR), a small
// fixed noise in -1..1 per texel, an image from a texel function, and a
// simple painter of a new texture.
uint32_t rgb(int r, int g, int b);
float grain(int x, int y);
ImageDesc image(const std::string& name, int width, int height, const std::function<uint32_t(int, int)>& texel);
NamedRef texturedPainter(SceneFile& file, const std::string& name, const ImageDesc& image);

// A mesh's quads on the way to its batches.
class QuadMesh {
 public:
  struct Corner {
    Vec3 p;   // mesh units
    float s, t;
  };
  // A quad a-b-c-d round its edge, in one colour (each component 0..255,
  // 128 leaving the texel as it is). Throws when a corner lies outside the
  // mesh units' 16-bit range.
  void quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d, const uint8_t colour[3]);
  // The quads as a mesh of that painter and layer; textured unless the
  // painter draws flat colour.
  DrawTriMeshDesc mesh(const std::string& name, const NamedRef& painter, bool textured, uint8_t layer = 2) const;
  bool empty() const { return strips_.empty(); }

 private:
  std::vector<std::vector<StripVertex>> strips_;
};

}  // namespace scenebuild
