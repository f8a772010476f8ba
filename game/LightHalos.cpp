/*
 * Estimates how much of a car lamp is visible by comparing a small block of the depth buffer with
 * the lamp's own depth. Queries alternate between two slots, so each call issues one and reads the
 * one from the frame before; the caller must keep the issued and depth arrays between frames.
 */
#include "game/LightHalos.h"

#include "game/Car.h"
#include "lib/Lumo/Window.h"

namespace LightHalos {

// The strict comparisons allow x from 0 to 507 and y from 0 to 444.
bool queryFits(int x, int y) {
  return x >= 0 && x + kQueryStride < kBoundsWidth && y >= 0 && y + kQueryHeight < kBoundsHeight;
}

// Larger depths are nearer, so 3200 becomes 3300, which keeps the lamp's own surface from hiding
// it.
uint32_t expectedDepth(uint32_t z) { return z + (z >> 5); }

// Nine of twelve words behind the limit give 0.75.
float visibleFraction(const uint32_t* words, uint32_t expected) {
  float visible = 0.0f;
  for (int r = 0; r < kQueryHeight; ++r)
    for (int c = 0; c < kQueryWidth; ++c)
      if ((words[r * kQueryStride + c] & 0xFFFFFFu) < expected) visible += kPixelWeight;
  return visible;
}

Reading testLamp(HaloVisibility& vis, uint32_t issued[2], uint32_t depth[2], int32_t frame, bool cameraCut, int x,
                 int y, uint32_t z, Lumo::Window& window) {
  // Frame 7 writes slot 1 and reads slot 0, which frame 6 filled along with its depth.
  const int p = frame & 1, q = 1 - p;
  depth[p] = expectedDepth(z);
  Lumo::PixelQuery& now = vis.queries[p];
  if (queryFits(x, y)) {
    now.kind = 2;
    now.x = x;
    now.y = y;
    now.width = kQueryStride;
    now.height = kQueryHeight;
    now.destination = vis.buffers[p];
    window.addPixelQuery(now);
    issued[p] = 1;
  } else {
    issued[p] = 0;
  }
  Reading reading;
  reading.x = x;
  reading.y = y;
  const Lumo::PixelQuery& last = vis.queries[q];
  if (!cameraCut && last.result == frame && vis.buffers[q]) {
    reading.answered = true;
    reading.visible = visibleFraction(vis.buffers[q], depth[q]);
    reading.occluded = !(reading.visible > 0.0f);
  } else {
    reading.needsRay = issued[q] == 1;
  }
  return reading;
}

Reading testLamp(HaloVisibility& vis, uint32_t issued[2], uint32_t depth[2], int32_t frame, bool cameraCut,
                 Lumo::RenderState& rs, const Math::Vector3& lamp, Lumo::Window& window) {
  int x = -1, y = -1;
  const int z =
      window.worldToScreen(rs, Math::Vector4(lamp.x, lamp.y, lamp.z, 1.0f), x, y, kQueryWidth, kQueryHeight);
  // The depth falls from the near plane to 0 at the far plane: a lamp at or
  // beyond it is not drawn, and its negative depth would wrap.
  if (!(z > 0)) x = y = -1;
  return testLamp(vis, issued, depth, frame, cameraCut, x, y, static_cast<uint32_t>(z), window);
}

}  // namespace LightHalos
