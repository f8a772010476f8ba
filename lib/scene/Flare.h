// One lens flare of the glare (script class "Flare"): a sprite of one of the
// glare's flare textures at a place on the line from the centre of the
// screen toward the sun. `lineDist` 0 is the centre; each unit moves it one
// near-clipping distance further in depth along the line.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector4.h"

namespace Sceno {

class Flare : public ConfigObject {
 public:
  // Values of `textureType` the scripts name (Flare.TEXTURE_HALO, ...).
  static constexpr int32_t TEXTURE_HALO = 0;
  static constexpr int32_t TEXTURE_DISK = 1;

  Flare() = default;
  Class* getClass() override { return describe(); }
  static Class* describe();

  int32_t textureType = 0;
  float lineDist = 0.0f;
  float xScale = 1.0f;
  float yScale = 1.0f;
  Math::Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Sceno
