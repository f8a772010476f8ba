// sceneview --test-cars N[,cones|drop|reset|follow] (with --scene streetcircuit
// --world): the race world's test cars and the circuit's props, stepped each
// frame at the simulation's rate, the first view's camera beside the road.
//   cones: car 0 starts 30 m up the grid, rolling on its wheels at 25 m/s
//          (the car step with its controls at rest) into the row of cones on
//          the start straight;
//   drop:  the crate over the road before the start line is woken and falls,
//          tumbles and settles;
//   reset: as cones, and at frame 90 the full race reset puts every prop
//          and car back;
//   follow: the cars start on the grid rolling at 10 m/s and drive lap
//          after lap along RacingLine0, each at its slot's side of it.
#pragma once

#include <memory>
#include <string>

#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"

class Camera;
class MovableBody;

namespace racesim {
class RaceWorld;
}

namespace sceneview {

class TestCarsDemo {
 public:
  TestCarsDemo();
  ~TestCarsDemo();
  // "N" or "N,SCENARIO"; false with a message.
  static bool parse(const std::string& value, int& cars, std::string& scenario, std::string& error);
  // The race world of the loaded scene (its sounds heard at the camera), the
  // camera placed; false with a message when the scene has no world or no
  // props.
  bool start(int cars, const std::string& scenario, Camera* camera, std::string& error);
  bool active() const { return world_ != nullptr; }
  // Car i of the race world; null without one.
  MovableBody* car(int i) const;
  // Frame `frame` (from 0): one frame of physics steps, the nodes placed,
  // the sounds brought up to date for the camera.
  void step(int frame);

 private:
  std::unique_ptr<racesim::RaceWorld> world_;
  std::string scenario_;
  Camera* camera_ = nullptr;
  Sound::Context sound_;
  Sound::Listener listener_{1};
};

}  // namespace sceneview
