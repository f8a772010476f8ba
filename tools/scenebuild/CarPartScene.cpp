#include "tools/scenebuild/CarPartScene.h"

#include <cmath>
#include <vector>

#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/TextureImages.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;

// A square of `half` units about the origin facing +z, texture (0, 0) at its
// top left.
std::vector<std::vector<StripVertex>> square(int16_t half) {
  std::vector<StripVertex> strip(4);
  const int16_t corners[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 4096}, {1, 1, 4096, 0}, {1, -1, 4096, 4096}};
  for (int i = 0; i < 4; ++i) {
    strip[i].x = int16_t(corners[i][0] * half);
    strip[i].y = int16_t(corners[i][1] * half);
    strip[i].s = corners[i][2];
    strip[i].t = corners[i][3];
  }
  return {strip};
}

// Each batch `passes` times in a row: a group of the same vertices for every
// pass of a multi-pass painter (all passes share the coordinates).
std::vector<BatchDesc> grouped(const std::vector<BatchDesc>& batches, int passes) {
  std::vector<BatchDesc> out;
  for (const BatchDesc& b : batches)
    for (int k = 0; k < passes; ++k) out.push_back(b);
  return out;
}

// A sphere of latitude bands; per group a batch with unit normals (the
// reflection pass) and one with white colours (the base pass).
std::vector<BatchDesc> reflectSphere(float radius, int bands, int segments) {
  PainterVU1Data normals(PainterVU1Data::kNormals, 1);
  std::vector<std::vector<StripVertex>> coloured(bands);
  for (int b = 0; b < bands; ++b) {
    std::vector<int16_t> positions, n, st;
    for (int s = 0; s <= segments; ++s) {
      for (int k = 1; k >= 0; --k) {
        const float lat = kPi * (float(b + k) / float(bands) - 0.5f), lon = 2.0f * kPi * float(s) / float(segments);
        const float nx = std::cos(lat) * std::sin(lon), ny = std::sin(lat), nz = std::cos(lat) * std::cos(lon);
        StripVertex v;
        v.x = int16_t(std::lround(radius * nx));
        v.y = int16_t(std::lround(radius * ny));
        v.z = int16_t(std::lround(radius * nz));
        v.s = int16_t(std::lround(4096.0f * (0.5f + 0.5f * nx)));
        v.t = int16_t(std::lround(4096.0f * (0.5f - 0.5f * ny)));
        coloured[b].push_back(v);
        positions.insert(positions.end(), {v.x, v.y, v.z});
        n.insert(n.end(), {int16_t(std::lround(32767.0f * nx)), int16_t(std::lround(32767.0f * ny)),
                           int16_t(std::lround(32767.0f * nz))});
        st.insert(st.end(), {v.s, v.t});
      }
    }
    PainterVU1Data::Strip strip;
    strip.count = static_cast<int>(positions.size() / 3);
    strip.positions = positions.data();
    strip.normals = n.data();
    strip.st[0] = st.data();
    normals.addStrip(strip, true);
  }
  normals.closeBatch();
  // A batch per band in both, so the two lists pair up.
  const std::vector<BatchDesc> base = stripBatches(coloured, true, true);
  std::vector<BatchDesc> out;
  const std::vector<BatchDesc> reflection = takeBatches(normals);
  for (std::size_t i = 0; i < reflection.size(); ++i) {
    out.push_back(reflection[i]);
    out.push_back(base.at(i));
  }
  return out;
}

// A 64 x 64 image of texels `texel` (x, y).
template <class F>
ImageDesc image64(const char* name, bool transparent, F texel) {
  ImageDesc d;
  d.name = name;
  d.width = d.height = 64;
  d.mode = 1;
  d.transparent = transparent;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) d.pixels.push_back(texel(x, y));
  return d;
}

// Two halves, left and right, marked transparent.
ImageDesc halves(const char* name, uint32_t left, uint32_t right) {
  return image64(name, true, [&](int x, int) { return x < 32 ? left : right; });
}

// Bands across: `colour` on 16 rows of every 32, clear between.
ImageDesc bands(const char* name, uint32_t colour) {
  return image64(name, true, [&](int, int y) { return (y / 16) % 2 ? 0x00000000u : colour; });
}

}  // namespace

void carPartScene(SceneFile& file) {
  addFrontEye(file);
  const Ref checker = addImageTextureRef(file, checkerImage());
  const Ref stripes = addImageTextureRef(file, stripesImage());

  SimpleMultitexturePainterDesc sign;
  sign.name = "sign";
  sign.textures = {checker, addImageTextureRef(file, bands("signStripes", kCarPartSignStripe))};
  sign.channels = {0, 0};
  const Ref signPainter = addSimpleMultitexturePainter(file, sign);
  addMeshGeometry(file, "sign", grouped(stripBatches(square(500), true), 2), {"SimpleMultitexturePainter", signPainter.position});

  ReflectPainterDesc chrome;
  chrome.name = "chrome";
  chrome.textures = {addImageTextureRef(file, halves("chromeBase", kCarPartChromeBase & 0x00FFFFFFu, kCarPartChromeBase))};
  chrome.channels = {0};
  chrome.reflectionTexture = addImageTextureRef(file, image64("sky", false, [](int, int y) {
    return (kCarPartSky & 0xFFFFFF00u) | uint32_t(kCarPartSkyRed + 2 * y);
  }));
  const Ref chromePainter = addReflectPainter(file, chrome);
  addMeshGeometry(file, "chrome", reflectSphere(500.0f, 16, 32), {"ReflectPainter", chromePainter.position});

  XformMultitexturePainterDesc water;
  water.name = "water";
  water.textures = {checker, stripes};
  water.channels = {0, 0};
  water.uOffset = water.vOffset = water.uAngle = water.vAngle = water.wAngle = {0.0f};
  water.uScale = {2.0f};
  water.vScale = {1.0f};
  const Ref waterPainter = addXformMultitexturePainter(file, water);
  addMeshGeometry(file, "water", grouped(stripBatches(square(500), true), 2), {"XformMultitexturePainter", waterPainter.position});
}

}  // namespace scenebuild
