// sceneview --shadows blob|projected (with --scene shadows): the builder's
// car-like movable on the start straight casts its shadow on the road, a blob
// from its hidden shadow geometry or its silhouette seen from the sun, and
// its headlight lays a pool of light on the road ahead. The scene's sun casts
// the shadows; it is the render state's light.
#pragma once

#include <string>

#include "lib/Lumo/LightGroup.h"
#include "lib/scene/Headlight.h"

namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}

namespace sceneview {

class ShadowDemo {
 public:
  // After the host's set-up and the scene's start; false with a message.
  bool start(Lumo::RenderState& rs, const std::string& mode, std::string& error);
  bool active() const { return car_ != nullptr; }

 private:
  Sceno::Movable* car_ = nullptr;
  Sceno::Headlight headlight_;
  LightGroup sunlight_;
};

}  // namespace sceneview
