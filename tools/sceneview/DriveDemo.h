// sceneview --drive CONTROLS (with --scene drive --world): a car simulation
// on the circuit's world, driven by a controls file ("TIME CONTROL VALUE"
// lines, as carsim drive reads them), moves the scene's car-like movable;
// the first view's camera chases it. The file is looked for as given, then
// in the host data directory.
#pragma once

#include <memory>
#include <string>

#include "game/WorldGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "tools/carsim/ControlsScript.h"
#include "tools/carsim/ScriptedDriver.h"

class Camera;
namespace Sceno {
class Movable;
}

namespace sceneview {

class DriveDemo {
 public:
  // After the scene's start; false with a message.
  bool start(const std::string& controls, const std::string& hostData, Camera* camera, std::string& error);
  bool active() const { return car_ != nullptr; }
  // One frame of `seconds`: the controls due, the physics steps, the movable
  // and the camera.
  void step(float seconds);

 private:
  void place();

  std::unique_ptr<RigidBody> body_;
  std::unique_ptr<SimPhase> phase_;
  std::unique_ptr<CarSim> car_;
  WorldGround ground_;
  ControlsScript controls_;
  std::unique_ptr<ScriptedDriver> driver_;
  int32_t steps_ = 0;
  Sceno::Movable* movable_ = nullptr;
  Camera* camera_ = nullptr;
};

}  // namespace sceneview
