#include "tools/scenebuild/GroundScene.h"

#include <cmath>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

const char* const kGroundScript =
    "// The fade quad of the ground scene: a white square over the centre.\n"
    "FadeQuad pad;\n"
    "// Corners in strip order.\n"
    "pad.verts = {{-1, 0.2, -1}, {1, 0.2, -1}, {-1, 0.2, 1}, {1, 0.2, 1}};\n"
    "pad.activateMinDist = 25;\n"
    "pad.minTriggerTime = 0.5;\n";

namespace {

// A rectangle over x0..x1 and z0..z1 at height y (mesh units), one colour
// (0..255, alpha 128 opaque), the texture `repeats` times across when
// textured: one batch.
BatchDesc rectangle(int16_t x0, int16_t z0, int16_t x1, int16_t z1, int16_t y, const uint8_t rgba[4], bool textured,
                    int repeats = 1) {
  const int16_t full = static_cast<int16_t>(4096 * repeats);
  std::vector<StripVertex> strip;
  for (int corner = 0; corner < 4; ++corner) {
    StripVertex v;
    v.x = corner & 1 ? x1 : x0;
    v.y = y;
    v.z = corner & 2 ? z0 : z1;
    v.r = rgba[0], v.g = rgba[1], v.b = rgba[2], v.a = rgba[3];
    v.s = corner & 1 ? full : 0;
    v.t = corner & 2 ? 0 : full;
    strip.push_back(v);
  }
  return stripBatches({strip}, textured)[0];
}

// 32 x 32 texels of two earth colours in 8 x 8 squares.
ImageDesc groundImage() {
  ImageDesc d;
  d.name = "ground";
  d.width = d.height = 32;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) d.pixels.push_back(((x / 8 + y / 8) % 2) ? 0x80507090u : 0x8040A0B0u);
  return d;
}

// A white disc of full alpha filling 32 x 32 texels, transparent outside and
// along the border, clamped so that nothing repeats past the projection.
ImageDesc markImage() {
  ImageDesc d;
  d.name = "mark";
  d.width = d.height = 32;
  d.repeatS = d.repeatT = false;
  d.transparent = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      d.pixels.push_back(dx * dx + dy * dy < 14.0f * 14.0f ? 0xFFFFFFFFu : 0x00FFFFFFu);
    }
  return d;
}

// A geometry of one mesh with its centre, without fog or levels.
void addFlatGeometry(SceneFile& file, const char* name, const NamedRef& mesh, Vec3 centre) {
  GeometryDesc g;
  g.name = name;
  g.flags = 0;
  g.center = centre;
  g.lods[0].push_back(mesh);
  addGeometry(file, g);
}

DrawTriMeshDesc meshOf(const char* name, BatchDesc batch, const NamedRef& painter, uint8_t layer = 2) {
  DrawTriMeshDesc m;
  m.name = name;
  m.batches.push_back(std::move(batch));
  m.centers = {{0, 0, 0}};  // one part
  m.painter = painter;
  m.layer = layer;
  return m;
}

}  // namespace

void groundScene(SceneFile& file) {
  CameraDesc above;
  above.name = "above";
  above.position = {0.0f, 20.0f, 0.0f};
  // 89.9 degrees about x: the camera's -z looks down -y, a tenth of a
  // degree off straight down so that it has a heading (-z) on the ground.
  above.orientation = {-0.70648944f, 0.0f, 0.0f, 0.70772358f};
  above.farClipping = 200.0f;
  addCamera(file, above);
  int32_t groundTexture = addImageTexture(file, groundImage());
  addImageTexture(file, markImage());

  NamedRef textured{"SimplePainter", addSimplePainter(file, {"earth", {}, {"ImageTexture", groundTexture}})};
  NamedRef flat{"SimplePainter", addSimplePainter(file, {"flat", {}, {}})};
  NamedRef coplanar{"CoplanarSimplePainter", addCoplanarSimplePainter(file, {"lying", {}, {}}, false)};
  NamedRef flash{"ColorFlashPainter", addColorFlashPainter(file, {"flashing", {}, {}})};

  const uint8_t half[4] = {64, 64, 64, 128}, red[4] = {255, 0, 0, 128}, blue[4] = {0, 0, 255, 128},
                white[4] = {255, 255, 255, 128};
  addFlatGeometry(file, "ground",
                  {"DrawTriMesh", addDrawTriMesh(file, meshOf("ground", rectangle(-10000, -10000, 10000, 10000, 0,
                                                                                  half, true, 10),
                                                              textured))},
                  {0, 0, 0});
  // Drawn after the ground: the coplanar painter writes no depth.
  addFlatGeometry(file, "coplanar",
                  {"DrawTriMesh", addDrawTriMesh(file, meshOf("coplanar", rectangle(3500, -6500, 6500, -3500, 0, red,
                                                                                    false),
                                                              coplanar, 3))},
                  {5000, 0, -5000});
  addFlatGeometry(file, "flash",
                  {"DrawTriMesh",
                   addDrawTriMesh(file, meshOf("flash", rectangle(-6500, 3500, -3500, 6500, 500, blue, false), flash))},
                  {-5000, 500, 5000});
  // 15.5 m from the camera: (4, y, 4) with 32 + (20 - y)^2 = 15.5^2.
  const float height = 20.0f - std::sqrt(15.5f * 15.5f - 32.0f);
  const int16_t y = static_cast<int16_t>(std::lround(height * 1000.0f));
  DrawTriMeshDesc fader = meshOf("fader", rectangle(2500, 2500, 5500, 5500, y, white, false), flat);
  fader.centers = {{4000, float(y), 4000}};
  fader.flags = 0x04;  // force transparent: a fade mesh draws only as transparent parts
  addFlatGeometry(file, "fader", {"FadeTriMesh", addFadeTriMesh(file, fader)}, {4000, float(y), 4000});
}

}  // namespace scenebuild
