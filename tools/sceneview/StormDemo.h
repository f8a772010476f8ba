// sceneview --storm FRAME (with --scene storm and the sample script
// examples/storm.drv): the host makes the lightning from the script's
// "Lightning" object, its start playing "thunder". In frame FRAME a car's
// ray along the road crosses the trigger "storm@0", carrying the car as its
// body, as the race world's queries do; the lightning's listener takes the
// touch and the views of that frame flash.
#pragma once

#include <string>

#include "tools/sceneview/SceneHost.h"

namespace Sceno {
class Movable;
}

namespace sceneview {

class StormDemo {
 public:
  // The game's storm keys in the host's settings.
  static void addTo(SceneHost::Settings& settings);
  // After the host's set-up; false with a message when the lightning or its
  // trigger is missing.
  bool start(const SceneHost& host, int frame, std::string& error);
  bool active() const { return frame_ > 0; }
  // Each frame before the views: the touch in the chosen one.
  void step();
  ~StormDemo();

 private:
  int frame_ = 0;
  int shown_ = 0;
  Sceno::Movable* car_ = nullptr;
};

}  // namespace sceneview
