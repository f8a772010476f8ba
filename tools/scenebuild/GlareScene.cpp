#include "tools/scenebuild/GlareScene.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/scenebuild/ViewPassScenes.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kSunDistance = 3400.0f;

// A round image of `size` pixels: colour rgb, alpha from the distance r
// (0 at the centre, 1 at the edge).
ImageDesc roundImage(const char* name, int32_t size, uint32_t rgb, float (*alpha)(float r)) {
  ImageDesc image;
  image.name = name;
  image.width = image.height = size;
  image.repeatS = image.repeatT = false;
  image.transparent = true;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f, dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
      float a = alpha(std::sqrt(dx * dx + dy * dy));
      a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
      image.pixels.push_back(rgb | uint32_t(std::lround(a * 255.0f)) << 24);
    }
  return image;
}

}  // namespace

GlareLayout glareLayout() {
  GlareLayout l;
  // On the start straight (z = -130, travel along +x), 2 m over the road,
  // the inner block at x -8..8 with its front 11.5 m away.
  const float a = l.elevation * kPi / 180.0f;
  l.cameraStart = {-20.0f, 2.0f, -128.0f};
  l.cameraEnd = {20.0f, 2.0f, -128.0f};
  l.sun = {0.0f, 2.0f + kSunDistance * std::sin(a), -128.0f + kSunDistance * std::cos(a)};
  return l;
}

void glareScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  // The sky without the post-draw ring round the horizon: backdrops are
  // drawn solid, and the ring would cover the buildings while the glare is on.
  addBackdrops(file, false);
  const GlareLayout l = glareLayout();

  // The sun: a disc facing the road, drawn after the sky (priority 0, not
  // turning), as a strip zig-zagging across the polygon.
  const float a = l.elevation * kPi / 180.0f;
  const float upY = std::cos(a), upZ = -std::sin(a);
  const int corners = 16;
  auto disc = [&](float radius, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<StripVertex> strip;
    for (int k = 0; k < corners; ++k) {
      const int i = k % 2 ? (k + 1) / 2 : (corners - k / 2) % corners;
      const float t = 2.0f * kPi * float(i) / float(corners);
      StripVertex v;
      v.x = static_cast<int16_t>(std::lround(l.sun.x + radius * std::cos(t)));
      v.y = static_cast<int16_t>(std::lround(l.sun.y + radius * std::sin(t) * upY));
      v.z = static_cast<int16_t>(std::lround(l.sun.z + radius * std::sin(t) * upZ));
      v.r = r;
      v.g = g;
      v.b = b;
      strip.push_back(v);
    }
    return std::vector<std::vector<StripVertex>>{strip};
  };
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"sunPainter", {}, {}})};
  // Pale white-yellow: the glare's colour scaling (up to 1.99 about its
  // offset) must keep a channel within the 255 a vertex colour holds.
  addBackdrop(file, flat, "sun", 0, false, disc(l.sunRadius, 150, 148, 132));

  addImageTexture(file, roundImage("flareHalo", 64, 0x90C8FFu, [](float r) {
                    const float d = (r - 0.72f) / 0.16f;
                    return 0.8f * std::exp(-d * d);
                  }));
  addImageTexture(file, roundImage("flareDisk", 32, 0xF0E0B0u, [](float r) { return 0.6f * (1.0f - r * r); }));

  CameraDesc camera;
  camera.name = "glare";
  camera.position = l.cameraStart;
  // Half turn about y (looking along +z), then the pitch up.
  const float p = l.pitch * kPi / 180.0f;
  camera.orientation = {0.0f, std::cos(p / 2.0f), -std::sin(p / 2.0f), 0.0f};
  camera.farClipping = 8000.0f;
  addCamera(file, camera);
}

}  // namespace scenebuild
