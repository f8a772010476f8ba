// The occlusion test of a car's lamp halos, one lamp of one view at a time:
// each frame a 4 x 3 block of the depth buffer around the lamp is asked for,
// in one of two queries by frame parity, and the block asked for in the
// previous frame, answered at its swap, is read. Car::updateLightHalos
// (CarHalos.cpp) runs it for the lamps that face the camera.
//
// The block must lie inside 512 x 448 pixels, as the console's screen has
// it, although the host's window is wider: a lamp right of x 508 gets no
// query.
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"

struct HaloVisibility;
namespace Lumo {
class RenderState;
class Window;
}  // namespace Lumo

namespace LightHalos {

constexpr int kQueryWidth = 4;
constexpr int kQueryHeight = 3;
// The row length of a block: the width rounded up to a multiple of 4.
constexpr int kQueryStride = (kQueryWidth + 3) / 4 * 4;
constexpr float kPixelWeight = 1.0f / static_cast<float>(kQueryWidth * kQueryHeight);
constexpr int kBoundsWidth = 512;
constexpr int kBoundsHeight = 448;

// The block's top-left corner (x, y) keeps the block inside the bounds.
bool queryFits(int x, int y);
// 1/32 in front of the lamp's depth z.
uint32_t expectedDepth(uint32_t z);
// The share of the block's depth words (their low 24 bits) below
// `expected`: 1/12 per word.
float visibleFraction(const uint32_t* words, uint32_t expected);

// What a lamp's test says for this frame.
struct Reading {
  bool occluded = true;
  float visible = 0.0f;
  // No fresh answer, but a query was issued last frame: a ray from the
  // camera decides (hit nothing: not occluded, brightness 0).
  bool needsRay = false;
  // The last frame's answer was read (occluded then means: every word of
  // the block lies in front of the lamp).
  bool answered = false;
  // The block's top-left corner on the screen; -1, -1 for a lamp that does
  // not project.
  int x = -1, y = -1;
};

// Issues this frame's query (parity p of `frame`) at (x, y) for the lamp's
// depth z, when it fits, and reads the previous frame's: an answer stamped
// with `frame` counts unless the camera cut this frame.
Reading testLamp(HaloVisibility& vis, uint32_t issued[2], uint32_t depth[2], int32_t frame, bool cameraCut, int x,
                 int y, uint32_t z, Lumo::Window& window);
// The same for a lamp at a point of the world, projected through the view's
// render state: a lamp behind the camera, nearer than its near plane or at
// or beyond its far plane is off the screen.
Reading testLamp(HaloVisibility& vis, uint32_t issued[2], uint32_t depth[2], int32_t frame, bool cameraCut,
                 Lumo::RenderState& rs, const Math::Vector3& lamp, Lumo::Window& window);

}  // namespace LightHalos
