// The render adjusters of the loaded scripts over a scene: the fade
// definitions over the loaded geometries, the sprite definitions made into
// sprites, the mini-map of the script object "map" with the flying camera as
// the player's dot, and the screen transitions of the script object
// "transitions" of the class "ScreenTransitions":
//
//   ScreenTransitions transitions;
//   transitions.fadeTime = 0.5;          // a fade in at the first frame
//   transitions.fadeColor = {0, 0, 0};
//   transitions.fadeOutFrame = 100;       // a fade out from this frame
//   transitions.dissolveTime = 0.5;       // a dissolve to another camera
//   transitions.dissolveFrame = 40;
//   transitions.dissolveCamera = "roadsideBack";
//
// A time of 0 or less, or a frame of 0, leaves that transition out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/Map.h"
#include "lib/Lumo/Array.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/CrossDissolve.h"

class Camera;
class FastMatcher;
class Line;
class SpriteDef;
class Viewer;
namespace Lumo {
class RenderState;
}

namespace sceneview {

class ScreenTransitions : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();

  float fadeTime = 0.0f;
  Math::Vector3 fadeColor{0.0f, 0.0f, 0.0f};
  int32_t fadeOutFrame = 0;
  float dissolveTime = 0.0f;
  int32_t dissolveFrame = 0;
  rt::string dissolveCamera;
};

class AdjustersDemo {
 public:
  AdjustersDemo();
  ~AdjustersDemo();
  AdjustersDemo(const AdjustersDemo&) = delete;
  AdjustersDemo& operator=(const AdjustersDemo&) = delete;

  // After loading: the fade and sprite definitions, the map, the
  // transitions. `geometries` is null without a world; `line` the flight's
  // line (other cars' dots run along it), or null. False with a message for
  // a dissolve to a camera that is not loaded.
  bool start(FastMatcher* geometries, Line* line, std::string& error);
  // The frame's transitions (frame from 1) for view 0 of the viewer.
  void step(int frame, Viewer& viewer);
  // The map over the view drawn, its player the camera.
  void drawMap(Lumo::RenderState& rs, Camera* camera);

  bool hasMap() const { return map_ != nullptr; }

 private:
  ScreenTransitions transitions_;
  bool configured_ = false;
  FadeIn fadeIn_;
  FadeOut fadeOut_;
  CrossDissolve dissolve_;
  Camera* dissolveTo_ = nullptr;
  std::unique_ptr<Map> map_;
  Line* line_ = nullptr;
  Array<SpriteDef*> spriteDefs_;
  int frame_ = 0;
};

}  // namespace sceneview
