// A texture projected onto the meshes under it for one drawing pass. What the
// painters' decal draw reads; the decal module adds its pools and lists.
#pragma once

#include <cstdint>

#include "lib/math/Matrix4.h"

class Geometry;
class Texture;

class Decal {
 public:
  // The projector; the first member.
  Math::Matrix4 matrix;
  Texture* texture = nullptr;
  Geometry* projector = nullptr;
  int32_t pass = 0;
  // 0: the projected texture in one batch pass; else alpha first, then colour.
  int32_t twoPass = 0;
};
