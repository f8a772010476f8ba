// sceneview --follow-camera SETTING (with --test-cars N,follow and a script
// that declares CameraParams SETTING): the setting's camera films test car 0
// through the first view, placed every frame as a player's active setting is.
// The car side is thin: each frame the chase camera follows the car's body
// position (lifted to its roof) and its heading, no per-step smoothing.
#pragma once

#include <memory>
#include <string>

class Camera;
class CameraParams;
class MovableBody;
class View;

namespace sceneview {

class FollowFilm {
 public:
  FollowFilm();
  ~FollowFilm();
  // The setting of that name from the scripts, its camera made with the
  // first view's aspect ratio and clipping; false with a message.
  bool start(const std::string& setting, MovableBody* car, const Camera* like, std::string& error);
  bool active() const { return setting_ != nullptr; }
  // The frame's placement into the view.
  void step(::View& view);
  Camera* camera() const;

 private:
  std::unique_ptr<CameraParams> setting_;
  MovableBody* car_ = nullptr;
};

}  // namespace sceneview
