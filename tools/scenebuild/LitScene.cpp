#include "tools/scenebuild/LitScene.h"

#include <cmath>
#include <vector>

#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;

// The lit programs light in object space: under the 0.001 drawing scale the
// light vectors there come out 1000 times longer, so the normals carry the
// scale (as smoothed raw-mesh normals do).
constexpr float kNormalScale = 0.001f;

// One strip of a mesh with normals: positions in mesh units, unit normals
// stored at the drawing scale.
struct LitStrip {
  std::vector<int16_t> positions, normals, st;
  void add(float x, float y, float z, float nx, float ny, float nz, float s, float t) {
    positions.insert(positions.end(), {int16_t(std::lround(x)), int16_t(std::lround(y)), int16_t(std::lround(z))});
    const float k = 32767.0f * kNormalScale;
    normals.insert(normals.end(), {int16_t(std::lround(k * nx)), int16_t(std::lround(k * ny)), int16_t(std::lround(k * nz))});
    st.insert(st.end(), {int16_t(std::lround(4096.0f * s)), int16_t(std::lround(4096.0f * t))});
  }
};

// The strips packed into batches with normals and one channel of texture
// coordinates: one batch a group, as a single-pass lit painter reads them.
std::vector<BatchDesc> litBatches(const std::vector<LitStrip>& strips) {
  PainterVU1Data builder(PainterVU1Data::kNormals, 1);
  for (const LitStrip& s : strips) {
    PainterVU1Data::Strip strip;
    strip.count = static_cast<int>(s.positions.size() / 3);
    strip.positions = s.positions.data();
    strip.normals = s.normals.data();
    strip.st[0] = s.st.data();
    builder.addStrip(strip);
  }
  builder.closeBatch();
  return takeBatches(builder);
}

// Latitude bands from the south pole up, each a strip around the axis.
std::vector<LitStrip> sphereStrips(float radius, int bands, int segments) {
  std::vector<LitStrip> strips(bands);
  for (int b = 0; b < bands; ++b) {
    for (int s = 0; s <= segments; ++s) {
      for (int k = 1; k >= 0; --k) {
        const float lat = kPi * (float(b + k) / float(bands) - 0.5f);
        const float lon = 2.0f * kPi * float(s) / float(segments);
        const float nx = std::cos(lat) * std::sin(lon), ny = std::sin(lat), nz = std::cos(lat) * std::cos(lon);
        strips[b].add(radius * nx, radius * ny, radius * nz, nx, ny, nz, float(s) / float(segments),
                      float(b + k) / float(bands));
      }
    }
  }
  return strips;
}

// A plane at height y facing up, a strip a row of cells of `cell` units.
std::vector<LitStrip> floorStrips(float y, float x0, float x1, float z0, float z1, float cell) {
  std::vector<LitStrip> strips;
  const int columns = int(std::lround((x1 - x0) / cell)), rows = int(std::lround((z1 - z0) / cell));
  for (int r = 0; r < rows; ++r) {
    LitStrip strip;
    for (int c = 0; c <= columns; ++c)
      for (int k = 1; k >= 0; --k)
        strip.add(x0 + cell * float(c), y, z0 + cell * float(r + k), 0, 1, 0, float(c), float(r + k));
    strips.push_back(std::move(strip));
  }
  return strips;
}

}  // namespace

void litScene(SceneFile& file) {
  addFrontEye(file);
  DirectionalLightDesc sun;
  sun.name = "sun";
  sun.direction = {0.0f, 0.0f, 1.0f};
  sun.globalAmbient = {0.2f, 0.2f, 0.2f, 1.0f};
  addDirectionalLight(file, sun);
  MaterialDesc grey;
  grey.name = "grey";
  grey.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  grey.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  grey.specular = {0.2f, 0.2f, 0.2f, 1.0f};
  LitSimplePainterDesc lit;
  lit.name = "lit";
  lit.material = addMaterial(file, grey);
  lit.shininessPower = 2;
  const Ref painter = addLitSimplePainter(file, lit);
  const NamedRef painterRef{"LitSimplePainter", painter.position};
  addMeshGeometry(file, "ball", litBatches(sphereStrips(float(kLitBallRadius), 32, 64)), painterRef);
  addMeshGeometry(file, "floor", litBatches(floorStrips(-1000.0f, -4000.0f, 4000.0f, -8000.0f, 2000.0f, 1000.0f)),
                  painterRef);
}

int32_t addLitSphereMesh(SceneFile& file, const char* name, float radius, const NamedRef& painter) {
  DrawTriMeshDesc mesh;
  mesh.name = name;
  mesh.batches = litBatches(sphereStrips(radius, 32, 64));
  mesh.painter = painter;
  return addDrawTriMesh(file, mesh);
}

int32_t addLitBoxMesh(SceneFile& file, const char* name, Vec3 lo, Vec3 hi, const NamedRef& painter) {
  const float c[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
  std::vector<LitStrip> faces;
  // Each axis's two faces, their corners in strip order.
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      LitStrip face;
      for (int k = 0; k < 4; ++k) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = c[side][axis];
        p[u] = c[(k >> 1) ^ side][u];
        p[v] = c[k & 1][v];
        n[axis] = side ? 1.0f : -1.0f;
        face.add(p[0], p[1], p[2], n[0], n[1], n[2], float(k >> 1), float(k & 1));
      }
      faces.push_back(std::move(face));
    }
  DrawTriMeshDesc mesh;
  mesh.name = name;
  mesh.batches = litBatches(faces);
  mesh.painter = painter;
  return addDrawTriMesh(file, mesh);
}

}  // namespace scenebuild
