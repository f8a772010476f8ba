// A car's headlight: a texture projected forward from a point of the car onto
// the scenery flagged to receive it, as a decal made once per view.
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"

class Texture;
namespace Lumo {
class RenderState;
}

namespace Sceno {

class Movable;

class Headlight {
 public:
  // The default and the largest full angle of the projector.
  static constexpr float kDefaultFov = 1.5707964f;
  static constexpr float kMaxFov = 3.1241393f;  // 179 degrees

  // Makes the projector's decal and gives it to the flagged statics in the
  // cells the light reaches; nothing without a texture.
  void update(Movable& movable, Lumo::RenderState& rs);
  // A field of view of pi or more (or none at all) cannot be projected: it is
  // reported, naming the owner, and brought into range. True when it was.
  bool checkFov(const char* owner);

  Texture* texture = nullptr;
  int32_t reserved[3] = {0, 0, 0};
  // In the movable's frame.
  Math::Vector3 offset;
  // About the projector's x axis, radians.
  float pitch = 0.0f;
  // Full angle, radians.
  float fov = kDefaultFov;
};

}  // namespace Sceno
