// sceneview --glare (with --scene glare and a script that enables the lens
// glare): the first view's camera slides along the road from the layout's
// start to its end over the run's frames, looking toward the sun, which it
// sees, loses behind the building and sees again. After each frame a line of
// the log gives the camera's x, the glare's intensity and the view's colour
// scaling.
#pragma once

#include <string>

class Camera;
namespace Lumo {
class RenderState;
}

namespace sceneview {

class SceneHost;

class GlareDemo {
 public:
  // False with a message when the host has no lens glare or there is no camera.
  bool start(Camera* camera, const SceneHost& host, int frames, std::string& error);
  bool active() const { return camera_ != nullptr; }
  // Before frame `frame` (from 0): the camera's place.
  void step(int frame);
  // After the frame: its line of the log.
  std::string logLine(int frame, const Lumo::RenderState& rs) const;

 private:
  Camera* camera_ = nullptr;
  const SceneHost* host_ = nullptr;
  int frames_ = 1;
  float x_ = 0.0f;
};

}  // namespace sceneview
