// Test doubles and the frame loop of the car tests.
#pragma once

#include <cstdint>

#include "game/CollisionSystem.h"
#include "lib/carsim/SimData.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"

namespace cartest {

// A controller whose mapped values the test sets; a frame moves the current
// values to the previous ones, as the per-frame update does.
class ScriptedUI : public UI {
 public:
  ScriptedUI() { portState_ = &state_; }
  ~ScriptedUI() override { portState_ = nullptr; }
  int32_t connect(int32_t) override { return 1; }
  bool isConnected() override { return true; }
  void update(int32_t) override {}
  void set(int32_t function, float v) { state_.current[function] = v; }
  void nextFrame() {
    for (int i = 0; i < UI_MAPPED_FUNCTION_COUNT; ++i) state_.previous[i] = state_.current[i];
  }
  void releaseAll() {
    for (float& v : state_.current) v = 0.0f;
  }

 private:
  PortState state_;
};

// One frame of `steps` steps of the race world, `afterStep` after each; the
// controller changes between frames.
template <class F>
void runFrame(int steps, ScriptedUI& pad, F afterStep) {
  for (int s = 1; s <= steps; ++s) {
    ++SimData::stepCounter;
    SimData::stepsThisFrame = s;
    SimData::simTime += SimData::stepTime;
    SimData::raceTime += SimData::stepTime;
    CollisionSystem::step();
    afterStep();
  }
  CollisionSystem::updateGeometry();
  pad.nextFrame();
}

// Frames of four steps.
template <class F>
void runFrames(int n, ScriptedUI& pad, F afterStep) {
  for (int f = 0; f < n; ++f) runFrame(4, pad, afterStep);
}

}  // namespace cartest
