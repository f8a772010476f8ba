// sceneview --lit-zone (with --scene litzone): the builder's lit ball
// "visitor", a movable, rolls along the street circuit's first straight into
// the underpass. Each frame it is the owner the race world's car will be: it
// moves, fires four downward rays that carry it as their body, and writes its
// speed and its contacts with the zone's trigger into its family. The lit
// painter then lights it by its family's group: the scene's sun outside, a
// blend towards the underpass light over the entry's last 10 m, the
// underpass light and lamp inside, with the zone's flicker. The zone is the
// light group of the script examples/underpass.drv.
#pragma once

#include <string>
#include <vector>

#include "lib/Lumo/LightGroup.h"
#include "tools/sceneview/SceneHost.h"

namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}

namespace sceneview {

class ZoneDemo {
 public:
  // Metres the visitor starts before the zone's first entry, and its speed.
  static constexpr float kLeadIn = 8.0f;
  static constexpr float kSpeed = 60.0f;

  // The underpass's "LightGroupDef" object (examples/underpass.drv).
  static constexpr const char* kGroup = "underpass";
  // The host's settings with the underpass's light group.
  static SceneHost::Settings settings();
  // After the host's set-up and the scene's start: finds the visitor, puts it
  // in its family and lights the scene without the zone's lights; false with a
  // message.
  bool start(Lumo::RenderState& rs, const SceneHost& host, std::string& error);
  bool active() const { return visitor_ != nullptr; }
  // One physics step of the visitor.
  void step(float dt);

 private:
  // The centre line under x on the first straight, at the ball's height.
  Math::Vector3 placeAt(float x) const;

  Sceno::Movable* visitor_ = nullptr;
  std::vector<Math::Vector3> centre_;
  LightGroup environment_;
  float x_ = 0.0f;
};

}  // namespace sceneview
