#include "tools/scenebuild/SampleCar.h"

#include <array>
#include <cmath>
#include <vector>

#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureImages.h"

namespace scenebuild {

namespace {

using Colour = std::array<uint8_t, 3>;

Colour scaled(const uint8_t c[3], float f) {
  Colour out;
  for (int i = 0; i < 3; ++i) out[i] = uint8_t(std::lround(std::fmin(255.0f, c[i] * f)));
  return out;
}

// A prism over the outline (x, y pairs in mm, counter-clockwise seen from
// +z) from z0 to z1: the two end faces as fans of quads and the sides.
void prism(QuadMesh& m, const std::vector<std::array<float, 2>>& outline, float z0, float z1, const uint8_t colour[3],
           bool stripes) {
  const int n = static_cast<int>(outline.size());
  for (int i = 0; i < n; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % n];
    const Colour side = scaled(colour, stripes && i % 2 ? 0.45f : 0.8f);
    m.quad({{a[0], a[1], z0}, 0, 0}, {{b[0], b[1], z0}, 1, 0}, {{b[0], b[1], z1}, 1, 1}, {{a[0], a[1], z1}, 0, 1},
           side.data());
  }
  // End faces: quads from the first corner.
  const Colour face = scaled(colour, 1.0f);
  for (int i = 1; i + 1 < n; i += 2) {
    const auto& a = outline[0];
    const auto& b = outline[i];
    const auto& c = outline[i + 1];
    const auto& d = outline[(i + 2) % n];
    m.quad({{a[0], a[1], z1}, 0, 0}, {{b[0], b[1], z1}, 1, 0}, {{c[0], c[1], z1}, 1, 1}, {{d[0], d[1], z1}, 0, 1},
           face.data());
    m.quad({{a[0], a[1], z0}, 0, 0}, {{d[0], d[1], z0}, 0, 1}, {{c[0], c[1], z0}, 1, 1}, {{b[0], b[1], z0}, 1, 0},
           face.data());
  }
}

int32_t addPart(SceneFile& file, const std::string& name, const QuadMesh& mesh, const NamedRef& paint,
                std::vector<int32_t> children, bool top, Vec3 lo, Vec3 hi) {
  MovableDesc m;
  m.geometry.name = name;
  m.geometry.flags = 0x08;
  m.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh.mesh(name + "Mesh", paint, false))});
  m.geometry.boxMin = lo;
  m.geometry.boxMax = hi;
  m.geometry.boxValid = true;
  m.topMovable = top;
  m.children = std::move(children);
  return addMovable(file, m);
}

// A glow quad of half size h (mm) about the part's origin: upright facing
// +x or -x (a halo), or flat facing up (a reflection).
QuadMesh glowQuad(float h, int facing, const uint8_t colour[3]) {
  QuadMesh q;
  if (facing > 0)
    q.quad({{0, -h, h}, 0, 0}, {{0, -h, -h}, 1, 0}, {{0, h, -h}, 1, 1}, {{0, h, h}, 0, 1}, colour);
  else if (facing < 0)
    q.quad({{0, -h, -h}, 0, 0}, {{0, -h, h}, 1, 0}, {{0, h, h}, 1, 1}, {{0, h, -h}, 0, 1}, colour);
  else
    q.quad({{-h, 0, -h}, 0, 0}, {{-h, 0, h}, 1, 0}, {{h, 0, h}, 1, 1}, {{h, 0, -h}, 0, 1}, colour);
  return q;
}

// The glow parts at (x, y, z) metres in their parent's frame. The halos are
// drawn last; the reflections, which lie just under the road, first, in the
// reflection layer, so that a see-through road shows them.
int32_t addGlow(SceneFile& file, const std::string& name, const NamedRef& painter, float h, int facing,
                const uint8_t colour[3], Vec3 at) {
  DrawTriMeshDesc mesh = glowQuad(h, facing, colour).mesh(name + "Mesh", painter, true, facing == 0 ? 0 : 4);
  mesh.flags = 0x04;  // drawn only as transparent parts
  mesh.centers.assign(mesh.batches.size(), Vec3{0, 0, 0});
  MovableDesc m;
  m.geometry.name = name;
  // Hidden until a car's set-up takes it as a part.
  m.geometry.flags = 0x08 | 0x01;
  m.geometry.lods[0].push_back({facing == 0 ? "DrawTriMesh" : "FadeTriMesh",
                                facing == 0 ? addDrawTriMesh(file, mesh) : addFadeTriMesh(file, mesh)});
  const float e = h * 0.001f;
  m.geometry.boxMin = {-e, -e, -e};
  m.geometry.boxMax = {e, e, e};
  m.geometry.boxValid = true;
  m.topMovable = false;
  m.transform[12] = at.x;
  m.transform[13] = at.y;
  m.transform[14] = at.z;
  return addMovable(file, m);
}

}  // namespace

void addSampleCar(SceneFile& file, const SampleCarDesc& car) {
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {car.name + "Paint", {}, {}})};
  const std::string& n = car.name;

  // The body: a wedge, low at the nose, with a cabin; 4.4 m long, its
  // underside just over the wheels' hubs, the wheels' tops in it.
  static const uint8_t glass[3] = {40, 46, 64};
  QuadMesh body;
  prism(body, {{-2200, -600}, {2200, -600}, {2200, -350}, {-600, 100}, {-2200, 100}}, -900, 900, car.paint, false);
  prism(body, {{-1500, 70}, {200, 70}, {-400, 500}, {-1300, 500}}, -700, 700, glass, false);
  static const uint8_t brakeOn[3] = {255, 40, 30}, brakeOff[3] = {90, 16, 14}, tailOn[3] = {180, 30, 24};
  std::vector<int32_t> lights;
  for (auto [suffix, colour] : {std::pair{"BrakeOn", brakeOn}, std::pair{"BrakeOff", brakeOff},
                                std::pair{"TailOn", tailOn}}) {
    // Two lamps across the tail, just behind it so they draw over it.
    QuadMesh lamps;
    for (float z : {-800.0f, 500.0f}) {
      lamps.quad({{-2210, -100, z + 300}, 0, 0}, {{-2210, -100, z}, 1, 0}, {{-2210, 50, z}, 1, 1},
                 {{-2210, 50, z + 300}, 0, 1}, colour);
    }
    lights.push_back(addPart(file, n + suffix, lamps, flat, {}, false, {-2.22f, -0.1f, -0.8f}, {-2.2f, 0.05f, 0.8f}));
  }
  std::vector<int32_t> reflections;
  if (car.glowTexture >= 0) {
    const NamedRef glow{"SimplePainter", addSimplePainter(file, {n + "GlowPaint", {}, {"ImageTexture", car.glowTexture}})};
    // Twice the texture's white at most: the glows brighten what they cover.
    static const uint8_t head[3] = {255, 245, 200}, tail[3] = {230, 40, 24}, brake[3] = {255, 60, 40};
    // Halos at the lamps: head lamps low on the nose, tail lamps across the tail.
    lights.push_back(addGlow(file, n + "HaloHL", glow, 450, 1, head, {2.23f, -0.3f, -0.6f}));
    lights.push_back(addGlow(file, n + "HaloHR", glow, 450, 1, head, {2.23f, -0.3f, 0.6f}));
    lights.push_back(addGlow(file, n + "HaloTL", glow, 450, -1, tail, {-2.24f, -0.03f, -0.65f}));
    lights.push_back(addGlow(file, n + "HaloTR", glow, 450, -1, tail, {-2.24f, -0.03f, 0.65f}));
    // The reflections: where the lamps' light meets the road ahead and behind.
    const struct {
      const char* suffix;
      const uint8_t* colour;
      float x, z;
    } pools[] = {{"ReflectHeadL", head, 3.2f, -0.6f},  {"ReflectHeadR", head, 3.2f, 0.6f},
                 {"ReflectTailL", tail, -2.45f, -0.65f}, {"ReflectTailR", tail, -2.45f, 0.65f},
                 {"ReflectBrakeL", brake, -2.45f, -0.65f}, {"ReflectBrakeR", brake, -2.45f, 0.65f}};
    for (const auto& p : pools) reflections.push_back(addGlow(file, n + p.suffix, glow, 700, 0, p.colour, {p.x, -0.95f, p.z}));
  }
  const int32_t bodyIndex =
      addPart(file, n + "Body", body, flat, lights, false, {-2.2f, -0.6f, -0.9f}, {2.2f, 0.5f, 0.9f});

  // Wheels: octagons of radius 330 mm, 260 mm wide, the tread striped so
  // that the roll shows, a white spoke across the outer face.
  static const uint8_t tyre[3] = {70, 70, 76}, spoke[3] = {235, 235, 235};
  std::vector<int32_t> children{bodyIndex};
  children.insert(children.end(), reflections.begin(), reflections.end());
  for (const char* w : {"FR", "FL", "RR", "RL"}) {
    const bool right = w[1] == 'R';
    QuadMesh wheel;
    std::vector<std::array<float, 2>> octagon;
    for (int i = 0; i < 8; ++i) {
      const float a = (float(i) + 0.5f) * 0.7853982f;
      octagon.push_back({330.0f * std::cos(a), 330.0f * std::sin(a)});
    }
    prism(wheel, octagon, -130, 130, tyre, true);
    const float face = right ? 135.0f : -135.0f;
    wheel.quad({{-300, -50, face}, 0, 0}, {{300, -50, face}, 1, 0}, {{300, 50, face}, 1, 1}, {{-300, 50, face}, 0, 1},
               spoke);
    wheel.quad({{-300, 50, -face}, 0, 0}, {{300, 50, -face}, 1, 0}, {{300, -50, -face}, 1, 1},
               {{-300, -50, -face}, 0, 1}, spoke);
    MovableDesc m;
    m.geometry.name = n + "Wheel" + w;
    m.geometry.flags = 0x08;
    m.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, wheel.mesh(m.geometry.name + "Mesh", flat, false))});
    m.geometry.boxMin = {-0.33f, -0.33f, -0.14f};
    m.geometry.boxMax = {0.33f, 0.33f, 0.14f};
    m.geometry.boxValid = true;
    m.topMovable = false;
    // Where the simulation's default car holds it at rest; its geometry
    // pass places it from then on.
    m.transform[12] = w[0] == 'F' ? 1.421f : -1.029f;
    m.transform[13] = w[0] == 'F' ? -0.70f : -0.66f;
    m.transform[14] = right ? 0.775f : -0.775f;
    children.push_back(addMovable(file, m));
  }

  MovableDesc root;
  root.geometry.name = n;
  root.geometry.flags = 0x08;
  root.geometry.boxMin = {-2.3f, -1.05f, -1.1f};
  root.geometry.boxMax = {2.3f, 0.55f, 1.1f};
  root.geometry.boxValid = true;
  const float c = std::cos(car.heading), s = std::sin(car.heading);
  root.transform = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, car.at.x, car.at.y, car.at.z, 1};
  root.children = children;
  addMovable(file, root);
}

void addSampleCars(SceneFile& file, const std::vector<Vec3>& places, bool lamps) {
  const int32_t glow = lamps ? addImageTexture(file, softGlowImage("carGlow")) : -1;
  static const uint8_t paints[6][3] = {{180, 30, 24}, {30, 60, 170}, {30, 140, 60},
                                       {230, 190, 30}, {200, 200, 205}, {40, 40, 44}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    SampleCarDesc car;
    car.name = "SampleCar" + std::to_string(i);
    for (int k = 0; k < 3; ++k) car.paint[k] = paints[i % 6][k];
    car.at = places[i];
    car.glowTexture = glow;
    addSampleCar(file, car);
  }
}

void carsScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  const Vec3 start = circuit.centre()[0];
  // Two columns, 8 m a row, behind the line, at rest on the road.
  std::vector<Vec3> grid;
  for (int i = 0; i < 6; ++i)
    grid.push_back({start.x - 8.0f - 8.0f * float(i / 2), start.y + kSampleCarRideHeight,
                    start.z + (i % 2 ? 2.5f : -2.5f)});
  addSampleCars(file, grid);
  CameraDesc chase;
  chase.name = "carsChase";
  chase.position = {start.x - 40.0f, start.y + 4.0f, start.z};
  // Looking along +x.
  chase.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  chase.farClipping = 1000.0f;
  addCamera(file, chase);
}

}  // namespace scenebuild
