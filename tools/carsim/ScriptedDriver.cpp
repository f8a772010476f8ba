/*
 * Replays a controls script. fill moves a cursor past the changes that are due and keeps each
 * control's latest value in a field, so it holds until changed. Since the cursor does not go back,
 * times must not fall between calls.
 */
#include "tools/carsim/ScriptedDriver.h"

#include "lib/carsim/CarSim.h"

void ScriptedDriver::fill(CarControls& out, CarSim& car, float time) {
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
  out.throttle = throttle_;
  out.brake = brake_;
  // The record's handbrake is on or off: 0.2 already gives 1.
  out.handbrake = handbrake_ != 0.0f ? 1 : 0;
  out.steering = steer_;
}

void ScriptedDriver::controls(CarSim& car, float time) {
  CarControls record;
  fill(record, car, time);
  record.apply(car, 1);
}
