// sceneview --effects: the weather and impact effects of a script (read below
// the data root, "effects.drv" unless named) on the builder's "effects" scene,
// through the scene host's particle steps:
//   rain       the camera drives down the straight towards the covered bridge
//              in the rain; no drop starts under the bridge;
//   splash     the rain's splashes alone, on the road in front of a camera
//              that stands still ("effectsSplash");
//   explosion  a body's ray crosses the impact trigger over the glass pane:
//              each particle-trigger record of it dresses a pooled system,
//              the fire, the debris and the shards, and the pane is gone
//              ("effectsImpact");
//   roadside   the hydrant's and the fountain's static systems
//              ("effectsRoadside");
//   leaves     the leaves falling from the tree ("effectsLeaves").
#pragma once

#include <string>

#include "tools/scenebuild/EffectsScene.h"

class Camera;
namespace Lumo {
class RenderState;
}

namespace sceneview {

class SceneHost;

class EffectsDemo {
 public:
  static bool isDemo(const std::string& name);
  // The builder's camera a demo is seen through.
  static const char* cameraOf(const std::string& name);
  // After the host's set-up; false with a message.
  bool start(const std::string& demo, SceneHost& host, std::string& error);
  bool active() const { return host_ != nullptr; }
  // Before the host's frame: the camera, the rain's inputs, the body's ray.
  void step(float dt, Camera* camera);
  // In the view's world pass, after the backdrop: the bridge and underpass
  // boxes, then every enabled system.
  void queue(Lumo::RenderState& rs);
  void endFrame();

 private:
  std::string demo_;
  SceneHost* host_ = nullptr;
  scenebuild::EffectsLayout layout_;
  float time_ = 0.0f;
};

}  // namespace sceneview
