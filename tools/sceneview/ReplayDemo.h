// sceneview --replay FILE (with --scene streetcircuit --world): a drive
// recorded by racesim --record, replayed by the race world's test cars from
// their streams over racesim's set-up (its car and race scripts), filmed by the viewer's orbit camera chasing car 0. The
// file is looked for as given, then in the host data directory.
#pragma once

#include <memory>
#include <string>

#include "lib/math/Vector3.h"
#include "tools/racesim/RecordFile.h"

class MovableBody;
class OrbitCamera;
class TestCar;

namespace racesim {
class RaceWorld;
}

namespace sceneview {

// An orbit camera chasing a car from behind and above, its direction eased
// towards the car's heading frame by frame.
class ChaseCamera {
 public:
  void follow(OrbitCamera& camera, const TestCar& car);

 private:
  Math::Vector3 direction_;
  bool placed_ = false;
};

// The file as given, else below the host data directory; false when neither
// is there.
bool readNear(const std::string& given, const std::string& hostData, std::string& path);
// racesim's car and race scripts, which set up its race world (run before
// the scene is loaded, as racesim runs them); false with the fault.
bool runRaceScripts(std::string& error);

class ReplayDemo {
 public:
  ReplayDemo();
  ~ReplayDemo();
  // False with a message: an unreadable or damaged file, a file of another
  // scene, a scene without a world.
  bool start(const std::string& file, const std::string& hostData, const std::string& scene, std::string& error);
  bool active() const { return world_ != nullptr; }
  // The camera the drive is filmed with (the viewer's orbit camera).
  void setCamera(OrbitCamera* camera) { camera_ = camera; }
  // One frame of physics steps, the cars placed, the camera following.
  void step();
  // Car i of the replay, or null.
  MovableBody* car(int i) const;

 private:
  racesim::RecordFile file_;
  std::unique_ptr<racesim::RaceWorld> world_;
  OrbitCamera* camera_ = nullptr;
  ChaseCamera chase_;
};

}  // namespace sceneview
