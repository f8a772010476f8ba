#include "tools/scenebuild/ShadowScene.h"

#include <array>
#include <cmath>

#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/LitScene.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

namespace {

// A 64 x 64 image of one colour (0xBBGGRR) whose alpha is `peak` out to
// `edge` of the radius and falls to 0 at the rim.
ImageDesc softSpot(const char* name, uint32_t rgb, float edge, float peak) {
  ImageDesc d;
  d.name = name;
  d.width = d.height = 64;
  d.transparent = true;
  d.repeatS = d.repeatT = false;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float u = (float(x) + 0.5f) / 32.0f - 1.0f, v = (float(y) + 0.5f) / 32.0f - 1.0f;
      const float r = std::sqrt(u * u + v * v);
      const float a = r >= 1.0f ? 0.0f : (r <= edge ? peak : peak * (1.0f - (r - edge) / (1.0f - edge)));
      d.pixels.push_back(rgb | uint32_t(std::lround(a * 255.0f)) << 24);
    }
  return d;
}

// The box [lo, hi] in mesh units, one colour a face, darker on the sides.
void box(QuadMesh& m, Vec3 lo, Vec3 hi, const uint8_t colour[3]) {
  auto shade = [&](float f) {
    std::array<uint8_t, 3> c;
    for (int i = 0; i < 3; ++i) c[i] = uint8_t(std::lround(colour[i] * f));
    return c;
  };
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  m.quad({{x0, y1, z0}, 0, 0}, {{x0, y1, z1}, 0, 1}, {{x1, y1, z1}, 1, 1}, {{x1, y1, z0}, 1, 0}, shade(1.0f).data());
  m.quad({{x0, y0, z1}, 0, 0}, {{x1, y0, z1}, 1, 0}, {{x1, y1, z1}, 1, 1}, {{x0, y1, z1}, 0, 1}, shade(0.8f).data());
  m.quad({{x1, y0, z0}, 0, 0}, {{x0, y0, z0}, 1, 0}, {{x0, y1, z0}, 1, 1}, {{x1, y1, z0}, 0, 1}, shade(0.6f).data());
  m.quad({{x1, y0, z1}, 0, 0}, {{x1, y0, z0}, 1, 0}, {{x1, y1, z0}, 1, 1}, {{x1, y1, z1}, 0, 1}, shade(0.9f).data());
  m.quad({{x0, y0, z0}, 0, 0}, {{x0, y0, z1}, 1, 0}, {{x0, y1, z1}, 1, 1}, {{x0, y1, z0}, 0, 1}, shade(0.7f).data());
}

}  // namespace

Vec3 shadowCarPosition() {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  const Vec3& a = centre[1];
  const Vec3& b = centre[2];
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

void shadowScene(SceneFile& file) {
  StreetCircuit circuit;
  circuit.roadLight = 72;
  addStreetCircuit(file, circuit);
  const Vec3 car = shadowCarPosition();
  // 11 m over the road, 9 m to the side of the car, looking down at 50
  // degrees across it, a little ahead of it.
  CameraDesc dusk;
  dusk.name = ShadowSceneNames::kCamera;
  dusk.position = {car.x + 3.0f, car.y + 11.0f, car.z + 9.0f};
  dusk.orientation = {-0.4226f, 0.0f, 0.0f, 0.9063f};
  dusk.farClipping = 500.0f;
  addCamera(file, dusk);
  // A low evening sun from the car's left and behind.
  DirectionalLightDesc sun;
  sun.name = ShadowSceneNames::kSun;
  sun.ambient = {0.2f, 0.15f, 0.15f, 1};
  sun.diffuse = {0.9f, 0.6f, 0.4f, 1};
  sun.direction = {-0.55f, 0.6f, -0.58f};
  addDirectionalLight(file, sun);

  addShadowCar(file, car, 0.0f);

  // Its shadow: a flat quad of the blob texture, hidden when the car takes it.
  const int32_t blob = addImageTexture(file, softSpot(ShadowSceneNames::kShadowTexture, 0x000000u, 0.5f, 0.9f));
  const NamedRef blobPaint{"SimplePainter", addSimplePainter(file, {"carShadowPaint", {}, {"ImageTexture", blob}})};
  static const uint8_t full[3] = {128, 128, 128};
  QuadMesh shadow;
  shadow.quad({{-2400, 10, -1100}, 0, 0}, {{2400, 10, -1100}, 1, 0}, {{2400, 10, 1100}, 1, 1},
              {{-2400, 10, 1100}, 0, 1}, full);
  GeometryDesc g;
  g.name = ShadowSceneNames::kShadowGeometry;
  g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, shadow.mesh("carShadowQuad", blobPaint, true))});
  addGeometry(file, g);
  // The headlight pool: warm white, brightest in the middle.
  addImageTexture(file, softSpot(ShadowSceneNames::kHeadlightTexture, 0x90D8FFu, 0.2f, 1.0f));
}

void addShadowCar(SceneFile& file, const Vec3& at, float heading) {
  // The car: a red body on four dark wheels and a dark cabin, 4.4 m long
  // along x. Its box takes in the wheels' arches and mirrors: the blob
  // shadow covers it.
  static const uint8_t red[3] = {170, 24, 20}, glass[3] = {40, 46, 60}, tyre[3] = {24, 24, 26};
  QuadMesh body;
  box(body, {-2200, 350, -850}, {2200, 850, 850}, red);
  box(body, {-1200, 850, -740}, {900, 1300, 740}, glass);
  for (float x : {-1400.0f, 1400.0f})
    for (float z : {-850.0f, 850.0f}) box(body, {x - 330, 0, z - 130}, {x + 330, 650, z + 130}, tyre);
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"shadowCarPaint", {}, {}})};
  MovableDesc m;
  m.geometry.name = ShadowSceneNames::kCar;
  m.geometry.flags = 0x08;
  m.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, body.mesh("shadowCarBody", flat, false))});
  // Its last level, never chosen by distance, is the silhouette the sun sees:
  // a lit box that draws in a flat colour.
  MaterialDesc grey;
  grey.name = "shadowCarGrey";
  LitSimplePainterDesc lit;
  lit.name = "shadowCarSilhouette";
  lit.material = addMaterial(file, grey);
  const Ref silhouette = addLitSimplePainter(file, lit);
  m.geometry.lods[1].push_back({"DrawTriMesh", addLitBoxMesh(file, "shadowCarOutline", {-2200, 0, -850}, {2200, 1300, 850},
                                                             {"LitSimplePainter", silhouette.position})});
  m.geometry.lodNearSquare[1] = m.geometry.lodFarSquare[1] = 1.0e20f;
  m.geometry.boxMin = {-2.7f, 0.0f, -1.4f};
  m.geometry.boxMax = {2.7f, 1.3f, 1.4f};
  m.geometry.boxValid = true;
  const float c = std::cos(heading), s = std::sin(heading);
  m.transform = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, at.x, at.y, at.z, 1};
  addMovable(file, m);
}

}  // namespace scenebuild
