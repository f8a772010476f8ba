#include "tools/scenebuild/CircuitLook.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

uint32_t rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(b) << 16 | c(g) << 8 | c(r);
}

// A small fixed noise in -1..1 per texel, the same on every run.
float grain(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFF) / 127.5f - 1.0f;
}

ImageDesc image(const std::string& name, int width, int height, const std::function<uint32_t(int, int)>& texel) {
  ImageDesc d;
  d.name = name;
  d.width = width;
  d.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) d.pixels.push_back(texel(x, y));
  return d;
}

NamedRef texturedPainter(SceneFile& file, const std::string& name, const ImageDesc& image) {
  const int32_t texture = addImageTexture(file, image);
  return {"SimplePainter", addSimplePainter(file, {name, {}, {"ImageTexture", texture}})};
}

namespace {

// One segment of road: s along it, t across; white edge lines near both edges
// and a dashed centre line over the first half.
ImageDesc asphaltImage() {
  return image("asphalt", 64, 64, [](int x, int y) {
    if ((y >= 2 && y < 4) || (y >= 60 && y < 62) || ((y == 31 || y == 32) && x < 32)) return rgb(225, 225, 220);
    const int v = 92 + int(10.0f * grain(x, y));
    return rgb(v, v, v + 4);
  });
}

// Red then white along the kerb.
ImageDesc kerbImage() {
  return image("kerb", 16, 4, [](int x, int) { return x < 8 ? rgb(205, 30, 30) : rgb(235, 235, 230); });
}

// A concrete panel with a joint at its left edge, darker towards the foot.
ImageDesc wallImage() {
  return image("concrete", 32, 32, [](int x, int y) {
    if (x < 1) return rgb(120, 120, 118);
    const int v = 200 - y + int(6.0f * grain(x, y));
    return rgb(v, v, v - 6);
  });
}

// Two storeys of two bays: light walls, dark windows, one of the four lit.
ImageDesc facadeImage() {
  return image("facade", 64, 64, [](int x, int y) {
    const int bx = x % 32, by = y % 32;
    if (bx >= 6 && bx < 26 && by >= 8 && by < 24) {
      if (x < 32 && y >= 32) return rgb(235, 215, 140);
      return rgb(50 + by, 62 + by, 80 + by);
    }
    const int v = 210 + int(8.0f * grain(x, y));
    return rgb(v, v, v);
  });
}

// Square slabs with dark joints.
ImageDesc pavingImage() {
  return image("paving", 32, 32, [](int x, int y) {
    if (x % 16 == 0 || y % 16 == 0) return rgb(95, 95, 92);
    const int v = 150 + int(10.0f * grain(x, y));
    return rgb(v, v - 2, v - 8);
  });
}

int16_t meshUnits(float v) {
  const float r = std::round(v);
  if (!(r >= -32768.0f && r <= 32767.0f))
    throw std::range_error("street circuit: a mesh corner at " + std::to_string(v) +
                           " lies outside the 16-bit mesh units");
  return static_cast<int16_t>(r);
}

}  // namespace

NamedRef addGlossyAsphalt(SceneFile& file, uint8_t alpha) {
  ImageDesc glossy = asphaltImage();
  glossy.name = "asphaltGloss";
  glossy.transparent = true;
  for (uint32_t& p : glossy.pixels) p = (p & 0x00FFFFFFu) | uint32_t(alpha) << 24;
  return texturedPainter(file, glossy.name, glossy);
}

CircuitLook addCircuitLook(SceneFile& file) {
  CircuitLook look;
  look.asphalt = texturedPainter(file, "asphalt", asphaltImage());
  look.kerb = texturedPainter(file, "kerb", kerbImage());
  look.wall = texturedPainter(file, "concrete", wallImage());
  look.facade = texturedPainter(file, "facade", facadeImage());
  look.roof = {"SimplePainter", addSimplePainter(file, {"roof", {}, {}})};
  look.paving = texturedPainter(file, "paving", pavingImage());
  return look;
}

void QuadMesh::quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d, const uint8_t colour[3]) {
  // As a strip: a, b, d, c.
  std::vector<StripVertex> strip;
  for (const Corner* k : {&a, &b, &d, &c}) {
    StripVertex v;
    v.x = meshUnits(k->p.x);
    v.y = meshUnits(k->p.y);
    v.z = meshUnits(k->p.z);
    v.r = colour[0];
    v.g = colour[1];
    v.b = colour[2];
    // Texture coordinates are 4.12.
    v.s = meshUnits(k->s * 4096.0f);
    v.t = meshUnits(k->t * 4096.0f);
    strip.push_back(v);
  }
  strips_.push_back(std::move(strip));
}

DrawTriMeshDesc QuadMesh::mesh(const std::string& name, const NamedRef& painter, bool textured, uint8_t layer) const {
  DrawTriMeshDesc m;
  m.name = name;
  m.batches = stripBatches(strips_, textured);
  m.painter = painter;
  m.layer = layer;
  return m;
}

}  // namespace scenebuild
