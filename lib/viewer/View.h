// One view of the frame loop: a viewport of the window, drawn through a
// camera. `render` applies the viewport with its clear, then, with a
// camera, the camera, the game's pre-draw hook, the scene and the post-draw
// hook. The scene is what the host hands in (`setScene`) until the views'
// own world pass is built; a view without one draws only its clear.
#pragma once

#include <cstdint>

#include "lib/Lumo/Window.h"
#include "lib/util/Containers.h"

class Camera;
class Viewer;
namespace Lumo {
class RenderState;
}

class View {
 public:
  using Scene = void (*)(void* user, Lumo::RenderState& rs, View& view, int index);

  explicit View(const char* name);

  const char* getName() const { return name_.c_str(); }
  bool isActive() const { return active_; }
  void setActive(bool on) { active_ = on; }
  Camera* getCamera() const { return camera_; }
  void setCamera(Camera* camera) { camera_ = camera; }
  Lumo::Viewport& getViewport() { return viewport_; }
  void setScene(Scene scene, void* user) {
    scene_ = scene;
    sceneUser_ = user;
  }

  void render(Lumo::RenderState& rs, Viewer& viewer);

 private:
  rt::string name_;
  bool active_ = true;
  Camera* camera_ = nullptr;
  Lumo::Viewport viewport_;
  Scene scene_ = nullptr;
  void* sceneUser_ = nullptr;
};
