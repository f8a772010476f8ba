// sceneview --particles: the sample particle scripts on a car-like movable
// with four wheels, played as the car plays its effects (`CarEffects`):
//   spray   the car drives across the view, its wheels throwing spray;
//   spin    the car stands, its rear wheels spinning on the spot;
//   sparks  the car drives along a wall, scraping it.
// The scripts are read below the data root ("particles.drv" unless named).
#pragma once

#include <memory>
#include <string>

#include "lib/particles/CarEffects.h"
#include "lib/scene/Movable.h"

namespace sceneview {

class ParticleDemo {
 public:
  static bool isDemo(const std::string& name);
  // Runs the scripts and makes the car's effects; false with a message.
  bool start(const std::string& demo, const std::string& script, std::string& error);
  bool active() const { return !demo_.empty(); }
  // Before the views: one physics step of the car.
  void step(float dt);
  // After the frame's drawing.
  void endFrame();

 private:
  std::string demo_;
  Sceno::Movable car_;
  CarEffects effects_;
  float time_ = 0.0f;
};

}  // namespace sceneview
