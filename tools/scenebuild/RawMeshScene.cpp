/*
 * Builds a scene with one square panel, drawn as a raw triangle list with two textures, lit by a
 * directional light and seen from a front eye. Objects are added from the bottom up, textures and
 * material, then painter, mesh and geometry, because each one needs the position returned for the
 * one it refers to.
 */
#include "tools/scenebuild/RawMeshScene.h"

#include <array>
#include <vector>

#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

namespace {

constexpr int kSize = 32;

// A kSize square image whose texel (x, y) is colour(x, y).
template <class Colour>
ImageDesc image(const char* name, Colour colour) {
  ImageDesc d;
  d.name = name;
  d.width = d.height = kSize;
  d.repeatS = d.repeatT = false;
  // Row by row, so texel (x, y) lands at index y * 32 + x.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) d.pixels.push_back(colour(x, y));
  return d;
}

}  // namespace

void rawMeshScene(SceneFile& file) {
  addFrontEye(file);
  DirectionalLightDesc sun;
  sun.name = "sun";
  sun.direction = {0.0f, 0.0f, 1.0f};
  sun.globalAmbient = {0.2f, 0.2f, 0.2f, 1.0f};
  addDirectionalLight(file, sun);

  const Ref base = addImageTextureRef(file, image("panelBase", [](int x, int) {
    // Integer division splits the width into three alpha bands: columns 0 to 10, 11 to 21 and 22
    // to 31 take entries 0, 1 and 2.
    return kRawBaseColour | kRawBaseAlpha[x * 3 / kSize] << 24;
  }));
  // Rows 11 to 21 carry the stripe; the others are zero in colour and alpha alike.
  ImageDesc stripeImage = image("panelStripe", [](int, int y) { return y * 3 / kSize == 1 ? kRawStripeColour : 0u; });
  stripeImage.transparent = true;
  const Ref stripe = addImageTextureRef(file, stripeImage);
  addImageTexture(file, image("sky", [](int, int) { return kRawSkyColour; }));

  MaterialDesc paint;
  paint.name = "paint";
  paint.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  paint.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  RawPainterDesc painter;
  painter.name = "panelPaint";
  painter.material = addMaterial(file, paint);
  painter.textures = {base, stripe};
  painter.channels = {0, 1};
  const Ref painterRef = addRawPainter(file, painter);

  RawTriMeshDesc panel;
  panel.mesh.name = "panel";
  panel.mesh.painter = {"RawPainter", painterRef.position};
  const float h = 1000.0f;
  const Vec3 a{-h, -h, 0}, b{h, -h, 0}, c{-h, h, 0}, d{h, h, 0};
  // Two triangles sharing the edge from b to c, both counter-clockwise in x and y. Normals,
  // colours and coordinates need one entry for each of these six corners, as the list has no
  // indices.
  panel.positions = {a, b, c, c, b, d};
  panel.normals = std::vector<Vec3>(6, Vec3{0.0f, 0.0f, 0.001f});
  panel.colours = std::vector<uint32_t>(6, 0x80808080u);
  // Texture t runs down the screen: (u, v) = (x, -y) over [0, 1].
  std::vector<std::array<float, 2>> st;
  // Corner a at (-1000, -1000) gets (0, 1) and corner d at (1000, 1000) gets (1, 0).
  for (const Vec3& p : panel.positions) st.push_back({(p.x + h) / (2 * h), (h - p.y) / (2 * h)});
  panel.stLists = {st};
  panel.textures = {{"ImageTexture", base.position}, {"ImageTexture", stripe.position}};
  GeometryDesc g;
  g.name = "panel";
  g.flags = 0x08;  // levels on, no fog
  g.lods[0].push_back({"RawTriMesh", addRawTriMesh(file, panel)});
  addGeometry(file, g);
}

}  // namespace scenebuild
