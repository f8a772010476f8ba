#include "tools/scenebuild/SetPiecesScene.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/AnimatedScene.h"
#include "tools/scenebuild/CircuitProps.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/LitScene.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

constexpr float kRoadEdge = 7.5f;  // half the road with its kerbs
constexpr float kGateHeight = 2.0f;
constexpr float kStraightZ = -130.0f;

// The road's height under x on the first straight.
float roadHeight(const std::vector<Vec3>& centre, float x) {
  for (std::size_t i = 0; i + 1 < centre.size(); ++i) {
    const Vec3& a = centre[i];
    const Vec3& b = centre[i + 1];
    if (x >= a.x && x <= b.x && b.x > a.x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
  }
  return centre[0].y;
}

// A horizontal sheet over the road, x0..x1 by z0..z1, as a trigger.
StreetCircuit::Extra sheetTrigger(SceneFile& file, const std::string& name, float x0, float x1, float z0, float z1,
                                  float y, int32_t geometry) {
  TriMeshDesc mesh{name + "Sheet", {{x0, y, z0}, {x0, y, z1}, {x1, y, z0}, {x1, y, z1}}, {{{0, 1, 2, 3}, false}}};
  const int32_t t = addTrigger(file, {name, addTriMesh(file, mesh), 0, geometry, true});
  return {"Sceno::Trigger", t, mesh.positions};
}

// A static of boxes (metres about `at`) placed at `at`, listed by its box.
StreetCircuit::Extra boxesStatic(SceneFile& file, const NamedRef& painter, const std::string& name, Vec3 at,
                                 const std::vector<ColouredBox>& boxes) {
  Vec3 lo = boxes[0].min, hi = boxes[0].max;
  for (const ColouredBox& b : boxes) {
    lo = {std::fmin(lo.x, b.min.x), std::fmin(lo.y, b.min.y), std::fmin(lo.z, b.min.z)};
    hi = {std::fmax(hi.x, b.max.x), std::fmax(hi.y, b.max.y), std::fmax(hi.z, b.max.z)};
  }
  GeometryDesc g = boxesMovable(file, painter, name.c_str(), lo, hi, boxes, {0, 0, 0}).geometry;
  g.center = {(lo.x + hi.x) * 500.0f, (lo.y + hi.y) * 500.0f, (lo.z + hi.z) * 500.0f};
  const Vec3 wlo{at.x + lo.x, at.y + lo.y, at.z + lo.z}, whi{at.x + hi.x, at.y + hi.y, at.z + hi.z};
  g.boxMin = wlo;
  g.boxMax = whi;
  const int32_t s = addStaticNoClipGeo(file, g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1});
  return {"Sceno::StaticNoClipGeo", s, {wlo, whi, {wlo.x, 0, whi.z}, {whi.x, 0, wlo.z}}};
}

// One half of the gate: 6 m of yellow and black boards from its hinge along
// `side` (+1: +z, -1: -z).
std::vector<ColouredBox> gateHalf(float side) {
  const BoxColour yellow{240, 200, 30}, black{30, 30, 30};
  std::vector<ColouredBox> boards;
  for (int i = 0; i < 6; ++i) {
    const float z0 = side * static_cast<float>(i), z1 = side * static_cast<float>(i + 1);
    boards.push_back({{-0.1f, 0.3f, std::fmin(z0, z1)}, {0.1f, kGateHeight - 0.3f, std::fmax(z0, z1)},
                      i % 2 ? black : yellow});
  }
  return boards;
}

// The first test car's body, lit by its family's light group: a white body
// and a dark cabin, hidden until the race world shows it.
void addLitTestCar(SceneFile& file) {
  auto painter = [&file](const char* name, float r, float g, float b) {
    MaterialDesc m;
    m.name = std::string(name) + "Material";
    m.ambient = {r, g, b, 1.0f};
    m.diffuse = {r, g, b, 1.0f};
    m.specular = {0.3f, 0.3f, 0.3f, 1.0f};
    LitSimplePainterDesc p;
    p.name = name;
    p.material = addMaterial(file, m);
    p.shininessPower = 3;
    const Ref ref = addLitSimplePainter(file, p);
    return NamedRef{"LitSimplePainter", ref.position};
  };
  MovableDesc car;
  car.geometry.name = "testCar0";
  car.geometry.flags = 0x08;  // levels on, no fog
  car.geometry.lods[0].push_back(
      {"DrawTriMesh", addLitBoxMesh(file, "testCar0Body", {-2200, -600, -950}, {2200, 100, 950},
                                    painter("testCar0Paint", 0.9f, 0.9f, 0.9f))});
  car.geometry.lods[0].push_back(
      {"DrawTriMesh", addLitBoxMesh(file, "testCar0Cabin", {-1200, 100, -850}, {800, 600, 850},
                                    painter("testCar0Glass", 0.25f, 0.25f, 0.3f))});
  car.geometry.boxMin = {-2.2f, -0.6f, -0.95f};
  car.geometry.boxMax = {2.2f, 0.6f, 0.95f};
  car.geometry.boxValid = true;
  car.transform[13] = -50.0f;
  car.enabled = false;
  addMovable(file, car);
}

}  // namespace

void setPiecesScene(SceneFile& file) {
  StreetCircuit circuit;
  const std::vector<Vec3> centre = circuit.centre();
  const float gy = roadHeight(centre, SetPieces::kGateX);
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"setPieceFlat", {}, {}})};

  // The triggers: the gate's two halves 1 to 5 m before it, the bell zone.
  const int32_t triggerGeo = addGeometry(file, "setPieceTriggerGeo");
  const float sheetY = gy + 0.5f;
  circuit.collisionExtras.push_back(sheetTrigger(file, "gate01@a", SetPieces::kGateX - 5.0f, SetPieces::kGateX - 1.0f,
                                                 kStraightZ - kRoadEdge, kStraightZ, sheetY, triggerGeo));
  circuit.collisionExtras.push_back(sheetTrigger(file, "gate01@b", SetPieces::kGateX - 5.0f, SetPieces::kGateX - 1.0f,
                                                 kStraightZ, kStraightZ + kRoadEdge, sheetY, triggerGeo));
  const float by = roadHeight(centre, SetPieces::kBellX) + 0.5f;
  // A narrow strip: every query that touches it rings the bell again.
  circuit.collisionExtras.push_back(sheetTrigger(file, "bellZone@0", SetPieces::kBellX - 0.1f, SetPieces::kBellX + 0.1f,
                                                 kStraightZ - kRoadEdge, kStraightZ + kRoadEdge, by, triggerGeo));

  // The intact gate: posts and a bar over the road, and four fence panels
  // under the bar.
  const Vec3 gate{SetPieces::kGateX, gy, kStraightZ};
  const BoxColour red{210, 40, 40}, white{235, 235, 235};
  circuit.extras.push_back(boxesStatic(file, flat, "gateIntact01", gate,
                                       {{{-0.2f, 0, -kRoadEdge - 0.3f}, {0.2f, 3.0f, -kRoadEdge}, red},
                                        {{-0.2f, 0, kRoadEdge}, {0.2f, 3.0f, kRoadEdge + 0.3f}, red},
                                        {{-0.15f, 2.4f, -kRoadEdge}, {0.15f, 2.8f, kRoadEdge}, white}}));
  for (int i = 0; i < 4; ++i) {
    const float z0 = -kRoadEdge + 3.75f * static_cast<float>(i);
    const BoxColour panel = i % 2 ? BoxColour{240, 200, 30} : BoxColour{30, 30, 30};
    circuit.extras.push_back(boxesStatic(file, flat, "gateFence01@" + std::to_string(i), gate,
                                         {{{-0.1f, 0.3f, z0}, {0.1f, 2.4f, z0 + 3.75f}, panel}}));
  }
  // The sky's light, written before the underpass's.
  DirectionalLightDesc sun;
  sun.name = "sun";
  sun.ambient = {0.2f, 0.2f, 0.22f, 1};
  sun.diffuse = {0.8f, 0.85f, 1.0f, 1};
  sun.direction = {-0.3f, 0.8f, -0.5f};
  addDirectionalLight(file, sun);
  addStreetCircuit(file, circuit);
  addCircuitProps(file, circuit, false, false);
  addLitTestCar(file);

  // The pieces on their hinges at the road's edges, and their swings.
  MovableDesc left = boxesMovable(file, flat, "gatePieceL01", {-0.1f, 0.3f, 0}, {0.1f, kGateHeight - 0.3f, 6},
                                  gateHalf(1.0f), {gate.x, gate.y, gate.z - 6.0f});
  left.animated = true;
  MovableDesc right = boxesMovable(file, flat, "gatePieceR01", {-0.1f, 0.3f, -6}, {0.1f, kGateHeight - 0.3f, 0},
                                   gateHalf(-1.0f), {gate.x, gate.y, gate.z + 6.0f});
  right.animated = true;
  const int32_t leftAt = addMovable(file, left);
  const int32_t rightAt = addMovable(file, right);
  MatrixPoolWriter pool(file, "setPieceCurves");
  const struct {
    const char* name;
    int32_t target;
    float angle;
  } swings[] = {{"gateSwingL01", leftAt, 1.3f}, {"gateSwingR01", rightAt, -1.3f}};
  for (const auto& s : swings) {
    InterpolatorDesc d{"Sceno::AxisRotationInterpolator", s.name,
                       {{0, SetPieces::kSwing}, {{0}, {s.angle}}, KeyedCurve::kSmooth}};
    d.target = {"Sceno::Movable", s.target};
    d.axis = 1;
    d.active = false;
    d.duration = SetPieces::kSwing;
    d.evaluationPhase = 2;
    addInterpolator(file, pool, d);
  }
  pool.write();

  CameraDesc side;
  side.name = "gateside";
  // Beside the road 25 m before the gate, looking along +x.
  side.position = {SetPieces::kGateX - 25.0f, gy + 2.2f, kStraightZ - 5.5f};
  side.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  addCamera(file, side);
}

std::string wavBytes(const std::vector<int16_t>& samples) {
  std::string b;
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  b += "RIFF";
  u32(36 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  b += "data";
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return b;
}

std::vector<std::pair<std::string, std::string>> setPiecesSamples() {
  constexpr int kRate = 48000;
  // The crash: noise from a fixed-seed generator, loud at once and dying
  // away over 0.6 s, with a low thump under it.
  std::vector<int16_t> crash(static_cast<std::size_t>(kRate * 6 / 10));
  uint32_t state = 0x2545F491u;
  for (std::size_t i = 0; i < crash.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const double t = static_cast<double>(i) / kRate;
    const double noise = static_cast<double>(state & 0xFFFF) / 32768.0 - 1.0;
    const double thump = std::sin(2.0 * 3.14159265358979 * 70.0 * t) * std::exp(-t * 12.0);
    const double v = (0.7 * noise * std::exp(-t * 7.0) + 0.3 * thump) * 26000.0;
    crash[i] = static_cast<int16_t>(std::lround(v));
  }
  // The bell: partials of a struck bell, each fading at its own rate, 1.5 s.
  std::vector<int16_t> bell(static_cast<std::size_t>(kRate * 3 / 2));
  const double partials[][3] = {{880.0, 1.0, 2.0}, {1760.0, 0.5, 3.0}, {2640.0, 0.3, 4.5}, {3710.0, 0.2, 6.0}};
  for (std::size_t i = 0; i < bell.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (const auto& p : partials) v += p[1] * std::sin(2.0 * 3.14159265358979 * p[0] * t) * std::exp(-t * p[2]);
    bell[i] = static_cast<int16_t>(std::lround(v * 12000.0));
  }
  return {{"crash.wav", wavBytes(crash)}, {"bell.wav", wavBytes(bell)}};
}

}  // namespace scenebuild
