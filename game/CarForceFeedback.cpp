// The cars' force-feedback switch per controller, on the pads' motors.
#include "game/Car.h"
#include "lib/input/PSXPad.h"

namespace {

Car* carOf(int controller) {
  return controller >= 0 && controller < Car::kControllers ? Car::carsByController[controller] : nullptr;
}

}  // namespace

void Car::enableForceFeedback(int controller, bool enable, bool pulse, int option) {
  Car* car = carOf(controller);
  if (!car) return;
  car->forceFeedbackOption = option;
  car->forceFeedbackEnabled = enable;
  if (auto* pad = dynamic_cast<PSXPad*>(car->ui)) pad->setVibration(enable, pulse);
}

bool Car::isForceFeedbackEnabled(int controller) {
  const Car* car = carOf(controller);
  return car && car->forceFeedbackEnabled;
}

void Car::stopActuators() {
  for (int controller = 0; controller < 2; ++controller)
    if (Car* car = carOf(controller))
      if (auto* pad = dynamic_cast<PSXPad*>(car->ui)) pad->stopActuators();
}
