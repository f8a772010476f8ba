#include "tools/scenebuild/AdjusterProps.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/scenebuild/ViewPassScenes.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

constexpr int kMapSize = 128;
// Vertex colours, 128 full.
constexpr uint8_t kWhite[3] = {128, 128, 128};
constexpr uint8_t kPostColours[2][3] = {{128, 100, 16}, {110, 80, 10}};
// RGBA, alpha on the 0..128 scale.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

float distanceToSegment(float px, float pz, const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float l2 = dx * dx + dz * dz;
  float t = l2 > 0.0f ? ((px - a.x) * dx + (pz - a.z) * dz) / l2 : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  return std::hypot(px - (a.x + t * dx), pz - (a.z + t * dz));
}

// The plan of the circuit: the road in light grey with a white edge on dark
// green, the start line red. Row 0 is the area's far (max z) edge, as the map
// draws it at the top.
ImageDesc mapImage(const StreetCircuit& c, const MapArea& area) {
  ImageDesc d;
  d.name = "mapImage";
  d.width = d.height = kMapSize;
  d.repeatS = d.repeatT = false;
  const std::vector<Vec3> centre = c.centre();
  const float road = c.roadHalfWidth + c.kerbWidth;
  for (int y = 0; y < kMapSize; ++y)
    for (int x = 0; x < kMapSize; ++x) {
      const float px = area.minX + (float(x) + 0.5f) / kMapSize * (area.maxX - area.minX);
      const float pz = area.maxZ - (float(y) + 0.5f) / kMapSize * (area.maxZ - area.minZ);
      float nearest = 1e9f;
      for (std::size_t i = 0; i < centre.size(); ++i)
        nearest = std::fmin(nearest, distanceToSegment(px, pz, centre[i], centre[(i + 1) % centre.size()]));
      uint32_t colour = rgba(30, 70, 40, 96);
      if (nearest < road) colour = rgba(150, 150, 155, 128);
      if (nearest >= road && nearest < road + 3.0f) colour = rgba(240, 240, 240, 128);
      if (nearest < road && std::fabs(px - centre[0].x) < 3.0f && std::fabs(pz - centre[0].z) < road) colour = rgba(230, 30, 30, 128);
      d.pixels.push_back(colour);
    }
  return d;
}

// A white disc with a soft edge, for the markers (the map tints it).
ImageDesc mapDotImage() {
  ImageDesc d;
  d.name = "mapDot";
  d.width = d.height = 16;
  d.repeatS = d.repeatT = false;
  d.transparent = true;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float r = std::hypot(float(x) - 7.5f, float(y) - 7.5f);
      const float a = r < 5.5f ? 1.0f : r < 7.5f ? (7.5f - r) / 2.0f : 0.0f;
      d.pixels.push_back(rgba(255, 255, 255, uint32_t(std::lround(a * 128.0f))));
    }
  return d;
}

// A sign of warm light: a bright core fading to its edges, with the
// dark letters' band across its middle. Drawn additively it glows.
ImageDesc glowImage() {
  ImageDesc d;
  d.name = "signGlow";
  d.width = 64;
  d.height = 32;
  d.repeatS = d.repeatT = false;
  d.transparent = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const float u = std::fabs(float(x) - 31.5f) / 32.0f, v = std::fabs(float(y) - 15.5f) / 16.0f;
      const float edge = std::fmax(u, v);
      float a = edge < 0.7f ? 1.0f : edge < 1.0f ? (1.0f - edge) / 0.3f : 0.0f;
      // Bars of "letters" in the middle band, dimmer.
      const bool letter = v < 0.3f && u < 0.6f && (x / 4) % 2 == 0;
      if (letter) a *= 0.35f;
      d.pixels.push_back(rgba(255, 190, 80, uint32_t(std::lround(a * 128.0f))));
    }
  return d;
}

StripVertex vertexAt(float x, float y, float z, float s, float t, const uint8_t (&rgb)[3] = kWhite) {
  StripVertex v;
  v.x = static_cast<int16_t>(std::lround(x * 1000.0f));
  v.y = static_cast<int16_t>(std::lround(y * 1000.0f));
  v.z = static_cast<int16_t>(std::lround(z * 1000.0f));
  v.r = rgb[0];
  v.g = rgb[1];
  v.b = rgb[2];
  v.s = static_cast<int16_t>(std::lround(s * 4096.0f));
  v.t = static_cast<int16_t>(std::lround(t * 4096.0f));
  return v;
}

// A box post of half width w and height h round its foot, its four sides in
// two shades of amber.
std::vector<std::vector<StripVertex>> post(float w, float h) {
  std::vector<std::vector<StripVertex>> strips;
  const float corners[5][2] = {{-w, w}, {w, w}, {w, -w}, {-w, -w}, {-w, w}};
  for (int side = 0; side < 4; ++side) {
    std::vector<StripVertex> strip;
    for (int k = 0; k < 4; ++k) {
      const float* at = corners[side + k / 2];
      strip.push_back(vertexAt(at[0], k % 2 ? h : 0.0f, at[1], 0, 0, kPostColours[side % 2]));
    }
    strips.push_back(strip);
  }
  return strips;
}

std::array<float, 16> placedAt(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

}  // namespace

MapArea mapArea(const StreetCircuit& c) {
  return {c.originX(), c.originX() + float(c.cellsX()) * c.cellSize, c.originZ(),
          c.originZ() + float(c.cellsZ()) * c.cellSize};
}

void addRenderAdjusterProps(SceneFile& file, const StreetCircuit& c) {
  const MapArea area = mapArea(c);
  addImageTexture(file, mapImage(c, area));
  addImageTexture(file, mapDotImage());
  LineDesc mapLine{"MapLine0", c.centre(), true, false};
  mapLine.vertices.push_back(mapLine.vertices.front());
  addLine(file, mapLine);

  std::map<int32_t, std::vector<ObjectRefDesc>> cells;
  // A geometry of one mesh standing at (x, 0, z), its box `half` wide each
  // way and `height` tall, listed in its cell.
  auto place = [&](const std::string& name, const NamedRef& mesh, float x, float z, float half, float y0,
                   float height) {
    GeometryDesc g;
    g.name = name;
    g.flags = 0x08;
    g.lods[0].push_back(mesh);
    g.center = {x, y0 + height / 2.0f, z};
    g.boxMin = {x - half, y0, z - half};
    g.boxMax = {x + half, y0 + height, z + half};
    g.boxValid = true;
    const int32_t col = static_cast<int32_t>(std::floor((x - c.originX()) / c.cellSize));
    const int32_t row = static_cast<int32_t>(std::floor((z - c.originZ()) / c.cellSize));
    cells[col + row * c.cellsX()].push_back(
        {"Sceno::StaticNoClipGeo", addStaticNoClipGeo(file, g, placedAt(x, 0, z))});
  };

  // The sign: a board 14 m wide over the start straight, 60 m after the
  // start line, facing the cars coming along +x; its simple painter is the
  // one the script replaces.
  const float signX = c.centre()[0].x + 60.0f, roadZ = -c.halfZ;
  const int32_t glow = addImageTexture(file, glowImage());
  const NamedRef signPainter{"SimplePainter",
                             addSimplePainter(file, {"signGlowPainter", {}, {"ImageTexture", glow}})};
  {
    DrawTriMeshDesc mesh;
    mesh.name = "glowSignMesh";
    mesh.painter = signPainter;
    // Transparent, after the solid world.
    mesh.flags = 0x04;
    mesh.layer = 3;
    mesh.batches = stripBatches({{vertexAt(0, 10, 7, 0, 1), vertexAt(0, 6, 7, 0, 0), vertexAt(0, 10, -7, 1, 1),
                                  vertexAt(0, 6, -7, 1, 0)}},
                                true);
    mesh.centers = {{0, 8000, 0}};
    place("glowSign", {"DrawTriMesh", addDrawTriMesh(file, mesh)}, signX, roadZ, 7.0f, 6.0f, 4.0f);
  }

  // Posts beside the start straight, past the kerb on its inside: fade
  // meshes that the script's definition fades out with distance.
  const NamedRef postPainter{"SimplePainter", addSimplePainter(file, {"fadePostPainter", {}, {}})};
  for (int i = 0; i < 4; ++i) {
    const float x = c.centre()[0].x + 20.0f + 20.0f * float(i), z = roadZ + c.roadHalfWidth + c.kerbWidth + 1.0f;
    DrawTriMeshDesc mesh;
    mesh.name = "fadePostMesh" + std::to_string(i);
    mesh.painter = postPainter;
    mesh.flags = 0x04;  // a fade mesh draws only as transparent parts
    mesh.batches = stripBatches(post(0.4f, 5.0f), false);
    mesh.centers = {{0, 2500, 0}};
    place("fadePost" + std::to_string(i), {"FadeTriMesh", addFadeTriMesh(file, mesh)}, x, z, 0.4f, 0.0f, 5.0f);
  }
  addWorldOf(file, c, "adjusters", cells);
}

}  // namespace scenebuild
