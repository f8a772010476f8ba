#include "tools/scenebuild/ReflectionScene.h"

#include <cmath>
#include <vector>

#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/scenebuild/ViewPassScenes.h"

namespace scenebuild {

namespace {

// The lit programs light in object space: the normals carry the 0.001
// drawing scale.
constexpr float kNormalScale = 0.001f;

// The paint's four bands across s: red, glass, mirror, tyre; each band's
// alpha is how much of the reflection shows through it.
enum Band { kRed, kGlass, kMirror, kTyre };
constexpr uint32_t kBandTexels[4] = {0x64141AAAu, 0xB43C2E28u, 0xFFFFFFFFu, 0x001A1818u};

ImageDesc paint() {
  ImageDesc d;
  d.name = "mirrorCarBands";
  d.width = d.height = 64;
  d.transparent = true;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) d.pixels.push_back(kBandTexels[x / 16]);
  return d;
}

// The first slot's stand-in until the car gives its reflection texture.
ImageDesc placeholder() {
  ImageDesc d;
  d.name = "mirrorCarNoReflection";
  d.width = d.height = 64;
  d.pixels.assign(64 * 64, 0xFF808080u);
  return d;
}

// One face of the car: four corners in strip order (mesh units), its unit
// normal, both passes' coordinates per corner.
struct Face {
  std::vector<int16_t> positions, normals, reflection, paint;
};

// The reflection coordinates of a point of the car (metres): the top faces
// by the roof map; a side face moves out towards the texture's edge the
// lower the point lies, as the horizon does in a view looking up.
void reflectionAt(float x, float y, float z, float nx, float nz, float& s, float& t) {
  s = ReflectionRoofMap::kS0 + ReflectionRoofMap::kSPerMetreZ * z;
  t = ReflectionRoofMap::kT0 + ReflectionRoofMap::kTPerMetreX * x;
  const float down = std::fmin(1.0f, std::fmax(0.0f, (ReflectionRoof::kY - y) / ReflectionRoof::kY));
  s -= 0.1f * nz * down;
  t -= 0.1f * nx * down;
}

// The box's five faces seen from outside (no floor), its top in one band of
// the paint, its sides in another.
void addBox(std::vector<Face>& faces, Vec3 lo, Vec3 hi, Band top, Band sides) {
  const float c[2][3] = {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      if (axis == 1 && side == 0) continue;
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      Face f;
      const Band band = axis == 1 ? top : sides;
      float n[3] = {0, 0, 0};
      n[axis] = side ? 1.0f : -1.0f;
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = c[side][axis];
        p[u] = c[(k >> 1) ^ side][u];
        p[v] = c[k & 1][v];
        for (int i = 0; i < 3; ++i) {
          f.positions.push_back(int16_t(std::lround(p[i])));
          f.normals.push_back(int16_t(std::lround(32767.0f * kNormalScale * n[i])));
        }
        float s, t;
        reflectionAt(p[0] * 0.001f, p[1] * 0.001f, p[2] * 0.001f, n[0], n[2], s, t);
        f.reflection.insert(f.reflection.end(), {int16_t(std::lround(4096.0f * s)), int16_t(std::lround(4096.0f * t))});
        // The middle of the band, away from its neighbours.
        f.paint.insert(f.paint.end(), {int16_t(std::lround(4096.0f * (float(band) + 0.5f) / 4.0f)), 2048});
      }
      faces.push_back(std::move(f));
    }
}

// Two batches a group: the reflection's coordinates, then the paint's.
std::vector<BatchDesc> twoPassBatches(const std::vector<Face>& faces) {
  PainterVU1Data builder(PainterVU1Data::kNormals, 2);
  for (const Face& f : faces) {
    PainterVU1Data::Strip strip;
    strip.count = static_cast<int>(f.positions.size() / 3);
    strip.positions = f.positions.data();
    strip.normals = f.normals.data();
    strip.st[0] = f.reflection.data();
    strip.st[1] = f.paint.data();
    builder.addStrip(strip);
  }
  builder.closeBatch();
  return takeBatches(builder);
}

// Along the circuit's centre line from its second vertex.
Vec3 alongStart(float metres, float side, float up) {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  std::size_t i = 1;
  float left = metres;
  for (;;) {
    const Vec3 &a = centre[i], &b = centre[i + 1];
    const float l = std::hypot(b.x - a.x, b.z - a.z);
    if (left <= l || i + 2 >= centre.size()) {
      const float k = left / l;
      return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k + up, a.z + (b.z - a.z) * k + side};
    }
    left -= l;
    ++i;
  }
}

}  // namespace

Vec3 reflectionCarPosition(float metres) { return alongStart(metres, 0.0f, 0.0f); }

Vec3 reflectionCameraPosition(float metres) { return alongStart(metres - 6.0f, 0.0f, 5.5f); }

void reflectionScene(SceneFile& file) {
  addStreetCircuit(file, StreetCircuit{});
  addBackdrops(file, false);
  // Behind the car and above it, looking along +x and 42 degrees down.
  CameraDesc chase;
  chase.name = ReflectionSceneNames::kCamera;
  const Vec3 eye = reflectionCameraPosition(0.0f);
  chase.position = eye;
  chase.orientation = {-0.2534f, -0.6601f, -0.2534f, 0.6601f};
  chase.farClipping = 600.0f;
  addCamera(file, chase);
  DirectionalLightDesc sun;
  sun.name = ReflectionSceneNames::kSun;
  sun.ambient = {0.35f, 0.35f, 0.35f, 1};
  sun.diffuse = {0.8f, 0.8f, 0.75f, 1};
  sun.direction = {-0.4f, 0.8f, -0.45f};
  addDirectionalLight(file, sun);

  const Ref bands = addImageTextureRef(file, paint());
  const Ref none = addImageTextureRef(file, placeholder());
  MaterialDesc gloss;
  gloss.name = "mirrorCarGloss";
  gloss.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  gloss.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  ReflectLitPainterDesc p;
  p.name = ReflectionSceneNames::kPaint;
  p.material = addMaterial(file, gloss);
  p.textures = {none, bands};
  p.channels = {0, 1};
  const NamedRef painter{"DynamicReflectLitPainter", addDynamicReflectLitPainter(file, p).position};

  // 4.4 m long along x: the red body whose bonnet and boot are mirrors, the
  // cabin of glass with a mirror roof, four tyres.
  std::vector<Face> faces;
  addBox(faces, {-2200, 350, -850}, {2200, 850, 850}, kMirror, kRed);
  const float mm = 1000.0f;
  addBox(faces, {ReflectionRoof::kX0 * mm, 850, ReflectionRoof::kZ0 * mm},
         {ReflectionRoof::kX1 * mm, ReflectionRoof::kY * mm, ReflectionRoof::kZ1 * mm}, kMirror, kGlass);
  for (float x : {-1400.0f, 1400.0f})
    for (float z : {-850.0f, 850.0f}) addBox(faces, {x - 330, 0, z - 130}, {x + 330, 650, z + 130}, kTyre, kTyre);
  DrawTriMeshDesc mesh;
  mesh.name = "mirrorCarBody";
  mesh.batches = twoPassBatches(faces);
  mesh.painter = painter;
  MovableDesc m;
  m.geometry.name = ReflectionSceneNames::kCar;
  m.geometry.flags = 0x08;
  m.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh)});
  m.geometry.boxMin = {-2.2f, 0.0f, -0.98f};
  m.geometry.boxMax = {2.2f, 1.3f, 0.98f};
  m.geometry.boxValid = true;
  const Vec3 at = reflectionCarPosition(0.0f);
  m.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1};
  addMovable(file, m);
}

}  // namespace scenebuild
