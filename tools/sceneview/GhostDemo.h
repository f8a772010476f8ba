// sceneview --ghost FILE (with --scene streetcircuit --world): a ghost file
// (racesim --ghost writes one) played back on the scene's car body
// "testCar1" beside a live test car that follows the racing line from the
// next grid slot, both seen by the viewer's orbit camera chasing the live
// car. The ghost drives through everything: it has no body. A damaged or
// cut ghost ends its playback with a warning naming the file.
#pragma once

#include <memory>
#include <string>

#include "game/Ghost.h"
#include "tools/sceneview/ReplayDemo.h"

namespace Sceno {
class Movable;
}

namespace sceneview {

class GhostDemo {
 public:
  GhostDemo();
  ~GhostDemo();
  // False with a message naming the file and its fault, or the scene's.
  bool start(const std::string& file, const std::string& hostData, std::string& error);
  bool active() const { return world_ != nullptr; }
  void setCamera(OrbitCamera* camera) { camera_ = camera; }
  // One frame: the live car's steps, the ghost's pose at the frame's time.
  void step();
  // The ghost's pose as last placed, and whether it still plays.
  const GhostPose& pose() const { return pose_; }
  bool playing() const { return playing_; }

 private:
  void place();

  std::string path_;
  GhostBuffer buffer_;
  GhostPlayer player_;
  GhostPose pose_;
  bool playing_ = true;
  bool warned_ = false;
  float start_ = 0.0f;
  Sceno::Movable* node_ = nullptr;
  std::unique_ptr<racesim::RaceWorld> world_;
  OrbitCamera* camera_ = nullptr;
  ChaseCamera chase_;
};

}  // namespace sceneview
