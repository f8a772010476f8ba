#include "tools/scenebuild/SignFlagScene.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/scenebuild/AnimatedScene.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/MorphStrips.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFlagPhases = 6;
constexpr float kFlagLength = 4.0f, kFlagHeight = 2.5f, kFlagWave = 0.45f;

// Yellow chevrons pointing along +s on black, two to a 64 x 32 tile.
ImageDesc chevronImage() {
  ImageDesc d;
  d.name = "chevrons";
  d.width = 64;
  d.height = 32;
  d.mode = 1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const int k = ((x + std::abs(2 * y - 31) / 2) % 32 + 32) % 32;
      d.pixels.push_back(k < 10 ? 0xFF10C8F0u : 0xFF141414u);
    }
  return d;
}

// Black and white squares, eight by four.
ImageDesc chequerImage() {
  ImageDesc d;
  d.name = "chequers";
  d.width = 64;
  d.height = 32;
  d.mode = 1;
  d.repeatS = d.repeatT = false;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) d.pixels.push_back(((x / 8 + y / 8) % 2) ? 0xFF202020u : 0xFFF0F0F0u);
  return d;
}

StripVertex vertex(float x, float y, float z, float s, float t) {
  StripVertex v;
  v.x = static_cast<int16_t>(std::lround(x * 1000.0f));
  v.y = static_cast<int16_t>(std::lround(y * 1000.0f));
  v.z = static_cast<int16_t>(std::lround(z * 1000.0f));
  v.s = static_cast<int16_t>(std::lround(s * 4096.0f));
  v.t = static_cast<int16_t>(std::lround(t * 4096.0f));
  return v;
}

}  // namespace

std::vector<std::vector<StripVertex>> flagCloth(int columns, int rows, float phase) {
  std::vector<std::vector<StripVertex>> strips;
  for (int r = 0; r < rows; ++r) {
    std::vector<StripVertex> strip;
    for (int c = 0; c <= columns; ++c) {
      const float u = float(c) / float(columns);
      // Fixed at the pole; one and a quarter waves along the cloth.
      const float z = kFlagWave * u * std::sin(2.5f * kPi * u - phase);
      for (int k = 0; k < 2; ++k) {
        const float v = float(r + k) / float(rows);
        strip.push_back(vertex(u * kFlagLength, -v * kFlagHeight, z, u, v));
      }
    }
    strips.push_back(std::move(strip));
  }
  return strips;
}

void signFlagScene(SceneFile& file) {
  addStreetCircuit(file, StreetCircuit{});
  CameraDesc startLine;
  startLine.name = "startLine";
  startLine.position = {0.0f, 2.5f, -130.0f};
  startLine.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  addCamera(file, startLine);
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"signFlagFlat", {}, {}})};
  MatrixPoolWriter pool(file, "signFlagCurves");

  // The gantry: two posts beyond the walls and a beam, the sign hung on the
  // beam's near side, facing the camera.
  const BoxColour steel{150, 155, 160};
  MovableDesc gantry = boxesMovable(file, flat, "gantry", {-0.3f, 0, -8.4f}, {0.2f, 6, 8.4f},
                                    {{{-0.2f, 0, -8.4f}, {0.2f, 6, -8.0f}, steel},
                                     {{-0.2f, 0, 8.0f}, {0.2f, 6, 8.4f}, steel},
                                     {{-0.2f, 5.6f, -8.0f}, {0.2f, 6, 8.0f}, steel}},
                                    {30, 0, -130});
  XformMultitexturePainterDesc chevrons;
  chevrons.name = "chevronSign";
  chevrons.textures = {addImageTextureRef(file, chevronImage())};
  chevrons.channels = {0};
  chevrons.uOffset = chevrons.vOffset = chevrons.uAngle = chevrons.vAngle = chevrons.wAngle = {0.0f};
  chevrons.uScale = chevrons.vScale = {1.0f};
  const NamedRef signPainter{"XformMultitexturePainter", addXformMultitexturePainter(file, chevrons).position};
  // 10 m by 1.5 m under the beam, five tiles along it; the chevrons point
  // to the camera's left, and the offset rising by a tile every 2 s moves
  // them that way.
  DrawTriMeshDesc sign;
  sign.name = "chevronSignMesh";
  sign.batches = stripBatches({{vertex(-0.25f, 5.5f, 5, 0, 0), vertex(-0.25f, 4, 5, 0, 1), vertex(-0.25f, 5.5f, -5, 5, 0),
                                vertex(-0.25f, 4, -5, 5, 1)}},
                              true);
  sign.painter = signPainter;
  gantry.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, sign)});
  addMovable(file, gantry);
  InterpolatorDesc scroll{"Sceno::UVInterpolator", "chevronScroll", {{0, 2}, {{0}, {1}}}};
  scroll.target = signPainter;
  scroll.type = 0;
  scroll.channel = 0;
  scroll.endTreatment = 2;
  addInterpolator(file, pool, scroll);

  // The flag: a morph mesh of the wave's phases on a child of the pole,
  // its cloth blowing along the road, away from the camera and 15 degrees
  // towards the road, so that the camera sees the wave across it.
  SimplePainterDesc cloth{"flagCloth", {}, {"ImageTexture", addImageTexture(file, chequerImage())}};
  std::vector<std::vector<std::vector<StripVertex>>> phases;
  for (int k = 0; k < kFlagPhases; ++k) phases.push_back(flagCloth(12, 5, 2.0f * kPi * float(k) / kFlagPhases));
  MorphTriMeshDesc wave = morphStripMesh("flagMesh", phases, true, true);
  wave.mesh.painter = {"SimplePainter", addSimplePainter(file, cloth)};
  MovableDesc flag;
  flag.geometry.name = "flag";
  flag.geometry.flags = 0x08;  // levels on, no fog
  flag.geometry.lods[0].push_back({"MorphTriMesh", addMorphTriMesh(file, wave)});
  flag.geometry.boxMin = {0, -kFlagHeight, -kFlagWave};
  flag.geometry.boxMax = {kFlagLength, 0, kFlagWave};
  flag.geometry.boxValid = true;
  flag.transform = {0.9659258f, 0, 0.2588190f, 0, 0, 1, 0, 0, -0.2588190f, 0, 0.9659258f, 0, 0, 7, 0, 1};
  flag.topMovable = false;
  const int32_t flagAt = addMovable(file, flag);
  MovableDesc pole = boxesMovable(file, flat, "flagPole", {-0.08f, 0, -0.08f}, {0.08f, 7.2f, 0.08f},
                                  {{{-0.08f, 0, -0.08f}, {0.08f, 7.2f, 0.08f}, {235, 235, 235}}}, {20, 0, -139.5f});
  pole.children = {flagAt};
  addMovable(file, pole);
  // Each phase's weight rises to 1 in its turn and falls as the next rises.
  KeyedCurve turns;
  for (int k = 0; k <= kFlagPhases; ++k) {
    turns.times.push_back(0.2f * float(k));
    std::vector<float> weights(kFlagPhases, 0.0f);
    weights[size_t(k % kFlagPhases)] = 1.0f;
    turns.values.push_back(weights);
  }
  InterpolatorDesc waving{"Sceno::MorphInterpolator", "flagWave", turns};
  waving.target = {"Sceno::Movable", flagAt};
  waving.endTreatment = 2;
  addInterpolator(file, pool, waving);
  pool.write();
}

}  // namespace scenebuild
