#include "tools/carsim/ScriptedDriver.h"

#include "lib/carsim/CarSim.h"

void ScriptedDriver::controls(CarSim& car, float time) {
  while (next_ < script_.changes.size() && script_.changes[next_].time <= time) {
    const ControlsScript::Change& c = script_.changes[next_++];
    switch (c.control) {
      case ControlsScript::kThrottle: throttle_ = c.value; break;
      case ControlsScript::kBrake: brake_ = c.value; break;
      case ControlsScript::kSteer: steer_ = c.value; break;
      case ControlsScript::kHandbrake: handbrake_ = c.value; break;
      case ControlsScript::kGear: car.requestGear(static_cast<int32_t>(c.value)); break;
      case ControlsScript::kMode: car.setAutomatic(c.value != 0.0f); break;
    }
  }
  car.applyControls(0, 0, 1, 1, 0, 0, throttle_, brake_, handbrake_, steer_);
}
