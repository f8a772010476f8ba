// sceneview --dynamic-reflection (with --scene reflection): the builder's
// glossy car drives along the start straight with the chase camera behind
// it. The scene host gives the car its dynamic reflection texture and
// renders it before the views each frame; the car's roof, bonnet and boot
// show it, and an inset at the top right shows the texture itself.
#pragma once

#include <memory>
#include <string>

#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Sprite.h"

class Camera;
class ImageTexture;
namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}

namespace sceneview {

class SceneHost;

class ReflectionDemo {
 public:
  static constexpr float kMetresPerFrame = 1.5f;
  // Where the inset's top left corner is, and its size (screen pixels).
  static constexpr int kInsetX = 500, kInsetY = 12, kInsetSize = 128;

  // After the host's set-up; false with a message.
  bool start(Lumo::RenderState& rs, SceneHost& host, std::string& error);
  bool active() const { return car_ != nullptr; }
  // Before frame `frame` (from 0) is drawn.
  void step(int frame);
  Sceno::Movable* car() const { return car_; }
  ImageTexture* texture() const { return texture_; }
  Camera* camera() const { return camera_; }

 private:
  Sceno::Movable* car_ = nullptr;
  ImageTexture* texture_ = nullptr;
  Camera* camera_ = nullptr;
  LightGroup sunlight_;
  std::unique_ptr<Sprite> inset_;
};

}  // namespace sceneview
